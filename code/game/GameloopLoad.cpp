#include "GameloopLoad.h"

#include "GameFlow.h"
#include "GameInput.h"
#include "GameMetricsLevel.h"
#include "GameNotify.h"
#include "GameOptions.h"
#include "GameSaveData.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "GameloopModes.h"
#include "GameloopTiming.h"
#include "MainPaths.h"
#include "SaveLoad/SaveLoad.h"
#include "TimeDilation.h"
#include "network/NetManager.h"
#include "player/PlayerManager.h"
#include "render/GameRender.h"
#include "ui/MenuManager.h"
#include "ui/NotificationDisplayManager.h"
#include "UserManagement/UserManager.h"
#include "zk8save/AsyncTaskManager.h"
#include "zk8save/SaveManager.h"

#include "kivGameShell/ShellGlobals.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/IdMap.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameShell.h"
#include "kivSys/PauseQueue.h"

#include <cstdio>
#include <cstring>
#include <time.h>

namespace
{
bool s_loading = false;
bool s_forceBlocking = false;
bool s_loadingDisplayShown = false;
kiv::int32 s_streamingMemorySize = 0;
kiv::IdMap* s_signalIdMap = nullptr;
// The loading text's pulse.
kiv::int32 s_pumpAlpha = 64;
kiv::int32 s_pumpStep = 4;

void SleepMilliseconds(long ms)
{
    timespec pause = {0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

bool ApplicationRunning()
{
    return GAMELOOP_IsApplicationRunning();
}

// Waits until the streaming queue has no blocking load left, sleeping 1 ms and
// pumping; false when the program stopped first.
bool WaitForPendingLoads()
{
    while (GameWorld::PollLoadQueue())
    {
        if (!ApplicationRunning())
            return false;
        SleepMilliseconds(1);
        GAMELOOP_LoadingPump();
    }
    return ApplicationRunning();
}

void FlushAmmoAndWeaponMetrics()
{
    GAMELOOP_FlushAmmoUsageMetrics();
    GAMELOOP_FlushWeaponUsageMetrics();
}

kiv::PlayerSaveData* SelectPlayerSaveData(const Player* player, bool mustBeValid, const char* indexAssert)
{
    if (!player || !player->IsLocal() || player->GetSaveSlot() < 0)
        return nullptr;
    kiv::int32 index = player->GetId();
    if (index < 0)
        return nullptr;
    if (index >= kiv::int32(SaveData::kMaxPlayers))
    {
        KIV_ASSERT_MSG(false, indexAssert);
        KIV_UNUSED(indexAssert);
        index = 0;
    }
    kiv::PlayerSaveData* record = SaveData::GetPlayer(kiv::uint32(index));
    if (mustBeValid)
        KIV_ASSERT_MSG(record->valid != 0, "playerSaveData[nIndex].valid");
    return record;
}
} // namespace

bool GAMELOOP_IsApplicationRunning()
{
    return !kiv::IsExitRequested() && (!g_pGameShell || !g_pGameShell->IsQuitRequested());
}

bool GAMELOOP_IsLoading()
{
    return s_loading;
}

kiv::int32 GAMELOOP_GetStreamingMemorySize()
{
    return s_streamingMemorySize;
}

void GAMELOOP_InitLoadingDisplay(const char* unitName)
{
    kiv::DebugPrintf("GAMELOOP_InitLoadingDisplay(%s)\n", unitName ? unitName : "");
    s_loadingDisplayShown = true;
}

void GAMELOOP_CloseLoadingDisplay()
{
    s_loadingDisplayShown = false;
}

bool GAMELOOP_IsLoadingDisplayShown()
{
    return s_loadingDisplayShown;
}

kiv::int32 GAMELOOP_LoadingPump()
{
    // 1. The loading text's pulse.
    s_pumpAlpha = kiv::int32(float(s_pumpAlpha) + float(s_pumpStep) * gameTrackerX.timeMult);
    if (s_pumpStep > 0)
    {
        if (s_pumpAlpha > 128)
        {
            s_pumpAlpha = 128;
            s_pumpStep = -s_pumpStep;
        }
    }
    else if (s_pumpAlpha < 64)
    {
        s_pumpAlpha = 64;
        s_pumpStep = -s_pumpStep;
    }
    float scaleX, scaleY;
    kiv::Font::GetScale(scaleX, scaleY);
    kiv::Font::SetScale(1.5f, 1.5f);
    kiv::Font::SetColor((kiv::uint32(s_pumpAlpha) << 24) | 0x808080u);

    // 2. The shell's frame.
    kiv::GameShell::UpdateLoop(gameTrackerX.actualTimeMult);
    // 3. Save and load requests, the save manager and the storage tasks.
    if (SaveLoad::Get())
        SaveLoad::Get()->Process();
    SaveManager* saves = SaveManager::Get();
    KIV_ASSERT_MSG(saves != nullptr, "0 != s_ptr");
    if (saves)
        saves->Update();
    AsyncTaskManager::Get()->Process();
    // 4. The loading screen and device 0.
    MenuManager::Get()->LoadingScreenUpdate();
    GameInput::Update(false);
    // 5. Users and notifications.
    if (UserManager* users = UserManager::Get())
        users->Update();
    if (NotificationDisplayManager* notifications = NotificationDisplayManager::Get())
        notifications->Update();
    // 6. The save manager once more.
    if (saves)
        saves->Update();
    // 7. A loading-screen frame.
    GAMELOOP_UpdateTimeMult();
    GameRender::GetInstance()->RenderSceneLayerFrame();
    // 9. The font's scale back.
    kiv::Font::SetScale(scaleX, scaleY);
    return 1;
}

void GAMELOOP_ResetTrackerForLevel()
{
    GameTracker& gt = gameTrackerX;
    const kiv::uint32 savedSeconds = SaveData::GetSavedPlayTimeSeconds();
    if (savedSeconds != 0)
    {
        gt.loopTimeTotal = savedSeconds * 1000u;
        gt.playTimeTotal = savedSeconds * 1000u;
    }
    else
    {
        gt.loopTimeTotal = 0;
        gt.playTimeTotal = 0;
        gt.playMicrosecondsTotal = 0;
    }
    gt.gameTime = 0;
    gt.lastClockLow = 0;
    TimeDilation::GetInstance()->Reset();
    gt.gameFlags = 0;
    gt.frameCount = 0;
    gt.gameClock = 0;
    gt.activeCinematic = nullptr;
    gt.playerObjectId =
        kiv::ObjectManager::GetManager() ? kiv::int32(kiv::ObjectManager::FindObjectIDByName("player")) : 0;
}

void GAMELOOP_InitGameTracker()
{
    GameTracker& gt = gameTrackerX;
    gt.frameRateSelector = 1;
    TimeDilation::GetInstance()->Reset();
    gt.playerDeathReset = GameOptions::PlayerDeathReset().Get() ? 1 : 0;
    gt.pendingRestart = 0;
}

bool GAMELOOP_CanResetDeathInPlace(GameTracker* gt)
{
    if (gt->playerDeathReset && GameWorld::IsUnitLoaded(SaveData::GetCheckpointName()))
        return true;
    KIV_ASSERTF(false,
                "The player has died and the last checkpoint was set in %s, which is not loaded.  This will cause a "
                "full load of the unit.  Please try to fix this in content by setting a checkpoint in the current "
                "unit!",
                SaveData::GetCheckpointName());
    return false;
}

kiv::PlayerSaveData* GAMELOOP_GetPlayerSaveDataByDevice(kiv::int32 inputDeviceID)
{
    if (inputDeviceID < 0)
        return nullptr;
    if (inputDeviceID >= kiv::int32(SaveData::kMaxPlayers))
    {
        KIV_ASSERT_MSG(false, "inputDeviceID < kMaxPlayers");
        inputDeviceID = 0;
    }
    kiv::PlayerSaveData* record = SaveData::GetPlayer(kiv::uint32(inputDeviceID));
    KIV_ASSERT_MSG(record->valid != 0, "playerSaveData[inputDeviceID].valid");
    return record;
}

kiv::PlayerSaveData* GAMELOOP_GetPlayerSaveData(const Player* player)
{
    return SelectPlayerSaveData(player, true, "nIndex < kMaxPlayers");
}

kiv::PlayerSaveData* GAMELOOP_InitPlayerSaveData(const Player* player)
{
    kiv::PlayerSaveData* record = SelectPlayerSaveData(player, false, "nPlayerIndex < kMaxPlayers");
    if (!record)
        return nullptr;
    // The words the game loop owns are zeroed; the other saved data stay.
    record->word1 = 0;
    record->pair[0] = 0;
    record->pair[1] = 0;
    std::memset(record->listA, 0, sizeof(record->listA));
    std::memset(record->listB, 0, sizeof(record->listB));
    std::memset(record->words, 0, sizeof(record->words));
    std::memset(record->block768, 0, sizeof(record->block768));
    std::memset(record->block2048, 0, sizeof(record->block2048));
    record->valid = 1;
    return record;
}

namespace Gameloop
{
bool InitiateLevelLoad(const char* areaName, GameTracker* gt)
{
    kiv::DebugPrintf("[Gameloop::InitiateLevelLoad] (%s)\n", areaName ? areaName : "");
    if (kiv::PauseQueue::Exists())
        kiv::PauseQueue::Get()->Pause(GAMELOOP_PauseOwner());
    kiv::AllocTraceLabel("[Gameloop::InitiateLevelLoad]");
    s_streamingMemorySize = GameWorld::GetStreamingHeapFree();
    const kiv::int32 bytes = s_streamingMemorySize;
    kiv::DebugPrintf("Total memory available for streaming data = %d bytes  %d kB  %.1f MB\n", int(bytes),
                     int(bytes / 1024), double(bytes) / 1048576.0);

    // The signal ids of the data root, read again for every level.
    GAMELOOP_FreeSignalIdMap();
    char path[256];
    std::snprintf(path, sizeof(path), "%s\\signal.ids", MAIN_GetDataRoot());
    s_signalIdMap = kiv::IdMap::Create();
    if (s_signalIdMap && !s_signalIdMap->Load(path))
        kiv::DebugPrintf("[Gameloop::InitiateLevelLoad] %s: no signal names\n", path);

    GAMELOOP_ResetTrackerForLevel();
    FlushAmmoAndWeaponMetrics();

    s_loading = true;
    if (!WaitForPendingLoads())
        return false;
    SaveData::ClearPerLoadWord();
    const bool fromSave = (gt->streamFlags & GameTracker::kStreamFlagRestoring) != 0;
    return GameWorld::LevelLoadAndInit(areaName, fromSave) != nullptr;
}

void CompleteLevelLoadAndInit(const char* areaName, GameTracker* gt)
{
    kiv::DebugPrintf("[Gameloop::CompleteLevelLoadAndInit] Area Name: %s\n", areaName ? areaName : "");
    kiv::AllocTraceLabel("[Gameloop::CompleteLevelLoadAndInit]");
    if (NetManager::IsNetworkGame() && gt->gameType != 3)
    {
        while (!GameFlow::AreModeObjectsLoaded(false) && ApplicationRunning())
        {
            GameWorld::PollLoadQueue();
            SleepMilliseconds(1);
            GAMELOOP_LoadingPump();
        }
    }
    if (WaitForPendingLoads())
    {
        kiv::StreamUnit* unit = GameWorld::GetStreamUnitWithName(areaName);
        if (!unit)
        {
            KIV_ASSERTF(false, "STREAM_GetStreamUnitWithName returns NULL with [%s]", areaName ? areaName : "");
            return;
        }
        if ((gt->debugFlags & GameTracker::kDebugFlagModelViewer) || gt->gameType == 3 || gt->gameType == 7)
            GAMELOOP_CompletePlayerInit(gt, unit);
        else
        {
            const bool hasCheckpoint = SaveData::HasCheckpoint();
            KIV_ASSERT_MSG(!hasCheckpoint || (gt->streamFlags & GameTracker::kStreamFlagRestoring),
                           "pCheckpoint == 0 || (((&gameTrackerX)->streamFlags) & 0x00200000UL)");
            PlayerManager::Get()->IntroducePlayers(areaName, nullptr);
            GAMELOOP_CompletePlayerInit(gt, unit);
            if (!hasCheckpoint)
                PlayerManager::Get()->PlaceAtUnitStart(kiv::Vector3());
        }
    }
    if (kiv::PauseQueue::Exists())
        kiv::PauseQueue::Get()->Unpause(GAMELOOP_PauseOwner());
}

bool LevelLoadAndInit(const char* areaName, GameTracker* gt)
{
    if (!InitiateLevelLoad(areaName, gt))
    {
        s_loading = false;
        if (kiv::PauseQueue::Exists())
            kiv::PauseQueue::Get()->Unpause(GAMELOOP_PauseOwner());
        return false;
    }
    GameFlow::RefreshDependentManagers();
    GameFlow::InitializeCurrentGameMode();
    if (!ApplicationRunning())
    {
        s_loading = false;
        return false;
    }
    CompleteLevelLoadAndInit(areaName, gt);
    return true;
}
} // namespace Gameloop

void GAMELOOP_CompletePlayerInit(GameTracker* gt, kiv::StreamUnit* unit)
{
    KIV_ASSERT_MSG(gt != nullptr, "pGameTracker");
    KIV_ASSERT_MSG(unit != nullptr, "streamUnit");
    if (!gt || !unit)
        return;
    KIV_ASSERT_MSG(s_loading, "Attempting to complete player intialization, but we're not loading right now!");
    if (!(gt->debugFlags & GameTracker::kDebugFlagModelViewer))
        PlayerManager::Get()->IntroduceIntoWorld();
    kiv::DebugPrintf("Introducing instances....\n");
    // The unit's introductions, 30 ms at a time, pumping between passes, for
    // as long as they make progress: an intro whose object failed to load
    // waits on in the frames' introductions instead of holding the load.
    for (kiv::uint32 idlePasses = 0; ApplicationRunning() && idlePasses < 3;)
    {
        const kiv::uint32 before = InstanceManager::Get().GetCount();
        const bool pending = GameWorld::ProcessIntroductions(30000);
        const bool loading = GameWorld::IsLoadQueueBusy();
        if (!pending)
            break;
        idlePasses = loading || InstanceManager::Get().GetCount() != before ? 0 : idlePasses + 1;
        gt->gameMode = GTF_MODE_PAUSE;
        SleepMilliseconds(1);
        GAMELOOP_LoadingPump();
        gt->gameMode = GTF_MODE_RUNNING;
    }
    // Wait for the queue to be idle, then finish.
    while (GameWorld::PollLoadQueue() && ApplicationRunning())
    {
        SleepMilliseconds(1);
        GAMELOOP_LoadingPump();
    }
    kiv::DebugPrintf("Almost done loading....\n");
    while (s_forceBlocking && ApplicationRunning())
    {
        GameWorld::PollLoadQueue();
        kiv::DebugPrintf("Force blocking the load...\n");
        SleepMilliseconds(1);
        GAMELOOP_LoadingPump();
    }
    GAMELOOP_CloseLoadingDisplay();
    if (ApplicationRunning())
        GetGameNotifier().OnUnitLoaded(unit);
    kiv::DebugPrintf("Done loading....\n");
    s_loading = false;
}

void GAMELOOP_FreeSignalIdMap()
{
    if (s_signalIdMap)
        kiv::IdMap::Destroy(s_signalIdMap);
    s_signalIdMap = nullptr;
}
