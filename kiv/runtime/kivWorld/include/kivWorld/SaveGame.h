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
struct RetroSaveData;
struct SaveProgressData;

// What the save sequence needs of the game: its own fields of the
// game-specific block, the play-time counter, its save/load controller, the
// progress summary's values, the profile and the retro-save gains. Without a
// client those fields stay as they are.
class ISaveGameClient
{
public:
    virtual ~ISaveGameClient() {}
    // The game resets its own fields of a fresh game-specific block.
    virtual void OnGameSpecificCreated(uint8* block) { KIV_UNUSED(block); }
    // Before each save: its game value, checkpoint data, sound values, pad vibration...
    virtual void FillGameSpecific(uint8* block) { KIV_UNUSED(block); }
    // After a restore: its game value, counters, sound setting, profile setting.
    virtual void OnRestore(const uint8* block, bool fromFile)
    {
        KIV_UNUSED(block);
        KIV_UNUSED(fromFile);
    }
    virtual uint64 GetPlayTimeMicroseconds() { return 0; }
    virtual void SetPlayTimeMicroseconds(uint64 microseconds) { KIV_UNUSED(microseconds); }
    virtual bool IsSavingGame() { return false; }
    virtual bool IsSavingProfile() { return false; }
    virtual bool WantsSaveNotifications() { return false; }
    virtual void OnGameSaveReady() {}
    virtual void OnProfileSaveReady() {}
    virtual bool IsStandalone() { return true; }
    virtual uint32 GetSelectedSlot() { return 1; }
    virtual uint16 GetLanguage() { return 0; }
    virtual void FillDateTime(uint8* record) { KIV_UNUSED(record); }
    virtual float GetCompletion() { return 0.0f; }
    virtual uint32 GetPlayerRegion() { return 0; }
    virtual void WriteProfile(uint8* buffer, uint32 bytes)
    {
        KIV_UNUSED(buffer);
        KIV_UNUSED(bytes);
    }
    virtual void ReadProfile(const uint8* buffer, uint32 bytes)
    {
        KIV_UNUSED(buffer);
        KIV_UNUSED(bytes);
    }
    // The retro-save gains of a restored image, for the player's persistent record.
    virtual void ApplyRetroSave(const RetroSaveData& record) { KIV_UNUSED(record); }
};
void SAVE_SetClient(ISaveGameClient* client);

// The owner of one global block (stickies 8-10, mission objectives 13,
// regions 14, player data 15, campsites 17, the map 18): it reports the
// block's size (header included), writes it after the header word, and
// restores from it. A kind without an owner writes no block.
class ISaveBlockOwner
{
public:
    virtual ~ISaveBlockOwner() {}
    virtual uint32 GetSaveSize() = 0;
    virtual void Write(void* block, uint32 bytes) = 0;
    virtual void Restore(const void* block, uint32 bytes) = 0;
};
void SAVE_SetBlockOwner(uint32 kind, ISaveBlockOwner* owner);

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
