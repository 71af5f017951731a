#pragma once
// Resetting the intros rebuilds the world of the loaded units without
// unloading them: every instance is removed, the units' intros, stream layers
// and lights are reset from the save data, and the instances come back as if
// the units had just been loaded. The game returns this way to the last
// checkpoint after the player dies while the checkpoint's unit is loaded, and
// the network game resets a level between matches. Both halves take the same
// five flags. Main thread only.

#include "kivSys/Types.h"

struct ResetIntrosFlags
{
    bool introducePlayers;
    bool keepObjects;
    bool showLoading;
    bool keepScripts;
    bool reuseLocalPlayer;
};

void GAMELOOP_ResetIntros_Shutdown(const ResetIntrosFlags& flags);
void GAMELOOP_ResetIntros_Restart(const ResetIntrosFlags& flags);
// The in-place reset after a player death (1, 0, 1, 0, 0).
void GAMELOOP_PlayerDeathReset();
// The network game's reset (0, 0, 1, 0, 1).
void GAMELOOP_NetworkResetIntros();
// Set while the player-death reset runs.
bool GAMELOOP_IsResettingIntros();
// The millisecond clock of the restart's wait (null: the system clock; tests).
void GAMELOOP_SetResetClock(kiv::uint64 (*milliseconds)());
// How many resets ran, and whether the last one restored the saved world (tests).
kiv::uint32 GAMELOOP_GetResetCount();
bool GAMELOOP_LastResetRestoredSave();
