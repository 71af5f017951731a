#include "GameShutdown.h"

#include "GameFlow.h"
#include "GameInput.h"
#include "GameMetricsLevel.h"
#include "GameSaveData.h"
#include "GameShellServices.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "GameloopLoad.h"
#include "GameloopModes.h"
#include "GameloopTiming.h"
#include "MainStartup.h"
#include "MainTracker.h"
#include "PlayerActionDispatch.h"
#include "SaveLoad/SaveLoad.h"
#include "core/CoreSystems.h"
#include "debug/DebugMenus.h"
#include "debug/DebugProcess.h"
#include "network/NetManager.h"
#include "player/PlayerManager.h"
#include "render/GameRender.h"
#include "script/InstanceScripts.h"
#include "script/ScriptGameGlobals.h"
#include "ui/MenuManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"
#include "UserManagement/UserManager.h"
#include "zk8save/SaveManager.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/RemoteTestCommands.h"
#include "debug/DebugDisplays.h"
#include "player/GameRemoteTest.h"
#endif

#include "kivFile/FileSystemStack.h"
#include "kivMovie/MovieQueue.h"
#include "kivObjects/ObjectManager.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/GlobalEnumDatabase.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptManager.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GUIComm.h"
#include "kivSys/NamedValue.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/SymbolManager.h"

#include <cstdio>
#include <cstring>

namespace
{
const float kThirtieth = 1.0f / 30.0f;

void FullGarbageCollection()
{
    if (kiv::GarbageCollector::s_instance)
        kiv::GarbageCollector::s_instance->CollectUntilStable();
}

void FinishFileRequests()
{
    if (g_pFS)
        kiv::GetFileSystem()->Synchronize();
}
} // namespace

// ---- FlushMemory --------------------------------------------------------------

void FlushMemory()
{
    kiv::DebugPrintf("FlushMemory()\n");
    FullGarbageCollection();
    kiv::AllocTraceLabel("FlushMemory");
    const kiv::int32 bytes = GameWorld::GetStreamingHeapFree();
    const kiv::uint32 largest = GameWorld::GetStreamingHeapLargestFree();
    kiv::DebugPrintf("Total memory available for streaming data = %d bytes  %d kB  %.1f MB\n", int(bytes),
                     int(bytes >> 10), double(kiv::uint32(bytes)) * 9.5367431640625e-07);
    kiv::DebugPrintf("Largest available allocation maxalloc = %d bytes  %d kB  %.1f MB\n", int(largest),
                     int(largest >> 10), double(largest) * 9.5367431640625e-07);
}

// ---- GameShutdown -------------------------------------------------------------

void GameShutdown(MainTracker& mainTracker, GameTracker& gt, bool keepSound)
{
    if (gt.exitType != 7)
    {
        kiv::AllocTraceLabel("GameShutdown");
        GameRender::GetInstance()->SetFadeColour(0, 0, 0);
        GameRender::GetInstance()->RenderSceneLayerFrame();
        GameRender::GetInstance()->RenderSceneLayerFrame();
        if (kiv::ScriptManager* scripts = kiv::ScriptManager::TryGet())
            scripts->DestroyPendingObjects();
        FullGarbageCollection();
        if (!keepSound)
            GameRender::GetInstance()->SetFadeColour(255, 255, 255);
        GameInput::StopForceFeedback();

        KIV_ASSERT_MSG(!PlayerManager::Get()->HasPendingPlayer(), "We should not be adding players on shutdown.");
        PlayerManager::Get()->ReleasePlayers();
        PlayerManager::Get()->ResetPendingPlayer();

        GameWorld::DumpAllUnits();
        GAMELOOP_FlushAmmoUsageMetrics();
        GAMELOOP_FlushWeaponUsageMetrics();
        CoreSystems::Update(kThirtieth, kThirtieth);
        FinishFileRequests();
        gt.gameFlags &= ~kiv::uint32(GameTracker::kGameFlagExitRequested);
        GameRender::GetInstance()->ResetLevel();

        switch (gt.exitType)
        {
        case 4:
        case 5:
            break;
        case 3:
        case 6:
        default:
            if (gt.exitType != 3 && gt.exitType != 6)
            {
                SaveData::Reset();
                GameWorld::SaveClearMemory(!NetManager::IsNetworkGame());
            }
            // Exit types 3, 6 and the rest: the level's named values start over.
            if (kiv::NamedValue::GetGlobals())
            {
                kiv::NamedValue::DestroyGlobals();
                kiv::NamedValue::CreateGlobals();
            }
            break;
        }
        kiv::DebugPrintf("go to main menu in MAIN\n");
        gt.gameMode = GTF_MODE_RUNNING;
        FlushMemory();
        FlushMemory();
    }

    switch (gt.exitType)
    {
    case 0:
        FlushMemory();
        break;
    case 1:
        FlushMemory();
        DEBUG_ReportMemory();
        gt.exitType = 7;
        break;
    case 2:
        FlushMemory();
        mainTracker.ChangeState(MainTracker::MS_LOADLEVEL);
        break;
    case 3:
        FlushMemory();
        mainTracker.ChangeState(MainTracker::MS_LOADLEVEL);
        GameWorld::RestoreGame();
        gt.streamFlags &= ~kiv::uint32(GameTracker::kStreamFlagPlayerDied);
        gt.exitType = 0;
        break;
    case 4:
    {
        SaveData::SetCheckpoint(0, 0, nullptr);
        mainTracker.ChangeState(MainTracker::MS_LOADLEVEL);
        break;
    }
    case 5:
        break;
    case 6:
        FlushMemory();
        mainTracker.ChangeState(MainTracker::MS_LOADLEVEL);
        // The saved game, for the new level (progress not kept).
        GameWorld::RestoreGame(false);
        break;
    case 7:
        GameInput::Update(false);
        GAMELOOP_UpdateTimeMult();
        GameRender::GetInstance()->RenderSceneLayerFrame();
        break;
    default:
        mainTracker.ChangeState(MainTracker::MS_LOADLEVEL);
        break;
    }
    GameRender::GetInstance()->OnLevelEnded();
    DEBUG_ReportMemory();
    kiv::AllocTraceLabel("End_LevelDone");
}

// ---- MAIN_UnInit --------------------------------------------------------------

void MAIN_UnInit()
{
    kiv::AllocTraceLabel("Begin Main UnInit");
    kiv::DebugPrintf("Begin Main UnInit\n");

    // 3-4. The world's units go; a first flush.
    GameWorld::DumpAllUnits();
    FlushMemory();
    // 5. One more frame of the core systems.
    CoreSystems::Update(kThirtieth, kThirtieth);
    // 6. Input, the global enumerations; the shell's frame stops calling the game.
    GameShellServices::Remove();
    GameInput::Shutdown();
    if (kiv::GlobalEnumDatabase::Get())
        kiv::GlobalEnumDatabase::Destroy();
    // 7. The tool link's pending messages; users, menus, network.
    if (g_guiComm)
        g_guiComm->Update();
    MAIN_RemoveToolLinkCallbacks();
    UserManager::Release();
    UiMenuStateManager::Destroy();
    if (kiv::MovieQueue::Exists())
        kiv::MovieQueue::Destroy();
    MenuManager::Release();
    NetManager::Release();
    GameWorld::FreeDumpedUnits();
    GameRender::GetInstance()->ReleaseResources();
    // 8. Players, objects.
    PlayerManager::Get()->ReleasePlayers();
    PlayerActionDispatch::Release();
    MainTracker::Get().ReleasePlayerObject();
    MainTracker::Get().ReleaseMultiplayerMenuObject();
    GameFlow::UnloadGameFlowObject();
    // The game-globals script goes before the objects that hold its class.
    ScriptGameGlobals::Destroy();
    if (kiv::ObjectManager::GetManager())
        kiv::ObjectManager::ReleaseAllObjects();
    kiv::DebugPrintf("Main UnInit: Released All Objects\n");
    // 9.
    FlushMemory();
    kiv::DebugPrintf("Main UnInit: Flush Memory\n");
    // 11. Save and load requests, the save manager.
    SaveLoad::Shutdown();
    kiv::DebugPrintf("[Save/Load] SaveManager::Deinit\n");
    SaveManager::Destroy();
    // 12-13. The save area, the streaming module, the game's own lookups.
    FinishFileRequests();
    GameWorld::SaveShutdown();
    GameWorld::StreamShutdown();
    MAIN_DestroyRunnablesAndViewers();
    GameWorld::DestroyWorldModules();
    GAMELOOP_FreeSignalIdMap();
    DEBUG_FreeIntroIDMap();
    MAIN_FreeBuildId();
    DEBUG_FreeReleaseMenu();
    // 14-15. Scripts: pending objects, a full collection, the script manager.
    if (kiv::ScriptManager* scripts = kiv::ScriptManager::TryGet())
        scripts->DestroyPendingObjects();
    FullGarbageCollection();
    if (kiv::GarbageCollector::s_instance)
        KIV_ASSERT_MSG(kiv::GarbageCollectorPtr()->NumObjects() == 0, "GarbageCollectorPtr()->NumObjects() == 0");
    if (kiv::ScriptManager::TryGet())
        kiv::ScriptManager::Delete();
    kiv::PackageBinaryLoader::Shutdown();
    // 16. The collector, the object system, the symbols.
    if (kiv::GarbageCollector::s_instance)
        kiv::GarbageCollector::Shutdown();
    MAIN_ShutdownObjectSystems();
    // 17. The error manager, the notifications and the debug-time database.
    MAIN_DestroyEngineManagers();
    NotificationDisplayManager::Destroy();
    // 18. The core systems' last frame and release (the remote test
    // commands' listeners go first).
#if KIV_DEVELOPMENT
    DebugNamedValues::RemoveToolSelection();
    GameRemoteTest::Uninstall();
    UnregisterRemoteTestCommands();
#endif
    CoreSystems::Update(kThirtieth, kThirtieth);
    kiv::DebugPrintf("Final Main Uninit Event Release\n");
    CoreSystems::Release();
    GAMELOOP_RemovePauseListener();
    if (kiv::PauseQueue::Exists())
        kiv::PauseQueue::Destroy();
    if (kiv::NamedValue::GetGlobals())
        kiv::NamedValue::DestroyGlobals();
    InstanceScripts::Uninstall();
    kiv::DebugPrintf("End Main UnInit\n");
}
