// Game flow over a game-flow record built in memory: bindings, the next map
// of a sequential mode, names and lists; and the whole-record check that
// refuses a damaged record.
#include "GameFlow.h"

#include "GameOptions.h"
#include "GameTestAsserts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// One game mode (id 2) with three maps and one (id 0) with one map; all
// pointers into one block, as a loaded record would be.
struct FlowData
{
    vuv::GameFlowRecord record;
    vuv::GameFlowGameMode modes[2];
    const vuv::GameFlowMapItem* mapPointers[4];
    vuv::GameFlowMapItem maps[4];
    kiv::uint8 loadouts[24];
};

class GameFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameFlow::ResetForTests();
        std::memset(&m_data, 0, sizeof(m_data));
        m_data.record.gameModeCount = 2;
        m_data.record.gameModes = m_data.modes;
        vuv::GameFlowGameMode& versus = m_data.modes[0];
        versus.id = vuv::GameModeType_Multiplayer_Versus;
        versus.mapOrder = 0;
        versus.mapCount = 3;
        versus.maps = m_data.mapPointers;
        versus.gameOverState = 0xFFFF;
        versus.resultsState = 0xFFFF;
        versus.loadoutCount = 2;
        versus.loadoutList = m_data.loadouts;
        const kiv::uint16 keys[2] = {5, 9};
        for (int i = 0; i < 2; ++i)
        {
            std::memcpy(m_data.loadouts + 12 * i, &keys[i], 2);
            m_data.loadouts[12 * i + 4] = kiv::uint8(0xA0 + i);
        }
        for (int i = 0; i < 4; ++i)
        {
            m_data.maps[i].m_mapName = kiv::int16(10 + i);
            m_data.maps[i].m_mapDesc = kiv::int16(20 + i);
            m_data.maps[i].listingClass = i == 2 ? 2 : 1;
            m_data.maps[i].unitId = kiv::uint16(i);
            m_data.mapPointers[i] = &m_data.maps[i];
        }
        vuv::GameFlowGameMode& core = m_data.modes[1];
        core.id = vuv::GameModeType_SinglePlayer_CoreGame;
        core.mapOrder = 1;
        core.mapCount = 1;
        core.maps = m_data.mapPointers + 3;
        ASSERT_TRUE(GameFlow::SetGameFlowData(&m_data, sizeof(m_data), "test flow"));
    }
    void TearDown() override { GameFlow::ResetForTests(); }

    FlowData m_data;
};

TEST_F(GameFlowTest, BindingsAreCheckedAgainstTheCurrentModesMaps)
{
    GameFlow::SetGameMode(vuv::GameModeType_Multiplayer_Versus);
    EXPECT_FALSE(GameFlow::SetMapRuleBinding(0xFF03));
    EXPECT_EQ(0xFF00, GameFlow::GetMapRuleBinding());
    EXPECT_TRUE(GameFlow::SetMapRuleBinding(0xFF02));
    EXPECT_EQ(&m_data.maps[2], GameFlow::GetCurrentMap());
    // No content pack is mounted.
    EXPECT_FALSE(GameFlow::SetMapRuleBinding(0x0001));
}

TEST_F(GameFlowTest, ASequentialModeAdvancesToItsLastMapAndNoFurther)
{
    GameFlow::SetGameMode(vuv::GameModeType_Multiplayer_Versus);
    ASSERT_TRUE(GameFlow::SetMapRuleBinding(0xFF00));
    EXPECT_TRUE(GameFlow::AdvanceToNextMap());
    EXPECT_EQ(0xFF01, GameFlow::GetMapRuleBinding());
    EXPECT_TRUE(GameFlow::AdvanceToNextMap());
    EXPECT_FALSE(GameFlow::AdvanceToNextMap());
    EXPECT_EQ(0xFF02, GameFlow::GetMapRuleBinding());
    // The core game's order is not sequential.
    kiv::test::ScopedAssertRecorder asserts;
    GameFlow::SetGameMode(vuv::GameModeType_SinglePlayer_CoreGame);
    ASSERT_TRUE(GameFlow::SetMapRuleBinding(0xFF00));
    EXPECT_FALSE(GameFlow::AdvanceToNextMap());
    EXPECT_ASSERTED(asserts, "non-sequential game mode");
}

TEST_F(GameFlowTest, NamesListsAndLoadouts)
{
    EXPECT_STREQ("Multiplayer_Versus", GameFlow::GetGameModeTypeName(vuv::GameModeType_Multiplayer_Versus));
    EXPECT_EQ(nullptr, GameFlow::GetGameModeTypeName(vuv::GameModeType_Max + 1));
    EXPECT_EQ(nullptr, GameFlow::GetMapNameByIndex(3, GameFlow::FindGameMode(2), false));
    GameFlowMapListEntry list[8];
    kiv::test::ScopedAssertRecorder asserts; // no localisation table: the names are missing
    // A map of listing class 2 shows only with "DLC Maps on disk".
    EXPECT_EQ(2u, GameFlow::BuildMapList(list, 8, vuv::GameModeType_Multiplayer_Versus));
    EXPECT_EQ(0xFF01, list[1].binding);
    GameOptions::DlcMapsOnDisk().Set(true);
    EXPECT_EQ(3u, GameFlow::BuildMapList(list, 8, vuv::GameModeType_Multiplayer_Versus));
    GameOptions::DlcMapsOnDisk().Set(false);
    GameFlow::SetGameMode(vuv::GameModeType_Multiplayer_Versus);
    const kiv::uint8* loadout = static_cast<const kiv::uint8*>(GameFlow::GetLoadout(9));
    ASSERT_NE(nullptr, loadout);
    EXPECT_EQ(0xA1, loadout[0]);
    EXPECT_EQ(nullptr, GameFlow::GetLoadout(7));
}

// Each damaged record is refused whole, with one logged reason, and nothing
// of it is used.
TEST_F(GameFlowTest, DamagedRecordsAreRefused)
{
    struct Case
    {
        const char* what;
        void (*damage)(FlowData& d);
    } kCases[] = {
        {"game mode count beyond the data", [](FlowData& d) { d.record.gameModeCount = 40; }},
        {"game modes outside the data",
         [](FlowData& d) { d.record.gameModes = reinterpret_cast<const vuv::GameFlowGameMode*>(&d + 1); }},
        {"map count beyond the list", [](FlowData& d) { d.modes[0].mapCount = 200; }},
        {"a map item outside the data",
         [](FlowData& d) { d.mapPointers[1] = reinterpret_cast<const vuv::GameFlowMapItem*>(&d + 2); }},
        {"loadouts beyond the data", [](FlowData& d) { d.modes[0].loadoutCount = 100; }},
        {"a rule set outside the data",
         [](FlowData& d) { d.modes[0].ruleSet = reinterpret_cast<const vuv::GameFlowRuleSet*>(&d + 3); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        FlowData damaged = m_data;
        // The copy's pointers lead back into the copy.
        damaged.record.gameModes = damaged.modes;
        damaged.modes[0].maps = damaged.mapPointers;
        damaged.modes[1].maps = damaged.mapPointers + 3;
        damaged.modes[0].loadoutList = damaged.loadouts;
        for (int i = 0; i < 4; ++i)
            damaged.mapPointers[i] = &damaged.maps[i];
        ASSERT_TRUE(GameFlow::CheckGameFlowRecord(&damaged, sizeof(damaged), nullptr, 0));
        c.damage(damaged);
        char reason[160] = "";
        EXPECT_FALSE(GameFlow::CheckGameFlowRecord(&damaged, sizeof(damaged), reason, sizeof(reason)));
        EXPECT_NE('\0', reason[0]);
        EXPECT_FALSE(GameFlow::SetGameFlowData(&damaged, sizeof(damaged), "damaged flow"));
        EXPECT_EQ(nullptr, GameFlow::GetGameFlowObject());
        EXPECT_EQ(nullptr, GameFlow::FindGameMode(vuv::GameModeType_Multiplayer_Versus));
    }
    EXPECT_FALSE(GameFlow::CheckGameFlowRecord(&m_data, 50, nullptr, 0));
}
} // namespace
