// The world module's shared utilities: the planar zero test, the unit-float
// draws, the statistics name, the time-multiplier holder, the markup tree's
// pools and top-down build, and the live edit of markup2 items.

#include "kivWorld/MarkupAABBCollision.h"
#include "kivWorld/MarkupManager.h"
#include "kivWorld/WorldUtilities.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
TEST(WorldUtilities, PlanarZeroTestUsesStrictBoundsOnXAndYOnly)
{
    EXPECT_TRUE(VectorIsZero2(Vector3(0.00006f, -0.00006f, 5.0f, 5.0f)));
    EXPECT_FALSE(VectorIsZero2(Vector3(0.00006103515625f, 0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(VectorIsZero2(Vector3(0.0f, -0.00006103515625f, 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(GetCameraProjectionScale(0.78539816f), 192.0f);
}

TEST(WorldUtilities, UnitFloatsComeFromTheHighWordsLow23Bits)
{
    uint64 state = 0;
    EXPECT_EQ(FastRandom::GetUnitFloat(state), 0.0f);
    EXPECT_EQ(state, 0u);
    state = 12345;
    uint64 copy = state;
    copy *= 0x27BB2EE687B0B0FDull;
    const float expected = float(uint32(copy >> 32) & 0x7FFFFFu) / float(1u << 23);
    EXPECT_EQ(FastRandom::GetUnitFloat(state), expected);
    EXPECT_EQ(state, copy);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = FastRandom::GetScaledFloat(4.0f, state);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 4.0f);
    }
}

TEST(WorldUtilities, StatisticsNameIsABoundedZeroFilledCopy)
{
    char field[kMaxStatsNameBytes + 1];
    std::memset(field, 'x', sizeof(field));
    MAXSTATS_SetName(field, nullptr);
    for (uint32 i = 0; i < kMaxStatsNameBytes; ++i)
        ASSERT_EQ(field[i], 0);
    EXPECT_EQ(field[kMaxStatsNameBytes], 'x');
    MAXSTATS_SetName(field, "fps");
    EXPECT_STREQ(field, "fps");
    EXPECT_EQ(field[50], 0);
    const std::string longName(120, 'n');
    MAXSTATS_SetName(field, longName.c_str());
    EXPECT_EQ(field[kMaxStatsNameBytes - 1], 'n');
    EXPECT_EQ(field[kMaxStatsNameBytes], 'x');
}

TEST(WorldUtilities, TimeMultiplierHolderSetsResetsAndSaves)
{
    TimeMultHolder loose;
    loose.ResetTimeMult();
    EXPECT_EQ(loose.GetSavedTimeMult(), 1.0f);

    TimeMultFields fields = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0};
    TimeMultHolder holder(&fields);
    holder.SetTimeMult(0.25f);
    EXPECT_EQ(fields.setTimeMult, 0.25f);
    EXPECT_EQ(fields.timeMultFixed, 1024.0f);
    holder.SaveTimeMult();
    EXPECT_EQ(holder.GetSavedTimeMult(), 0.25f);
    holder.ResetTimeMult();
    EXPECT_EQ(fields.setTimeMult, 1.0f);
    EXPECT_EQ(fields.timeMultFixed, 4096.0f);
    EXPECT_EQ(fields.intMult, 4096);
    EXPECT_EQ(fields.secondMult, 1.0f);
    EXPECT_EQ(fields.actualTimeMult, 1.0f);
    EXPECT_EQ(fields.timeMult, 0.5f); // follows at the game loop's next copy
    EXPECT_EQ(holder.GetSavedTimeMult(), 1.0f);
}

struct MarkupTree : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(m_tree.Init(8, 4)); }
    MarkupAABBCollision::DataNode* Box(float x0, float x1)
    {
        return m_tree.AddDataNode(this, Vector3(x0, 0, 0, 0), Vector3(x1, 1, 1, 0));
    }
    MarkupAABBCollision m_tree;
};

TEST_F(MarkupTree, ResetChainsThePoolsAndAFreshBuildPutsTheRootFirst)
{
    m_tree.Reset();
    EXPECT_TRUE(m_tree.IsChanged());
    EXPECT_EQ(m_tree.GetFreeDataHead(), 0u);
    EXPECT_EQ(m_tree.GetNumTreeNodes(), 17u);
    EXPECT_EQ(m_tree.GetRoot(), nullptr);
    MarkupAABBCollision::DataNode* nodes[2] = {Box(0, 1), Box(5, 6)};
    MarkupAABBCollision::TreeNode* root = m_tree.BuildSubtree(nodes, 2);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, m_tree.GetTreeNodePool());
    EXPECT_EQ(root->data, nullptr);
    ASSERT_TRUE(root->children[0] && root->children[1]);
    EXPECT_EQ(root->children[0]->parent, root);
    EXPECT_NE(root->children[0]->data, nullptr);
    EXPECT_NE(root->children[1]->data, nullptr);
    EXPECT_EQ(root->children[0]->data->leaf, root->children[0]);
    EXPECT_EQ(root->minimum[0], 0.0f);
    EXPECT_EQ(root->maximum[0], 6.0f);
    EXPECT_EQ(m_tree.BuildSubtree(nullptr, 3), nullptr);
}

// Each layout resets the tree again: a reset once kept the old used list and
// looped through it forever.
TEST_F(MarkupTree, ThreeBoxesAlwaysPutOneBoxInTheRootsFirstGroup)
{
    const float kLayouts[][3] = {{0, 10, 20}, {20, 10, 0}, {0, 1, 2}, {0, 0, 0}};
    for (const auto& layout : kLayouts)
    {
        SCOPED_TRACE(layout[0]);
        m_tree.Reset();
        for (float x : layout)
            Box(x, x + 1);
        m_tree.BuildTree();
        MarkupAABBCollision::TreeNode* root = m_tree.GetRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->parent, nullptr);
        ASSERT_NE(root->children[0], nullptr);
        EXPECT_NE(root->children[0]->data, nullptr) << "the first group is one leaf";
        ASSERT_NE(root->children[1], nullptr);
        EXPECT_EQ(root->children[1]->data, nullptr) << "the second group holds two";
    }
}

struct RecordingItems : IMarkup2Items
{
    void RemoveItem(Markup2Item*) override { log += "R"; }
    void AddItem(StreamUnit*, Markup2Item*) override { log += "A"; }
    bool RefreshItem(Markup2Item*, const Vector3&) override
    {
        log += "F";
        return refreshed;
    }
    std::string log;
    bool refreshed = true;
};

TEST(MarkupManager, TheNetHandleWarnsWhenThereIsNone)
{
    test::ScopedAssertRecorder asserts;
    MarkupManager::SetNetHandle(0);
    EXPECT_EQ(MarkupManager::GetNetHandle(), 0u);
    if (KIV_DEVELOPMENT)
    {
        EXPECT_TRUE(asserts.Contains("performance warning: trying to get a NetZ ref without a valid handle?"));
    }
    MarkupManager::SetNetHandle(7);
    EXPECT_EQ(MarkupManager::GetNetHandle(), 7u);
    MarkupManager::SetNetHandle(0);
}

TEST(MarkupManager, EditsWithoutAUnitOrOfOtherKindsDoNothing)
{
    RecordingItems items;
    MarkupManager::SetItems(&items);
    Markup2Item item = {"ledge", 2, nullptr};
    MarkupManager::OnMarkup2Update(1, 3, nullptr, &item.pointCount, 32, &item);
    MarkupManager::OnMarkup2Update(2, 4, nullptr, &item.pointCount, 32, &item);
    MarkupManager::OnMarkup2Update(2, 3, nullptr, &item.pointCount, 32, &item); // no loaded unit holds it
    EXPECT_EQ(items.log, "");
    MarkupManager::SetItems(nullptr);
}
} // namespace
} // namespace kiv
