// The whole program, headless, in this process: the shell brings everything
// up and runs the game's main loop on a tools-built unit; the main state
// machine goes from NONE through LOADLEVEL to PLAYGAME, 300 frames run with
// the frame timing's 30 Hz steps, and the quit takes everything down again.
#include "GameInput.h"
#include "GameSaveData.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "Gameloop.h"
#include "GameloopReset.h"
#include "GameloopTiming.h"
#include "MainLoop.h"
#include "MainStartup.h"
#include "MainTracker.h"
#include "player/PlayerManager.h"

#include "contentwriter/GameTestLevel.h"
#include "contentwriter/UnitWriter.h"
#include "kivGameShell/ShellFrameServices.h"
#include "kivGameShell/PCMain.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivMovie/MovieQueue.h"
#include "kivAnim/TransformComponent.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivScript/GarbageCollector.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/GameFrame.h"
#include "kivSys/GameShell.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivWorld/RunnableManager.h"
#include "kivWorld/trigger/TriggerManager.h"
#include "kivWorld/trigger/TriggerObjects.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/GameEnvironment.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// A temporary game root with the shell's data and a one-unit level.
class GameFolder
{
public:
    GameFolder() : m_path(MakeFolder()), m_env(m_path)
    {
        kiv::content::WriteLevelFiles(m_path, kiv::content::GameShellFiles());
        kiv::content::WriteLevelFiles(m_path, kiv::content::GameTestLevel("testunit", 3));
    }
    ~GameFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    static std::string MakeFolder()
    {
        char pattern[] = "/tmp/kivgamerunXXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? made : "/tmp";
    }
    std::string m_path;
    kiv::test::ScopedGameEnvironment m_env;
};

std::vector<std::pair<kiv::uint32, kiv::uint32>> s_runChanges;
void RecordRunChange(kiv::uint32 previous, kiv::uint32 next)
{
    s_runChanges.emplace_back(previous, next);
}

// The frame clock of the run: 30 Hz frames, advanced once per shell frame.
kiv::uint64 s_runClockUs = 5000000000ull;
kiv::uint64 RunClock()
{
    return s_runClockUs;
}

// Counts the game's frames while it plays and ends the program after
// `m_frames`; `m_onFrame` runs in each playing frame (its number first).
struct FrameCounter : kiv::UpdateLoopCallback
{
    void Update() override
    {
        s_runClockUs += 33333;
        if (MainTracker::Get().GetState() != MainTracker::MS_PLAYGAME)
            return;
        if (m_playingFrames == 0)
            m_firstGameTime = gameTrackerX.gameTime;
        ++m_playingFrames;
        m_timeMults.push_back(gameTrackerX.timeMult);
        m_lastLoopTimes.push_back(gameTrackerX.lastLoopTime);
        m_lastGameTime = gameTrackerX.gameTime;
        if (m_onFrame)
            m_onFrame(m_playingFrames);
        if (m_playingFrames == m_frames)
            kiv::RequestExit();
    }
    int m_frames = 300;
    std::function<void(int)> m_onFrame;
    int m_playingFrames = 0;
    kiv::uint32 m_firstGameTime = 0;
    kiv::uint32 m_lastGameTime = 0;
    std::vector<float> m_timeMults;
    std::vector<kiv::int32> m_lastLoopTimes;
};

// The shell's game loop for the run: the counter joins the shell's frame
// callbacks, then the game's own main loop runs.
struct CountedMainLoop : kiv::IGameMainLoop
{
    void Run() override
    {
        g_pGameShell->AddUpdateLoopCallback(&m_counter);
        m_result = MAIN_MainLoop(g_pGameShell->GetCommandLine());
        g_pGameShell->RemoveUpdateLoopCallback(&m_counter);
        m_objectsLeft = kiv::GarbageCollector::s_instance ? kiv::GarbageCollector::s_instance->NumObjects() : 0;
    }
    FrameCounter m_counter;
    int m_result = -1;
    kiv::uint32 m_objectsLeft = 0;
};

// Runs the program in this process with `loop` as the shell's game loop; the
// test shell, the clocks and the exit request are put back afterwards.
int RunProgram(CountedMainLoop& loop, std::vector<const char*> args = {"MIPO_win32_release", "testunit"})
{
#if KIV_DEVELOPMENT
    CommLayer::SetListenPort(0); // any free port: other tests may hold the usual one
#endif
    s_runChanges.clear();
    MainTracker::SetChangeObserver(&RecordRunChange);
    GameloopTiming::SetClock(&RunClock);
    kiv::GameShell* testShell = g_pGameShell;
    kiv::SetGameMainLoop(&loop);
    const int result = kiv::PCMain(int(args.size()), const_cast<char**>(args.data()));
    kiv::SetGameMainLoop(nullptr);
    kiv::OptionManager::Get()->SetOnUserSyntax(nullptr);
    g_pGameShell = testShell;
    kiv::Alloc::SetMainReturnedNormally(false);
    kiv::ClearExitRequestForTests();
    GameloopTiming::SetClock(nullptr);
    MainTracker::SetChangeObserver(nullptr);
    return result;
}

TEST(GameRunTest, HeadlessRunLoadsTheUnitPlaysThreeHundredFramesAndQuitsCleanly)
{
    GameFolder folder;
    kiv::test::ScopedTraceCapture trace;
    CountedMainLoop loop;
    bool movieQueueSeen = false;
    int instancesInFirstFrame = -1;
    kiv::IShellFrameServices* const shellDefault = kiv::GetShellFrameServices();
    kiv::IShellFrameServices* servicesWhilePlaying = nullptr;
    loop.m_counter.m_onFrame = [&](int frame) {
        movieQueueSeen = movieQueueSeen || kiv::MovieQueue::Exists();
        servicesWhilePlaying = kiv::GetShellFrameServices();
        if (frame == 1)
        {
            instancesInFirstFrame = 0;
            InstanceManager& instances = InstanceManager::Get();
            for (Instance* i = instances.GetFirst(); i; i = instances.GetNext(i))
                ++instancesInFirstFrame;
        }
    };
    const int result = RunProgram(loop);

    // The unit's three crates came in with the load.
    EXPECT_EQ(3, instancesInFirstFrame);
    // The movie queue lives from the start-up to the shut-down.
    EXPECT_TRUE(movieQueueSeen);
    EXPECT_FALSE(kiv::MovieQueue::Exists());
    // The shell's frame runs the game's sound, trigger and script work while
    // the game is up, and nothing of the game after its shut-down.
    EXPECT_NE(shellDefault, servicesWhilePlaying);
    EXPECT_EQ(shellDefault, kiv::GetShellFrameServices());
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, loop.m_result);
    EXPECT_EQ(0, MAIN_GetExitCode());
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("Entering Main Loop"));
    EXPECT_NE(std::string::npos, text.find("Starting the game !!"));
    EXPECT_NE(std::string::npos, text.find("End Main UnInit"));
    // NONE -> LOADLEVEL -> PLAYGAME, and nothing else.
    const std::vector<std::pair<kiv::uint32, kiv::uint32>> expected = {
        {MainTracker::MS_NONE, MainTracker::MS_LOADLEVEL}, {MainTracker::MS_LOADLEVEL, MainTracker::MS_PLAYGAME}};
    EXPECT_EQ(expected, s_runChanges);
    // 300 frames at 30 Hz: every frame one 33 ms step at a multiplier of 1.
    ASSERT_EQ(300, loop.m_counter.m_playingFrames);
    for (size_t i = 10; i < loop.m_counter.m_timeMults.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(1.0f, loop.m_counter.m_timeMults[i], 1e-3f);
        EXPECT_EQ(33, loop.m_counter.m_lastLoopTimes[i]);
    }
    EXPECT_GE(loop.m_counter.m_lastGameTime - loop.m_counter.m_firstGameTime, 33u * 290u);
    EXPECT_EQ(0u, loop.m_objectsLeft);
}

// Without a unit on the command line the start-up takes the unit of the
// runnable the options name; the runnable is then no longer current.
TEST(GameRunTest, WithoutAUnitTheRunnablesUnitIsLoaded)
{
    GameFolder folder;
    kiv::content::RunnableDesc runnable;
    runnable.unitId = 0;
    runnable.unitName = "testunit";
    ASSERT_TRUE(kiv::content::WriteLevelFiles(
        ".", {{std::string(kiv::content::GameAssetFolder()) + "/Design/Runnables/start.drm",
               kiv::content::RunnableDrm(runnable, 300)}}));
    kiv::OptionManager::Get()->ParseCommandLine("\"-World State/Runnable=start\"", kiv::kOptionSourceCommandLine);
    kiv::test::ScopedTraceCapture trace;
    CountedMainLoop loop;
    loop.m_counter.m_frames = 5;
    std::string levelName;
    std::string runnableName = "?";
    loop.m_counter.m_onFrame = [&](int) {
        levelName = gameTrackerX.levelName;
        runnableName = kiv::RunnableManager::GetInstance()->GetCurrentName();
    };
    const int result = RunProgram(loop, {"MIPO_win32_release"});
    kiv::OptionManager::Get()->ParseCommandLine("\"-World State/Runnable=\"", kiv::kOptionSourceCommandLine);

    EXPECT_EQ(0, result);
    EXPECT_EQ(5, loop.m_counter.m_playingFrames);
    EXPECT_EQ("testunit", levelName);
    EXPECT_EQ("", runnableName);
    EXPECT_EQ(std::string::npos, trace.Text().find("Defaulting to"));
    EXPECT_EQ(nullptr, kiv::RunnableManager::GetInstance());
}

// Input that cannot be brought up ends the start-up with a message and a
// non-zero exit code, without a single pass of the main loop.
TEST(GameRunTest, InputThatCannotStartEndsTheProgramWithAMessageAndAnExitCode)
{
    GameFolder folder;
    kiv::test::ScopedTraceCapture trace;
    std::string message;
    int code = 0;
    static std::string* s_message;
    static int* s_code;
    s_message = &message;
    s_code = &code;
    MAIN_SetStartupFailureHook([](const char* text, int exitCode) {
        *s_message = text;
        *s_code = exitCode;
    });
    GameInput::SetInitFailureForTests(true);
    CountedMainLoop loop;
    const int result = RunProgram(loop);
    GameInput::SetInitFailureForTests(false);
    MAIN_SetStartupFailureHook(nullptr);

    EXPECT_EQ(0, result);
    EXPECT_EQ(-1, code);
    EXPECT_EQ(-1, MAIN_GetExitCode());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(0, loop.m_counter.m_playingFrames);
    EXPECT_TRUE(s_runChanges.empty());
    const std::string text = trace.Text();
    EXPECT_EQ(std::string::npos, text.find("Entering Main Loop"));
    EXPECT_NE(std::string::npos, text.find("End Main UnInit"));
    MAIN_ClearExitCodeForTests();
}

kiv::uint64 s_resetClockMs = 0;
kiv::uint64 ResetClock()
{
    return s_resetClockMs += 100;
}

// A player who dies after a save, with the checkpoint in the loaded unit, is
// reset in place: the world and the save data come back as they were saved,
// and the game goes on in the same main state.
TEST(GameRunTest, APlayerDeathResetsTheIntrosInPlaceAndRestoresTheLastSave)
{
    GameFolder folder;
    GAMELOOP_SetResetClock(&ResetClock);
    CountedMainLoop loop;
    loop.m_counter.m_frames = 60;
    const kiv::uint32 resetsBefore = GAMELOOP_GetResetCount();
    kiv::uint32 wordAfterReset = 0;
    kiv::uint32 statesAfterReset = 0;
    int instancesAfterReset = 0;
    loop.m_counter.m_onFrame = [&](int frame) {
        if (frame == 10)
        {
            // A checkpoint in the loaded unit and a save.
            SaveData::SetCheckpoint(0, 1000, "testunit");
            SaveData::GetPlayer(0)->listA[0] = 7;
            GameWorld::SaveGameToArea();
            // What the player did after the save.
            SaveData::GetPlayer(0)->listA[0] = 99;
            PlayerManager::Get()->GetPrimaryPlayer()->Kill();
        }
        if (frame == 12)
        {
            InstanceManager& instances = InstanceManager::Get();
            for (Instance* i = instances.GetFirst(); i; i = instances.GetNext(i))
                ++instancesAfterReset;
            wordAfterReset = SaveData::GetPlayer(0)->listA[0];
            statesAfterReset = kiv::uint32(s_runChanges.size());
        }
    };
    const int result = RunProgram(loop);
    GAMELOOP_SetResetClock(nullptr);

    EXPECT_EQ(0, result);
    EXPECT_EQ(60, loop.m_counter.m_playingFrames);
    EXPECT_EQ(resetsBefore + 1, GAMELOOP_GetResetCount());
    EXPECT_TRUE(GAMELOOP_LastResetRestoredSave());
    EXPECT_EQ(7u, wordAfterReset);
    // The unit's crates are back.
    EXPECT_EQ(3, instancesAfterReset);
    // In place: no level load, the main state stayed PLAYGAME.
    EXPECT_EQ(2u, statesAfterReset);
}

std::vector<kiv::int32> s_steps;
void RecordStep(kiv::int32 step)
{
    s_steps.push_back(step);
}

// A trigger volume that notes the tracked instances entering it.
struct EnterNotingVolume : kiv::TriggerVolume
{
    explicit EnterNotingVolume(Instance* carrier)
        : kiv::TriggerVolume(carrier, kSphere, kiv::Vector3(0.0f, 0.0f, 0.0f, 0.0f), 100000.0f)
    {
    }
    void OnTrackedInstanceEnter(Instance* subject, kiv::int32) override { m_entered.push_back(subject); }
    std::vector<Instance*> m_entered;
};

// One running frame of a loaded level runs its steps in their order; the
// pass raises the trigger events of the frame, and the engine's
// modules see the frame's clock, number and length.
TEST(GameRunTest, ARunningFrameRunsItsStepsInOrderAndThePassRaisesTheFramesTriggerEvents)
{
    GameFolder folder;
    CountedMainLoop loop;
    loop.m_counter.m_frames = 8;
    std::unique_ptr<EnterNotingVolume> volume;
    Instance* subject = nullptr;
    std::vector<kiv::int32> steps;
    std::vector<Instance*> enteredBefore, enteredAfter;
    bool rebuilt = false;
    kiv::Option<bool>* fastRebuild = nullptr;
    std::vector<kiv::int32> fastSteps;
    kiv::uint32 healthNow = 0, gameTime = 0, frameCount = 0, engineFrameCount = 0, engineFrameTime = 0;
    kiv::int32 lastLoopTime = -1;
    loop.m_counter.m_onFrame = [&](int frame) {
        if (frame == 4)
        {
            InstanceManager& instances = InstanceManager::Get();
            Instance* carrier = instances.GetFirst();
            subject = carrier ? instances.GetNext(carrier) : nullptr;
            if (!subject)
                return;
            volume.reset(new EnterNotingVolume(carrier));
            kiv::TriggerManager::RegisterVolume(volume.get());
            kiv::TriggerManager::TrackInstance(subject);
            enteredBefore = volume->m_entered;
            s_steps.clear();
            GAMELOOP_SetStepObserver(&RecordStep);
        }
        if (frame == 5)
        {
            GAMELOOP_SetStepObserver(nullptr);
            steps = s_steps;
            if (volume)
                enteredAfter = volume->m_entered;
            healthNow = kiv::HealthComponentManager::GetNow();
            gameTime = gameTrackerX.gameTime;
            frameCount = gameTrackerX.frameCount;
            engineFrameCount = g_gameFrameCount;
            engineFrameTime = g_gameLastFrameTime;
            lastLoopTime = gameTrackerX.lastLoopTime;
        }
        if (frame == 5 && subject && subject->GetTransformComponent())
            subject->GetTransformComponent()->m_flags |= kiv::TransformComponent::kRebuildRequested;
        if (frame == 6 && volume)
        {
            kiv::TriggerManager::UntrackInstance(subject);
            volume.reset();
            rebuilt = (subject->flags & Instance::kFlagTransformsBuilt) != 0;
            // With the fast rebuild the instance pass builds the transforms.
            fastRebuild = static_cast<kiv::Option<bool>*>(
                kiv::OptionManager::Get()->FindOptionByName("Experimental/Optimizations/Fast Instance Rebuild"));
            if (fastRebuild)
                fastRebuild->Set(true);
            s_steps.clear();
            GAMELOOP_SetStepObserver(&RecordStep);
        }
        if (frame == 7)
        {
            GAMELOOP_SetStepObserver(nullptr);
            fastSteps = s_steps;
            if (fastRebuild)
                fastRebuild->Set(false);
        }
    };
    const int result = RunProgram(loop);
    GAMELOOP_SetStepObserver(nullptr);

    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, subject);
    // The steps of the frame whose owners exist, in their order.
    const std::vector<kiv::int32> expected = {1, 3, 4, 5, 9, 12, 14, 15, 17, 21, 26, 28, 29, 30, 32, 39, 42, 43};
    EXPECT_EQ(expected, steps);
    EXPECT_TRUE(enteredBefore.empty());
    ASSERT_EQ(1u, enteredAfter.size());
    EXPECT_EQ(subject, enteredAfter[0]);
    // The frame's clock for the health and fire components, the frame's
    // number and length for the engine's modules.
    EXPECT_EQ(gameTime, healthNow);
    EXPECT_EQ(frameCount, engineFrameCount);
    EXPECT_LT(0, lastLoopTime);
    EXPECT_EQ(kiv::uint32(lastLoopTime), engineFrameTime);
    // An instance asking for a rebuild has its transforms built in the frame.
    EXPECT_TRUE(rebuilt);
    ASSERT_NE(nullptr, fastRebuild);
    std::vector<kiv::int32> withoutListBuild = expected;
    withoutListBuild.erase(std::find(withoutListBuild.begin(), withoutListBuild.end(), 17));
    EXPECT_EQ(withoutListBuild, fastSteps);
}

// The model viewer's processing replaces the running frame: it builds the
// transforms an instance asks for, and no running frame runs meanwhile.
TEST(GameRunTest, TheModelViewerFrameBuildsTheTransformsInsteadOfTheRunningFrame)
{
    GameFolder folder;
    CountedMainLoop loop;
    loop.m_counter.m_frames = 6;
    Instance* subject = nullptr;
    GameloopStats before = {}, after = {};
    bool rebuilt = false;
    loop.m_counter.m_onFrame = [&](int frame) {
        if (frame == 3)
        {
            subject = InstanceManager::Get().GetFirst();
            if (subject && subject->GetTransformComponent())
                subject->GetTransformComponent()->m_flags |= kiv::TransformComponent::kRebuildRequested;
            gameTrackerX.debugFlags |= GameTracker::kDebugFlagModelViewer;
            before = GetGameloopStats();
        }
        if (frame == 4)
        {
            after = GetGameloopStats();
            rebuilt = subject && (subject->flags & Instance::kFlagTransformsBuilt) != 0;
            gameTrackerX.debugFlags &= ~kiv::uint32(GameTracker::kDebugFlagModelViewer);
        }
    };
    const int result = RunProgram(loop);
    gameTrackerX.debugFlags &= ~kiv::uint32(GameTracker::kDebugFlagModelViewer);

    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, subject);
    EXPECT_EQ(before.m_modelViewerFrames + 1, after.m_modelViewerFrames);
    EXPECT_EQ(before.m_runningFrames, after.m_runningFrames);
    EXPECT_TRUE(rebuilt);
}

// With the scene debug tool active the game waits in the single-step loop;
// the tool's single-step command runs exactly one frame, and switching the
// tool off lets the game run on.
TEST(GameRunTest, TheSceneDebugToolsSingleStepRunsOneFrame)
{
    GameFolder folder;
    CountedMainLoop loop;
    loop.m_counter.m_frames = 14;
    kiv::Option<bool>* active = nullptr;
    kiv::OptionBase* singleStep = nullptr;
    kiv::uint32 atStart = 0, waiting = 0, afterStep = 0, afterOff = 0;
    loop.m_counter.m_onFrame = [&](int frame) {
        kiv::OptionManager* options = kiv::OptionManager::Get();
        if (frame == 3)
        {
            active = static_cast<kiv::Option<bool>*>(options->FindOptionByName("kivScene/DebugTool/Active"));
            singleStep = options->FindOptionByName("kivScene/DebugTool/SingleStep");
            if (!active || !singleStep)
                return;
            active->Set(true);
            atStart = GetGameloopStats().m_runningFrames;
        }
        if (!active || !singleStep)
            return;
        if (frame == 6)
        {
            waiting = GetGameloopStats().m_runningFrames;
            singleStep->SetFromString("", nullptr, kiv::kOptionSourceLive);
        }
        if (frame == 9)
        {
            afterStep = GetGameloopStats().m_runningFrames;
            active->Set(false);
        }
        if (frame == 13)
            afterOff = GetGameloopStats().m_runningFrames;
    };
    const int result = RunProgram(loop);
    if (active)
        active->Set(false);

    EXPECT_EQ(0, result);
    ASSERT_NE(nullptr, active);
    ASSERT_NE(nullptr, singleStep);
    EXPECT_EQ(atStart, waiting);
    EXPECT_EQ(atStart + 1, afterStep);
    EXPECT_LT(afterStep + 1, afterOff);
}
} // namespace
