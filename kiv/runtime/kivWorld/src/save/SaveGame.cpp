// The save sequence: the current and saved save areas, a save, a restore,
// the per-frame service of requests, the profile buffer and the summaries.
#include "kivWorld/SaveGame.h"

#include "kivWorld/CrossReference.h"
#include "kivWorld/InstanceSave.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/light/WorldLightManager.h"

#include "kivObjects/InstanceManager.h"
#include "kivSave/SaveGameStore.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/Option.h"
#include "kivSys/SystemClock.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
SaveInfo* s_current = nullptr;
SaveInfo* s_saved = nullptr;
uint8* s_gameSpecific = nullptr;
uint8* s_profile = nullptr;
SaveProgressData s_progress[kNumSaveSlots];
bool s_gameSaveRequested = false;
bool s_retroSaveRequested = false;
bool s_profileSaveRequested = false;
bool s_profileSaveOnline = false;
bool s_checkpointPending = false;
uint32 s_checkpointId = 0;
uint32 s_checkpointUnit = 0;
char s_checkpointName[GameSpecificBlock::kCheckpointNameBytes];
ISaveGameClient s_defaultClient;
ISaveGameClient* s_client = &s_defaultClient;
ISaveBlockOwner* s_owners[SAVED_ID_MAX_IDS];
int32 s_corruptionCountdown = -1;

const uint32 kGlobalOrder[] = {SAVED_ID_STICKY_BOOLS,      SAVED_ID_STICKY_INTS, SAVED_ID_STICKY_FLOATS,
                               SAVED_ID_STREAMLAYERDATA,   SAVED_ID_MISSIONOBJECTIVES,
                               SAVED_ID_CAMPSITES,         SAVED_ID_REGIONDATA,  SAVED_ID_PLAYERDATA,
                               SAVED_ID_MAP};

uint32 SaveModuleTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSave/SAVEINFO");
    return s_tag;
}

DebugTimeRecord& SaveProcessTimer()
{
    static DebugTimeRecord s_record("Save", "SAVE_Process");
    return s_record;
}

Option<bool>& TriggerCorruption()
{
    static Option<bool> s_option("kivSave/Trigger save corruption", false);
    return s_option;
}
Option<int>& CorruptionCountdown()
{
    static Option<int> s_option("kivSave/Save corruption countdown", 30);
    return s_option;
}

template <class T>
T GameField(uint32 offset)
{
    T v;
    std::memcpy(&v, s_gameSpecific + offset, sizeof(T));
    return v;
}

template <class T>
void SetGameField(uint32 offset, T v)
{
    std::memcpy(s_gameSpecific + offset, &v, sizeof(T));
}

void RepointGameSpecific()
{
    SavedBlock* b = s_current ? s_current->GetGameSpecificBlock() : nullptr;
    s_gameSpecific = b && b->GetSize() == GameSpecificBlock::kBytes ? reinterpret_cast<uint8*>(b) : nullptr;
}

uint32 ElapsedMicroseconds(uint64 start)
{
    return uint32(SystemClock::GetMicroseconds() - start);
}

void WriteOwnedBlock(uint32 kind)
{
    SaveInfo* info = SaveInfo::GetWorking();
    if (kind == SAVED_ID_STREAMLAYERDATA)
    {
        StreamLayerManager* lm = StreamLayerManager::TryGetInstance();
        if (!lm)
            return;
        const uint32 bytes = lm->GetSaveDataSize();
        if (SavedBlock* b = info->AllocBlock(kind, bytes))
            lm->WriteSaveData(b);
        return;
    }
    ISaveBlockOwner* owner = s_owners[kind];
    if (!owner)
        return;
    const uint32 bytes = owner->GetSaveSize();
    if (SavedBlock* b = info->AllocBlock(kind, bytes))
        owner->Write(b, b->GetSize());
}

void RestoreOwnedBlock(uint32 kind, const char* missing, bool assertMissing)
{
    SavedBlock* b = s_current->FindBlock(kind);
    if (kind == SAVED_ID_STREAMLAYERDATA)
    {
        StreamLayerManager* lm = StreamLayerManager::TryGetInstance();
        if (b && lm)
            lm->RestoreSaveData(b, b->GetSize());
        else if (lm && assertMissing)
        {
            TraceLogPrintf(SaveLog().GetIndex(), "%s\n", missing);
            KIV_ASSERT_MSG(false, missing);
        }
        return;
    }
    ISaveBlockOwner* owner = s_owners[kind];
    if (!owner)
        return;
    if (b)
        owner->Restore(b, b->GetSize());
    else if (assertMissing)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "%s\n", missing);
        KIV_ASSERT_MSG(false, missing);
    }
}

void SaveGlobalBlocks()
{
    SaveInfo* info = SaveInfo::GetWorking();
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].IsLoaded())
            SAVE_SaveLevel(table[s].StreamUnitID, table[s].level);
    if (s_client->IsStandalone())
        SAVE_UpdateProgressData();
    SAVE_SaveUnitLoadState(uint32(StreamFocus::GetInstance().m_currentUnitId));
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->SaveAllUnitLightData();
    info->DeleteGlobalBlocks();
    info->CompactDeletedBlocks(0);
    for (uint32 kind : kGlobalOrder)
        WriteOwnedBlock(kind);
}

void FillGameSpecificHeader()
{
    if (!s_gameSpecific)
        return;
    SetGameField<uint16>(GameSpecificBlock::kVersion, uint16(GameSpecificBlock::kSaveVersion));
    SetGameField<uint16>(GameSpecificBlock::kClearedHalf240, 0);
    SetGameField<uint16>(GameSpecificBlock::kLanguage, s_client->GetLanguage());
    SetGameField<uint32>(GameSpecificBlock::kNextUniqueId, InstanceManager::Get().GetUniqueIdCounter());
    SAVE_StorePlayTime(s_client->GetPlayTimeMicroseconds());
    s_client->FillGameSpecific(s_gameSpecific);
}

void CorruptSavedImage()
{
#if KIV_DEVELOPMENT
    // The development option damages the saved image so that loading it shows
    // the refusal path.
    if (s_saved)
        s_saved->m_guard ^= 0xFFu;
    TraceLogPrintf(SaveLog().GetIndex(), "Save corruption triggered\n");
#endif
}
} // namespace

void SAVE_SetClient(ISaveGameClient* client)
{
    s_client = client ? client : &s_defaultClient;
}

void SAVE_SetBlockOwner(uint32 kind, ISaveBlockOwner* owner)
{
    if (kind < SAVED_ID_MAX_IDS)
        s_owners[kind] = owner;
}

bool SAVE_IsInitialised()
{
    return s_current != nullptr;
}

void SAVE_Init()
{
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_Init()\n");
    SaveInfo::InitScratch();
    CrossReferenceHelper::ClearCrossReferences();
    SaveInfo::SetWorking(nullptr);
    s_current = SaveInfo::Create();
    s_saved = SaveInfo::Create();
    s_profile = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), SAVE_PROFILE_BYTES, SaveModuleTag()));
    if (s_profile)
        std::memset(s_profile, 0, SAVE_PROFILE_BYTES);
    for (SaveProgressData& p : s_progress)
    {
        p.playTimeSeconds = 0;
        p.region = 0;
        p.flag = 0;
        p.completion = 0.0f;
    }
    SAVE_ClearMemory(true);
}

void SAVE_Shutdown()
{
    SaveInfo::FreeScratch();
    CrossReferenceHelper::ClearCrossReferences();
    SaveInfo::SetWorking(nullptr);
    if (s_profile)
        Alloc::GetDefaultAllocator()->Free(s_profile);
    s_profile = nullptr;
    SaveInfo::Destroy(s_current);
    SaveInfo::Destroy(s_saved);
    s_current = s_saved = nullptr;
    s_gameSpecific = nullptr;
    SAVE_ClearSaveRequests();
    s_checkpointPending = false;
}

void SAVE_ClearMemory(bool clearProfile)
{
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_ClearMemory()\n");
    SAVE_WaitForSave(true, clearProfile);
    if (!s_current || !s_saved)
        return;
    s_saved->Clear();
    s_current->Clear();
    s_gameSpecific = reinterpret_cast<uint8*>(s_current->AllocBlock(SAVED_ID_GAME_SPECIFIC, GameSpecificBlock::kBytes));
    if (s_gameSpecific)
    {
        // The version goes in at once: a restart before the first save finds a valid image.
        SetGameField<uint16>(GameSpecificBlock::kVersion, uint16(GameSpecificBlock::kSaveVersion));
        SetGameField<uint32>(GameSpecificBlock::kPlayTime, 0);
        SetGameField<uint32>(GameSpecificBlock::kNextUniqueId, GameSpecificBlock::kFirstRuntimeUniqueId);
        SetGameField<uint32>(GameSpecificBlock::kCleared244, 0);
        SetGameField<uint32>(GameSpecificBlock::kFlags272, 0);
        SetGameField<uint16>(GameSpecificBlock::kLanguage, s_client->GetLanguage());
        std::memset(s_gameSpecific + GameSpecificBlock::kCounters, 0, 24);
        s_client->SetPlayTimeMicroseconds(0);
        s_client->OnGameSpecificCreated(s_gameSpecific);
    }
    InstanceManager::Get().SetUniqueIdCounter(GameSpecificBlock::kFirstRuntimeUniqueId);
    if (clearProfile && s_profile)
    {
        SAVE_WaitForSave(false, true);
        std::memset(s_profile, 0, SAVE_PROFILE_BYTES);
        const uint32 guard = SaveInfo::kGuard;
        std::memcpy(s_profile + kSaveProfileGuardOffset, &guard, 4);
    }
    s_saved->CopyFrom(*s_current);
    SaveInfo::SetWorking(s_current);
}

void SAVE_SaveGame(bool instancesAlreadySaved, bool keepInstanceBlocks)
{
    SaveInfo* working = SaveInfo::GetWorking();
    if (!working || !s_current || !s_saved)
        return;
    const uint64 total = SystemClock::GetMicroseconds();
    uint64 phase = total;
    SAVE_WaitForSave(true, false);
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_SaveGame -1 took %u usec\n", ElapsedMicroseconds(phase));
    phase = SystemClock::GetMicroseconds();
    if (!instancesAlreadySaved)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "Save Game\n");
        SaveGlobalBlocks();
        FillGameSpecificHeader();
    }
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_SaveGame 0 took %u usec\n", ElapsedMicroseconds(phase));
    phase = SystemClock::GetMicroseconds();
    working->CompactDeletedBlocks(0);
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_SaveGame 1 took %u usec\n", ElapsedMicroseconds(phase));
    phase = SystemClock::GetMicroseconds();
    if (!instancesAlreadySaved)
    {
        working->m_usedBytesMark = working->GetUsedBytes();
        SaveLiveInstances();
        // A purge during the live instances leaves holes: the image has none.
        working->CompactDeletedBlocks(0);
    }
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_SaveGame 2 took %u usec\n", ElapsedMicroseconds(phase));
    phase = SystemClock::GetMicroseconds();
    if (s_checkpointPending && s_gameSpecific)
    {
        SetGameField<uint32>(GameSpecificBlock::kCheckpointId, s_checkpointId);
        SetGameField<uint32>(GameSpecificBlock::kCheckpointUnit, s_checkpointUnit);
        std::memcpy(s_gameSpecific + GameSpecificBlock::kCheckpointName, s_checkpointName, sizeof(s_checkpointName));
        s_checkpointPending = false;
    }
    s_current->m_retro.flag = 0;
    s_saved->CopyFrom(*s_current);
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_SaveGame 3 took %u usec\n", ElapsedMicroseconds(phase));
    if (!instancesAlreadySaved && !keepInstanceBlocks)
        working->TruncateTo(working->m_usedBytesMark);
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_SaveGame total took %u usec\n", ElapsedMicroseconds(total));
}

bool SAVE_RestoreGame(bool fromFile, bool keepProgress)
{
    if (!s_current || !s_saved)
        return false;
    TraceLogPrintf(SaveLog().GetIndex(), "Restore Game\n");
    char reason[SaveInfo::kReasonBytes];
    if (!s_saved->IsImageValid(reason, sizeof(reason)))
    {
        // The live state stays as it was.
        TraceLogPrintf(SaveLog().GetIndex(), "Load save game error\n");
        TraceLogPrintf(SaveLog().GetIndex(), "Load save game error: %s\n", reason);
        return false;
    }
    const uint16 kept = s_gameSpecific ? GameField<uint16>(GameSpecificBlock::kKeptHalf252) : 0;
    s_current->CopyFrom(*s_saved);
    SaveInfo::SetWorking(s_current);
    RepointGameSpecific();
    if (!s_gameSpecific)
        return false;
    RestoreOwnedBlock(SAVED_ID_STICKY_BOOLS, "", false);
    RestoreOwnedBlock(SAVED_ID_STICKY_INTS, "", false);
    RestoreOwnedBlock(SAVED_ID_STICKY_FLOATS, "", false);
    if (!fromFile)
        if (SavedBlock* state = s_current->FindUnitLoadState(GameField<uint32>(GameSpecificBlock::kCheckpointUnit)))
            STREAM_DumpUnitsNotInLoadState(state);
    RestoreOwnedBlock(SAVED_ID_STREAMLAYERDATA, "No StreamLayer save data found!", true);
    if (!fromFile && !keepProgress)
        SAVE_RestoreProgressManagers(false);
    RestoreOwnedBlock(SAVED_ID_PLAYERDATA, "No PlayerPersistentData save data found!", true);
    if (fromFile)
        s_client->SetPlayTimeMicroseconds(uint64(GameField<uint32>(GameSpecificBlock::kPlayTime)) * 1000000ull);
    char name[GameSpecificBlock::kCheckpointNameBytes];
    std::memcpy(name, s_gameSpecific + GameSpecificBlock::kCheckpointName, sizeof(name));
    name[sizeof(name) - 1] = 0;
    TraceLogPrintf(SaveLog().GetIndex(), "MAIN checkpoint restore %s******* ID wanted = %u \n", name,
                   GameField<uint32>(GameSpecificBlock::kCheckpointId));
    SetGameField<uint16>(GameSpecificBlock::kLanguage, s_client->GetLanguage());
    // The run-time unique ids continue where the saved game stopped (never below their range).
    const uint32 next = GameField<uint32>(GameSpecificBlock::kNextUniqueId);
    InstanceManager::Get().SetUniqueIdCounter(next >= GameSpecificBlock::kFirstRuntimeUniqueId
                                                  ? next
                                                  : uint32(GameSpecificBlock::kFirstRuntimeUniqueId));
    s_client->OnRestore(s_gameSpecific, fromFile);
    SetGameField<uint16>(GameSpecificBlock::kKeptHalf252, kept);
    if (s_current->m_retro.flag)
    {
        s_client->ApplyRetroSave(s_current->m_retro);
        s_current->m_retro.itemCount = 0;
        s_current->m_retro.experience = 0;
        s_current->m_retro.stickyCount = 0;
    }
    return true;
}

void SAVE_RestoreProgressManagers(bool skipMissing)
{
    if (!s_current)
        return;
    RestoreOwnedBlock(SAVED_ID_MISSIONOBJECTIVES, "No MissionObjective save data found!", !skipMissing);
    RestoreOwnedBlock(SAVED_ID_CAMPSITES, "No Campsite save data found!", !skipMissing);
    RestoreOwnedBlock(SAVED_ID_REGIONDATA, "No RegionData save data found!", !skipMissing);
    RestoreOwnedBlock(SAVED_ID_MAP, "No MapData save data found", !skipMissing);
}

void SAVE_SaveUnitLoadState(uint32 unitId)
{
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info)
        return;
    if (SavedBlock* old = info->FindUnitLoadState(unitId))
        info->DeleteBlock(old);
    SavedBlock* b = info->AllocBlock(SAVED_ID_UNITLOADSTATE, StreamUnit::GetUnitLoadStateSize());
    if (b)
        StreamUnit::WriteUnitLoadState(b, unitId);
}

void SAVE_SetCheckpoint(uint32 checkpointId, uint32 unitId, const char* name)
{
    s_checkpointPending = true;
    s_checkpointId = checkpointId;
    s_checkpointUnit = unitId;
    std::memset(s_checkpointName, 0, sizeof(s_checkpointName));
    std::snprintf(s_checkpointName, sizeof(s_checkpointName), "%s", name ? name : "");
}

void SAVE_RequestSaveGame()
{
    s_gameSaveRequested = true;
    s_retroSaveRequested = false;
    WorldGameLog(0, "SAVE_RequestSaveGame");
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_RequestSaveGame\n");
}

void SAVE_RequestRetroSave()
{
    if (s_gameSaveRequested || !s_client->IsStandalone())
        return;
    s_gameSaveRequested = true;
    s_retroSaveRequested = true;
    WorldGameLog(0, "Save_RequestRetroSave");
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_RequestRetroSave\n");
}

void SAVE_RequestSaveProfile(bool online)
{
    s_profileSaveRequested = true;
    if (online)
        s_profileSaveOnline = true;
    WorldGameLog(0, "SAVE_RequestSaveProfile online=%s", online ? "true" : "false");
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_RequestSaveProfile\n");
}

void SAVE_ClearSaveRequests()
{
    s_gameSaveRequested = s_retroSaveRequested = s_profileSaveRequested = s_profileSaveOnline = false;
    TraceLogPrintf(SaveLog().GetIndex(), "SAVE_ClearSaveRequests\n");
}

bool SAVE_IsGameSaveRequested()
{
    return s_gameSaveRequested;
}

bool SAVE_IsRetroSaveRequested()
{
    return s_retroSaveRequested;
}

void SAVE_WaitForSave(bool waitForGameSave, bool waitForProfileSave)
{
    bool logged = false;
    ISaveGameStore* store = ISaveGameStore::Get();
    while ((waitForGameSave && s_client->IsSavingGame()) || (waitForProfileSave && s_client->IsSavingProfile()))
    {
        if (!logged)
        {
            logged = true;
            WorldGameLog(0, "SAVE_WaitForSave hit!  bWaitForGameSave=%s bWaitForProfileSave=%s",
                         waitForGameSave ? "true" : "false", waitForProfileSave ? "true" : "false");
        }
        if (!store || store->GetState() == ISaveGameStore::kIdle)
            break;
        store->Update();
    }
}

void SAVE_Process()
{
    DebugTimeScope timer(SaveProcessTimer());
    SaveInfo* working = SaveInfo::GetWorking();
    if (s_gameSaveRequested)
    {
        if (s_client->IsSavingGame())
        {
            KIV_ASSERT_MSG(false, "Save game requested, but the system is already saving the game!  Multiple save "
                                  "game requests should never be this close together.");
            const uint64 start = SystemClock::GetMicroseconds();
            SAVE_WaitForSave(true, false);
            WorldGameLog(0, "Save game hitch %u ms", ElapsedMicroseconds(start) / 1000u);
        }
        if (!s_retroSaveRequested)
        {
            SAVE_SaveGame(false, false);
            TraceLogPrintf(SaveLog().GetIndex(), "Saving game...\n");
            WorldGameLog(0, "Saving game...");
        }
        else
        {
            TraceLogPrintf(SaveLog().GetIndex(), "Retrosaving game...\n");
            WorldGameLog(0, "Retrosaving game...");
        }
        if (s_saved)
            s_saved->m_retro.flag = s_retroSaveRequested ? 1 : s_saved->m_retro.flag;
        s_gameSaveRequested = s_retroSaveRequested = false;
        if (s_client->WantsSaveNotifications())
            s_client->OnGameSaveReady();
        s_corruptionCountdown = CorruptionCountdown().Get();
    }
    else if (working)
        working->CompactDeletedBlocks(5000);
    if (s_profileSaveRequested)
    {
        if (s_client->IsSavingProfile())
        {
            KIV_ASSERT_MSG(false, "Save profile requested, but the system is already saving the profile!  Multiple "
                                  "save profile requests should never be this close together.");
            SAVE_WaitForSave(false, true);
        }
        SAVE_WriteProfileFile();
        TraceLogPrintf(SaveLog().GetIndex(), "Saving profile...\n");
        s_profileSaveRequested = s_profileSaveOnline = false;
        if (s_client->WantsSaveNotifications())
            s_client->OnProfileSaveReady();
    }
    if (TriggerCorruption().Get() && s_corruptionCountdown > 0 && --s_corruptionCountdown == 0)
        CorruptSavedImage();
}

bool SAVE_WriteGameFile(uint32 slot)
{
    ISaveGameStore* store = ISaveGameStore::Get();
    SaveProgressData* progress = SAVE_GetProgressDataForSlot(slot);
    if (!store || !s_saved || !progress)
        return false;
    return store->WriteGameSave(slot, s_saved->GetImage(), SaveInfo::kImageBytes, *progress);
}

bool SAVE_LoadGameFile(uint32 slot)
{
    ISaveGameStore* store = ISaveGameStore::Get();
    if (!store || !s_saved || slot < 1 || slot > kNumSaveSlots)
        return false;
    SAVE_WaitForSave(true, false);
    uint8* scratch =
        static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), SaveInfo::kImageBytes, SaveModuleTag()));
    if (!scratch)
        return false;
    SaveProgressData progress;
    const bool read = store->ReadGameSave(slot, scratch, SaveInfo::kImageBytes, &progress);
    const bool ok = read && s_saved->LoadImage(scratch, SaveInfo::kImageBytes);
    if (ok)
        s_progress[slot - 1] = progress;
    else
        TraceLogPrintf(SaveLog().GetIndex(), "Save file of slot %u refused; the last good image stays\n", slot);
    Alloc::GetDefaultAllocator()->Free(scratch);
    return ok;
}

bool SAVE_WriteProfileFile()
{
    ISaveGameStore* store = ISaveGameStore::Get();
    if (!s_profile)
        return false;
    const uint32 guard = SaveInfo::kGuard;
    std::memcpy(s_profile + kSaveProfileGuardOffset, &guard, 4);
    s_client->WriteProfile(s_profile, SAVE_PROFILE_BYTES);
    return store && store->WriteProfile(s_profile, SAVE_PROFILE_BYTES);
}

bool SAVE_LoadProfileFile()
{
    ISaveGameStore* store = ISaveGameStore::Get();
    return store && s_profile && store->ReadProfile(s_profile, SAVE_PROFILE_BYTES);
}

uint8* SAVE_GetProfileBuffer()
{
    return s_profile;
}

void SAVE_ApplyProfile()
{
    if (!s_profile)
        return;
    uint32 guard;
    std::memcpy(&guard, s_profile + kSaveProfileGuardOffset, 4);
    if (guard != SaveInfo::kGuard)
    {
        KIV_ASSERT_MSG(false, "ERROR: Failed to load profile save file.");
        return;
    }
    s_client->ReadProfile(s_profile, SAVE_PROFILE_BYTES);
}

SaveProgressData* SAVE_GetProgressDataForSlot(uint32 slot)
{
    if (slot < 1 || slot > kNumSaveSlots)
    {
        KIV_ASSERTF(false, "Bad slot ID %u in SAVE_GetProgressDataForSlot!.", slot);
        slot = slot < 1 ? 1u : static_cast<uint32>(kNumSaveSlots);
    }
    return &s_progress[slot - 1];
}

void SAVE_UpdateProgressData()
{
    if (!s_current)
        return;
    SaveProgressData& mine = s_current->m_progress;
    SaveProgressData& slot = *SAVE_GetProgressDataForSlot(s_client->GetSelectedSlot());
    const uint32 playTime = s_gameSpecific ? GameField<uint32>(GameSpecificBlock::kPlayTime) : 0;
    for (SaveProgressData* p : {&mine, &slot})
    {
        std::memset(p->dateTime, 0, 8);
        SaveProgressData::InitDateTime(p->dateTime);
        s_client->FillDateTime(p->dateTime);
        p->playTimeSeconds = playTime;
        p->region = s_client->GetPlayerRegion();
        p->flag = 0;
        p->completion = s_client->GetCompletion();
    }
}

SaveInfo* SAVE_GetCurrentSaveInfo()
{
    return s_current;
}

SaveInfo* SAVE_GetSavedSaveInfo()
{
    return s_saved;
}

uint8* SAVE_GetGameSpecificBlock()
{
    return s_gameSpecific;
}

void SAVE_StorePlayTime(uint64 playTimeMicroseconds)
{
    if (!s_gameSpecific)
        return;
    SetGameField<uint32>(GameSpecificBlock::kPlayTime, uint32(playTimeMicroseconds / 1000000ull));
}

int32 SAVE_GetFreeSpace()
{
    return s_current ? int32(s_current->GetFreeBytes()) : 0;
}

void SAVE_SetSaveFlag(bool on)
{
    if (!s_gameSpecific)
        return;
    uint16 flags = GameField<uint16>(GameSpecificBlock::kFlags);
    flags = on ? uint16(flags | 0x40) : uint16(flags & ~0x40);
    SetGameField<uint16>(GameSpecificBlock::kFlags, flags);
}

bool SAVE_GetSaveFlag()
{
    return s_gameSpecific && (GameField<uint16>(GameSpecificBlock::kFlags) & 0x40);
}
} // namespace kiv
