#include "GameloopModes.h"

#include "GameInput.h"
#include "GameOptions.h"
#include "GameTracker.h"
#include "Gameloop.h"
#include "GameloopLoad.h"
#include "TimeDilation.h"
#include "debug/DebugProcess.h"
#include "network/NetManager.h"
#include "player/PlayerManager.h"
#include "ui/MenuManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"

#include "kivSys/DebugPrintf.h"
#include "kivSys/PauseQueue.h"

namespace
{
// Pad actions and menu states of the mode changes.
const kiv::int32 kActionPause = 202;
const kiv::int32 kActionStatusMenu = 204;
const kiv::int32 kActionScreenshot = 308;
const kiv::int32 kActionDebugMenu = 310;
const kiv::uint16 kMenuPause = 48;
const kiv::uint16 kMenuBlocksPause = 13;
const kiv::uint16 kMenuStatusCompetitive = 49;
const kiv::uint16 kMenuStatusIndividual = 50;
const kiv::uint16 kMenuStatusCoop = 51;
const kiv::int32 kPlayerMenuStatus = 18;
const kiv::int32 kPlayerMenuStatusFullscreen = 19;

class GamePauseOwner : public kiv::IPauseClient
{
public:
    void OnPauseEvent(int flags) override { KIV_UNUSED(flags); }
};

class GamePauseListener : public kiv::IPauseClient
{
public:
    void OnPauseEvent(int flags) override { GAMELOOP_OnPauseQueueEvent(flags); }
};

GamePauseOwner s_pauseOwner;
GamePauseListener s_pauseListener;
bool s_pendingLoadClose = false;
bool s_padConnectedNow[4] = {};
bool s_padConnectedBefore[4] = {};

kiv::PauseQueue* PauseQueueIfAny()
{
    return kiv::PauseQueue::Exists() ? kiv::PauseQueue::Get() : nullptr;
}

bool MenuStateActive(kiv::uint16 state)
{
    return UiMenuStateManager::Get() && UiMenuStateManager::Get()->IsStateActive(state);
}

bool NotificationPromptUp()
{
    NotificationDisplayManager* notifications = NotificationDisplayManager::Get();
    return notifications && notifications->IsPromptUp();
}

// The screen wipes come with the effects; none is ever in progress yet.
bool WipeInProgress()
{
    return false;
}

void PauseRequests(Player* player)
{
    const bool netGame = NetManager::IsNetworkGame();
    // The player must be animated before its buttons count; without an
    // animation system the placeholder player always counts.
    const kiv::int32 device = player->GetInputDevice();
    const bool pauseRequested = GameInput::DebugActionState(device, kActionPause, -1);
    const bool statusRequested = GameInput::DebugActionState(device, kActionStatusMenu, -1);

    const bool inStatusMenu = MenuManager::Get()->IsPlayerMenuOpen(player->GetId(), kPlayerMenuStatus) ||
                              MenuManager::Get()->IsPlayerMenuOpen(player->GetId(), kPlayerMenuStatusFullscreen) ||
                              MenuStateActive(kMenuStatusCompetitive) || MenuStateActive(kMenuStatusIndividual) ||
                              MenuStateActive(kMenuStatusCoop);

    kiv::PauseQueue* pauses = PauseQueueIfAny();
    const bool pauseBlocked = pauses && pauses->IsPausingBlocked();
    for (kiv::int32 pad = 0; pad < 4; ++pad)
    {
        s_padConnectedNow[pad] = GameInput::IsPadConnected(pad);
        if (s_padConnectedBefore[pad] && !s_padConnectedNow[pad])
        {
            NotificationDisplayManager* notifications = NotificationDisplayManager::Get();
            if (gameTrackerX.gameType == 3)
            {
                if (notifications)
                    notifications->AddInfoMessage(0, nullptr, 1,
                                                  MenuManager::Get()->LocalizeString("reconnect_controller"));
            }
            else if (!netGame)
            {
                if (!MenuStateActive(kMenuPause) && !pauseBlocked && UiMenuStateManager::Get())
                    UiMenuStateManager::Get()->SetState(kMenuPause, 0);
                if (notifications)
                    notifications->AddInfoMessage(0, nullptr, 1,
                                                  MenuManager::Get()->LocalizeString("reconnect_controller"));
                GameInput::ResetSections(pad);
            }
        }
        s_padConnectedBefore[pad] = s_padConnectedNow[pad];
    }

    if (pauseRequested && !NotificationPromptUp() && !pauseBlocked && gameTrackerX.gameMode != GTF_MODE_DEBUG)
    {
        if (!MenuStateActive(kMenuPause) && !MenuStateActive(kMenuBlocksPause) && !WipeInProgress() &&
            UiMenuStateManager::Get())
        {
            UiMenuStateManager::Get()->SetState(kMenuPause, 0);
            UiMenuStateManager::Get()->Update();
        }
    }

    if (!statusRequested)
        return;
    if (inStatusMenu || NotificationPromptUp())
        return;
    const kiv::uint8 mode = gameTrackerX.gameMode;
    if (mode == GTF_MODE_PAUSE || mode == GTF_MODE_WORLD_PAUSE || mode == GTF_MODE_MULTIPLAYER_PAUSE)
        return;
    if (pauseBlocked || WipeInProgress())
        return;
    if (!netGame)
    {
        // The status menu's pause is released when the menu closes: a menu
        // that could not open must not leave the game paused for good.
        if (MenuManager::Get()->OpenPlayerMenu(player->GetId(), kPlayerMenuStatus) && pauses)
            pauses->Pause(GAMELOOP_PauseOwner());
    }
    else if (UiMenuStateManager::Get())
        UiMenuStateManager::Get()->SetState(kMenuStatusCompetitive, 0);
}
} // namespace

kiv::IPauseClient* GAMELOOP_PauseOwner()
{
    return &s_pauseOwner;
}

void GAMELOOP_InstallPauseListener()
{
    if (kiv::PauseQueue* pauses = PauseQueueIfAny())
        pauses->AddListener(&s_pauseListener);
}

void GAMELOOP_RemovePauseListener()
{
    if (kiv::PauseQueue* pauses = PauseQueueIfAny())
        pauses->RemoveListener(&s_pauseListener);
}

void GAMELOOP_SetPendingLoadClose(bool pending)
{
    s_pendingLoadClose = pending;
}

void GAMELOOP_ResetPadStates()
{
    for (int i = 0; i < 4; ++i)
    {
        s_padConnectedNow[i] = false;
        s_padConnectedBefore[i] = false;
    }
}

void GAMELOOP_OnPauseQueueEvent(int flags)
{
    bool unpause = false;
    if (flags & kiv::kPauseEventPaused)
    {
        if (!NetManager::IsNetworkGame())
        {
            Gameloop::ModeStartPause(true, 0);
            GameInput::SetForceFeedbackEnabled(false);
        }
    }
    if (flags & kiv::kPauseEventCleared)
    {
        GameInput::SetForceFeedbackEnabled(true);
        unpause = gameTrackerX.gameType == 3 && gameTrackerX.gameMode == GTF_MODE_PAUSE;
    }
    if (flags & kiv::kPauseEventUnpaused)
    {
        GameInput::SetForceFeedbackEnabled(true);
        unpause = true;
    }
    if (!unpause)
        return;
    GAMELOOP_ModeStartRunning(0);
    gameTrackerX.gameFlags &= ~kiv::uint32(GameTracker::kGameFlagPauseReleased);
    if (s_pendingLoadClose)
    {
        GAMELOOP_CloseLoadingDisplay();
        s_pendingLoadClose = false;
    }
}

void _ProcessModeChangeRequests()
{
    if (GameOptions::GameloopDebug().Get())
        kiv::DebugPrintf("_ProcessModeChangeRequests()\n");
    GameTracker& gt = gameTrackerX;
    const bool debugKey = GameInput::DebugActionState(0, kActionDebugMenu, -1);
    if (!GameOptions::NoCheatMode().Get() && debugKey)
    {
        kiv::PauseQueue* pauses = PauseQueueIfAny();
        if (gt.gameMode == GTF_MODE_RUNNING && (gt.debugFlags & GameTracker::kDebugFlagDebugControls))
        {
            if (pauses)
            {
                pauses->Pause(GAMELOOP_PauseOwner());
                pauses->Update();
            }
            gt.gameMode = GTF_MODE_DEBUG;
            // The debug menu opens here (at the model viewer's menu in model-viewer mode).
        }
        else if (gt.gameMode == GTF_MODE_DEBUG)
        {
            gt.gameMode = GTF_MODE_PAUSE;
            if (pauses)
                pauses->Unpause(GAMELOOP_PauseOwner());
        }
    }

    if (!debugKey && gt.gameMode != GTF_MODE_DEBUG)
    {
        kiv::int32 locals[PlayerManager::kMaxPlayers];
        if (PlayerManager::Get()->GetPlayerIndicesByType(locals, PlayerManager::kMaxPlayers, Player::kTypeLocal) > 0)
            PauseRequests(PlayerManager::Get()->GetPlayer(locals[0]));
    }

    if ((gt.debugFlags & GameTracker::kDebugFlagScreenshotKeys) &&
        (GameInput::DebugActionState(0, kActionScreenshot, -1) || GameInput::DebugActionState(1, kActionScreenshot, -1)))
        DEBUG_SaveScreenshot();

    if (gt.frameCount != 0 && (!WipeInProgress() || (gt.gameType == 3 && gt.gameMode == GTF_MODE_PAUSE)))
    {
        if (kiv::PauseQueue* pauses = PauseQueueIfAny())
            pauses->Update();
    }
}

void GAMELOOP_ModeStartRunning(kiv::int32 soundFlag)
{
    KIV_UNUSED(soundFlag);
    if (GameOptions::GameloopDebug().Get())
        kiv::DebugPrintf("GAMELOOP_ModeStartRunning()\n");
    GameTracker& gt = gameTrackerX;
    const kiv::uint8 mode = gt.gameMode;
    if (mode == GTF_MODE_PAUSE || mode == GTF_MODE_MULTIPLAYER_PAUSE)
    {
        if ((MenuStateActive(kMenuPause) || NetManager::IsNetworkGame()) && mode == GTF_MODE_MULTIPLAYER_PAUSE &&
            !gt.activeCinematic)
            GameInput::ResetSections(0);
        kiv::DebugPrintf("UNPAUSING\n");
    }
    gt.gameFlags &= ~kiv::uint32(GameTracker::kGameFlagWorldHeld);
    TimeDilation::GetInstance()->CancelRequest(1, "Gameloop::ModeStartRunning");
    gt.gameMode = GTF_MODE_RUNNING;
    GameInput::RestoreController();
}

namespace Gameloop
{
void ModeStartPause(bool noMenu, kiv::int32 soundFlag)
{
    KIV_UNUSED(soundFlag);
    GameTracker& gt = gameTrackerX;
    gt.streamFlags &= ~kiv::uint32(GameTracker::kStreamFlagTimeFrozen);
    gt.gameMode = GTF_MODE_PAUSE;
    gt.gameFlags |= GameTracker::kGameFlagWorldHeld;
    TimeDilation::GetInstance()->AddRequest(1, 1.0f, 1.0f, true, "Gameloop::ModeStartPause");
    if (!noMenu && UiMenuStateManager::Get())
        UiMenuStateManager::Get()->SetState(kMenuPause, 0);
    GameInput::SaveController();
}
} // namespace Gameloop
