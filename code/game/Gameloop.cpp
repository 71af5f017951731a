#include "Gameloop.h"

#include "GameWorld.h"
#include "GameFlow.h"
#include "GameInput.h"
#include "GameMetricsLevel.h"
#include "GameOptions.h"
#include "GameSaveData.h"
#include "GameTracker.h"
#include "GameloopDisplay.h"
#include "GameloopLoad.h"
#include "GameloopReset.h"
#include "GameloopTiming.h"
#include "TimeDilation.h"
#include "core/CoreSystems.h"
#include "debug/DebugProcess.h"
#include "player/PlayerManager.h"
#include "render/GameRender.h"

#include "kivFile/FileSystemStack.h"
#include "kivObjects/FlammableComponentManager.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectFamily.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/TransformBuild.h"
#include "kivObjects/UberObjectComposite.h"
#include "kivScene/SceneDebugTool.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/TraceLog.h"
#include "kivWorld/DebugDrawPersistent.h"
#include "kivWorld/light/DynamicLight.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/GameFrame.h"
#include "kivSys/GameShell.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/SystemClock.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// Microseconds a running frame gives the units' introductions.
const kiv::uint32 kIntroductionBudgetUs = 4000;

// The frame's debug timers, by group.
struct GameloopTimers
{
    GameloopTimers()
        : cpuCalc("Max Stats", "CPU CALC"), calcDraw("Max Stats", "CALC+DRAW"), cpuDraw("Max Stats", "CPU DRAW"),
          inputProc("Max Stats Calc", "Input Proc"), processTime("Max Stats Calc", "Process Time"),
          fileSys("Max Stats Calc", "File Sys"), drawUnknown("Max Stats Draw", "Unknown"),
          playerAddl("Max Stats Calc", "Player Addl"), unknown("Max Stats Calc", "Unknown"),
          streaming("Max Stats Calc", "Streaming"), compProc("Max Stats Calc", "Comp Proc"),
          trigger("Max Stats Calc", "Trigger"), camera("Max Stats Calc", "Camera"), aiComp("Max Stats Calc", "AI Comp"),
          fxProc("Max Stats Calc", "FX Proc"), instFunc("Max Stats Calc", "Inst Func"),
          eventDyn("Max Stats Calc", "Event&Dyn"), transform("Max Stats Calc", "Transform"),
          physSim("Max Stats Calc", "Phys Sim"), uiProc("Max Stats Calc", "UI Proc"),
          contactMan("Max Stats Calc", "Contct Man"), collide("Max Stats Calc", "Collide"),
          dynLight("Max Stats Calc", "Dyn Light"), addAnim("Max Stats Calc", "Add Anim"),
          clothBuild("Max Stats Calc", "Cloth Bld"), actionGraph("Max Stats Calc", "ActionGrph"),
          sound("Max Stats Calc", "Sound"), clothFinish("Max Stats Calc", "Cloth Fin")
    {
    }
    kiv::DebugTimeRecord cpuCalc, calcDraw, cpuDraw, inputProc, processTime, fileSys, drawUnknown;
    kiv::DebugTimeRecord playerAddl, unknown, streaming, compProc, trigger, camera, aiComp, fxProc, instFunc;
    kiv::DebugTimeRecord eventDyn, transform, physSim, uiProc, contactMan, collide, dynLight, addAnim;
    kiv::DebugTimeRecord clothBuild, actionGraph, sound, clothFinish;
};

GameloopTimers& Timers()
{
    static GameloopTimers s_timers;
    return s_timers;
}

struct Span
{
    explicit Span(const char* name) { kiv::ProfileSpan::Enter("%s", name); }
    ~Span() { kiv::ProfileSpan::Leave(); }
};

GameloopStats s_gameloopStats = {};
bool s_logFrameTimeWasOn = false;
GameloopStepObserver s_stepObserver = nullptr;

// Tells the observer (tests) which step of the frame runs now.
inline void NoteStep(kiv::int32 step)
{
    if (s_stepObserver)
        s_stepObserver(step);
}

bool SceneDebugToolActive()
{
    return GameOptions::ReadBool("kivScene/DebugTool/Active", false);
}

void ProcessSceneLayers()
{
    GameWorld::ProcessSceneLayers();
}

// Single-step loop: runs frames of the debug world until a step or the end of
// single stepping; see GAMELOOP_MainLoop.
void SingleStepLoop(GameTracker* gt)
{
    ++s_gameloopStats.m_singleStepLoops;
    GameInput::SaveController();
    gt->gameFlags |= GameTracker::kGameFlagWorldHeld;
    TimeDilation::GetInstance()->AddRequest(1, 1.0f, 1.0f, false, "Debug: Single Step");
    GameInput::Update(false);
    const bool sceneTool = SceneDebugToolActive();
    DEBUG_ClearStepOnce();
    const char* leaveMessage = nullptr;
    int heldPasses = 0;
    for (;;)
    {
        if (!kiv::GameShell::UpdateLoop(gt->actualTimeMult))
            break;
        if (!sceneTool)
        {
            if (GameInput::DebugActionPressed(0, 12, -1))
                break;
        }
        else if (!SceneDebugToolActive())
        {
            leaveMessage = "DEBUG: Exiting scene debug tool";
            break;
        }
        GameInput::Update(false);
        if (!sceneTool)
        {
            if (!(gt->debugFlags & GameTracker::kDebugFlagSingleStep))
            {
                leaveMessage = "DEBUG: End Single step";
                break;
            }
            if (GameInput::DebugActionState(0, 12, -1) && ++heldPasses > 6)
                break;
        }
        DEBUG_ProcessLocalPlayers(gt);
        GameWorld::PollLoadQueue();
        kiv::SceneDebugTool::UpdateTool();
        if (InstanceManager::Get().IsInitialised())
            InstanceManager::Get().DrawInstanceStats(kiv::MessageParams{0.0f, 0});
        GameRender::GetInstance()->FinishFrame();
        // One frame for the debug controls' step, and in the scene-tool case
        // for the tool's "kivScene/DebugTool/SingleStep".
        if (DEBUG_TakeStepOnce() || (sceneTool && kiv::SceneDebugTool::ConsumeSingleStep()))
            break;
    }
    if (leaveMessage)
    {
        gt->debugFlags &= ~kiv::uint32(GameTracker::kDebugFlagSingleStep);
        gt->gameFlags &= ~kiv::uint32(GameTracker::kGameFlagWorldHeld);
        TimeDilation::GetInstance()->CancelRequest(1, leaveMessage);
    }
    GameInput::RestoreController();
}

void ModelViewerProcess(GameTracker* gt)
{
    ++s_gameloopStats.m_modelViewerFrames;
    const bool frozen = (gt->streamFlags & GameTracker::kStreamFlagTimeFrozen) != 0;
    if (!frozen)
        gt->gameTime += kiv::uint32(gt->lastLoopTime);
    const kiv::MessageParams frame = {gt->timeMult * (1.0f / 30.0f), 0};
    InstanceManager& instances = InstanceManager::Get();
    if (gt->gameMode != GTF_MODE_PAUSE && !frozen)
    {
        GameWorld::UpdateLoadedUnitsTerrain();
        if (instances.IsInitialised())
            instances.DrawInstanceStats(frame);
    }
    if (gt->gameMode != GTF_MODE_PAUSE && instances.IsInitialised())
    {
        {
            kiv::DebugTimeScope zone(Timers().instFunc);
            instances.ProcessInstances(frame);
            kiv::FlammableComponentManager::ProcessAll(gt->timeMult, gt);
            instances.RemoveQueuedInstances();
        }
        if (!InstanceManager::IsFastRebuild())
        {
            // (The fast rebuild built them in the instance pass.)
            kiv::DebugTimeScope zone(Timers().transform);
            kiv::TransformBuild::BuildTransformsForList(instances.GetFirst());
        }
        if (!frozen)
        {
            kiv::DebugTimeScope zone(Timers().collide);
            instances.ProcessAdditionalCollide(frame);
            kiv::Light3d::UpdateAll(gt->lastLoopTime);
            instances.RemoveQueuedInstances();
        }
        kiv::DebugTimeScope zone(Timers().addAnim);
        instances.ProcessAdditionalAnim(frame);
    }
    ProcessSceneLayers();
}

// The player-death check: a death whose checkpoint unit is loaded is reset in
// place, otherwise the level is left with exit type 3.
void PlayerDeathCheck(GameTracker* gt)
{
    if (!(gt->streamFlags & GameTracker::kStreamFlagPlayerDied))
        return;
    gt->streamFlags &= ~kiv::uint32(GameTracker::kStreamFlagPlayerDied);
    if (GAMELOOP_CanResetDeathInPlace(gt))
    {
        GAMELOOP_PlayerDeathReset();
        return;
    }
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        if (Player* player = PlayerManager::Get()->GetPlayer(i))
            GameInput::ResetSections(player->GetInputDevice());
    }
    GAMELOOP_ExitGame(3, true);
}
} // namespace

GameloopStats& GetGameloopStats()
{
    return s_gameloopStats;
}

void GAMELOOP_SetStepObserver(GameloopStepObserver observer)
{
    s_stepObserver = observer;
}

kiv::uint32 GAMELOOP_GetCpuMicroseconds()
{
    return kiv::SystemClock::TicksToMicroseconds(Timers().cpuCalc.GetLastFrame());
}

void GAMELOOP_MainLoop(GameTracker* gt)
{
    GameloopTimers& timers = Timers();
    if (GameOptions::GameloopDebug().Get())
        kiv::DebugPrintf("GAMELOOP_MainLoop()\n");
    timers.cpuCalc.Start();
    timers.calcDraw.Start();
    {
        kiv::DebugTimeScope zone(timers.inputProc);
        GameInput::Update(false);
    }
    // The debug display's per-frame text state starts over here once it exists.

    const bool sceneTool = SceneDebugToolActive();
    if (gt->gameMode == GTF_MODE_RUNNING || (sceneTool && gt->gameMode == GTF_MODE_DEBUG))
    {
        if (sceneTool)
            gt->debugFlags |= GameTracker::kDebugFlagSingleStep;
        if (gt->debugFlags & GameTracker::kDebugFlagSingleStep)
            SingleStepLoop(gt);
    }
    {
        kiv::DebugTimeScope zone(timers.processTime);
        if (gt->debugFlags & GameTracker::kDebugFlagModelViewer)
            ModelViewerProcess(gt);
        else
            GAMELOOP_Process(gt);
    }
    {
        kiv::DebugTimeScope zone(timers.fileSys);
        Span span("STREAM_PollLoadQueue");
        GameWorld::PollLoadQueue();
    }
    timers.cpuCalc.Stop();
    timers.cpuDraw.Start();
    {
        kiv::DebugTimeScope zone(timers.drawUnknown);
        GameRender::GetInstance()->FinishFrame();
    }
    timers.cpuDraw.Stop();
    timers.cpuCalc.Start();
    GameWorld::FreeDumpedUnits();

    GAMELOOP_UpdateTimeMult();
    // The engine's modules read the frame's length and number from here.
    g_gameLastFrameTime = gt->lastLoopTime > 0 ? kiv::uint32(gt->lastLoopTime) : 0u;
    GAMELOOP_DrawFrameDebugDisplay(gt);
    GAMELOOP_DrawBuildIdDisplay();
    ++gt->frameCount;
    g_gameFrameCount = gt->frameCount;
    timers.cpuCalc.Stop();
    timers.calcDraw.Stop();

    if (GameOptions::FrameCountOnScreen().Get())
    {
        float x, y, sx, sy;
        kiv::Font::GetCursor(x, y);
        kiv::Font::GetScale(sx, sy);
        const kiv::uint32 colour = kiv::Font::GetColor();
        kiv::Font::SetCursor(420.0f, 415.0f);
        kiv::Font::SetScale(0.75f, 0.75f);
        kiv::Font::SetColor(0x80323280u);
        FONT_Print("Frame:%d\n", int(kiv::TraceGetFrame()));
        kiv::Font::SetCursor(x, y);
        kiv::Font::SetScale(sx, sy);
        kiv::Font::SetColor(colour);
    }
    const bool logFrameTime = GameOptions::LogFrameTime().Get();
    if (logFrameTime)
        kiv::DebugFrameStopwatchPrint("[FrameTime]", !s_logFrameTimeWasOn);
    s_logFrameTimeWasOn = logFrameTime;
}

void GAMELOOP_Process(GameTracker* gt)
{
    Span span("_Process");
    if (GameOptions::GameloopDebug().Get())
        kiv::DebugPrintf("GAMELOOP_Process()\n");

    if ((gt->gameFlags & GameTracker::kGameFlagExitRequested) ||
        (SaveData::GetFlags() & SaveData::kFlagExitRequested))
    {
        GAMELOOP_ExitGame(1, true);
        if (gt->exitType == 1)
            return;
        gt->gameFlags &= ~kiv::uint32(GameTracker::kGameFlagExitRequested);
    }
    if (gt->gameMode != GTF_MODE_PAUSE && !(gt->streamFlags & GameTracker::kStreamFlagTimeFrozen))
        gt->gameTime += kiv::uint32(gt->lastLoopTime);

    _ProcessModeChangeRequests();

    switch (gt->gameMode)
    {
    case GTF_MODE_DEBUG:
    case GTF_MODE_DEBUG_PAUSE:
    case GTF_MODE_PAUSE:
    case GTF_MODE_WORLD_PAUSE:
        // The debug menu, the paused and the frozen processing join here once
        // they exist; the scene layers run in every case.
        ProcessSceneLayers();
        break;
    default:
        _ProcessModeRunning(gt);
        break;
    }
}

void _ProcessModeRunning(GameTracker* gt)
{
    ++s_gameloopStats.m_runningFrames;
    GameloopTimers& timers = Timers();
    const float frameSeconds = gt->timeMult * (1.0f / 30.0f);
    const float realSeconds = gt->realTimeMult * (1.0f / 30.0f);
    const kiv::MessageParams frame = {frameSeconds, 0};
    InstanceManager& instances = InstanceManager::Get();
    const bool haveInstances = instances.IsInitialised();
    // The damage, health and fire components read the game clock as "now".
    kiv::HealthComponentManager::SetNow(gt->gameTime);

    {
        // 1. Player spawning (network games) and the players' debug controls.
        kiv::DebugTimeScope zone(timers.playerAddl);
        Span span("process player spawning");
        NoteStep(1);
        DEBUG_ProcessLocalPlayers(gt);
    }
    {
        // 3. Streaming.
        kiv::DebugTimeScope zone(timers.streaming);
        Span span("process streaming");
        NoteStep(3);
        GameWorld::ProcessStreamLayers();
        // The units' queued removals and introductions of this frame (what
        // the focus update from the players does once players stand in
        // the world), within the per-frame budget.
        GameWorld::ProcessIntroductions(kIntroductionBudgetUs);
    }
    {
        // 4. The player-death check.
        kiv::DebugTimeScope zone(timers.playerAddl);
        NoteStep(4);
        PlayerDeathCheck(gt);
    }
    {
        // 5. The terrain of the loaded units; the instances' debug text.
        kiv::DebugTimeScope zone(timers.unknown);
        NoteStep(5);
        GameWorld::UpdateLoadedUnitsTerrain();
        if (haveInstances)
            instances.DrawInstanceStats(frame);
    }
    if (haveInstances)
    {
        // 9. The object system's component updates.
        Span span("Components");
        kiv::DebugTimeScope zone(timers.compProc);
        NoteStep(9);
        kiv::HealthComponentManager::Update();
    }
    {
        // 12. Instances.
        Span span("InstanceProcess");
        kiv::DebugTimeScope zone(timers.instFunc);
        NoteStep(12);
        if (haveInstances)
            instances.ProcessInstances(frame);
    }
    {
        // 14. Queued removals.
        kiv::DebugTimeScope zone(timers.instFunc);
        NoteStep(14);
        if (haveInstances)
            instances.RemoveQueuedInstances();
    }
    {
        // 15. The core systems: scheduler, remote channel, events, pools.
        kiv::DebugTimeScope zone(timers.eventDyn);
        NoteStep(15);
        CoreSystems::Update(frameSeconds, realSeconds);
    }
    if (haveInstances && !InstanceManager::IsFastRebuild())
    {
        // 17. The transforms of the instance list (the fast rebuild builds
        // them inside the instance pass instead).
        kiv::DebugTimeScope zone(timers.playerAddl);
        kiv::DebugTimeScope transform(timers.transform);
        NoteStep(17);
        kiv::TransformBuild::BuildTransformsForList(instances.GetFirst());
    }
    if (haveInstances)
    {
        // 21. Work beside the multibody step: the flammable components.
        Span span("Multibody_ExtraWork1");
        kiv::DebugTimeScope zone(timers.compProc);
        Span flame("ExtraWork1 Flame");
        NoteStep(21);
        kiv::FlammableComponentManager::ProcessAll(gt->timeMult, gt);
    }
    if (haveInstances)
    {
        // 26. The object system's post-physics update: the damage queued
        // during the frame reaches the health components.
        kiv::DebugTimeScope zone(timers.compProc);
        NoteStep(26);
        kiv::HealthComponentManager::FlushQueuedDamage();
    }
    {
        // 28. Additional collision.
        Span span("additional collision and anim");
        kiv::DebugTimeScope zone(timers.collide);
        NoteStep(28);
        if (haveInstances)
            instances.ProcessAdditionalCollide(frame);
    }
    {
        // 29. Unit lighting: the dynamic lights that follow instances.
        kiv::DebugTimeScope zone(timers.dynLight);
        NoteStep(29);
        kiv::Light3d::UpdateAll(gt->lastLoopTime);
    }
    {
        // 30. Additional animation.
        kiv::DebugTimeScope zone(timers.addAnim);
        NoteStep(30);
        if (haveInstances)
            instances.ProcessAdditionalAnim(frame);
    }
    {
        // 32. Removals, the save system's frame work, then the stream
        // components (the signals this frame's moves crossed).
        kiv::DebugTimeScope zone(timers.instFunc);
        NoteStep(32);
        if (haveInstances)
            instances.RemoveQueuedInstances();
        GameWorld::SaveProcess();
        if (haveInstances)
            GameWorld::ProcessStreamComponents();
    }
    // 38. The stream triggers run once per pass in the shell's frame (the
    // game's shell services), in every mode; not here a second time.
    if (haveInstances)
    {
        // 39. More components: the uber objects' queued joint work.
        Span span("process more components");
        kiv::DebugTimeScope zone(timers.compProc);
        NoteStep(39);
        UberObjectComposite::RunQueuedUpdates(frameSeconds);
    }
    {
        // 42. The scene layers and the unit-statistics countdown.
        kiv::DebugTimeScope zone(timers.unknown);
        NoteStep(42);
        ProcessSceneLayers();
        GAMELOOP_UpdateUnitStatsCountdown();
    }
    {
        // 43. The file system's per-frame service.
        kiv::DebugTimeScope zone(timers.fxProc);
        NoteStep(43);
        if (g_pFS)
            kiv::GetFileSystem()->Update();
    }
}

void GAMELOOP_ExitGame(kiv::int32 exitType, bool stopSound)
{
    KIV_UNUSED(stopSound);
    kiv::DebugPrintf("[Gameloop::ExitGame]\n");
    if (kiv::PauseQueue::Exists())
        kiv::PauseQueue::Get()->Clear();
    kiv::DebugPrintf("[GAMELOOP_ExitGame] Num button prompts: %d\n", 0);
    kiv::DebugDrawPersistent::GetInstance()->Clear();
    if (exitType == 1 && (SaveData::GetFlags() & SaveData::kFlagRestartPending))
        exitType = 5;
    gameTrackerX.gameMode = GTF_MODE_RUNNING;
    gameTrackerX.exitPending = 1;
    gameTrackerX.exitType = kiv::int8(exitType);
    GameFlow::UninitializeCurrentGameMode();
    PlayerManager::Get()->ResetPendingPlayer();
    kiv::DebugPrintf("GAMELOOP_ExitGame(): DO NOT dump levels\n");
}

namespace Gameloop
{
void RequestLevelChangeByName(const char* unitName, GameTracker* gt, kiv::int32 exitType, bool stopSound)
{
    const char* name = unitName ? unitName : "";
    kiv::DebugPrintf("[Gameloop::RequestLevelChangeByName](%s)\n", name);
    // Blocking loads finish first.
    while (GameWorld::IsLoadQueueBusy() && GameWorld::PollLoadQueue())
    {
    }
    if (gt->exitPending)
        return;
    // The name may be the tracker's own (a reload of the current unit): it is
    // copied through a buffer of its own.
    char copy[GameTracker::kLevelNameSize];
    std::snprintf(copy, sizeof(copy), "%s", name);
    std::memcpy(gt->levelName, copy, sizeof(copy));
    for (char* p = gt->levelName; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
    if (kiv::ObjectManager::GetManager())
        kiv::ObjectManager::Init();
    GAMELOOP_ExitGame(exitType, stopSound);
}
} // namespace Gameloop

#if KIV_DEVELOPMENT
namespace
{
void SetHeaptraceLabel(kiv::CommandOption*)
{
    const char* label = GameOptions::HeaptraceCustomLabel().Get();
    kiv::AllocTraceLabel(label && label[0] ? label : "CustomLabel");
}
kiv::CommandOption s_setHeaptraceLabel("Debug/Heaptrace: Set Custom Label", &SetHeaptraceLabel);
} // namespace
#endif
