// The game's smaller services: level metrics (unit periods, weapon hits),
// the tool link's game messages, the free camera's states, the progression
// cheats' trait passes, the release menu, the frame display's figures, and
// the start-up's end when input cannot be brought up.
#include "GameRootFixture.h"

#include "FreeCamMode.h"
#include "GUIComm/GUIGameMessageHandler.h"
#include "GameloopLoad.h"
#include "kivWorld/RunnableManager.h"
#include "kivSys/OptionManager.h"
#include "kivWorld/DebugDrawPersistent.h"
#include "GameMetrics.h"
#include "GameMetricsLevel.h"
#include "GameTestAsserts.h"
#include "GameloopDisplay.h"
#include "PlayerActionDispatch.h"
#include "Water.h"
#include "Gameloop.h"
#include "player/GameRemoteTest.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/RemoteTestGame.h"
#endif
#include "UniversalController/UniversalController.h"
#include "debug/DebugMenus.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"

#include <cstring>
#include <string>

namespace
{
using gameroottest::GameRootTest;

class MetricsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAMELOOP_ResetTracker(&gameTrackerX);
        GAMELOOP_ResetLevelMetrics();
        GameMetrics::Get().ResetCounts();
        GameOptions::RecordGameMetrics().Set(true);
    }
    void TearDown() override
    {
        GameOptions::RecordGameMetrics().Set(false);
        GAMELOOP_ResetLevelMetrics();
        GAMELOOP_ResetTracker(&gameTrackerX);
    }
};

TEST_F(MetricsTest, TwoClosesOfOneUnitWithinFiveFramesMakeOneRecord)
{
    gameTrackerX.playMicrosecondsTotal = 1000;
    GAMELOOP_RecordUnitChange(nullptr, -1, 4); // sends the "no unit" period at once
    ASSERT_EQ(1u, GameMetrics::Get().GetNumUnitStatsSent());
    gameTrackerX.playMicrosecondsTotal = 5000;
    GAMELOOP_CloseUnitStatsPeriod();
    gameTrackerX.playMicrosecondsTotal = 7000;
    GAMELOOP_CloseUnitStatsPeriod();
    for (int frame = 0; frame < 4; ++frame)
        GAMELOOP_UpdateUnitStatsCountdown();
    EXPECT_EQ(1u, GameMetrics::Get().GetNumUnitStatsSent());
    GAMELOOP_UpdateUnitStatsCountdown();
    ASSERT_EQ(2u, GameMetrics::Get().GetNumUnitStatsSent());
    EXPECT_EQ(4, GameMetrics::Get().GetLastUnitStats().unitId);
    EXPECT_EQ(6000u, GameMetrics::Get().GetLastUnitStats().time);
    // A close for another unit sends the pending record at once.
    GAMELOOP_CloseUnitStatsPeriod();
    GAMELOOP_RecordUnitChange(nullptr, 4, 5);
    GAMELOOP_CloseUnitStatsPeriod();
    EXPECT_EQ(4u, GameMetrics::Get().GetNumUnitStatsSent());
}

TEST_F(MetricsTest, HitsWithinAQuarterSecondCountOnceAndShotsEveryTime)
{
    alignas(16) unsigned char shooterBytes[sizeof(Instance)] = {};
    alignas(16) unsigned char weaponBytes[sizeof(Instance)] = {};
    alignas(4) kiv::uint8 shooterObject[kiv::objdata::kRecBytes] = {};
    alignas(4) kiv::uint8 weaponObject[kiv::objdata::kRecBytes] = {};
    kiv::objdata::Write<kiv::uint16>(shooterObject, kiv::objdata::kRecObjectId, 3);
    kiv::objdata::Write<kiv::uint16>(weaponObject, kiv::objdata::kRecObjectId, 8);
    Instance* shooter = reinterpret_cast<Instance*>(shooterBytes);
    Instance* weapon = reinterpret_cast<Instance*>(weaponBytes);
    shooter->object = reinterpret_cast<kiv::Object*>(shooterObject);
    weapon->object = reinterpret_cast<kiv::Object*>(weaponObject);
    shooter->flags = Instance::kFlagPlayer;
    gameTrackerX.playTimeTotal = 1000;
    GAMELOOP_CountWeaponShot(shooter, weapon);
    GAMELOOP_CountWeaponShot(shooter, weapon);
    GAMELOOP_CountWeaponHit(shooter, weapon, true);
    gameTrackerX.playTimeTotal = 1249;
    GAMELOOP_CountWeaponHit(shooter, weapon, false);
    gameTrackerX.playTimeTotal = 1250;
    GAMELOOP_CountWeaponHit(shooter, weapon, false);
    kiv::int32 shots = 0, hits = 0, headshots = 0;
    ASSERT_TRUE(GAMELOOP_GetWeaponUsage(3, 8, &shots, &hits, &headshots));
    EXPECT_EQ(2, shots);
    EXPECT_EQ(2, hits);
    EXPECT_EQ(1, headshots);
    GAMELOOP_FlushWeaponUsageMetrics();
    EXPECT_EQ(1u, GameMetrics::Get().GetNumWeaponUsageSent());
    EXPECT_FALSE(GAMELOOP_GetWeaponUsage(3, 8, &shots, &hits, &headshots));
    // Kind 1 (ammunition used) records nothing.
    GAMELOOP_AddAmmoPickup(1, 77, 5, false);
    GAMELOOP_FlushAmmoUsageMetrics();
    EXPECT_EQ(0u, GameMetrics::Get().GetNumAmmoUsageSent());
}

// Tool-link game messages: settings by number, runs, and what is not theirs.
class GuiMessagesTest : public GameRootTest
{
protected:
    int Setting(kiv::uint32 number, kiv::uint32 kind, kiv::int32 value)
    {
        kiv::uint32 payload[2] = {kind, kiv::uint32(value)};
        const kiv::SkarnGuiMsg header = {7, 8, number};
        return GUIGameMessageHandler(&header, payload);
    }
};

TEST_F(GuiMessagesTest, SettingsByNumber)
{
    EXPECT_EQ(0, Setting(3, 1, 1));
    EXPECT_EQ(1, Setting(47, 1, 1));
    EXPECT_EQ(1, Setting(2, 1, 1));
    EXPECT_EQ(GameTracker::kDebugFlagSingleStep, gameTrackerX.debugFlags & GameTracker::kDebugFlagSingleStep);
    EXPECT_EQ(1, Setting(2, 1, 1));
    EXPECT_EQ(0u, gameTrackerX.debugFlags & GameTracker::kDebugFlagSingleStep);
    EXPECT_EQ(1, Setting(1000, 1, 1));
    EXPECT_EQ(GameTracker::kDebugFlag3Timeline, gameTrackerX.debugFlags3 & GameTracker::kDebugFlag3Timeline);
    EXPECT_EQ(1, Setting(1030, 1, 1));
    EXPECT_EQ(4u, GetGUIGameSettings().animChannels & 4u);
    EXPECT_EQ(0, Setting(1011, 1, 1));
    EXPECT_EQ(1, Setting(8, 1, 1));
    EXPECT_TRUE(GameOptions::HardCheat().Get());
    GameOptions::HardCheat().Set(false);
}

TEST_F(GuiMessagesTest, RunRequests)
{
    // Type word 5 only resets the menus.
    const kiv::SkarnGuiMsg other = {16, 4, 5};
    EXPECT_EQ(1, GUIGameMessageHandler(&other, "abc"));
    EXPECT_EQ(0, gameTrackerX.exitPending);
    // A unit name without its terminator in the payload ends at the length.
    const char name[] = {'C', 'a', 'm', 'p', '_', '2', 'X', 'X'};
    const kiv::SkarnGuiMsg run = {16, 6, 0};
    EXPECT_EQ(1, GUIGameMessageHandler(&run, name));
    EXPECT_STREQ("camp_2", gameTrackerX.levelName);
    EXPECT_EQ(2, gameTrackerX.exitType);
    const kiv::SkarnGuiMsg unknown = {99, 0, 0};
    EXPECT_EQ(0, GUIGameMessageHandler(&unknown, nullptr));
}

// A runnable whose file does not load asks for a level change to the empty
// unit name; the runnable becomes the current one.
TEST_F(GuiMessagesTest, RunnableWithoutItsFileRunsTheEmptyUnitName)
{
    kiv::RunnableManager::CreateInstance();
    std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", "before");
    const char name[] = "nosuch";
    const kiv::SkarnGuiMsg run = {16, kiv::uint16(sizeof(name)), 1};
    EXPECT_EQ(1, GUIGameMessageHandler(&run, name));
    EXPECT_STREQ("nosuch", kiv::RunnableManager::GetInstance()->GetCurrentName());
    EXPECT_STREQ("", gameTrackerX.levelName);
    EXPECT_EQ(2, gameTrackerX.exitType);
    kiv::RunnableManager::DestroyInstance();
}

TEST_F(GameRootTest, FreeCameraStates)
{
    // Without a primary player nothing changes.
    FreeCamMode::Reset();
    FreeCamMode::Enter(kiv::Vector3(1, 2, 3), kiv::Vector3(), 0.5f, true, true);
    EXPECT_EQ(FreeCamMode::kOff, FreeCamMode::GetState());
    PlayerManager::Get()->IntroducePlayers("unit", nullptr);
    FreeCamMode::Enter(kiv::Vector3(1, 2, 3), kiv::Vector3(), 0.5f, true, true);
    EXPECT_EQ(FreeCamMode::kOn, FreeCamMode::GetState());
    UniversalController* controller = PlayerManager::Get()->GetPrimaryPlayer()->GetController();
    EXPECT_FALSE(controller->IsActionTracked(12));
    // Entering again keeps the first position.
    FreeCamMode::Enter(kiv::Vector3(9, 9, 9), kiv::Vector3(), 0.5f, true, true);
    EXPECT_FLOAT_EQ(1.0f, FreeCamMode::GetCameraPosition().x);
    FreeCamMode::GivePlayerControl();
    EXPECT_EQ(FreeCamMode::kPlayerControl, FreeCamMode::GetState());
    EXPECT_TRUE(controller->IsActionTracked(12));
    // Leaving from player control restores tracking as from state 1.
    FreeCamMode::Leave();
    EXPECT_EQ(FreeCamMode::kOff, FreeCamMode::GetState());
    EXPECT_TRUE(controller->IsActionTracked(12));
    EXPECT_EQ(-1, FreeCamMode::GetProgrammerDebugMode());
}

// The debug-draw checkpoint commands keep markers at the player until they
// are cleared or the level is left; "Fill 'er Up" refills every player.
// Regression: the status-menu button pushed a pause for a menu that could
// not open, and nothing ever released it: the game stayed paused.
TEST_F(GameRootTest, AStatusMenuThatCannotOpenLeavesTheGameRunning)
{
    PlayerManager::Get()->IntroducePlayers("unit", nullptr);
    const Player* player = PlayerManager::Get()->GetPrimaryPlayer();
    ASSERT_NE(nullptr, player);
    m_input.Hold(player->GetInputDevice(), 204);
    gameTrackerX.gameMode = GTF_MODE_RUNNING;
    gameTrackerX.frameCount = 1;
    _ProcessModeChangeRequests();
    _ProcessModeChangeRequests();
    EXPECT_EQ(0u, kiv::PauseQueue::Get()->GetNumRequests());
    EXPECT_FALSE(kiv::PauseQueue::Get()->IsPaused());
    EXPECT_EQ(GTF_MODE_RUNNING, gameTrackerX.gameMode);
}

TEST_F(GameRootTest, DebugDrawCheckpointAndFillUpCommands)
{
    kiv::DebugDrawPersistent* drawing = kiv::DebugDrawPersistent::GetInstance();
    drawing->Clear();
    kiv::OptionManager* options = kiv::OptionManager::Get();
    // Without a player nothing is added.
    options->ParseCommandLine("\"-Debug Draw/Set Checkpoint\"", kiv::kOptionSourceCommandLine);
    EXPECT_EQ(0, drawing->GetCount());
    PlayerManager::Get()->IntroducePlayers("unit", nullptr);
    options->ParseCommandLine("\"-Debug Draw/Set Checkpoint\" \"-Debug Draw/Set Checkpoint\"",
                              kiv::kOptionSourceCommandLine);
    EXPECT_EQ(2, drawing->GetCount());
    options->ParseCommandLine("\"-Debug Draw/Clear Checkpoints\"", kiv::kOptionSourceCommandLine);
    EXPECT_EQ(0, drawing->GetCount());
    options->ParseCommandLine("\"-Debug Draw/Set Checkpoint\"", kiv::kOptionSourceCommandLine);
    GAMELOOP_ExitGame(2, true);
    EXPECT_EQ(0, drawing->GetCount());
    ASSERT_NE(nullptr, options->FindOptionByName("Player Menu/Fill 'er Up"));
    options->ParseCommandLine("\"-Player Menu/Fill 'er Up\"", kiv::kOptionSourceCommandLine);
}

TEST(DebugMenusTest, TraitPasses)
{
    // 0 S1, 1 S2 (tier 2 unlock), 2 S3 (tier 3 unlock); skills 3 (free),
    // 4 (needs 3), 5 (gated by S2), 6 (needs S1), 7 weapon upgrade (needs 3).
    const kiv::uint16 needs3[] = {3};
    const kiv::uint16 needsS1[] = {0};
    const DebugTrait traits[] = {
        {3, 0xFFFF, 0, nullptr}, {3, 0xFFFF, 0, nullptr}, {3, 0xFFFF, 0, nullptr}, {3, 0xFFFF, 0, nullptr},
        {3, 0xFFFF, 1, needs3},  {3, 1, 0, nullptr},      {3, 0xFFFF, 1, needsS1}, {4, 0xFFFF, 1, needs3},
    };
    const DebugTraitTable table = {8, traits, {0, 1, 2}};
    const kiv::int32 skills[] = {3};
    const kiv::uint16 tier1Excluded[] = {0, 1, 2};

    DebugTraitHolder holder = {};
    DEBUG_GiveAllTraits(table, holder, skills, 1, tier1Excluded, 3);
    EXPECT_TRUE(holder.held[3]);
    EXPECT_TRUE(holder.held[4]);
    EXPECT_FALSE(holder.held[0] || holder.held[1] || holder.held[2]);
    EXPECT_FALSE(holder.held[5]); // gated by the tier-2 unlock
    EXPECT_FALSE(holder.held[6]); // lists S1
    EXPECT_FALSE(holder.held[7]); // not a skill

    // The choosable scan gives only what is choosable now: 4 waits for 3.
    DebugTraitHolder fresh = {};
    DEBUG_GiveChoosableTraits(table, fresh, skills, 1);
    EXPECT_TRUE(fresh.held[3]);
    EXPECT_FALSE(fresh.held[4]);
    DEBUG_GiveChoosableTraits(table, fresh, skills, 1);
    EXPECT_TRUE(fresh.held[4]);
}

TEST(DebugMenusTest, ReleaseMenuWithoutEnabledReleasesHoldsOnlyItsBackItem)
{
    DEBUG_FreeReleaseMenu();
    const ReleasePlanRelease disabled = {1, "Alpha", {false, false}, 0, nullptr};
    const ReleasePlan plan = {1, &disabled};
    DEBUG_BuildReleaseMenu(&plan);
    const DebugMenuItem* menu = DEBUG_GetReleaseMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(1u, DEBUG_CountMenuItems(menu));
    EXPECT_STREQ("Back to Main Menu...", menu[0].label);
    DEBUG_FreeReleaseMenu();

    const ReleasePlanStory stories[] = {{0, "Boot", 17, false, 3}, {4, "Camp", 18, true, 6}};
    const ReleasePlanSprint sprint = {0, "Sprint A", {true, false}, 2, stories};
    const ReleasePlanRelease release = {2, "Beta", {false, true}, 1, &sprint};
    const ReleasePlan plan2 = {1, &release};
    DEBUG_BuildReleaseMenu(&plan2);
    menu = DEBUG_GetReleaseMenu();
    ASSERT_EQ(2u, DEBUG_CountMenuItems(menu));
    EXPECT_STREQ(" Release 2: Beta", menu[1].label);
    const DebugMenuItem* releaseMenu = static_cast<const DebugMenuItem*>(menu[1].target);
    EXPECT_STREQ(" Sprint A", releaseMenu[1].label);
    const DebugMenuItem* sprintMenu = static_cast<const DebugMenuItem*>(releaseMenu[1].target);
    EXPECT_STREQ(" Boot", sprintMenu[1].label);
    EXPECT_STREQ(" User Story 4: Camp", sprintMenu[2].label);
    // A story without a parameter passes 0.
    EXPECT_EQ(17, sprintMenu[1].parameter);
    DEBUG_FreeReleaseMenu();
}

TEST(FrameDisplayTest, ArtFriendlyFpsAndTheStreamLayerWarning)
{
    kiv::int32 colour = -1;
    EXPECT_EQ(27, GAMELOOP_ArtFriendlyFps(37037, &colour));
    EXPECT_EQ(1, colour);
    EXPECT_EQ(25, GAMELOOP_ArtFriendlyFps(40000, &colour));
    EXPECT_EQ(2, colour);
    EXPECT_EQ(30, GAMELOOP_ArtFriendlyFps(33333, &colour));
    EXPECT_EQ(0, colour);
    // A frame of 0 us has no rate to show.
    EXPECT_EQ(0, GAMELOOP_ArtFriendlyFps(0, &colour));
    EXPECT_EQ(0, colour);
    for (int frame = 1; frame <= 4; ++frame)
    {
        GAMELOOP_CheckStreamLayers(false, "unit");
        EXPECT_FALSE(GAMELOOP_StreamLayerWarningShown());
    }
    GAMELOOP_CheckStreamLayers(false, "unit");
    EXPECT_TRUE(GAMELOOP_StreamLayerWarningShown());
    GAMELOOP_CheckStreamLayers(true, "unit");
    EXPECT_EQ(0, GAMELOOP_GetStreamLayerWarningCount());
}
TEST(WaterTest, StateBitsAndConditions)
{
    const WaterInstanceHeights body = {10.0f, 20.0f, true, 16.0f, 12.0f};
    WaterSample sample = {5, 10, 15, 20, 0.0f, 0.0f, 0.0f, -50.0f};
    // Out of water (first depth 0, the surface far below): exactly the out bit.
    EXPECT_EQ(kWaterOut, WATER_ComputeStateBits(body, sample));
    sample.surfaceHeight = 14.0f;
    sample.firstDepth = 30.0f;
    sample.secondDepth = 30.0f;
    // Deep; the surface between the body's heights and between the limbs.
    EXPECT_EQ(kWaterDeep | kWaterSurfaceAtBody | kWaterSurfaceAtLimbs, WATER_ComputeStateBits(body, sample));
    sample.secondDepth = 7.0f;
    EXPECT_EQ(kWaterBelowB, WATER_ComputeStateBits(body, sample) & 0x7F0);
    // A request for 0x80 is met only by bit 0x4000.
    EXPECT_FALSE(WATER_TestCondition(WaterCondition{5, 0x80}, 0x3FFF));
    EXPECT_TRUE(WATER_TestCondition(WaterCondition{5, 0x80}, 0x4000));
    EXPECT_TRUE(WATER_TestCondition(WaterCondition{3, 0x10}, 0x10));
    EXPECT_FALSE(WATER_TestCondition(WaterCondition{4, 0xFFFF}, 0xFFFF));
}

struct CountingListener : PlayerActionListener
{
    explicit CountingListener(kiv::int32 result) : m_result(result) {}
    kiv::int32 OnPlayerKills(Instance*, Instance*, kiv::int32, kiv::int32) override
    {
        ++m_calls;
        return m_result;
    }
    kiv::int32 m_result;
    int m_calls = 0;
};

TEST(PlayerActionDispatchTest, BroadcastsReachEveryListenerAndAnswerTheLast)
{
    PlayerActionDispatch::Release();
    EXPECT_EQ(0, PlayerActionDispatch::PlayerKills(nullptr, nullptr, 0, 0));
    CountingListener first(4);
    CountingListener second(9);
    PlayerActionDispatch::AddListener(&first);
    PlayerActionDispatch::AddListener(&second);
    PlayerActionDispatch::AddListener(&first);
    EXPECT_EQ(9, PlayerActionDispatch::PlayerKills(nullptr, nullptr, 1, 2));
    EXPECT_EQ(1, first.m_calls);
    EXPECT_EQ(1, second.m_calls);
    PlayerActionDispatch::RemoveListener(&first);
    PlayerActionDispatch::RemoveListener(&second);
    EXPECT_EQ(0, PlayerActionDispatch::PlayerKills(nullptr, nullptr, 1, 2));
    PlayerActionDispatch::Release();
}

TEST_F(GameRootTest, AReloadOfTheCurrentUnitKeepsItsName)
{
    std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", "TestUnit");
    Gameloop::RequestLevelChangeByName(gameTrackerX.levelName, &gameTrackerX, 2, true);
    EXPECT_STREQ("testunit", gameTrackerX.levelName);
    EXPECT_EQ(2, gameTrackerX.exitType);
    EXPECT_EQ(1, gameTrackerX.exitPending);
}

#if KIV_DEVELOPMENT
TEST_F(GameRootTest, TheRemoteTestCommandsActOnThePlaceholderPlayer)
{
    GameRemoteTest::Install();
    IRemoteTestGame* game = GetRemoteTestGame();
    ASSERT_EQ(GameRemoteTest::Get(), game);
    EXPECT_FALSE(game->HasPrimaryPlayer());
    PlayerManager::Get()->IntroducePlayers("testunit", nullptr);
    EXPECT_TRUE(game->HasPrimaryPlayer());
    gameTrackerX.frameMicroseconds = 16667;
    EXPECT_EQ(16667u, game->GetFrameMicroseconds());
    // "PreContent": what the last level load recorded, not the heap now.
    EXPECT_EQ(GAMELOOP_GetStreamingMemorySize(), game->GetPreContentMemory());
    EXPECT_FALSE(game->SetCameraRotation(1.0f));
    EXPECT_FALSE(game->TeleportToMarkersMatching("start"));
    game->KillPlayer();
    EXPECT_NE(0u, gameTrackerX.streamFlags & GameTracker::kStreamFlagPlayerDied);
    std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", "testunit");
    game->ReloadCurrentUnit();
    EXPECT_EQ(2, gameTrackerX.exitType);
    EXPECT_STREQ("testunit", gameTrackerX.levelName);
    GameRemoteTest::Uninstall();
    EXPECT_EQ(nullptr, GetRemoteTestGame());
}
#endif

TEST(GameOptionsLookupTest, ANameNobodyRegisteredIsFoundOnceRegistered)
{
    EXPECT_TRUE(GameOptions::ReadBool("Test Only/Late Switch", true));
    EXPECT_TRUE(GameOptions::ReadBool("Test Only/Late Switch", true));
    // Registered for the rest of the program, as options are.
    static kiv::Option<bool> s_late("Test Only/Late Switch", false);
    EXPECT_FALSE(GameOptions::ReadBool("Test Only/Late Switch", true));
    // Another type under that name reads as absent.
    EXPECT_EQ(7, GameOptions::ReadInt("Test Only/Late Switch", 7));
}
} // namespace
