// The main state machine: state changes (ignored, nested), the requests for
// the main menu, a level and the next map, and the level tear-down by exit type.
#include "GameRootFixture.h"

#include "GameShutdown.h"
#include "GameWorld.h"
#include "render/GameRender.h"

#include "GameTestAsserts.h"

#include <utility>
#include <vector>

namespace
{
using gameroottest::GameRootTest;

std::vector<std::pair<kiv::uint32, kiv::uint32>> s_changes;

void RecordChange(kiv::uint32 previous, kiv::uint32 next)
{
    s_changes.emplace_back(previous, next);
}

class MainTrackerTest : public GameRootTest
{
protected:
    void SetUp() override
    {
        GameRootTest::SetUp();
        s_changes.clear();
        MainTracker::SetChangeObserver(&RecordChange);
    }
};

TEST_F(MainTrackerTest, StateNamesCoverEveryStateAndAnythingElseIsError)
{
    const char* const names[] = {"NONE",
                                 "PLAYGAME",
                                 "LOADLEVEL",
                                 "DISPLAY_MAIN_MENU",
                                 "MS_LOADLEVEL_WAITONINPUT",
                                 "MS_CREATE_NET_GAME",
                                 "MS_JOIN_NET_GAME",
                                 "MS_LEAVE_NET_GAME",
                                 "MS_END_NET_ROUND",
                                 "MS_WAIT_FOR_GAME"};
    for (kiv::uint32 i = 0; i < MainTracker::MS_NUM_STATES; ++i)
        EXPECT_STREQ(names[i], MainTracker::GetStateName(i));
    EXPECT_STREQ("ERROR", MainTracker::GetStateName(10));
}

TEST_F(MainTrackerTest, ChangeToTheCurrentStateRunsNeitherExitNorEnter)
{
    MainTracker& tracker = MainTracker::Get();
    tracker.ChangeState(MainTracker::MS_PLAYGAME);
    ASSERT_EQ(1u, s_changes.size());
    tracker.ChangeState(MainTracker::MS_PLAYGAME);
    EXPECT_EQ(1u, s_changes.size());
    EXPECT_EQ(MainTracker::MS_PLAYGAME, tracker.GetState());
    EXPECT_EQ(MainTracker::MS_NONE, tracker.GetPreviousState());
}

// The join state cannot search (no network layer) and changes to LOADLEVEL
// from inside its Enter: the inner change runs in full before the outer one
// ends, and the outer change's notification comes last.
TEST_F(MainTrackerTest, AChangeInsideEnterRunsNestedBeforeTheOuterChangeEnds)
{
    kiv::test::ScopedAssertRecorder asserts; // the join has no host ("Invalid parameters")
    MainTracker& tracker = MainTracker::Get();
    tracker.ChangeState(MainTracker::MS_JOIN_NET_GAME);
    ASSERT_EQ(2u, s_changes.size());
    EXPECT_EQ(std::make_pair(kiv::uint32(MainTracker::MS_JOIN_NET_GAME), kiv::uint32(MainTracker::MS_LOADLEVEL)),
              s_changes[0]);
    EXPECT_EQ(std::make_pair(kiv::uint32(MainTracker::MS_NONE), kiv::uint32(MainTracker::MS_JOIN_NET_GAME)),
              s_changes[1]);
    EXPECT_EQ(MainTracker::MS_LOADLEVEL, tracker.GetState());
    EXPECT_EQ(MainTracker::MS_JOIN_NET_GAME, tracker.GetPreviousState());
    EXPECT_ASSERTED(asserts, "Invalid parameters");
}

TEST_F(MainTrackerTest, MainMenuRequestWhileTheMainMenuIsUpDoesNothing)
{
    MainTracker& tracker = MainTracker::Get();
    tracker.ChangeState(MainTracker::MS_DISPLAY_MAIN_MENU);
    tracker.GetMainMenuState().ClearStartupSequence();
    s_changes.clear();
    tracker.RequestMainMenu(4, 3);
    EXPECT_TRUE(s_changes.empty());
    EXPECT_EQ(0, tracker.GetMainMenuState().GetStartupSequence());
}

TEST_F(MainTrackerTest, SequenceSixOutsideANetworkGame)
{
    MainTracker& tracker = MainTracker::Get();
    // While a level loads, only further saves are blocked.
    tracker.ChangeState(MainTracker::MS_LOADLEVEL);
    tracker.RequestMainMenu(6, 3);
    EXPECT_EQ(MainTracker::MS_LOADLEVEL, tracker.GetState());
    EXPECT_TRUE(SaveLoad::Get()->AreSavesBlocked());
    // In any other state the requests are reset and the main menu comes up.
    tracker.ChangeState(MainTracker::MS_PLAYGAME);
    SaveLoad::Get()->QueueAction(SaveLoad::kActionLoadGame, 1, false, true);
    tracker.RequestMainMenu(6, 3);
    EXPECT_EQ(MainTracker::MS_DISPLAY_MAIN_MENU, tracker.GetState());
    EXPECT_EQ(0u, SaveLoad::Get()->GetQueueLength());
    EXPECT_FALSE(SaveLoad::Get()->AreSavesBlocked());
}

TEST_F(MainTrackerTest, UiLoadLevelWhilePlayingAsksTheGameLoopAndKeepsTheState)
{
    MainTracker& tracker = MainTracker::Get();
    tracker.ChangeState(MainTracker::MS_PLAYGAME);
    tracker.UILoadLevel("Other_Unit", false);
    EXPECT_EQ(MainTracker::MS_PLAYGAME, tracker.GetState());
    EXPECT_EQ(1, gameTrackerX.exitPending);
    EXPECT_EQ(2, gameTrackerX.exitType);
    EXPECT_STREQ("other_unit", gameTrackerX.levelName);
}

TEST_F(MainTrackerTest, GameModeChangeAndNextMapOnlyFromTheirStates)
{
    MainTracker& tracker = MainTracker::Get();
    tracker.ChangeState(MainTracker::MS_PLAYGAME);
    s_changes.clear();
    tracker.ChangeGameMode(2, 0xFF00);
    EXPECT_TRUE(s_changes.empty());
    EXPECT_EQ(0u, GameFlow::GetCurrentGameMode());
    tracker.ChangeState(MainTracker::MS_LOADLEVEL);
    s_changes.clear();
    tracker.RequestNextMap();
    EXPECT_TRUE(s_changes.empty());
    EXPECT_EQ(0, gameTrackerX.exitPending);
}

// The level tear-down by exit type.
class GameShutdownTest : public MainTrackerTest
{
protected:
    void SetUp() override
    {
        MainTrackerTest::SetUp();
        SaveData::GetPlayer(0)->valid = 1;
        SaveData::GetPlayer(0)->listA[3] = 7;
        SaveData::SetCheckpoint(1, 42, "camp_01");
        MainTracker::Get().ChangeState(MainTracker::MS_PLAYGAME);
        s_changes.clear();
    }
};

TEST_F(GameShutdownTest, ExitTypeSevenSkipsTheTearDownAndOnlyRendersAFrame)
{
    gameTrackerX.exitType = 7;
    gameTrackerX.gameMode = GTF_MODE_PAUSE;
    const kiv::uint32 frames = GameRender::GetInstance()->GetSceneLayerFrames();
    GameShutdown(MainTracker::Get(), gameTrackerX, true);
    EXPECT_EQ(frames + 1, GameRender::GetInstance()->GetSceneLayerFrames());
    EXPECT_EQ(GTF_MODE_PAUSE, gameTrackerX.gameMode);
    EXPECT_TRUE(SaveData::IsPlayerEntryValid(0));
    EXPECT_TRUE(s_changes.empty());
}

TEST_F(GameShutdownTest, ExitTypeOneEndsAtSevenSoTheNextCallSkipsTheTearDown)
{
    gameTrackerX.exitType = 1;
    GameShutdown(MainTracker::Get(), gameTrackerX, true);
    EXPECT_EQ(7, gameTrackerX.exitType);
    EXPECT_EQ(GTF_MODE_RUNNING, gameTrackerX.gameMode);
    // The save data were reset with the level.
    EXPECT_FALSE(SaveData::IsPlayerEntryValid(0));
    EXPECT_FALSE(SaveData::HasCheckpoint());
    EXPECT_TRUE(s_changes.empty());
}

TEST_F(GameShutdownTest, ExitTypeFourKeepsThePlayerEntriesAndClearsOnlyTheCheckpoint)
{
    gameTrackerX.exitType = 4;
    GameShutdown(MainTracker::Get(), gameTrackerX, true);
    EXPECT_TRUE(SaveData::IsPlayerEntryValid(0));
    EXPECT_EQ(7u, SaveData::GetPlayer(0)->listA[3]);
    EXPECT_FALSE(SaveData::HasCheckpoint());
    EXPECT_EQ(0u, SaveData::GetCheckpointUnit());
    EXPECT_STREQ("", SaveData::GetCheckpointName());
    EXPECT_EQ(MainTracker::MS_LOADLEVEL, MainTracker::Get().GetState());
}

TEST_F(GameShutdownTest, ExitTypeTwoLoadsTheNextLevel)
{
    gameTrackerX.exitType = 2;
    GameShutdown(MainTracker::Get(), gameTrackerX, true);
    EXPECT_EQ(MainTracker::MS_LOADLEVEL, MainTracker::Get().GetState());
}

TEST_F(GameShutdownTest, ExitTypeSixLoadsTheSavedGameForTheNewLevel)
{
    // The save area's block takes over from the test's own.
    GameWorld::SaveInit();
    SaveData::GetPlayer(0)->valid = 1;
    SaveData::GetPlayer(0)->listA[3] = 7;
    GameWorld::SaveGameToArea();
    SaveData::GetPlayer(0)->listA[3] = 99;
    gameTrackerX.exitType = 6;
    GameShutdown(MainTracker::Get(), gameTrackerX, true);
    EXPECT_EQ(MainTracker::MS_LOADLEVEL, MainTracker::Get().GetState());
    EXPECT_EQ(7u, SaveData::GetPlayer(0)->listA[3]);
    GameWorld::SaveShutdown();
}

TEST(SaveDataTest, SmallOperations)
{
    SaveData::ResetOwnBlock();
    SaveData::GetPlayer(3)->valid = 1;
    SaveData::GetPlayer(3)->other1[5] = 9;
    EXPECT_TRUE(SaveData::IsPlayerEntryValid(3));
    EXPECT_FALSE(SaveData::IsPlayerEntryValid(8));
    EXPECT_EQ(nullptr, SaveData::GetPlayer(8));
    SaveData::ClearPlayerEntries();
    EXPECT_FALSE(SaveData::IsPlayerEntryValid(3));
    // The other saved data of an entry are not the game loop's to clear.
    EXPECT_EQ(9, SaveData::GetPlayer(3)->other1[5]);
    const std::string longName(300, 'u');
    SaveData::SetCheckpoint(1, 5, longName.c_str());
    EXPECT_TRUE(SaveData::HasCheckpoint());
    EXPECT_EQ(127u, std::strlen(SaveData::GetCheckpointName()));
    SaveData::SetCheckpoint(1, 5, nullptr);
    EXPECT_STREQ("", SaveData::GetCheckpointName());
    SaveData::ResetOwnBlock();
}
} // namespace
