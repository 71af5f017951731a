#pragma once
// kiv::SplineComponent: an instance played along the keyed splines its intro
// carries: a positional spline drives the instance's position, a rotational
// one its orientation and a scaling one its scale. Playback runs in whole
// frames of spline time, forward or backward, once (mode 1), looping (2),
// looping a number of times (3) or back and forth (4), optionally limited to a
// clip of frames or aimed at a target frame, and raises events on the
// instance when it loops, changes mode or direction, and when it enters or
// leaves named frame ranges.
//
// The component lives below the instance code: what it writes into its
// instance and the events it raises go through hooks the instance code
// installs (none: nothing is written or raised); the frame's time step comes
// from a hook the world installs (1 frame without it). Its state is saved
// by the instance's save block, not by the component itself. The instance code also keeps its
// older path fields (a spline named by the intro, auto start, placement) for
// instances without splines of their own, and the evenly keyed tracks the
// uber objects' spline joints run along. Main thread only.

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"
#include "kivMath/Spline.h"
#include "kivSys/Array.h"
#include "kivSys/Types.h"

namespace kiv
{
// One track of a path: keys spread evenly over [0, m_endTime] (positions, or
// Euler angles for the rotation track), the track's time and play setting.
struct SplineTrack
{
    const Vector3* m_keys = nullptr;
    uint32 m_numKeys = 0;
    float m_endTime = 0.0f;
    float m_time = 0.0f;
    uint8 m_playSetting = 0;

    bool IsPresent() const { return m_keys && m_numKeys > 0; }
    // The value at `time` (linear between keys, clamped to the ends).
    Vector3 Evaluate(float time) const;
    // The direction of travel at `time` (not normalised).
    Vector3 Tangent(float time) const;
    // The time of the point of the track nearest `point`.
    float NearestTime(const Vector3& point) const;
};

enum : uint32
{
    kIntroSplineDataType = 17, // the intro data type of a spline
};

// The spline data an intro carries (intro data type 17, after its type word).
struct IntroSplineData
{
    enum : uint8
    {
        kReverse = 1u << 0,
        kPlayTo = 1u << 1,
        kClip = 1u << 2,
    };
    const VectorSpline* positional;
    const RotationSpline* rotational;
    const VectorSpline* scaling;
    uint8 playMode;     // low 4 bits: 1, 2, 4 or 8 start it (modes 1-4)
    uint8 flags;
    int16 targetFrame;
    int16 clipStart;
    int16 clipEnd;      // -1: the spline's end
};
static_assert(sizeof(IntroSplineData) == 20, "intro spline data");

class SplineComponent
{
public:
    enum Flag : uint32
    {
        kNamesPath = 1u << 0,  // the intro names a spline or the object asks for one
        kSecondFlag = 1u << 1, // from the path data's 0x100
        kAutoStart = 1u << 2,  // advanced each frame unless the object says otherwise
        kUsePlacement = 1u << 3, // the root follows the intro's placement matrix
    };
    enum ModeFlag : uint16
    {
        kModePlayTo = 1u << 0,
        kModeClip = 1u << 1,
        kModeOnce = 1u << 4,
        kModeLoop = 1u << 5,
        kModeLoopCount = 1u << 6,
        kModeBackAndForth = 1u << 7,
        kModeReverse = 1u << 8,
        kModePlaying = 1u << 9,
        kModeMask = kModeOnce | kModeLoop | kModeLoopCount | kModeBackAndForth,
    };
    enum StateFlag : uint32
    {
        kStateDisabled = 1u << 0,
        kStateReverse = 1u << 1,
        kStatePlaying = 1u << 2,
        kStateOrientation = 1u << 3,
    };
    enum Event : int32
    {
        kEventRangeEnter = 0,
        kEventRangeExit = 1,
        kEventPlayModeChanged = 2,
        kEventDirectionChanged = 3,
        kEventLooped = 4,
    };
    struct Range
    {
        uint32 id;
        int16 first;
        int16 last;
    };
    struct Hooks
    {
        // Writes the instance: a position (the old position too when
        // `setOld`; the collision matrices follow when `moveCollision`), the
        // rotation matrix of the splines, the transform's scale (each may be null).
        void (*apply)(void* owner, const Vector3* position, bool setOld, bool moveCollision, const Matrix* rotation,
                      const Vector3* scale);
        // An event on the instance's script object, the event target first.
        void (*event)(void* owner, uint32 target, int32 event, int32 a, int32 b);
        // The game loop's time step of the frame, in frames (1 without a hook).
        float (*frameStep)();
        // Whether the instance's object is a rigid body (the writes assert it is not).
        bool (*isRigidBody)(void* owner);
    };
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();

    SplineComponent() {}

    // Active: not waiting on a path (bit 0 clear) and auto-started (bit 2).
    bool IsActive() const { return !(m_flags & kNamesPath) && (m_flags & kAutoStart); }
    // The older path: moves the time along it by `seconds` at the component's speed.
    void Advance(float seconds);
    // The object does not advance it itself (something else moves it).
    bool QueryNoAutoSpline() const { return !(m_flags & kAutoStart); }

    // Tracks: position, rotation and a third one.
    enum Track
    {
        kPositionTrack = 0,
        kRotationTrack = 1,
        kThirdTrack = 2,
        kNumTracks = 3,
    };
    // Every track back to time 0.
    void ResetTracks();
    // Moves every track's time by `delta`, within its end.
    void MoveTime(float delta);
    // The track that tells the spline's time: position, else rotation, else the third.
    const SplineTrack* GetLeadTrack() const;
    bool IsAtStart() const;
    bool IsAtEnd() const;
    // The orientation of the rotation track at its time (identity without one).
    Matrix GetOrientation() const;
    void SetPlaySetting(uint8 setting);
    // With splines: updated each frame while not disabled and playing.
    bool IsUpdating() const { return m_hasMulti && !(m_stateFlags & kStateDisabled) && (m_stateFlags & kStatePlaying); }
    bool IsDisabled() const { return (m_stateFlags & kStateDisabled) != 0; }
    bool HasOrientation() const { return (m_stateFlags & kStateOrientation) != 0; }

    // --- Splines of the intro
    void SetSplines(const VectorSpline* positional, const RotationSpline* rotational, const VectorSpline* scaling);
    bool HasMultiSpline() const { return m_hasMulti; }
    // Set-up at birth (after SetSplines): from the intro when there is no
    // saved state, else from the saved state.
    void SetupFromIntro(const IntroSplineData& data);
    void SetupFromSaved(uint16 modeFlags, int32 frame, int16 clipStart, int16 clipEnd);

    int32 GetFrame() const;
    int32 GetFrameCount() const;
    int32 GetPlayMode() const;
    bool IsPlaying() const { return (m_modeFlags & kModePlaying) != 0; }
    int32 GetDirection() const { return (m_modeFlags & kModeReverse) ? -1 : 1; }
    void Start();
    void Stop();
    void SetClip(int16 start, int16 end);
    void SetPlayMode(int32 mode);
    void SetDirection(int32 direction);
    void ToggleDirection();
    void SetFrame(int32 frame);
    void PlayTo(int32 frame);
    void PlayTo(int32 frame, int32 direction);
    void ApplyToInstance();
    // Advances by direction x the frame's step; true when a spline reached its end.
    bool Advance(int32 direction);
    void Update();
    void AddRange(uint32 id, int16 first, int16 last) { m_ranges.push_back({id, first, last}); }
    // Bits 8 and 9 of the mode flags refreshed from the state (for saving).
    uint16 RefreshModeFlags();
    const Matrix& GetMatrix() const { return m_matrix; }

    // The older path fields.
    uint32 m_flags = 0;
    uint32 m_mode = 0;    // 1..4
    int32 m_direction = 1; // 1 forward, -1 backward
    float m_speed = 0.0f;
    float m_startPoint = 0.0f;
    float m_time = 0.0f;
    float m_endTime = 0.0f;
    const void* m_path = nullptr;
    SplineTrack m_tracks[kNumTracks];
    void* m_owner = nullptr;

    // The intro's splines.
    uint32 m_eventTarget = 0;
    uint16 m_modeFlags = 0;
    int16 m_playTo = 0;
    int16 m_clipStart = 0;
    int16 m_clipEnd = -1;
    int16 m_loopCount = 0;
    uint32 m_stateFlags = kStateDisabled; // no splines until SetSplines
    Array<Range> m_ranges;

private:
    void RaiseEvent(int32 event, int32 a, int32 b);
    void AssertNotRigidBody() const;
    void ApplySplines(bool moveCollision, bool setOld);
    float CurrentTime() const;
    void SetSplinePlayBits(int32 mode);
    void StopPlaying();

    MultiSpline m_multi = {nullptr, nullptr, nullptr, {0.0f, 0}, {0.0f, 0}, {0.0f, 0}};
    bool m_hasMulti = false;
    Matrix m_matrix;
};
} // namespace kiv
