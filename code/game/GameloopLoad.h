#pragma once
// Level loading: the two halves around the streaming module's load
// (InitiateLevelLoad, CompleteLevelLoadAndInit and GAMELOOP_CompletePlayerInit),
// the game tracker's resets, the player-death check, the per-player save data
// accessors, the loading display and the loading pump that keeps the
// application alive while a load blocks. Main thread only.

#include "kivSys/Types.h"

struct GameTracker;
class Player;

namespace kiv
{
struct PlayerSaveData;
struct StreamUnit;
}

namespace Gameloop
{
// Prepares the game for a new unit and loads it; false when the wait for
// pending loads was abandoned (the program is closing) or the load failed.
bool InitiateLevelLoad(const char* areaName, GameTracker* gameTracker);
// Waits for the mode's objects, finds the unit, introduces the players and
// finishes the load.
void CompleteLevelLoadAndInit(const char* areaName, GameTracker* gameTracker);
// Both halves, with the game mode set up between them; false when the first
// half failed.
bool LevelLoadAndInit(const char* areaName, GameTracker* gameTracker);
} // namespace Gameloop

void GAMELOOP_CompletePlayerInit(GameTracker* gameTracker, kiv::StreamUnit* streamUnit);
void GAMELOOP_ResetTrackerForLevel();
void GAMELOOP_InitGameTracker();
// A death may be reset in place: the option allows it and the checkpoint's
// unit is loaded.
bool GAMELOOP_CanResetDeathInPlace(GameTracker* gameTracker);
// The save data's record of an input device or a player (null for a negative
// device, a missing, remote or unsaved player).
kiv::PlayerSaveData* GAMELOOP_GetPlayerSaveDataByDevice(kiv::int32 inputDeviceID);
kiv::PlayerSaveData* GAMELOOP_GetPlayerSaveData(const Player* player);
kiv::PlayerSaveData* GAMELOOP_InitPlayerSaveData(const Player* player);
void GAMELOOP_FlushAmmoUsageMetrics();
// One step of the loading pump; 1 unless a movie ends the wait.
kiv::int32 GAMELOOP_LoadingPump();
// The loading display (no picture yet: logged and remembered).
void GAMELOOP_InitLoadingDisplay(const char* unitName);
void GAMELOOP_CloseLoadingDisplay();
bool GAMELOOP_IsLoadingDisplayShown();
// False once the program is ending (an exit request, the shell's quit): every
// blocking wait of a load ends then.
bool GAMELOOP_IsApplicationRunning();
// The loading flag: set from InitiateLevelLoad to the end of the load.
bool GAMELOOP_IsLoading();
// Frees the signal names read by the last level load.
void GAMELOOP_FreeSignalIdMap();
// The streaming heap's free bytes at the start of the last load.
kiv::int32 GAMELOOP_GetStreamingMemorySize();
