#pragma once
// The development build's debug displays drawn over the picture every frame:
// the game's sub-frame displays (DEBUG_DrawSubframe, from the display of the
// game elements), the statistics block (DEBUG_DrawStats, from the game's
// debug-draw pass), the named values of a selected instance and the player's
// collision line. Everything prints through the debug font and draws through
// the debug line queue; nothing here changes game state beyond its own caches.
// Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/InstanceHandle.h"
#include "kivSys/Types.h"

#include <cstddef>

class Instance;
struct GameTracker;

// The on-screen list of one instance's named values: up to kMaxNames name
// symbols whose names match the patterns of "Named Values/Onscreen Show (1)"
// to "(3)", rebuilt only on request (a changed selection or pattern).
namespace DebugNamedValues
{
enum
{
    kMaxNames = 200,
    kFirstLineY = 300,
    kLineStep = 8,
    kMaxLineChars = 255,
};

// The instance-list tool's selection changed (also the patterns' change
// callbacks, with the stored handle): stores the handle and, for a live
// instance in a slot below the table's size, its object id as the selected
// object id (else 0); requests a rebuild and drops the cached instance.
void SelectInstance(kiv::uint32 slot, kiv::uint32 uniqueId);
kiv::InstanceHandle GetSelectedHandle();
kiv::uint32 GetSelectedObjectId();
bool IsRebuildRequested();

// Adds the instance's value names that match `pattern` (nothing for an empty
// pattern or no instance). Stops at kMaxNames with its message.
void Collect(Instance* instance, const char* pattern);
kiv::uint32 GetCount();
kiv::uint16 GetName(kiv::uint32 index);
void ClearList();

// One value as text into `out`; false when the instance has no value of that
// name (nothing is written then).
bool FormatValue(Instance* instance, kiv::uint16 name, char* out, std::size_t size);
// Shows every listed value on screen (one line at (300, y), y starting at 300
// in each new frame and growing by 8) or, with `dump`, logs them as
// "[NamedValue] ...".
void DisplayForInstance(Instance* instance, bool dump);
// The vertical position of the next on-screen line.
float GetLineCursor();

// The sub-frame's step: resolves the selection (searching for the selected
// object while the frame counter is 0 when the handle went stale), rebuilds
// the list on request and shows it.
void Update(GameTracker* gameTracker);
// Forgets the selection, the list and the line cursor.
void Reset();
// The instance-list tool's display selection comes here (the start-up installs
// it, the shut-down removes it); other hooks of the tool are left as they are.
void InstallToolSelection();
void RemoveToolSelection();
} // namespace DebugNamedValues

// The frame-time history of the frame-rate line: three rings of kSamples
// (frame time, time waiting for the GPU, time waiting for the CPU, in µs) and
// their trimmed means (the middle 20 of 30 sorted samples).
class DebugFrameTimes
{
public:
    enum
    {
        kSamples = 30,
        kTrim = 5,
        kFrameBudget = 33333,
        kLateThreshold = 301,
    };
    enum Ring
    {
        kFrame = 0,
        kGpuWait = 1,
        kCpuWait = 2,
    };

    DebugFrameTimes();
    // Stores a frame of `frameMicroseconds` whose game work took
    // `cpuMicroseconds`, advances the ring and recomputes the means.
    void Add(kiv::uint32 frameMicroseconds, kiv::uint32 cpuMicroseconds);
    kiv::uint32 GetSample(Ring ring, kiv::uint32 index) const { return m_rings[ring][index % kSamples]; }
    kiv::uint32 GetMean(Ring ring) const { return m_means[ring]; }
    kiv::uint32 GetPosition() const { return m_position; }

    // The statistics block's history (kept for the whole run).
    static DebugFrameTimes& Get();

private:
    kiv::uint32 m_rings[3][kSamples];
    kiv::uint32 m_means[3];
    kiv::uint32 m_position;
};

// What the statistics block shows, read from the options of the statistics
// menu, the player menu and the debug folder (options nobody registered read
// as off), and the game tracker's "VV Stats" debug flag.
struct DebugStatsSwitches
{
    bool vvStats;
    bool maxStats;
    bool medStats;
    bool minStats;
    bool showMiniUnitName;
    bool speedometer;
    kiv::int32 speedoUpdateRate;
    bool showFramerate;
    bool timerGroupNone; // "Stats Menu/Timer Group" is "none" (any case)
};
DebugStatsSwitches DEBUG_ReadStatsSwitches(const GameTracker* gameTracker);

// The statistics block for `instance` (a player's, or null).
void DEBUG_DrawStats(Instance* instance, GameTracker* gameTracker);
// The same with the switches and this frame's game CPU time given.
void DEBUG_DrawStatsWith(Instance* instance, GameTracker* gameTracker, const DebugStatsSwitches& switches,
                         kiv::uint32 cpuMicroseconds);
// The speedometer's last sample (horizontal, vertical).
void DEBUG_GetSpeedometer(kiv::int32* horizontal, kiv::int32* vertical);
void DEBUG_ResetSpeedometer();

// The game's displays of one frame for the instance that owns the camera.
void DEBUG_DrawSubframe(Instance* cameraOwner, GameTracker* gameTracker, void* frame);
// The collision line of `instance` while the tracker's collision flag is set
// and the instance has a transform: from a quarter of its collision height
// below its origin to half of it above, through its root matrix, in
// half-transparent white. The frame's debug vertex list does not exist yet, so
// the segment is kept as the last line drawn; true when one was made.
bool DEBUG_DrawCollisionLine(Instance* instance, GameTracker* gameTracker);
struct DebugLineSegment
{
    kiv::Vector3 from;
    kiv::Vector3 to;
    kiv::uint32 colour; // 0xAARRGGBB
};
const DebugLineSegment& DEBUG_GetLastCollisionLine();
