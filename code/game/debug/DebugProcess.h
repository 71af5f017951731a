#pragma once
// The local player's per-frame debug handling: frame-by-frame stepping, the
// D-pad options while the left trigger is held, the free-camera and
// player-control switches, the cheat-mode banner and the component statistics;
// with the debug report of heap use, the screenshot file, the intro-id map and
// the table of ten debug records. Main thread only.

#include "kivSys/Types.h"

class IdMapView;
class Player;
struct GameTracker;

// Once per frame from the game loop (also while single-stepping) for `player`.
void DEBUG_Process(Player* player, kiv::uint32* debugFlags);
// Runs DEBUG_Process for every local player.
void DEBUG_ProcessLocalPlayers(GameTracker* gameTracker);
// The single step's step-once flag (set by the debug controls).
bool DEBUG_TakeStepOnce();
void DEBUG_ClearStepOnce();
void DEBUG_RequestStepOnce();
// Requests the frame-by-frame toggle of the next DEBUG_Process.
void DEBUG_RequestFrameByFrameToggle();
// Whether any local player is in cheat mode (recomputed by DEBUG_Process).
bool DEBUG_AnyPlayerInCheatMode();
// "\nHEAP: total alloc = %d bytes, free = %d bytes\n\n", then the heap-trace
// label "Debug Report %d".
void DEBUG_ReportMemory();
// Writes the current frame as "screen%02d.tga" (first free number 0..99).
void DEBUG_SaveScreenshot();
// The intro-id map "introlst.ids" of the data root, loaded on first use; null
// when missing or refused.
const void* DEBUG_GetIntroIDMap();
void DEBUG_FreeIntroIDMap();
// Copies a 24-word record into slot `index` (0..9; others are reported and ignored).
void DEBUG_SetDebugRecord(kiv::int32 index, const kiv::uint32* record);
const kiv::uint32* DEBUG_GetDebugRecord(kiv::int32 index);
// Case-insensitive match of `text` against `pattern`, where '*' matches any run.
bool DEBUG_WildcardMatch(const char* text, const char* pattern);
void DEBUG_ListInstances();
