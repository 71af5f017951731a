#include "GameloopReset.h"

#include "GameFlow.h"
#include "GameInput.h"
#include "GameMetricsLevel.h"
#include "GameOptions.h"
#include "GameSaveData.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "GameloopLoad.h"
#include "GameloopModes.h"
#include "TimeDilation.h"
#include "core/Scheduler.h"
#include "player/PlayerManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"

#include "kivGameShell/ShellGlobals.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameShell.h"
#include "kivSys/NamedValue.h"
#include "kivSys/Option.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/SystemClock.h"

#include <cstdio>
#include <time.h>

namespace
{
bool s_resetting = false;
kiv::uint32 s_resetCount = 0;
bool s_lastRestored = false;
kiv::uint64 (*s_resetClock)() = nullptr;

kiv::uint64 ResetClockMs()
{
    return s_resetClock ? s_resetClock() : kiv::SystemClock::GetMilliseconds();
}

void SleepOneMillisecond()
{
    timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
}

bool StillRunning()
{
    return GAMELOOP_IsApplicationRunning();
}

kiv::PauseQueue* Pauses()
{
    return kiv::PauseQueue::Exists() ? kiv::PauseQueue::Get() : nullptr;
}

void RemoveEveryInstance()
{
    InstanceManager& instances = InstanceManager::Get();
    if (!instances.IsInitialised())
        return;
    for (Instance* instance = instances.GetFirst(); instance; instance = instances.GetNext(instance))
        instances.InsertRemoval(instance);
    instances.RemoveQueuedInstances();
    bool leaked = false;
    for (Instance* instance = instances.GetFirst(); instance; instance = instances.GetNext(instance))
    {
        kiv::DebugPrintf("Instance Leaked: %s (%d)\n", instance->GetName(), int(instance->objectSubID));
        leaked = true;
    }
    if (leaked)
        KIV_ASSERT_MSG(false, "Instance not destroyed in reset intros! See target log for details!\n");
}
} // namespace

void GAMELOOP_SetResetClock(kiv::uint64 (*milliseconds)())
{
    s_resetClock = milliseconds;
}

bool GAMELOOP_IsResettingIntros()
{
    return s_resetting;
}

kiv::uint32 GAMELOOP_GetResetCount()
{
    return s_resetCount;
}

bool GAMELOOP_LastResetRestoredSave()
{
    return s_lastRestored;
}

void GAMELOOP_ResetIntros_Shutdown(const ResetIntrosFlags& flags)
{
    kiv::DebugPrintf("GAMELOOP_ResetIntros_Shutdown()\n");
    kiv::AllocTraceLabel("PlayerDeathResetBegin");
    gameTrackerX.gameFlags &= ~kiv::uint32(GameTracker::kGameFlagExitRequested);
    KIV_UNUSED(flags);
    RemoveEveryInstance();
    GameInput::StopForceFeedback();
    // The scheduler runs twice with no time, so timers due at the reset fire
    // before the world comes back.
    if (Scheduler::GetInstance())
    {
        Scheduler::GetInstance()->Update(0.0f);
        Scheduler::GetInstance()->Update(0.0f);
    }
    TimeDilation::GetInstance()->Reset();
    if (UiMenuStateManager* menus = UiMenuStateManager::Get())
    {
        menus->SetState(UiMenuStateManager::kStateNone, 0);
        menus->ClearNavigationStack();
        menus->Update();
    }
    kiv::AllocTraceLabel("PlayerDeathShutdownComplete");
}

void GAMELOOP_ResetIntros_Restart(const ResetIntrosFlags& flags)
{
    kiv::DebugPrintf("GAMELOOP_ResetIntros_Restart()\n");
    if (kiv::PauseQueue* pauses = Pauses())
    {
        pauses->Clear();
        pauses->Pause(GAMELOOP_PauseOwner());
    }
    if (kiv::NamedValue::GetGlobals())
    {
        kiv::NamedValue::DestroyGlobals();
        kiv::NamedValue::CreateGlobals();
    }
    // The saved world comes back: the save area's restore reintroduces every
    // loaded unit's instances from their saved state.
    gameTrackerX.streamFlags |= GameTracker::kStreamFlagRestoring;
    if (flags.reuseLocalPlayer)
    {
        const char* unit = PlayerManager::Get()->GetUnitName();
        if (unit[0])
            std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", unit);
    }
    GAMELOOP_ResetTrackerForLevel();
    GAMELOOP_FlushAmmoUsageMetrics();
    GAMELOOP_FlushWeaponUsageMetrics();
    if (flags.showLoading && !flags.keepScripts)
        GAMELOOP_InitLoadingDisplay(gameTrackerX.levelName);
    s_lastRestored = GameWorld::RestoreGame();

    if (flags.showLoading && !flags.keepScripts)
    {
        // The wait lasts at least two seconds, so the loading display is seen.
        const kiv::uint64 start = ResetClockMs();
        while (StillRunning() && (GameWorld::PollLoadQueue() || ResetClockMs() - start <= 1999))
        {
            SleepOneMillisecond();
            GAMELOOP_LoadingPump();
        }
    }
    if (flags.introducePlayers)
        PlayerManager::Get()->IntroducePlayers(gameTrackerX.levelName, nullptr);
    PlayerManager::Get()->IntroduceIntoWorld();
    if (flags.introducePlayers && !SaveData::HasCheckpoint())
        PlayerManager::Get()->PlaceAtUnitStart(kiv::Vector3());
    GameFlow::ResetCurrentGameMode();
    if (flags.showLoading && !flags.keepScripts && !flags.reuseLocalPlayer)
        GAMELOOP_CloseLoadingDisplay();
    gameTrackerX.streamFlags &= ~kiv::uint32(GameTracker::kStreamFlagRestoring);
    kiv::AllocTraceLabel("PlayerDeathResetEnd");
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        if (Player* player = PlayerManager::Get()->GetPlayer(i))
            GameInput::ResetSections(player->GetInputDevice());
    }
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Unpause(GAMELOOP_PauseOwner());
    ++s_resetCount;
}

void GAMELOOP_PlayerDeathReset()
{
    s_resetting = true;
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Pause(GAMELOOP_PauseOwner());
    GameWorld::SaveProcess();
    const ResetIntrosFlags flags = {true, false, true, false, false};
    GAMELOOP_ResetIntros_Shutdown(flags);
    GAMELOOP_ResetIntros_Restart(flags);
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Unpause(GAMELOOP_PauseOwner());
    NotificationDisplayManager* notifications = NotificationDisplayManager::Get();
    if (notifications && notifications->IsPromptUp() && UiMenuStateManager::Get())
        UiMenuStateManager::Get()->SetState(48, 0);
    s_resetting = false;
}

void GAMELOOP_NetworkResetIntros()
{
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Pause(GAMELOOP_PauseOwner());
    const ResetIntrosFlags flags = {false, false, true, false, true};
    GAMELOOP_ResetIntros_Shutdown(flags);
    GAMELOOP_ResetIntros_Restart(flags);
    if (kiv::PauseQueue* pauses = Pauses())
        pauses->Unpause(GAMELOOP_PauseOwner());
}

#if KIV_DEVELOPMENT
namespace
{
void ResetIntrosCommand(kiv::CommandOption*)
{
    const ResetIntrosFlags flags = {false, true, false, false, false};
    GAMELOOP_ResetIntros_Shutdown(flags);
    GAMELOOP_ResetIntros_Restart(flags);
}

// Back to the last checkpoint the way a death goes there: in place when its
// unit is loaded, by a reload otherwise.
void ResetToLastCheckpoint(kiv::CommandOption*)
{
    gameTrackerX.streamFlags |= GameTracker::kStreamFlagPlayerDied;
}

kiv::CommandOption s_resetIntros("Debug/Reset Intros", &ResetIntrosCommand);
kiv::CommandOption s_resetToLastCheckpoint("Debug/Reset to Last Checkpoint", &ResetToLastCheckpoint);
} // namespace
#endif
