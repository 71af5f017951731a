#pragma once
// Small operations of the world module that other subsystems call and that
// belong to no single world unit: a planar zero test, the camera's projection
// scale, unit-float draws of the fast random generator, the statistics name
// setter and the holder of the game's time multipliers.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
// True when x and y both lie strictly within +-2^-14; z and w are not looked at.
bool VectorIsZero2(const Vector3& v);

// 192 / tan(field of view) of a camera (the whole angle, in radians, not halved).
float GetCameraProjectionScale(float fieldOfView);

// The statistics display's name field: a bounded copy into `field` (100 bytes),
// zero-filled behind the name; a name of 100 characters or more fills the field
// without a terminating zero; null zero-fills it.
void MAXSTATS_SetName(char* field, const char* name);
enum : uint32
{
    kMaxStatsNameBytes = 100,
};

namespace FastRandom
{
// state := state x 0x27BB2EE687B0B0FD (mod 2^64); the low 23 bits of the new
// high word as a fraction in [0, 1), in steps of 2^-23.
float GetUnitFloat(uint64& state);
float GetScaledFloat(float scale, uint64& state);
// The same on the engine's shared state.
float GetScaledFloatGlobal(float scale);
} // namespace FastRandom

// The time-multiplier fields of the game's tracker that the holder steers.
struct TimeMultFields
{
    float timeMultFixed;   // the set multiplier x 4096
    float setTimeMult;
    float secondMult;
    float actualTimeMult;
    float timeMult;        // copied from the set multiplier by the game loop
    int32 intMult;         // 4096 = 1.0
};

class TimeMultHolder
{
public:
    explicit TimeMultHolder(TimeMultFields* tracker = nullptr) : m_tracker(tracker), m_savedTimeMult(1.0f) {}

    void SetTracker(TimeMultFields* tracker) { m_tracker = tracker; }
    // Set multiplier := value, and its x 4096 form.
    void SetTimeMult(float value);
    void SaveTimeMult();
    float GetTimeMult() const;
    float GetSavedTimeMult() const { return m_savedTimeMult; }
    // Prints "[Resetting Time Mult]"; with a tracker every multiplier becomes 1
    // (x 4096 form 4096, integer 4096); the saved multiplier becomes 1 in any case.
    void ResetTimeMult();

private:
    TimeMultFields* m_tracker;
    float m_savedTimeMult;
};

// The game's holder (its tracker is set by the game at start-up).
TimeMultHolder* GetTimeMultHolder();
} // namespace kiv
