// The cell stream prediction hooks.
#include "kivWorld/CellStreamPrediction.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/UnitCellGroup.h"

#include "kivSys/OptionManager.h"
#include "kivSys/OptionBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace
{
class Listener : public StreamingCallback
{
public:
    void OnStreamGroupDumped(void* group) override { m_dumped.push_back(group); }
    std::vector<void*> m_dumped;
};

class CellStreamPredictionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CellStreamPrediction::Clear();
        CellStreamPrediction::RegisterHooks();
        SceneLayer::RegisterStreamingCallback(&m_listener);
    }
    void TearDown() override
    {
        SceneLayer::UnregisterStreamingCallback(&m_listener);
        CellStreamPrediction::UnregisterHooks();
        CellStreamPrediction::Clear();
        CellStreamPrediction::ClearFocusCaches();
    }
    Listener m_listener;
};

TEST_F(CellStreamPredictionTest, AUnitGoingDropsItsPredictionsAndCachedCells)
{
    StreamUnit unit = {};
    UnitCellGroup group(&unit);
    unit.pCellGroup = &group;
    int other = 0, g1 = 0, g2 = 0;
    CellStreamPrediction::Add(&g1, &group, 1);
    CellStreamPrediction::Add(&g2, &other, 1);
    StreamFocus::GetInstance().m_points[0].cell = &group;
    StreamFocus::GetInstance().m_points[0].cellChanged = 1;
    StreamFocus::GetInstance().m_points[1].cell = &other;
    CSPCallback callback;
    callback.OnUnitDumped(&unit);
    ASSERT_EQ(1u, CellStreamPrediction::GetCount());
    EXPECT_EQ(&g2, CellStreamPrediction::Get(0).m_group);
    EXPECT_EQ(nullptr, StreamFocus::GetInstance().m_points[0].cell);
    EXPECT_EQ(&other, StreamFocus::GetInstance().m_points[1].cell);
    EXPECT_TRUE(m_listener.m_dumped.empty());
}

TEST_F(CellStreamPredictionTest, ARefreshDumpsThePredictionsOfTheRefreshedGroup)
{
    StreamUnit unit = {};
    UnitCellGroup group(&unit);
    int g1 = 0, g2 = 0, other = 0;
    CellStreamPrediction::Add(&g1, &group, 1);
    CellStreamPrediction::Add(&g2, &other, 1);
    StreamFocus::GetInstance().m_points[1].cell = &other;
    CSPSceneNotifier notifier;
    notifier.BeforeRefresh(&unit, &group);
    ASSERT_EQ(1u, m_listener.m_dumped.size());
    EXPECT_EQ(&g1, m_listener.m_dumped[0]);
    EXPECT_EQ(1u, CellStreamPrediction::GetCount());
    EXPECT_EQ(nullptr, StreamFocus::GetInstance().m_points[1].cell);
}

TEST_F(CellStreamPredictionTest, TheCommandDumpsEverything)
{
    int g[3] = {0, 0, 0};
    for (int& x : g)
        CellStreamPrediction::Add(&x, nullptr, 0);
    OptionBase* command = OptionManager::Get()->FindOptionByName("kivScene/StreamGroups/Dump streamgroups NOW");
    ASSERT_NE(nullptr, command);
    command->SetFromString("", nullptr, kOptionSourceLive);
    EXPECT_EQ(0u, CellStreamPrediction::GetCount());
    EXPECT_EQ(3u, m_listener.m_dumped.size());
}
} // namespace
} // namespace kiv
