// The IMF tree process: placed models sorted into cell batches and orphans,
// the work spread over frames by its budget, refreshes with nothing to do,
// the full ring, and cancelling or completing work when a unit goes.
#include "kivWorld/scene/IMFTreeProcess.h"

#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorkBudget.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/unit/WorldData.h"

#include "kivSys/Option.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kiv
{
namespace
{
uint64 s_treeNow = 1000;
uint64 TreeFakeClock()
{
    return s_treeNow;
}

SceneCell* TreeCell(uintptr_t n)
{
    return reinterpret_cast<SceneCell*>(n * 16);
}

class FakeTreeListener : public IIMFTreeProcessListener
{
public:
    struct Tree
    {
        StreamUnit* source;
        SceneCell* cell;
        std::vector<ImfRef*> refs;
    };
    void TreeBuilt(StreamUnit* source, int32 layer, StreamUnit* filter, SceneCell* cell, ImfRef* const* refs,
                   uint32 count) override
    {
        KIV_UNUSED(layer);
        KIV_UNUSED(filter);
        m_trees.push_back({source, cell, std::vector<ImfRef*>(refs, refs + count)});
    }
    void AddEntity(ImfRef* ref, int32 layer) override
    {
        KIV_UNUSED(layer);
        m_entities.push_back(ref);
    }
    bool GatherImf(ImfRef* ref, StreamUnit* source, int32 layer, StreamUnit* filter) override
    {
        KIV_UNUSED(source);
        KIV_UNUSED(layer);
        KIV_UNUSED(filter);
        return m_cells.count(ref) != 0;
    }
    uint32 QueryCells(ImfRef* ref, StreamUnit* source, StreamUnit* filter, SceneCell** cells, uint32 capacity,
                      bool& exterior, bool& hasVolume) override
    {
        KIV_UNUSED(source);
        KIV_UNUSED(filter);
        exterior = false;
        hasVolume = true;
        const std::vector<SceneCell*>& list = m_cells[ref];
        for (uint32 i = 0; i < list.size() && i < capacity; ++i)
            cells[i] = list[i];
        return uint32(list.size());
    }
    StreamUnit* UnitOfCell(SceneCell* cell) override { return m_cellUnit.count(cell) ? m_cellUnit[cell] : nullptr; }

    std::map<ImfRef*, std::vector<SceneCell*>> m_cells;
    std::map<SceneCell*, StreamUnit*> m_cellUnit;
    std::vector<Tree> m_trees;
    std::vector<ImfRef*> m_entities;
};

class IMFTreeProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WorkBudget::SetClock(&TreeFakeClock);
        IMFTreeProcess::Reset();
        IMFTreeProcess::SetListener(&m_listener);
        m_oneState = WorldOptions::ImfTreeOneStatePerUpdate().Get();
        WorldOptions::ImfTreeOneStatePerUpdate().Set(false);
        for (uint32 i = 0; i < kRefs; ++i)
            m_ptrs[i] = &m_refs[i];
        m_unitA = StreamUnit::GetSlot(0);
        m_unitB = StreamUnit::GetSlot(1);
    }
    void TearDown() override
    {
        IMFTreeProcess::Reset();
        IMFTreeProcess::SetListener(nullptr);
        WorldOptions::ImfTreeOneStatePerUpdate().Set(m_oneState);
        WorkBudget::SetClock(nullptr);
    }
    enum
    {
        kRefs = 6
    };
    FakeTreeListener m_listener;
    ImfRef m_refs[kRefs] = {};
    ImfRef* m_ptrs[kRefs];
    StreamUnit* m_unitA = nullptr;
    StreamUnit* m_unitB = nullptr;
    bool m_oneState = true;
};

TEST_F(IMFTreeProcessTest, AFullBuildSortsReferencesIntoCellBatchesAndSingles)
{
    m_listener.m_cells[m_ptrs[0]] = {TreeCell(1)};
    m_listener.m_cells[m_ptrs[1]] = {TreeCell(1), TreeCell(2)};
    m_listener.m_cells[m_ptrs[2]] = {}; // in no cell
    std::vector<SceneCell*> ten;
    for (uintptr_t c = 1; c <= 10; ++c)
        ten.push_back(TreeCell(c));
    m_listener.m_cells[m_ptrs[3]] = ten; // exactly ten cells: like none
    m_listener.m_cells[m_ptrs[5]] = {TreeCell(2)};
    // m_ptrs[4] is not gathered.
    IMFTreeProcess::Start(m_ptrs, kRefs, m_unitA, 0, nullptr);
    EXPECT_FALSE(IMFTreeProcess::IsIdle());
    IMFTreeProcess::FinishAll();
    EXPECT_TRUE(IMFTreeProcess::IsIdle());
    ASSERT_EQ(2u, m_listener.m_trees.size());
    EXPECT_EQ(TreeCell(1), m_listener.m_trees[0].cell);
    EXPECT_EQ((std::vector<ImfRef*>{m_ptrs[0], m_ptrs[1]}), m_listener.m_trees[0].refs);
    EXPECT_EQ(TreeCell(2), m_listener.m_trees[1].cell);
    EXPECT_EQ((std::vector<ImfRef*>{m_ptrs[1], m_ptrs[5]}), m_listener.m_trees[1].refs);
    EXPECT_EQ((std::vector<ImfRef*>{m_ptrs[2], m_ptrs[3]}), m_listener.m_entities);
}

TEST_F(IMFTreeProcessTest, TheBudgetSpreadsTheWorkOverFrames)
{
    for (uint32 i = 0; i < kRefs; ++i)
        m_listener.m_cells[m_ptrs[i]] = {TreeCell(1 + i % 2)};
    // Every step costs a whole update: one costed step per frame, the first
    // always (the budget starts with it), even with a limit of 0.
    WorldOptions::ImfTreeOneStatePerUpdate().Set(true);
    IMFTreeProcess::Start(m_ptrs, kRefs, m_unitA, 0, nullptr);
    uint32 frames = 0;
    while (!IMFTreeProcess::ProcessFrame(0) && frames < 100)
        ++frames;
    EXPECT_GT(frames, 5u);
    EXPECT_LT(frames, 100u);
    EXPECT_EQ(2u, m_listener.m_trees.size());

    // Unlimited: all in one update.
    m_listener.m_trees.clear();
    IMFTreeProcess::Start(m_ptrs, kRefs, m_unitA, 0, nullptr);
    EXPECT_TRUE(IMFTreeProcess::ProcessFrame(-1));
    EXPECT_EQ(2u, m_listener.m_trees.size());

    // Real costs against a real limit: 6 references gather for 6 us.
    WorldOptions::ImfTreeOneStatePerUpdate().Set(false);
    IMFTreeProcess::Budget tight = {0, 5, true};
    EXPECT_TRUE(tight.Allows(6)); // the first step starts the budget
    EXPECT_FALSE(tight.Allows(6));
    EXPECT_FALSE(tight.m_keepGoing);
    IMFTreeProcess::Budget roomy = {0, 100, true};
    EXPECT_TRUE(roomy.Allows(6));
    s_treeNow += 50;
    EXPECT_TRUE(roomy.Allows(50));
    EXPECT_FALSE(roomy.Allows(51));
}

TEST_F(IMFTreeProcessTest, ARefreshWithNothingGatheredEndsAtOnce)
{
    IMFTreeProcess::Start(m_ptrs, kRefs, m_unitA, 0, m_unitB);
    IMFTreeProcess::FinishAll();
    EXPECT_TRUE(IMFTreeProcess::IsIdle());
    EXPECT_TRUE(m_listener.m_trees.empty());
    EXPECT_TRUE(m_listener.m_entities.empty());
}

TEST_F(IMFTreeProcessTest, ARefreshPlacesTreesInTheFilterUnitsCellsOnly)
{
    m_listener.m_cells[m_ptrs[0]] = {TreeCell(1), TreeCell(2)};
    m_listener.m_cells[m_ptrs[1]] = {}; // no single entity in a refresh
    m_listener.m_cellUnit[TreeCell(1)] = m_unitA;
    m_listener.m_cellUnit[TreeCell(2)] = m_unitB;
    IMFTreeProcess::Start(m_ptrs, kRefs, m_unitA, 0, m_unitB);
    IMFTreeProcess::FinishAll();
    ASSERT_EQ(1u, m_listener.m_trees.size());
    EXPECT_EQ(TreeCell(2), m_listener.m_trees[0].cell);
    EXPECT_TRUE(m_listener.m_entities.empty());
}

TEST_F(IMFTreeProcessTest, AFullRingCompletesItsOldestWorkerFirst)
{
    m_listener.m_cells[m_ptrs[0]] = {TreeCell(1)};
    for (uint32 i = 0; i < IMFTreeProcess::kNumUnitWorkers - 1; ++i)
        IMFTreeProcess::Start(m_ptrs, 1, m_unitA, int32(i), nullptr);
    EXPECT_EQ(31u, IMFTreeProcess::GetNumBusyWorkers());
    EXPECT_TRUE(m_listener.m_trees.empty());
    IMFTreeProcess::Start(m_ptrs, 1, m_unitA, 31, nullptr);
    EXPECT_EQ(1u, m_listener.m_trees.size());
    EXPECT_EQ(31u, IMFTreeProcess::GetNumBusyWorkers());
    IMFTreeProcess::Finish(m_unitA->StreamUnitID, 5);
    EXPECT_EQ(6u, m_listener.m_trees.size()); // layers 0 to 5, oldest first
    IMFTreeProcess::FinishAll();
    EXPECT_EQ(32u, m_listener.m_trees.size());
}

TEST_F(IMFTreeProcessTest, AUnitDumpCompletesOthersCellWorkAndCancelsItsOwn)
{
    m_listener.m_cells[m_ptrs[0]] = {TreeCell(1)};
    m_listener.m_cells[m_ptrs[1]] = {TreeCell(2)};
    WorldOptions::ImfTreeOneStatePerUpdate().Set(true);
    // A worker of unit A advanced into its cell step, one frame per state.
    IMFTreeProcess::Start(m_ptrs, 2, m_unitA, 0, nullptr);
    for (int f = 0; f < 3; ++f)
        IMFTreeProcess::ProcessFrame(1);
    EXPECT_TRUE(m_listener.m_trees.empty());
    // A second worker, of unit B, not started yet.
    IMFTreeProcess::Start(m_ptrs, 2, m_unitB, 0, nullptr);
    EXPECT_EQ(2u, IMFTreeProcess::GetNumBusyWorkers());
    // A dump of another unit completes A's cell work (its trees may reach
    // that unit's cells) and leaves B waiting.
    IMFTreeProcess::CancelWorkForSourceUnit(StreamUnit::GetSlot(2), true);
    EXPECT_EQ(2u, m_listener.m_trees.size());
    EXPECT_EQ(1u, IMFTreeProcess::GetNumBusyWorkers());
    // B's own unit goes: its work is cancelled, nothing is built.
    IMFTreeProcess::CancelWorkForSourceUnit(m_unitB, false);
    EXPECT_TRUE(IMFTreeProcess::IsIdle());
    EXPECT_EQ(2u, m_listener.m_trees.size());
}

TEST_F(IMFTreeProcessTest, CancellingMidwayBuildsNothingMoreAndFreesTheWorker)
{
    m_listener.m_cells[m_ptrs[0]] = {TreeCell(1)};
    m_listener.m_cells[m_ptrs[1]] = {};
    WorldOptions::ImfTreeOneStatePerUpdate().Set(true);
    IMFTreeProcess::Start(m_ptrs, 2, m_unitA, 3, nullptr);
    IMFTreeProcess::ProcessFrame(1); // start and gather
    IMFTreeProcess::Cancel(m_unitA->StreamUnitID, 3);
    EXPECT_TRUE(IMFTreeProcess::IsIdle());
    EXPECT_TRUE(m_listener.m_trees.empty());
    EXPECT_TRUE(m_listener.m_entities.empty());
    // Skipped frames do no work.
    IMFTreeProcess::Start(m_ptrs, 2, m_unitA, 3, nullptr);
    IMFTreeProcess::SetSkipFrames(2);
    EXPECT_TRUE(IMFTreeProcess::ProcessFrame(-1));
    EXPECT_TRUE(IMFTreeProcess::ProcessFrame(-1));
    EXPECT_EQ(1u, IMFTreeProcess::GetNumBusyWorkers());
    EXPECT_TRUE(IMFTreeProcess::ProcessFrame(-1));
    EXPECT_EQ(1u, m_listener.m_trees.size());
    EXPECT_EQ(1u, m_listener.m_entities.size());
}
} // namespace
} // namespace kiv
