// The whole program in this process on the built sample world, headless, in
// both forms (one form per process: the program starts once per process).
// The shell brings everything up with the game-globals script counting
// frames, the game loads the courtyard (unit_a), the hall (unit_b) streams in
// beside it, and the game plays 300 frames. Along the way a crate pushed into
// the door trigger's volume has the trigger's script open the door (the
// game globals break the lock's joint), the world is saved through the
// engine's save path, a crate is destroyed and the saved world is restored
// (the crate is back, the door stays open), the crate pushed through the door
// crosses the courtyard's portal signal into the hall, and the player's focus
// moves into the hall, which becomes the main unit (the courtyard stays as
// its portal neighbour). Then the quit takes everything down: the program's
// result is 0 and no script object is left.
#include "BootSupport.h"

#include "GameTracker.h"
#include "Gameloop.h"
#include "GameloopTiming.h"
#include "MainLoop.h"
#include "MainStartup.h"
#include "MainTracker.h"
#include "script/InstanceScripts.h"
#include "script/ScriptGameGlobals.h"

#include "kivGameShell/PCMain.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivObjects/UberObjectComposite.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptObject.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/GameShell.h"
#include "kivSys/OptionManager.h"
#include "kivSave/SaveInfo.h"
#include "kivWorld/SaveGame.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamComponentOps.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/GameEnvironment.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#endif

namespace kiv
{
namespace test
{
namespace
{
enum : uint32
{
    kCrateIntro = 1010, // crate_1 in the courtyard
    kPushedCrateIntro = 1011, // crate_2, pushed into the door trigger, then through the door into the hall
    kDoorIntro = 1030,
    kTriggerIntro = 1031,
    kLockJoint = 2, // the door's third joint: the lock holds the leaf shut
    kFrames = 300,
};

// The frame clock of the run: 30 Hz frames, advanced once per shell frame.
uint64 s_playClockUs = 5000000000ull;
uint64 PlayClock()
{
    return s_playClockUs;
}

bool UnitLoaded(const char* name)
{
    StreamUnit* u = StreamUnit::FindByName(name);
    return u && u->IsLoaded();
}

UberObjectComposite* Door()
{
    Instance* door = InstanceManager::Get().FindByIntroUniqueID(kDoorIntro);
    return door ? UberObjectComposite::GetComposite(door) : nullptr;
}

// The door is shut while its lock's joint holds (its three sections stand).
bool DoorLockHolds()
{
    UberObjectComposite* door = Door();
    return door && door->FindLiveJoint(door->GetJointRecord(kLockJoint)) != nullptr;
}

bool DoorStands()
{
    UberObjectComposite* door = Door();
    return door && door->GetPart(0) && door->GetPart(1) && door->GetPart(2);
}

int32 ScriptInt(ScriptObject* object, const char* member)
{
    return object ? int32(object->GetMemberValue(member).m_value) : -1;
}

int32 GlobalsFrames()
{
    ScriptGameGlobals* globals = ScriptGameGlobals::TryGet();
    return ScriptInt(globals ? globals->GetScriptObject() : nullptr, "frames");
}

int32 TriggerEntries()
{
    return ScriptInt(InstanceScripts::GetScriptObject(InstanceManager::Get().FindByIntroUniqueID(kTriggerIntro)),
                     "entered");
}

// Pushes the crate to `to` as the physics step would (it does not run in the
// game loop yet); the next frame's transform build takes it there (last
// frame's matrices become the previous) and that frame's trigger pass sees
// the move.
void MoveCrate(const Vector3& to)
{
    if (Instance* crate = InstanceManager::Get().FindByIntroUniqueID(kPushedCrateIntro))
    {
        crate->position = to;
        if (TransformComponent* tc = crate->GetTransformComponent())
            tc->m_flags |= TransformComponent::kRebuildRequested;
    }
}

// The scenario, one step per game frame while the game plays.
struct Scenario : UpdateLoopCallback
{
    enum Step
    {
        kPlaying,
        kBeforeTrigger,
        kIntoTrigger,
        kOpenDoor,
        kSave,
        kBreakCrate,
        kRestore,
        kRestored,
        kPushCrate,
        kIntoHall,
        kInHall,
    };

    void Update() override
    {
        s_playClockUs += 33333;
        if (MainTracker::Get().GetState() != MainTracker::MS_PLAYGAME)
            return;
        ++m_playingFrames;
        switch (m_step)
        {
        case kPlaying:
            // The hall came in with the level, joined at the courtyard's portal.
            m_hallWithLevel = UnitLoaded("unit_b");
            m_lockHeldAtStart = DoorLockHolds();
            m_globalsFramesAtStart = GlobalsFrames();
            m_step = kBeforeTrigger;
            break;
        case kBeforeTrigger:
            // The crate is pushed up to the door trigger's box (x 33-37) ...
            MoveCrate(Vector3(30.0f, 0.0f, 1.0f, 0.0f));
            m_step = kIntoTrigger;
            break;
        case kIntoTrigger:
            // ... and into it: the trigger pass raises the trigger script's
            // event, whose game globals open the door.
            MoveCrate(Vector3(35.0f, 0.0f, 1.0f, 0.0f));
            m_step = kOpenDoor;
            break;
        case kOpenDoor:
            if (!DoorLockHolds() || ++m_framesWaitingForDoor == 5)
            {
                // The lock's joint is broken; the door's sections all stand.
                m_lockOpened = !DoorLockHolds() && DoorStands();
                m_triggerEntries = TriggerEntries();
                m_globalsFramesLater = GlobalsFrames();
                m_step = kSave;
            }
            break;
        case kSave:
            // The engine's save path: a direct-to-level start keeps the game's
            // save requests off, the save area's own save does not.
            SAVE_SaveGame(false, false);
            m_saved = SAVE_WriteGameFile(1);
            m_doorSaved = SAVE_GetSavedSaveInfo() && SAVE_GetSavedSaveInfo()->FindIntroInstanceBlock(kDoorIntro);
            m_step = kBreakCrate;
            break;
        case kBreakCrate:
            if (Instance* crate = InstanceManager::Get().FindByIntroUniqueID(kCrateIntro))
            {
                Instance::Kill(crate);
                InstanceManager::Get().RemoveQueuedInstances();
            }
            m_crateGone = InstanceManager::Get().FindByIntroUniqueID(kCrateIntro) == nullptr;
            m_step = kRestore;
            break;
        case kRestore:
            // Back to the save: the level ends and loads again from the saved world.
            m_framesBeforeRestore = m_playingFrames;
            GAMELOOP_ExitGame(3, true);
            m_step = kRestored;
            break;
        case kRestored:
            // The restored world: the crate is back, and the door keeps the
            // state it was saved in (its lock gone, its leaf on the frame).
            if (InstanceManager::Get().FindByIntroUniqueID(kCrateIntro) && ++m_framesRestored == 3)
            {
                m_crateBack = true;
                m_doorKeptOpen = Door() && !DoorLockHolds() && DoorStands();
                m_step = kPushCrate;
            }
            break;
        case kPushCrate:
        {
            // A crate's move through the open door crosses the portal signal
            // on the courtyard's east wall (x = 40): the stream components'
            // pass (the game loop's, here run right after the move) puts it
            // in the hall.
            Instance* crate = InstanceManager::Get().FindByIntroUniqueID(kPushedCrateIntro);
            StreamUnit* hall = StreamUnit::FindByName("unit_b");
            StreamUnit* courtyard = StreamUnit::FindByName("unit_a");
            StreamComponent* sc = crate ? crate->GetStreamComponent() : nullptr;
            if (sc && hall && courtyard)
            {
                m_crateStartedInCourtyard = sc->m_currentUnit == courtyard->StreamUnitID;
                crate->oldPosition = Vector3(38.0f, 0.0f, 1.0f, 0.0f);
                crate->position = Vector3(42.0f, 0.0f, 1.0f, 0.0f);
                StreamCM_Process();
                m_crateInHall =
                    sc->m_currentUnit == hall->StreamUnitID && sc->m_previousUnit == courtyard->StreamUnitID;
            }
            m_step = kIntoHall;
            break;
        }
        case kIntoHall:
        {
            // Into the hall: the focus follows the player through the portal.
            StreamUnit* hall = StreamUnit::FindByName("unit_b");
            if (hall && hall->IsLoaded())
            {
                StreamFocus& focus = StreamFocus::GetInstance();
                focus.ClearPoints();
                focus.AddFocusPoint(Vector3(50.0f, 0.0f, 0.0f, 0.0f), hall->StreamUnitID);
                focus.Update();
                STREAM_ProcessFocusChange();
                m_step = kInHall;
            }
            break;
        }
        case kInHall:
        {
            StreamUnit* hall = StreamUnit::FindByName("unit_b");
            m_hallIsMain = hall && StreamFocus::GetInstance().m_currentUnitId == hall->StreamUnitID;
            m_courtyardKept = UnitLoaded("unit_a");
            break;
        }
        }
        if (m_playingFrames == kFrames)
            RequestExit();
    }

    Step m_step = kPlaying;
    int m_playingFrames = 0;
    int m_framesBeforeRestore = 0;
    bool m_hallWithLevel = false;
    bool m_lockHeldAtStart = false;
    bool m_lockOpened = false;
    int m_framesWaitingForDoor = 0;
    int32 m_triggerEntries = 0;
    int32 m_globalsFramesAtStart = 0;
    int32 m_globalsFramesLater = 0;
    bool m_saved = false;
    bool m_crateGone = false;
    bool m_crateBack = false;
    bool m_doorKeptOpen = false;
    int m_framesRestored = 0;
    bool m_doorSaved = false;
    bool m_crateStartedInCourtyard = false;
    bool m_crateInHall = false;
    bool m_hallIsMain = false;
    bool m_courtyardKept = false;
};

struct ScenarioMainLoop : IGameMainLoop
{
    void Run() override
    {
        g_pGameShell->AddUpdateLoopCallback(&m_scenario);
        m_result = MAIN_MainLoop(g_pGameShell->GetCommandLine());
        g_pGameShell->RemoveUpdateLoopCallback(&m_scenario);
        m_objectsLeft = GarbageCollector::s_instance ? GarbageCollector::s_instance->NumObjects() : 0;
    }
    Scenario m_scenario;
    int m_result = -1;
    uint32 m_objectsLeft = 0;
};

class PlaySampleWorldTest : public ::testing::TestWithParam<Form>
{
};

TEST_P(PlaySampleWorldTest, PlaysTheCourtyardSavesRestoresAndMovesIntoTheHall)
{
    WorldCopy world;
    ASSERT_FALSE(world.Dir().empty());
    ScopedGameEnvironment env(world.Dir());
    ASSERT_TRUE(env.Ok());
#if KIV_DEVELOPMENT
    CommLayer::SetListenPort(0); // any free port: other tests may hold the usual one
#endif
    GameloopTiming::SetClock(&PlayClock);
    ScopedTraceCapture trace;
    ScenarioMainLoop loop;
    GameShell* testShell = g_pGameShell;
    SetGameMainLoop(&loop);
    std::vector<std::string> args = {KIV_PROGRAM_NAME};
    for (const std::string& a : FormArgs(GetParam()))
        args.push_back(a);
    args.push_back("unit_a");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    const int result = PCMain(int(argv.size()), argv.data());
    SetGameMainLoop(nullptr);
    OptionManager::Get()->SetOnUserSyntax(nullptr);
    g_pGameShell = testShell;
    Alloc::SetMainReturnedNormally(false);
    ClearExitRequestForTests();
    GameloopTiming::SetClock(nullptr);

    EXPECT_EQ(0, result);
    EXPECT_EQ(0, loop.m_result);
    EXPECT_EQ(0, MAIN_GetExitCode());
    const Scenario& s = loop.m_scenario;
    EXPECT_EQ(int(kFrames), s.m_playingFrames);
    EXPECT_TRUE(s.m_hallWithLevel) << "the hall streams in with the courtyard";
    EXPECT_TRUE(s.m_lockHeldAtStart);
    EXPECT_TRUE(s.m_lockOpened) << "the door trigger's script opens the door";
    EXPECT_EQ(1, s.m_triggerEntries) << "the crate entered the trigger's volume once";
    EXPECT_GT(s.m_globalsFramesAtStart, 0) << "the game-globals script runs from start-up";
    EXPECT_GT(s.m_globalsFramesLater, s.m_globalsFramesAtStart) << "and counts the frames";
    const std::string log = trace.Text();
    EXPECT_NE(std::string::npos, log.find("door trigger: a crate entered"));
    EXPECT_NE(std::string::npos, log.find("world: the courtyard door opens"));
    EXPECT_TRUE(s.m_saved) << "the save file was written";
    EXPECT_TRUE(s.m_crateGone);
    EXPECT_TRUE(s.m_crateBack) << "the restore brings the crate back";
    EXPECT_TRUE(s.m_doorSaved) << "the door is saved with its sections' state";
    EXPECT_TRUE(s.m_doorKeptOpen) << "the restored door keeps its lock open";
    EXPECT_TRUE(s.m_crateStartedInCourtyard);
    EXPECT_TRUE(s.m_crateInHall) << "the crate crossed the portal signal into the hall";
    EXPECT_TRUE(s.m_hallIsMain) << "the focus in the hall makes it the main unit";
    EXPECT_TRUE(s.m_courtyardKept) << "a portal neighbour of the focused unit stays";
    EXPECT_EQ(0u, loop.m_objectsLeft) << "the garbage collector is empty";
    if (HasFailure())
        ADD_FAILURE() << trace.Text();
}

INSTANTIATE_TEST_SUITE_P(BothForms, PlaySampleWorldTest, ::testing::Values(Form::kLoose, Form::kArchive),
                         FormTestName);
} // namespace
} // namespace test
} // namespace kiv
