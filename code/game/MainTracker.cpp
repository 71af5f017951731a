#include "MainTracker.h"

#include "GameWorld.h"
#include "GameFlow.h"
#include "GameOptions.h"
#include "GameSaveData.h"
#include "GameShutdown.h"
#include "GameTraceLogs.h"
#include "GameTracker.h"
#include "GameInput.h"
#include "Gameloop.h"
#include "GameloopLoad.h"
#include "MainTrackerStates.h"
#include "SaveLoad/SaveLoad.h"
#include "network/NetManager.h"
#include "network/NetSessionManager.h"
#include "player/PlayerManager.h"
#include "ui/MenuManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"

#include "kivFile/FileSystemStack.h"
#include "kivMovie/Movie.h"
#include "kivObjects/ObjectManager.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameShell.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kMainStateNames[MainTracker::MS_NUM_STATES] = {
    "NONE",
    "PLAYGAME",
    "LOADLEVEL",
    "DISPLAY_MAIN_MENU",
    "MS_LOADLEVEL_WAITONINPUT",
    "MS_CREATE_NET_GAME",
    "MS_JOIN_NET_GAME",
    "MS_LEAVE_NET_GAME",
    "MS_END_NET_ROUND",
    "MS_WAIT_FOR_GAME",
};

bool s_waitOnInput = false;
MainTracker::ChangeObserver s_changeObserver = nullptr;

void FinishFileRequests()
{
    if (g_pFS)
        kiv::GetFileSystem()->Synchronize();
}

// A network trace line, prefixed with the function it comes from.
void NetworkTrace(const char* function, int line, const char* text)
{
    if (GameOptions::ReadBool("Network/Enable TraceLogs", false))
        GameTrace(GameNetworkLog(), "%s(L:%d) - %s", function, line, text);
}

bool ShellStillRunning()
{
    return GAMELOOP_IsApplicationRunning();
}
} // namespace

void MainTracker_MenuReset()
{
    if (UiMenuStateManager* menus = UiMenuStateManager::Get())
    {
        menus->SetReturnState(UiMenuStateManager::kStateNone);
        menus->ClearNavigationStack();
        menus->Update();
    }
}

MainTracker::MainTracker()
    : m_states(), m_currentState(MS_NONE), m_previousState(MS_NONE), m_mainMenuPending(false), m_menuAfterLoad(false),
      m_multiplayerMenuObject(0), m_playerObject(0), m_deferredMainMenuPending(false), m_deferredStartupSequence(0),
      m_deferredReason(3)
{
    m_states[MS_PLAYGAME] = KIV_NEW(StatePlayGame, kiv::kMemTagMisc, this);
    m_states[MS_LOADLEVEL] = KIV_NEW(StateLoadLevel, kiv::kMemTagMisc, this);
    m_states[MS_DISPLAY_MAIN_MENU] = KIV_NEW(StateMainMenu, kiv::kMemTagMisc, this);
    m_states[MS_LOADLEVEL_WAITONINPUT] = KIV_NEW(StateLoadWaitOnInput, kiv::kMemTagMisc, this);
    m_states[MS_CREATE_NET_GAME] = KIV_NEW(StateCreateNetGame, kiv::kMemTagMisc, this);
    m_states[MS_JOIN_NET_GAME] = KIV_NEW(StateJoinNetGame, kiv::kMemTagMisc, this);
    m_states[MS_LEAVE_NET_GAME] = KIV_NEW(StateLeaveNetGame, kiv::kMemTagMisc, this);
    m_states[MS_END_NET_ROUND] = KIV_NEW(StateEndNetRound, kiv::kMemTagMisc, this);
    m_states[MS_WAIT_FOR_GAME] = KIV_NEW(StateWaitForGame, kiv::kMemTagMisc, this);
}

MainTracker::~MainTracker()
{
    for (StateBase*& state : m_states)
    {
        KIV_DELETE(state);
        state = nullptr;
    }
}

MainTracker& MainTracker::Get()
{
    static MainTracker s_mainTracker;
    return s_mainTracker;
}

const char* MainTracker::GetStateName(kiv::uint32 state)
{
    return state < MS_NUM_STATES ? kMainStateNames[state] : "ERROR";
}

bool MainTracker::IsInGameOrMainMenu() const
{
    return m_currentState == MS_PLAYGAME || m_currentState == MS_DISPLAY_MAIN_MENU;
}

MainTracker::StateMainMenu& MainTracker::GetMainMenuState()
{
    return *static_cast<StateMainMenu*>(m_states[MS_DISPLAY_MAIN_MENU]);
}

MainTracker::StateLoadLevel& MainTracker::GetLoadLevelState()
{
    return *static_cast<StateLoadLevel*>(m_states[MS_LOADLEVEL]);
}

MainTracker::StateBase* MainTracker::GetStateObject(kiv::uint32 state) const
{
    return state < MS_NUM_STATES ? m_states[state] : nullptr;
}

void MainTracker::ResetForStartup()
{
    m_currentState = MS_NONE;
    m_previousState = MS_NONE;
    m_multiplayerMenuObject = 0;
}

void MainTracker::SetWaitOnInput(bool on)
{
    s_waitOnInput = on;
}

bool MainTracker::GetWaitOnInput()
{
    return s_waitOnInput;
}

void MainTracker::SetChangeObserver(ChangeObserver observer)
{
    s_changeObserver = observer;
}

void MainTracker::ChangeState(kiv::uint32 newState)
{
    if (newState == m_currentState)
    {
        kiv::DebugPrintf("MainTracker: Ignoring request to transition to existing state %s\n", GetStateName(newState));
        return;
    }
    if (GameOptions::MainDebug().Get())
        kiv::DebugPrintf("MainTracker: change main state from %s to %s\n", GetStateName(m_currentState),
                         GetStateName(newState));
    m_previousState = m_currentState;
    KIV_ASSERT_MSG(m_previousState < MS_NUM_STATES, "nIndex < static_cast<uint32>(MainTracker::MS_NUM_STATES)");
    const kiv::uint32 previous = m_previousState;
    if (previous < MS_NUM_STATES && m_states[previous])
        m_states[previous]->Exit(previous, newState);
    m_currentState = newState;
    m_mainMenuPending = false;
    m_menuAfterLoad = false;
    KIV_ASSERT_MSG(newState < MS_NUM_STATES, "nIndex < static_cast<uint32>(MainTracker::MS_NUM_STATES)");
    if (newState < MS_NUM_STATES && m_states[newState])
        m_states[newState]->Enter(previous, newState);
    // The content-pack system's notification of the change has nothing to do yet.
    if (s_changeObserver)
        s_changeObserver(previous, newState);
}

void MainTracker::Process(GameTracker& gameTracker)
{
    KIV_UNUSED(gameTracker);
    kiv::TraceNextFrame();
    NetManager* net = NetManager::Get();
    if (net)
        net->UpdateDuplicas();
    KIV_ASSERT_MSG(m_currentState < MS_NUM_STATES, "nIndex < static_cast<uint32>(MainTracker::MS_NUM_STATES)");
    if (m_currentState < MS_NUM_STATES && m_states[m_currentState])
        m_states[m_currentState]->Process();
    if (m_currentState == MS_NONE || m_currentState == MS_LOADLEVEL || m_currentState == MS_LOADLEVEL_WAITONINPUT)
        MenuManager::Get()->LoadingScreenUpdate();
    if (net)
    {
        net->UpdateMasters();
        net->Update();
    }
    if (m_deferredMainMenuPending)
    {
        m_deferredMainMenuPending = false;
        RequestMainMenu(m_deferredStartupSequence, m_deferredReason);
    }
    // The content-pack system and the outfit manager join here once they exist.
}

void MainTracker::RequestMainMenu(kiv::int32 startupSequence, kiv::int32 reason)
{
    if (m_currentState == MS_DISPLAY_MAIN_MENU)
        return;
    // A movie playing keeps the request until the next Process, and stops.
    if (kiv::Movie::IsPlaying())
    {
        m_deferredMainMenuPending = true;
        m_deferredStartupSequence = startupSequence;
        m_deferredReason = reason;
        kiv::Movie::RequestStop();
        return;
    }
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        Player* player = PlayerManager::Get()->GetPlayer(i);
        if (player && player->GetInputDevice() >= 0)
            GameInput::ResetSections(player->GetInputDevice());
    }
    GetMainMenuState().SetStartupSequence(startupSequence);

    if (NetManager::IsNetworkGame() && startupSequence != 8)
    {
        NetSessionManager* session = NetSessionManager::Get();
        session->SetMainMenuReason(reason);
        char line[160];
        std::snprintf(line, sizeof(line), "RequestMainMenu - (MainState:%s) (NetState:%d) (Reason:%d)",
                      GetStateName(m_currentState), int(session->GetCurrentState()), int(reason));
        GameTrace(GameNetworkLog(), "%s", line);
        switch (m_currentState)
        {
        case MS_PLAYGAME:
        case MS_END_NET_ROUND:
            m_mainMenuPending = true;
            return;
        case MS_LOADLEVEL:
            session->LeaveSession();
            m_menuAfterLoad = true;
            return;
        case MS_WAIT_FOR_GAME:
            ChangeState(MS_LEAVE_NET_GAME);
            return;
        default:
            break;
        }
    }
    else if (!NetManager::IsNetworkGame() && startupSequence == 6)
    {
        if (m_currentState == MS_LOADLEVEL)
        {
            if (SaveLoad::Get())
                SaveLoad::Get()->SetSavesBlocked(true);
            return;
        }
        if (SaveLoad::Get())
            SaveLoad::Get()->Reset();
        ChangeState(MS_DISPLAY_MAIN_MENU);
        return;
    }

    if (m_currentState != MS_LEAVE_NET_GAME)
    {
        ChangeState(MS_DISPLAY_MAIN_MENU);
        return;
    }
    if (startupSequence == 7)
    {
        NetworkTrace("MainTracker::RequestMainMenu", __LINE__, "Uplink disconnection.");
        ChangeState(MS_DISPLAY_MAIN_MENU);
    }
    else
        NetworkTrace("MainTracker::RequestMainMenu", __LINE__, "Already leaving net game, discard.");
}

void MainTracker::UILoadLevel(const char* unitName, bool requireImmediateAdjacentUnitLoad)
{
    kiv::DebugPrintf("MainTracker::UILoadLevel(%s, requireImmediateAdjacentUnitLoad = %s)\n",
                     unitName ? unitName : "", requireImmediateAdjacentUnitLoad ? "TRUE" : "FALSE");
    std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", unitName ? unitName : "");
    if (m_currentState == MS_PLAYGAME)
        Gameloop::RequestLevelChangeByName(unitName, &gameTrackerX, 2, true);
    else
        ChangeState(MS_LOADLEVEL);
    // The music state is reset here once sound exists.
}

void MainTracker::ChangeGameMode(kiv::int32 newGameMode, kiv::uint16 mapRuleBinding)
{
    if (m_currentState != MS_DISPLAY_MAIN_MENU)
        return;
    GameFlow::SetGameMode(kiv::uint32(newGameMode));
    const bool bSetGameMode = GameFlow::SetMapRuleBinding(mapRuleBinding);
    KIV_ASSERT(bSetGameMode);
    if (!bSetGameMode)
        return;
    if (g_pGameShell)
        g_pGameShell->SetStartUnit(GameFlow::GetCurrentMapUnitName());
    ChangeState(MS_LOADLEVEL);
}

void MainTracker::RequestNextMap()
{
    if (m_currentState != MS_PLAYGAME)
        return;
    const vuv::GameFlowGameMode* mode = GameFlow::GetCurrentGameModeRecord();
    if (!mode)
        return;
    if (mode->mapOrder != 0)
    {
        KIV_ASSERT_MSG(false, "This game mode does not yet support a next map request.");
        return;
    }
    if (GameFlow::AdvanceToNextMap())
        Gameloop::RequestLevelChangeByName(GameFlow::GetCurrentMapUnitName(), &gameTrackerX, 2, true);
}

void MainTracker::ProcessGame(GameTracker& gameTracker)
{
    if (gameTracker.exitType != 0 && gameTracker.exitType != 5)
        GameShutdown(*this, gameTracker, true);
    else
        GAMELOOP_MainLoop(&gameTracker);
}

void MainTracker::DoLoadLevel(GameTracker& gameTracker)
{
    kiv::AllocTraceLabel("MainTracker::DoLoadLevel");
    kiv::DebugPrintf("MAIN_DoLoadLevel()\n");
    if (SaveData::GetFlags() & SaveData::kFlagExitRequested)
    {
        g_goToMainMenu = true;
        return;
    }
    // MAIN_ResetGame.
    kiv::AllocTraceLabel("MAIN_ResetGame()");
    gameTracker.gameFlags &= ~kiv::uint32(GameTracker::kGameFlagFade);

    const bool fromSave = (gameTracker.streamFlags & GameTracker::kStreamFlagRestoring) != 0;
    if (!fromSave)
        SaveData::ClearPlayerEntries();
    gameTracker.frameCount = 0;
    gameTracker.SetTimeMult(0.5f);
    gameTracker.exitPending = 0;
    GAMELOOP_InitLoadingDisplay(gameTracker.levelName);

    if (s_waitOnInput)
    {
        ChangeState(MS_LOADLEVEL_WAITONINPUT);
    }
    else
    {
        char levelName[GameTracker::kLevelNameSize];
        std::snprintf(levelName, sizeof(levelName), "%s", gameTracker.levelName);
        const bool loaded = Gameloop::LevelLoadAndInit(levelName, &gameTracker);
        if (loaded && ShellStillRunning())
        {
            gameTracker.exitType = 0;
            if (m_currentState != MS_DISPLAY_MAIN_MENU)
            {
                if (!NetManager::IsNetworkGame())
                    ChangeState(m_menuAfterLoad ? MS_DISPLAY_MAIN_MENU : MS_PLAYGAME);
                else if (m_menuAfterLoad)
                    ChangeState(MS_LEAVE_NET_GAME);
                else if (NetSessionManager::Get()->GetCurrentState() == NetSessionManager::kStatePostLevelLoad)
                    ChangeState(MS_WAIT_FOR_GAME);
                else
                {
                    NetworkTrace("MainTracker::DoLoadLevel", __LINE__,
                                 "Not in the proper state after finished loading, leaving...");
                    if (NotificationDisplayManager* notifications = NotificationDisplayManager::Get())
                        notifications->AddInfoMessage(
                            0, nullptr, 1, MenuManager::Get()->LocalizeString("Warning_arbitration_connection_lost"));
                    ChangeState(MS_LEAVE_NET_GAME);
                }
            }
            FinishFileRequests();
        }
        else if (!loaded && ShellStillRunning())
        {
            // A unit that cannot be loaded (missing or refused) is not tried
            // again every frame: the player goes back to the main menu when it
            // is enabled; a start straight into the level ends the program.
            kiv::DebugPrintf("MAIN_DoLoadLevel(): the level \"%s\" could not be loaded\n", levelName);
            GAMELOOP_CloseLoadingDisplay();
            if (g_goToMainMenu)
                ChangeState(MS_DISPLAY_MAIN_MENU);
            else
                kiv::RequestExit();
        }
        if (loaded && ShellStillRunning())
        {
            kiv::AllocTraceLabel("Starting the game !!");
            kiv::DebugPrintf("Starting the game !!\n");
            kiv::DebugPrintf("Mem left: %dkb\n", int(GAMELOOP_GetStreamingMemorySize() / 1024));
        }
    }
    gameTracker.streamFlags &= ~kiv::uint32(GameTracker::kStreamFlagRestoring);
}

void MainTracker::LoadPlayerObject(bool useDefaultOutfit)
{
    KIV_UNUSED(useDefaultOutfit);
    if (!kiv::ObjectManager::GetManager())
        return;
    const kiv::uint32 id = kiv::ObjectManager::FindObjectIDByName("player");
    if (id == 0 || m_playerObject == id)
        return;
    GAMELOOP_InitLoadingDisplay(gameTrackerX.levelName);
    kiv::ObjectManager::RequestObjectLoad(id);
    while (GameWorld::PollLoadQueue())
    {
        GAMELOOP_LoadingPump();
        if (!ShellStillRunning())
            return;
    }
    FinishFileRequests();
    if (kiv::ObjectManager::GetLoadedObject(id))
        m_playerObject = id;
    // Outfits come with the gameplay services; the player keeps its default look.
    while (GameWorld::PollLoadQueue())
        GAMELOOP_LoadingPump();
    FinishFileRequests();
}

void MainTracker::ReleasePlayerObject()
{
    if (m_playerObject != 0)
    {
        kiv::ObjectManager::ReleaseObject(m_playerObject);
        m_playerObject = 0;
    }
}

void MainTracker::LoadMultiplayerMenuObject()
{
    // The menus name no multiplayer menu data yet: there is nothing to load.
}

void MainTracker::ReleaseMultiplayerMenuObject()
{
    if (m_multiplayerMenuObject != 0)
    {
        kiv::ObjectManager::ReleaseObject(m_multiplayerMenuObject);
        m_multiplayerMenuObject = 0;
    }
}

#if KIV_DEVELOPMENT
namespace
{
void ForceTransitionToGame(kiv::CommandOption*)
{
    GameTrace(GameFlowLog(), "DEBUG: Forced transition to game.");
    MainTracker::Get().ChangeState(MainTracker::MS_PLAYGAME);
}

void GoToNextMap(kiv::CommandOption*)
{
    GameTrace(GameFlowLog(), "DEBUG: Jump to next map.");
    MainTracker::Get().RequestNextMap();
}

kiv::CommandOption s_forceTransitionToGame("Main/Main Menu/Force Transition to Game", &ForceTransitionToGame);
kiv::CommandOption s_goToNextMap("Main/In Game/Go to next map", &GoToNextMap);
} // namespace
#endif
