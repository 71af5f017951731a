#pragma once
// Taking the game down: MAIN_UnInit releases everything the start-up made,
// once, after the last frame; GameShutdown tears a level down when the player
// leaves it, reloads it or moves on, and moves the main tracker on;
// FlushMemory is the full garbage collection and resource purge both use.
// Main thread only.

#include "kivSys/Types.h"

struct GameTracker;
class MainTracker;

void MAIN_UnInit();
// Ends the running level by gameTracker.exitType (0..7) and moves the main
// tracker on; exit type 7 skips the tear-down.
void GameShutdown(MainTracker& mainTracker, GameTracker& gameTracker, bool keepSound);
void FlushMemory();
