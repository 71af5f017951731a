#include "MainTrackerStates.h"

#include "GameFlow.h"
#include "GameInput.h"
#include "GameNotify.h"
#include "GameOptions.h"
#include "GameShutdown.h"
#include "GameTraceLogs.h"
#include "GameTracker.h"
#include "Gameloop.h"
#include "GameloopLoad.h"
#include "GameloopModes.h"
#include "GameloopTiming.h"
#include "debug/DebugProcess.h"
#include "network/NetManager.h"
#include "network/NetSessionManager.h"
#include "player/PlayerManager.h"
#include "render/GameRender.h"
#include "ui/MenuManager.h"
#include "ui/UiMenuStateManager.h"
#include "UserManagement/UserManager.h"

#include "kivFile/FileSystemStack.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameShell.h"
#include "kivSys/InputSections.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/SystemClock.h"
#include "kivWorld/DebugDrawPersistent.h"
#include "kivWorld/RunnableManager.h"

#include <cstdio>
#include <cstring>

namespace
{
// Menu states of the user interface.
const kiv::uint16 kMenuLegal = 0;
const kiv::uint16 kMenuTitleScreen = 1;
const kiv::uint16 kMenuPressStart = 2;
const kiv::uint16 kMenuMainMenu = 5;
const kiv::uint16 kMenuMainMenuMultiplayer = 18;
const kiv::uint16 kMenuLobby = 33;
const kiv::int32 kPressStartAction = 289;

bool s_mainMenuShownOnce = false;
bool s_pressStartRaised = false;

// The load stopwatch of the level-load state.
struct LoadStopwatch
{
    bool running;
    kiv::uint64 accumulated;
    kiv::uint64 start;
} s_loadStopwatch = {};

void RenderFrame()
{
    GameRender::GetInstance()->RenderSceneLayerFrame();
}

void FinishFiles()
{
    if (g_pFS)
        kiv::GetFileSystem()->Synchronize();
}

// Resume: out of the pause mode back to running.
void ResumeIfPaused()
{
    if (gameTrackerX.gameMode == GTF_MODE_PAUSE)
    {
        GAMELOOP_ModeStartRunning(0);
        gameTrackerX.gameFlags &= ~kiv::uint32(GameTracker::kGameFlagPauseReleased);
    }
}

bool UseMenusAsLevel()
{
    return GameOptions::ReadBool("Main/Main Menu/Use 3D menus", true);
}

UiMenuStateManager* Menus()
{
    return UiMenuStateManager::Get();
}

void SetMenuState(kiv::uint16 state)
{
    if (Menus())
        Menus()->SetState(state, 0);
}

kiv::PauseQueue* Pauses()
{
    return kiv::PauseQueue::Exists() ? kiv::PauseQueue::Get() : nullptr;
}
} // namespace

// ---- PLAYGAME ---------------------------------------------------------------

void MainTracker::StatePlayGame::Enter(kiv::uint32, kiv::uint32)
{
    MenuManager::Get()->SetInGameContext(1);
    // The runnable has been applied; the next level starts from its own state.
    if (kiv::RunnableManager* runnables = kiv::RunnableManager::GetInstance())
        runnables->SetRunnable("");
    NetSessionManager::Get()->SetGameStarted();
}

void MainTracker::StatePlayGame::Process()
{
    GetGameNotifier().OnMenuFrame();
    if (!m_tracker->IsMainMenuPending())
    {
        m_tracker->ProcessGame(gameTrackerX);
        return;
    }
    if (NetManager::Get() && NetSessionManager::Get()->GetCurrentState() == NetSessionManager::kStateInGame)
        m_tracker->ChangeState(MS_LEAVE_NET_GAME);
    else
        m_tracker->ChangeState(MS_DISPLAY_MAIN_MENU);
}

void MainTracker::StatePlayGame::Exit(kiv::uint32, kiv::uint32)
{
}

// ---- LOADLEVEL --------------------------------------------------------------

void MainTracker::StateLoadLevel::Enter(kiv::uint32 previousState, kiv::uint32)
{
    s_loadStopwatch.running = true;
    s_loadStopwatch.accumulated = 0;
    s_loadStopwatch.start = kiv::SystemClock::GetMicroseconds();
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Pause(GAMELOOP_PauseOwner());
    if (!NetManager::IsNetworkGame())
    {
        m_tracker->ReleaseMultiplayerMenuObject();
        m_tracker->LoadPlayerObject(m_defaultOutfit);
        m_defaultOutfit = false;
    }
    else
    {
        m_tracker->ReleasePlayerObject();
        m_tracker->LoadMultiplayerMenuObject();
    }
    if (previousState == MS_LEAVE_NET_GAME || previousState == MS_END_NET_ROUND || previousState == MS_WAIT_FOR_GAME)
        MainTracker_MenuReset();
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Unpause(GAMELOOP_PauseOwner());
}

void MainTracker::StateLoadLevel::Process()
{
    m_tracker->DoLoadLevel(gameTrackerX);
}

void MainTracker::StateLoadLevel::Exit(kiv::uint32, kiv::uint32)
{
    if (s_loadStopwatch.running)
    {
        s_loadStopwatch.accumulated += kiv::SystemClock::GetMicroseconds() - s_loadStopwatch.start;
        s_loadStopwatch.running = false;
    }
    GameTrace(GameLog(), "End game load - load took %.1f seconds", double(s_loadStopwatch.accumulated) / 1000000.0);
}

// ---- DISPLAY_MAIN_MENU ------------------------------------------------------

MainTracker::StateMainMenu::~StateMainMenu()
{
    if (m_popup)
        MenuManager::Get()->ClosePopup(m_popup);
}

void MainTracker::StateMainMenu::ResetShownOnce()
{
    s_mainMenuShownOnce = false;
    s_pressStartRaised = false;
}

void MainTracker::StateMainMenu::SetStartupSequence(kiv::int32 sequence)
{
    if (m_startupSequence != 0)
    {
        kiv::DebugPrintf("StateMainMenu::SetStartupSequence(): startup sequence already set to %d. Was trying to set "
                         "to %d\n",
                         int(m_startupSequence), int(sequence));
        return;
    }
    m_startupSequence = sequence;
}

void MainTracker::StateMainMenu::Enter(kiv::uint32 previousState, kiv::uint32)
{
    GAMELOOP_UpdateTimeMult();
    if (m_startupSequence == 1)
    {
        FinishFiles();
        SetMenuState(kMenuLegal);
        if (Menus())
            Menus()->Update();
        RenderFrame();
        GameFlow::SetGameMode(0);
        GameFlow::SetMapRuleBinding(0xFF00);
    }
    else
    {
        if (kiv::PauseQueue* pauses = Pauses())
            pauses->Clear();
        MainTracker_MenuReset();
        MenuManager::Get()->SetInGameContext(0);
        RenderFrame();
        GameFlow::UninitializeCurrentGameMode();
        GameFlow::SetGameMode(NetManager::IsNetworkGame() ? kiv::uint32(NetSessionManager::Get()->GetSessionGameMode())
                                                          : 0u);
        GameFlow::SetMapRuleBinding(0xFF00);
        ResumeIfPaused();
        GameShutdown(*m_tracker, gameTrackerX, true);
    }
    FlushMemory();
    MenuManager::Get()->SetInGameContext(0);
    g_goToMainMenu = false;

    if (previousState == MS_CREATE_NET_GAME || previousState == MS_JOIN_NET_GAME)
    {
        s_mainMenuShownOnce = true;
        m_startupSequence = 2;
    }
    else if (!s_mainMenuShownOnce)
    {
        m_popup = MenuManager::Get()->OpenPopup(41);
        s_mainMenuShownOnce = true;
        s_pressStartRaised = true;
        m_tracker->LoadMultiplayerMenuObject();
        return;
    }
    if (m_startupSequence == 1 && UseMenusAsLevel())
    {
        SetMenuState(kMenuLegal);
        if (Menus())
            Menus()->Update();
    }
    m_menuOpened = false;
    s_pressStartRaised = false;
    m_tracker->LoadMultiplayerMenuObject();
}

void MainTracker::StateMainMenu::Process()
{
    const bool asLevel = UseMenusAsLevel();
    if (!asLevel)
    {
        GAMELOOP_UpdateTimeMult();
        GameInput::Update(false);
    }
    if (s_pressStartRaised && GameInput::IsPadConnected(0) && GameInput::DebugActionState(0, kPressStartAction, -1))
    {
        if (m_popup)
            MenuManager::Get()->ClosePopup(m_popup);
        m_popup = 0;
        s_pressStartRaised = false;
        SetMenuState(kMenuTitleScreen);
    }
    // The multiplayer menu object comes with the menus' data; until they name
    // one, the main menu opens without it.
    if (!m_menuOpened)
    {
        m_menuOpened = true;
        std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s",
                      g_pGameShell ? g_pGameShell->GetStartUnit() : "");
        if (Menus())
            Menus()->ClearNavigationStack();
        if (UserManager::Get() && UserManager::Get()->GetPrimaryUserIndex() == UserManager::kNoUser)
            m_startupSequence = 4;
        kiv::DebugPrintf("StateMainMenu::Process(): startup sequence %d\n", int(m_startupSequence));
        switch (m_startupSequence)
        {
        case 1:
            SetMenuState(kMenuTitleScreen);
            break;
        case 2:
        case 7:
        case 8:
        {
            const kiv::uint32 previous = m_tracker->GetPreviousState();
            if (previous == MS_NONE)
                SetMenuState(kMenuTitleScreen);
            else if (previous >= MS_CREATE_NET_GAME && previous <= MS_WAIT_FOR_GAME)
            {
                MainTracker_MenuReset();
                SetMenuState(kMenuMainMenu);
                // Online services are not available: the multiplayer menu stays shut.
            }
            else
                SetMenuState(kMenuMainMenu);
            if (NetSessionManager::Get()->GetCurrentState() == NetSessionManager::kStateInLobby)
                SetMenuState(kMenuLobby);
            break;
        }
        case 3:
            break;
        case 5:
            SetMenuState(kMenuPressStart);
            break;
        case 6:
            NetSessionManager::Get()->SetGameStarted();
            break;
        default:
            SetMenuState(kMenuMainMenu);
            break;
        }
        m_startupSequence = 0;
        KIV_UNUSED(kMenuMainMenuMultiplayer);
    }
    // The menus name no menu unit yet, so no level runs behind the main menu.
    GetGameNotifier().OnMenuFrame();
    DEBUG_ClearStepOnce();
    if (!asLevel)
        RenderFrame();
    if (m_tracker->IsMainMenuPending())
    {
        if (Menus())
            Menus()->SetReturnState(UiMenuStateManager::kStateNone);
        GameFlow::UninitializeCurrentGameMode();
        if (!asLevel)
            m_tracker->ChangeState(MS_LOADLEVEL);
        else
            Gameloop::RequestLevelChangeByName(g_pGameShell ? g_pGameShell->GetStartUnit() : "", &gameTrackerX, 2,
                                               true);
    }
}

void MainTracker::StateMainMenu::Exit(kiv::uint32, kiv::uint32)
{
    if (!NetManager::IsNetworkGame())
        m_tracker->ReleaseMultiplayerMenuObject();
    else
        m_tracker->ReleasePlayerObject();
    MainTracker_MenuReset();
    MenuManager::Get()->SetInGameContext(-1);
    if (Menus())
        Menus()->ClearRefreshMarks();
    FlushMemory();
    FlushMemory();
    kiv::AllocTraceLabel("StateMainMenu::OnExit");
}

// ---- MS_LOADLEVEL_WAITONINPUT -----------------------------------------------

void MainTracker::StateLoadWaitOnInput::Process()
{
    GAMELOOP_UpdateTimeMult();
    GameInput::Update(false);
    RenderFrame();
}

// ---- MS_CREATE_NET_GAME -----------------------------------------------------

void MainTracker::StateCreateNetGame::Enter(kiv::uint32, kiv::uint32)
{
    m_tracker->ReleasePlayerObject();
    m_tracker->LoadMultiplayerMenuObject();
    FinishFiles();
    const kiv::int32 kind = 1 + (GameOptions::UseMatchmaking().Get() ? 1 : 0);
    const kiv::int32 gameMode = GameOptions::NetworkGameMode().Get();
    const kiv::uint16 map = GameFlow::GetMapRuleBindingId(kiv::uint32(gameMode),
                                                          g_pGameShell ? g_pGameShell->GetStartUnit() : "");
    if (!NetSessionManager::Get()->CreateSession(kind, gameMode, map))
        KIV_ASSERT_MSG(false, "Unable to create a session");
}

void MainTracker::StateCreateNetGame::Process()
{
    RenderFrame();
}

// ---- MS_JOIN_NET_GAME -------------------------------------------------------

void MainTracker::StateJoinNetGame::OnSessionEvent(void* owner, kiv::uint32 event, void* data)
{
    KIV_UNUSED(data);
    StateJoinNetGame* state = static_cast<StateJoinNetGame*>(owner);
    if (event == NetSessionManager::kEventSearchFailed)
        std::snprintf(state->m_status, sizeof(state->m_status), "Search session failed : %s", "Unknown reason");
    else if (event == NetSessionManager::kEventJoinFailed)
        std::snprintf(state->m_status, sizeof(state->m_status), "Join session failed : %s", "Unknown reason");
}

void MainTracker::StateJoinNetGame::Enter(kiv::uint32, kiv::uint32)
{
    m_tracker->ReleasePlayerObject();
    m_tracker->LoadMultiplayerMenuObject();
    FinishFiles();
    m_popup = MenuManager::Get()->OpenPopup(11);
    m_searching = true;
    m_status[0] = '\0';
    m_registered = NetSessionManager::Get()->AddListener(
        this, &OnSessionEvent, NetSessionManager::kEventSearchFailed | NetSessionManager::kEventJoinFailed,
        "MainTracker::StateJoinNetGame");

    m_hostName[0] = '\0';
    m_hostAddress[0] = '\0';
    bool valid = false;
    if (g_pGameShell && g_pGameShell->GetJoinName()[0])
    {
        std::snprintf(m_hostName, sizeof(m_hostName), "%s", g_pGameShell->GetJoinName());
        valid = true;
    }
    if (g_pGameShell && g_pGameShell->GetHostAddress()[0])
    {
        std::snprintf(m_hostAddress, sizeof(m_hostAddress), "%s", g_pGameShell->GetHostAddress());
        valid = true;
    }
    m_gameMode = GameOptions::NetworkGameMode().Get();
    char text[400];
    text[0] = '\0';
    if (valid)
    {
        const bool matchmaking = GameOptions::UseMatchmaking().Get();
        m_kind = 1 + (matchmaking ? 1 : 0);
        std::snprintf(text, sizeof(text), "Attempt %s session join with host %s %s",
                      matchmaking ? "matchmaking" : "lan session", m_hostName, m_hostAddress);
    }
    else
        KIV_ASSERT_MSG(false, "Invalid parameters");
    MenuManager::Get()->SetPopupText(m_popup, "~NotifyText", text);
    m_searchStart = kiv::SystemClock::GetMilliseconds();
    NetSessionManager* session = NetSessionManager::Get();
    if (session->IsInNetworkedGame() || !session->SearchForSessions(m_hostName, m_hostAddress, m_gameMode, m_kind))
        m_tracker->ChangeState(MS_LOADLEVEL);
}

void MainTracker::StateJoinNetGame::Process()
{
    if (m_searching && kiv::SystemClock::GetMilliseconds() - m_searchStart > 5000)
    {
        m_searchStart = kiv::SystemClock::GetMilliseconds();
        NetSessionManager* session = NetSessionManager::Get();
        if (!session->IsInNetworkedGame())
            session->SearchForSessions(m_hostName, m_hostAddress, m_gameMode, m_kind);
    }
    if (m_status[0])
    {
        float x, y, sx, sy;
        kiv::Font::GetCursor(x, y);
        kiv::Font::GetScale(sx, sy);
        const kiv::uint32 colour = kiv::Font::GetColor();
        kiv::Font::SetScale(1.0f, 1.0f);
        kiv::Font::SetCursor(100.0f, 100.0f);
        kiv::Font::SetColorRGB(255, 0, 0);
        FONT_Print("%s", m_status);
        kiv::Font::SetColor(colour);
        kiv::Font::SetScale(sx, sy);
        kiv::Font::SetCursor(x, y);
    }
    RenderFrame();
}

void MainTracker::StateJoinNetGame::Exit(kiv::uint32, kiv::uint32)
{
    if (m_popup)
        MenuManager::Get()->ClosePopup(m_popup);
    m_popup = 0;
    if (m_registered)
        NetSessionManager::Get()->RemoveListener(this);
    m_registered = false;
    m_searching = false;
}

// ---- MS_LEAVE_NET_GAME ------------------------------------------------------

void MainTracker::StateLeaveNetGame::OnSessionEvent(void* owner, kiv::uint32 event, void* data)
{
    KIV_UNUSED(data);
    if (event == NetSessionManager::kEventSessionLeft)
        static_cast<StateLeaveNetGame*>(owner)->m_left = true;
}

void MainTracker::StateLeaveNetGame::Enter(kiv::uint32, kiv::uint32)
{
    ResumeIfPaused();
    MenuManager::Get()->SetInGameContext(0);
    MainTracker_MenuReset();
    m_registered = NetSessionManager::Get()->AddListener(this, &OnSessionEvent, NetSessionManager::kEventSessionLeft,
                                                         "MainTracker::StateLeaveNetGame");
    KIV_ASSERT_MSG(m_registered, "StateLeaveNetGame failed to register session callback");
    NetSessionManager::Get()->LeaveSession();
    m_left = NetManager::IsStandalone();
    GAMELOOP_InitLoadingDisplay(gameTrackerX.levelName);
}

void MainTracker::StateLeaveNetGame::Process()
{
    RenderFrame();
    if (!m_left)
        return;
    m_left = false;
    if (NetSessionManager::Get()->IsMainMenuReturnPending())
        m_tracker->RequestMainMenu(6, 3);
    else
        m_tracker->ChangeState(MS_DISPLAY_MAIN_MENU);
}

void MainTracker::StateLeaveNetGame::Exit(kiv::uint32, kiv::uint32)
{
    kiv::DebugPrintf("[Gameloop::ExitGame]\n");
    m_left = false;
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Clear();
    kiv::DebugPrintf("[GAMELOOP_ExitGame] Num button prompts: %d\n", 0);
    kiv::DebugDrawPersistent::GetInstance()->Clear();
    gameTrackerX.gameMode = GTF_MODE_RUNNING;
    gameTrackerX.exitPending = 1;
    gameTrackerX.exitType = 0;
    GameFlow::UninitializeCurrentGameMode();
    PlayerManager::Get()->ResetPendingPlayer();
    kiv::DebugPrintf("GAMELOOP_ExitGame(): DO NOT dump levels\n");
    kiv::DebugPrintf("GAMELOOP_CloseLoadingDisplay\n");
    GAMELOOP_CloseLoadingDisplay();
    if (m_registered)
        NetSessionManager::Get()->RemoveListener(this);
    m_registered = false;
}

// ---- MS_END_NET_ROUND -------------------------------------------------------

kiv::uint16 MainTracker::StateEndNetRound::PickRoundEndState(kiv::uint32 secondsLeft, kiv::uint32 gameOverSeconds,
                                                             kiv::uint16 gameOverState, kiv::uint16 resultsState)
{
    if (gameOverState != 0xFFFF)
        return resultsState != 0xFFFF && gameOverSeconds > secondsLeft ? resultsState : gameOverState;
    return resultsState;
}

void MainTracker::StateEndNetRound::OnRoundEnd()
{
    kiv::uint16 state = 0xFFFF;
    const vuv::GameFlowGameMode* mode = GameFlow::FindGameMode(kiv::uint32(NetSessionManager::Get()->GetSessionGameMode()));
    if (mode)
    {
        // No session reports a round end time: the round has ended.
        const kiv::uint32 secondsLeft = 0;
        state = PickRoundEndState(secondsLeft, mode->gameOverSeconds, mode->gameOverState, mode->resultsState);
        if (state == 0xFFFF)
            KIV_ASSERTF(false, "Game mode %s doesn't have a game over and a result screens.",
                        GameFlow::GetGameModeTypeName(mode->id) ? GameFlow::GetGameModeTypeName(mode->id) : "?");
    }
    SetMenuState(state);
}

void MainTracker::StateEndNetRound::Enter(kiv::uint32, kiv::uint32)
{
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Pause(GAMELOOP_PauseOwner());
    GAMELOOP_UpdateTimeMult();
    MenuManager::Get()->SetInGameContext(0);
    MainTracker_MenuReset();
    RenderFrame();
    ResumeIfPaused();
    gameTrackerX.gameMode = GTF_MODE_MULTIPLAYER_PAUSE;
    // The saved action sections of the local player's device are restored on exit.
    for (kiv::int32 i = 0; i < 21; ++i)
        m_savedSections[i] = kiv::InputGetSectionState(i);
    GameInput::ResetSections(0);
    kiv::InputEnableSection(17, -1);
}

void MainTracker::StateEndNetRound::Process()
{
    GetGameNotifier().OnMenuFrame();
    if (m_tracker->IsMainMenuPending())
        m_tracker->ChangeState(MS_LEAVE_NET_GAME);
    else
        m_tracker->ProcessGame(gameTrackerX);
}

void MainTracker::StateEndNetRound::Exit(kiv::uint32, kiv::uint32)
{
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Unpause(GAMELOOP_PauseOwner());
    for (kiv::int32 i = 0; i < 21; ++i)
        kiv::InputEnableSection(i, m_savedSections[i]);
}

// ---- MS_WAIT_FOR_GAME -------------------------------------------------------

void MainTracker::StateWaitForGame::Enter(kiv::uint32, kiv::uint32)
{
    GAMELOOP_InitLoadingDisplay(gameTrackerX.levelName);
}

void MainTracker::StateWaitForGame::Process()
{
    GAMELOOP_LoadingPump();
}

void MainTracker::StateWaitForGame::Exit(kiv::uint32, kiv::uint32)
{
    kiv::DebugPrintf("GAMELOOP_CloseLoadingDisplay\n");
    GAMELOOP_CloseLoadingDisplay();
}
