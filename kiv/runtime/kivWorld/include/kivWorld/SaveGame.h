#pragma once
// The save module's front: the save areas created at start-up and cleared for
// a new game, a save (every block of the current area refreshed, the live
// instances added, the result copied into the saved area that the save-game
// store writes), the restore of the world from the saved area, the per-frame
// service of save requests, the profile buffer and the per-slot progress
// summaries. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class SaveInfo;
struct LevelData;
struct SaveProgressData;

enum : uint32
{
    SAVE_PROFILE_BYTES = 0x3800,
    kSaveProfileGuardOffset = 8,
    kNumSaveSlots = 3,
};

void SAVE_Init();
void SAVE_Shutdown();
bool SAVE_IsInitialised();
void SAVE_ClearMemory(bool clearProfile);
void SAVE_SaveGame(bool instancesAlreadySaved, bool keepInstanceBlocks);
// Restores the world from the saved area, which is checked whole first: a
// damaged image returns false with the current area untouched.
bool SAVE_RestoreGame(bool fromFile, bool keepProgress);
void SAVE_RestoreProgressManagers(bool skipMissing);
void SAVE_SaveUnitLoadState(uint32 unitId);
void SAVE_SetCheckpoint(uint32 checkpointId, uint32 unitId, const char* name);

void SAVE_RequestSaveGame();
void SAVE_RequestRetroSave();
void SAVE_RequestSaveProfile(bool online);
void SAVE_ClearSaveRequests();
bool SAVE_IsGameSaveRequested();
bool SAVE_IsRetroSaveRequested();
void SAVE_WaitForSave(bool waitForGameSave, bool waitForProfileSave);
void SAVE_Process();

// The save files of the save-game store (kivSave/SaveGameStore.h).
// Writes the saved image and the slot's summary; false when there is no store
// or the write failed.
bool SAVE_WriteGameFile(uint32 slot);
// Reads a slot's file into scratch, checks it whole, and only then replaces
// the saved area; a refused file leaves the last good image in place.
bool SAVE_LoadGameFile(uint32 slot);
bool SAVE_WriteProfileFile();
bool SAVE_LoadProfileFile();

uint8* SAVE_GetProfileBuffer();
void SAVE_ApplyProfile();
SaveProgressData* SAVE_GetProgressDataForSlot(uint32 slot);
void SAVE_UpdateProgressData();

SaveInfo* SAVE_GetCurrentSaveInfo();
SaveInfo* SAVE_GetSavedSaveInfo();
// The SAVED_ID_GAME_SPECIFIC block of the current area (null before SAVE_Init).
uint8* SAVE_GetGameSpecificBlock();
void SAVE_StorePlayTime(uint64 playTimeMicroseconds);
int32 SAVE_GetFreeSpace();
void SAVE_SetSaveFlag(bool on);
bool SAVE_GetSaveFlag();

// The level block of a unit (its terrain groups' offsets); one per unit: the
// unit's older level blocks are deleted first.
void SAVE_SaveLevel(int32 unitId, const LevelData* level);
} // namespace kiv
