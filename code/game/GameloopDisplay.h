#pragma once
// The game's part of drawing a frame (Gameloop::DisplayGameElements, run by
// the game renderer for the camera that owns the frame) and the frame debug
// displays drawn after the render: the stream-layer warning, the free-memory
// and frame-rate read-outs and the build identifier. Main thread only.

#include "kivSys/Types.h"

struct GameTracker;

void GAMELOOP_DrawFrameDebugDisplay(GameTracker* gameTracker);
void GAMELOOP_DrawBuildIdDisplay();
// The game's debug-draw pass, run by the game renderer once per frame (the
// development build): the statistics block without an instance while the
// model viewer shows an object, else for each player while the game-loop mode
// is 0, 1 or 3 or that player is in cheat mode.
void GAMELOOP_DebugDrawPass(GameTracker* gameTracker);

// The pieces of the displays the tests check.
// The art-friendly frame-rate figure: 1,000,000 / frame length (0 for a 0 µs
// frame), and its colour and size class: 0 none (29 and up), 1 orange (26-28),
// 2 red (below 26).
kiv::int32 GAMELOOP_ArtFriendlyFps(kiv::uint32 frameMicroseconds, kiv::int32* colourClass);
// Consecutive frames whose loaded stream layers matched none of the unit's sets.
kiv::int32 GAMELOOP_GetStreamLayerWarningCount();
// Whether the warning was drawn this frame.
bool GAMELOOP_StreamLayerWarningShown();
// Checks the loaded stream layers of one frame (true: consistent).
void GAMELOOP_CheckStreamLayers(bool consistent, const char* levelName);
// The lowest free KB recorded and the time of the record.
kiv::int32 GAMELOOP_GetLowWaterKb();
