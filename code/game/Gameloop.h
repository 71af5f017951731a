#pragma once
// The game loop: one frame of a loaded level, run by the main tracker's
// playing states while gameTrackerX.exitType is 0 or 5. A frame reads input,
// runs the processing that the game mode allows, services the streaming queue,
// renders, frees streamed data that is due to go, advances the frame timing
// and draws the frame's debug displays. Mode changes (pause, debug menu) and
// level exits are requested here too. Main thread only.

#include "kivSys/Types.h"

struct GameTracker;

// One frame.
void GAMELOOP_MainLoop(GameTracker* gameTracker);
// The processing of the current mode (exit check, game time, mode changes,
// then the mode's work).
void GAMELOOP_Process(GameTracker* gameTracker);
// Returns to GTF_MODE_RUNNING (sound flag for the resumed sounds).
void GAMELOOP_ModeStartRunning(kiv::int32 soundFlag);
// Leaves the level: exit type (1 leave, 3 reload after a death; 1 becomes 5
// while a restart is pending), stop sound. The units are dumped by the level
// tear-down of the next main-tracker pass.
void GAMELOOP_ExitGame(kiv::int32 exitType, bool stopSound);

namespace Gameloop
{
// Enters GTF_MODE_PAUSE (no-menu flag: no pause menu).
void ModeStartPause(bool noMenu, kiv::int32 soundFlag);
// Asks for another level: ignored while an exit is pending.
void RequestLevelChangeByName(const char* unitName, GameTracker* gameTracker, kiv::int32 exitType, bool stopSound);
// The game renderer's call during the frame render; true.
bool DisplayGameElements(void* cameraOwner, void* frame);
} // namespace Gameloop

// The running-mode frame and the mode-change requests (tests call them).
void _ProcessModeRunning(GameTracker* gameTracker);
void _ProcessModeChangeRequests();

// The game loop's per-frame view of who drives it (the scene debug tool's
// single stepping) and what it ran last: tests and the benchmark read them.
struct GameloopStats
{
    kiv::uint32 m_runningFrames;   // _ProcessModeRunning calls
    kiv::uint32 m_singleStepLoops; // single-step loops entered
    kiv::uint32 m_modelViewerFrames;
};
GameloopStats& GetGameloopStats();
// Told the number of each step of the running-mode frame as it starts, in
// the order run (null: nobody); tests follow the frame's order with it.
typedef void (*GameloopStepObserver)(kiv::int32 step);
void GAMELOOP_SetStepObserver(GameloopStepObserver observer);
// The game CPU time of the last finished frame (the "CPU CALC" timer), in µs.
kiv::uint32 GAMELOOP_GetCpuMicroseconds();
