#include "GameWorld.h"

#include "GameloopLoad.h"
#include "zk8save/SaveManager.h"

#include "kivGameShell/ShellGlobals.h"
#include "kivWorld/InstanceMaster.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/SaveGame.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamComponentOps.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/scene/TerrainCallback.h"
#include "kivSys/GameShell.h"

namespace
{
// The streaming budget reported while no streaming heap exists (units take
// their memory from the default heap).
const kiv::int32 kNotionalStreamingBytes = 256 * 1024 * 1024;

bool s_streamStarted = false;
bool s_worldModulesMade = false;

void StreamLoadingFrame()
{
    GAMELOOP_LoadingPump();
}

bool StreamQuitQuery()
{
    return !GAMELOOP_IsApplicationRunning();
}

// The save manager's files of the game and profile kinds are the save area's.
bool SaveGameFile(kiv::uint32 index)
{
    kiv::SAVE_SaveGame(false, false);
    return kiv::SAVE_WriteGameFile(index);
}

// Indices 5 to 7 load only the save information of files 1 to 3.
bool LoadGameFile(kiv::uint32 index)
{
    if (index > 4 && index <= 7)
        return SaveManager::Get() &&
               SaveManager::Get()->ReadSaveInfo(index - 4, kiv::SAVE_GetProgressDataForSlot(index - 4));
    return kiv::SAVE_LoadGameFile(index);
}

bool SaveProfileFile(kiv::uint32)
{
    return kiv::SAVE_WriteProfileFile();
}

bool LoadProfileFile(kiv::uint32)
{
    return kiv::SAVE_LoadProfileFile();
}
} // namespace

namespace GameWorld
{
void CreateWorldModules()
{
    if (s_worldModulesMade)
        return;
    kiv::StreamLayerManager::Create();
    kiv::SceneLayer::CreateScene(1);
    kiv::InstanceMaster::InstallWorldBirths();
    s_worldModulesMade = true;
}

void DestroyWorldModules()
{
    if (!s_worldModulesMade)
        return;
    IntroManager::Get().Clear();
    IntroManager::Get().SetIntroduceFunction(nullptr);
    kiv::SceneLayer::DestroyScene();
    kiv::StreamLayerManager::Destroy();
    s_worldModulesMade = false;
}

void StreamInit(bool withUnitList)
{
    kiv::STREAM_SetLoadingFrameCallback(&StreamLoadingFrame);
    kiv::STREAM_SetQuitQuery(&StreamQuitQuery);
    kiv::STREAM_Init(withUnitList);
    s_streamStarted = true;
}

void StreamShutdown()
{
    if (!s_streamStarted)
        return;
    kiv::STREAM_Shutdown();
    kiv::STREAM_SetLoadingFrameCallback(nullptr);
    kiv::STREAM_SetQuitQuery(nullptr);
    s_streamStarted = false;
}

bool PollLoadQueue()
{
    return s_streamStarted && kiv::STREAM_PollLoadQueue();
}

bool IsLoadQueueBusy()
{
    return s_streamStarted && kiv::STREAM_IsLoadQueueBusy();
}

kiv::StreamUnit* LevelLoadAndInit(const char* name, bool loadFromSavedState)
{
    if (!s_streamStarted || !name || !name[0])
        return nullptr;
    return kiv::STREAM_LevelLoadAndInit(name, loadFromSavedState);
}

kiv::StreamUnit* GetStreamUnitWithName(const char* name)
{
    return s_streamStarted && name ? kiv::STREAM_GetStreamUnitWithName(name) : nullptr;
}

bool IsUnitLoaded(const char* name)
{
    if (!s_streamStarted || !name || !name[0])
        return false;
    const kiv::StreamUnit* unit = kiv::StreamUnit::FindByName(name);
    return unit && unit->IsLoaded();
}

const char* GetUnitName(const kiv::StreamUnit* unit)
{
    return unit ? unit->name : "";
}

const char* GetUnitListName(kiv::int32 unitId)
{
    return kiv::UnitList::GetName(unitId);
}

void ForEachLoadedUnit(void (*visit)(kiv::StreamUnit* unit, void* context), void* context)
{
    if (!s_streamStarted)
        return;
    for (kiv::uint32 slot = 0; slot < kiv::StreamUnit::kMaxUnits; ++slot)
    {
        kiv::StreamUnit* unit = kiv::StreamUnit::GetSlot(slot);
        if (unit && unit->IsLoaded())
            visit(unit, context);
    }
}

void DumpAllUnits()
{
    if (s_streamStarted)
        kiv::STREAM_DumpAllUnits(-1, false);
}

void FreeDumpedUnits()
{
    if (s_streamStarted)
        kiv::STREAM_FreeDumpedUnits();
}

bool ProcessIntroductions(kiv::uint32 budgetUs)
{
    return s_streamStarted && kiv::STREAM_ProcessIntroductions(budgetUs);
}

void ProcessStreamLayers()
{
    if (kiv::StreamLayerManager* layers = kiv::StreamLayerManager::TryGetInstance())
    {
        layers->ExecuteBatchedActions();
        layers->ProcessStreamWaits();
    }
    // The placed-model trees the layers started are built a slice per frame.
    if (s_streamStarted)
        kiv::STREAM_ProcessImfTrees();
}

void ProcessSceneLayers()
{
    if (kiv::SceneLayer::HasScene())
        kiv::SceneLayer::Process();
}

void UpdateLoadedUnitsTerrain()
{
    ForEachLoadedUnit([](kiv::StreamUnit* unit, void*) { kiv::UpdateAttachedTerrainGroups(unit); }, nullptr);
}

void ProcessStreamComponents()
{
    if (s_streamStarted)
        kiv::StreamCM_Process();
}

void SaveInit()
{
    if (!kiv::SAVE_IsInitialised())
        kiv::SAVE_Init();
}

void SaveShutdown()
{
    if (kiv::SAVE_IsInitialised())
        kiv::SAVE_Shutdown();
}

void InstallSaveFileHooks(SaveManager* manager)
{
    if (!manager)
        return;
    manager->SetKindHooks(SaveManager::kKindGame, SaveManager::KindHooks{&SaveGameFile, &LoadGameFile});
    manager->SetKindHooks(SaveManager::kKindProfile, SaveManager::KindHooks{&SaveProfileFile, &LoadProfileFile});
}

void SaveProcess()
{
    if (kiv::SAVE_IsInitialised())
        kiv::SAVE_Process();
}

kiv::int32 GetSaveFreeSpace()
{
    return kiv::SAVE_IsInitialised() ? kiv::SAVE_GetFreeSpace() : 0;
}

void SaveClearMemory(bool clearProfile)
{
    if (kiv::SAVE_IsInitialised())
        kiv::SAVE_ClearMemory(clearProfile);
}

void SaveGameToArea()
{
    if (kiv::SAVE_IsInitialised())
        kiv::SAVE_SaveGame(false, false);
}

bool RestoreGame(bool keepProgress)
{
    return kiv::SAVE_IsInitialised() && kiv::SAVE_RestoreGame(false, keepProgress);
}

void ClearSaveRequests()
{
    if (kiv::SAVE_IsInitialised())
        kiv::SAVE_ClearSaveRequests();
}

kiv::SaveProgressData* GetProgressDataForSlot(kiv::uint32 slot)
{
    return kiv::SAVE_GetProgressDataForSlot(slot);
}

kiv::int32 GetStreamingHeapFree()
{
    return kNotionalStreamingBytes;
}

kiv::uint32 GetStreamingHeapLargestFree()
{
    return kiv::uint32(kNotionalStreamingBytes);
}
} // namespace GameWorld
