#pragma once
// Frame counters of the game's main loop. The engine only reads them; the game's
// frame loop owns and advances them (they live here, at the bottom of the module
// stack, so that engine modules can read them without depending on the game).

#include "kivSys/Types.h"

// The game's frame counter, advanced once per game frame by the main loop.
extern kiv::uint32 g_gameFrameCount;
// Duration of the last game frame in milliseconds, set once per game frame by
// the main loop (0 until the first frame has ended).
extern kiv::uint32 g_gameLastFrameTime;
