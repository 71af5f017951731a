#include "../../kivWorld/tests/WorldFixture.h"

#include "kivScenario/Scenario.h"
#include "testsupport/AssertRecorder.h"

#include <string>
#include <vector>

namespace kiv
{
namespace
{
using test::WorldFixture;

struct RecordingManager : IScenarioManager
{
    std::vector<std::string> released;
    std::vector<uint16> overlayIds;
    void ReleaseUnitRecord(StreamUnit* unit, uint32 argument) override
    {
        released.push_back(std::string(unit->name) + "/" + std::to_string(argument));
    }
    void ReleaseOverlayUnit(uint16 unitId, uint32) override { overlayIds.push_back(unitId); }
};

class ScenarioTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        IScenarioManager::Set(&m_manager);
        WriteUnitList({"a", "b", "o", "p"});
        WriteUnit(ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}}));
        WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}}));
        WriteUnit(ChainUnit("o", 2, {}));
        WriteUnit(ChainUnit("p", 3, {}));
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
    }
    void TearDown() override
    {
        IScenarioManager::Set(nullptr);
        WorldFixture::TearDown();
    }
    static uint32 Present(const char* name)
    {
        uint32 n = 0;
        for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        {
            const StreamUnit& u = StreamUnit::Table()[s];
            n += u.IsPresent() && std::string(u.name) == name ? 1u : 0u;
        }
        return n;
    }
    RecordingManager m_manager;
};

TEST_F(ScenarioTest, ActivationRequestsOverlaysOnceAndMakesThemOrdinary)
{
    // o lies in a (loaded), p in unit 5 (not loaded): only o is requested.
    const ScenarioData::Entry entries[] = {{"o", 2, 0}, {"p", 3, 5}};
    const ScenarioData data = {0, 2, entries};
    Scenario scenario(&data, 77);
    EXPECT_TRUE(scenario.Activate());
    EXPECT_FALSE(scenario.Activate());
    EXPECT_EQ(1u, Present("o"));
    EXPECT_EQ(0u, Present("p"));
    StreamUnit* o = StreamUnit::FindByName("o");
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(77, o->overlayOwner);
    EXPECT_EQ(0, o->isOverlay);
    EXPECT_EQ(StreamUnit::FindByName("a"), o->pCoreUnit);
    ASSERT_TRUE(WaitLoaded("o"));

    scenario.Apply(); // active: nothing
    EXPECT_EQ(1u, Present("o"));
    EXPECT_TRUE(scenario.Deactivate(9));
    EXPECT_EQ((std::vector<std::string>{"o/9"}), m_manager.released);
    EXPECT_EQ((std::vector<uint16>{2, 3}), m_manager.overlayIds);
    EXPECT_FALSE(scenario.IsActive());
    EXPECT_FALSE(scenario.IsApplied());
    EXPECT_FALSE(scenario.Deactivate(9));
}

TEST_F(ScenarioTest, OverlaysAreNeverParentsAndResetClearsAnyState)
{
    // o's parent is a; q would lie in o (unit 2), an overlay: never requested.
    const ScenarioData::Entry entries[] = {{"o", 2, 0}, {"p", 3, 2}};
    const ScenarioData data = {0, 2, entries};
    Scenario scenario(&data, 5);
    scenario.Apply();
    ASSERT_TRUE(WaitLoaded("o"));
    Scenario again(&data, 6);
    again.Apply();
    EXPECT_EQ(0u, Present("p"));
    EXPECT_TRUE(scenario.IsApplied());
    scenario.Reset();
    EXPECT_FALSE(scenario.IsApplied());
    EXPECT_FALSE(scenario.IsActive());

    Scenario empty(nullptr, 8);
    test::ScopedAssertRecorder asserts;
    empty.Apply();
    EXPECT_ASSERTED(asserts, "m_scenarioData");
}
} // namespace
} // namespace kiv
