// The scene layer on the scene: cell groups of loaded units, portals opened
// once both units are in and closed when one goes, the callback table, the
// relocation of bound units, instance entities, the render pass and frames
// drawn outside the game loop.

#include "WorldFixture.h"

#include "kivWorld/WorldOptions.h"
#include "kivWorld/scene/CellGroupUserData.h"

#include "kivObjects/InstanceDrawable.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/ScenePortal.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::WorldFixture;

class SceneLayerTest : public WorldFixture
{
protected:
    void LoadAB()
    {
        TwoUnitLevel();
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
        m_a = StreamUnit::FindByName("a");
        m_b = StreamUnit::FindByName("b");
    }
    StreamUnit* m_a = nullptr;
    StreamUnit* m_b = nullptr;
};

struct CountingCallback : StreamingCallback
{
    void OnUnitLoaded(StreamUnit*) override { ++loaded; }
    void OnUnitDumped(StreamUnit*) override { ++dumped; }
    uint32 loaded = 0, dumped = 0;
};

TEST_F(SceneLayerTest, AFullCallbackTableRefusesASeventhAndUnregisterMovesTheLast)
{
    CountingCallback callbacks[7];
    const uint32 before = SceneLayer::GetNumStreamingCallbacks();
    for (uint32 i = before; i < SceneLayer::kMaxStreamingCallbacks; ++i)
        SceneLayer::RegisterStreamingCallback(&callbacks[i]);
    test::ScopedAssertRecorder asserts;
    SceneLayer::RegisterStreamingCallback(&callbacks[6]);
    EXPECT_ASSERTED(asserts, "s_numStreamingCallbacks < kMaxStreamingCallbacks");
    EXPECT_EQ(uint32(SceneLayer::kMaxStreamingCallbacks), SceneLayer::GetNumStreamingCallbacks());
    StreamingCallback* last = SceneLayer::GetStreamingCallback(SceneLayer::kMaxStreamingCallbacks - 1);
    StreamingCallback* first = SceneLayer::GetStreamingCallback(before);
    SceneLayer::UnregisterStreamingCallback(first);
    EXPECT_EQ(last, SceneLayer::GetStreamingCallback(before));
    for (uint32 i = 0; i < 7; ++i)
        SceneLayer::UnregisterStreamingCallback(&callbacks[i]);
    EXPECT_EQ(before, SceneLayer::GetNumStreamingCallbacks());
}

TEST_F(SceneLayerTest, UnitsGetCellGroupsAndTheirPortalsOpenOnceBothAreInAndCloseWhenOneGoes)
{
    CountingCallback callback;
    SceneLayer::RegisterStreamingCallback(&callback);
    LoadAB();
    ASSERT_NE(nullptr, m_a->pCellGroup);
    ASSERT_NE(nullptr, m_b->pCellGroup);
    EXPECT_STREQ("a", m_a->pCellGroup->GetName());
    EXPECT_TRUE(m_a->pCellGroupUserData->IsBound());
    EXPECT_EQ(2u, callback.loaded);
    SceneDynamicPortal* ab = m_a->pCellGroupUserData->m_portals[0];
    ASSERT_NE(nullptr, ab);
    EXPECT_TRUE(ab->IsOpen());
    ASSERT_NE(nullptr, ab->GetTarget());
    EXPECT_EQ(m_b->pCellGroup, ab->GetTarget()->GetCellGroup());
    const SignalRecord* signal = SceneLayer::FindPortalSignal(m_a, 0);
    ASSERT_NE(nullptr, signal);
    EXPECT_TRUE(SceneLayer::IsStreamSignalEnabled(m_a, signal));
    SceneLayer::SetStreamSignalEnabled(m_a, signal, false);
    EXPECT_FALSE(SceneLayer::IsStreamSignalEnabled(m_a, signal));
    SceneLayer::SetStreamSignalEnabled(m_a, signal, true);

    STREAM_DumpUnit(m_b, false);
    STREAM_FreeDumpedUnits();
    EXPECT_EQ(1u, callback.dumped);
    EXPECT_EQ(nullptr, m_b->pCellGroup);
    EXPECT_FALSE(ab->IsOpen());
    EXPECT_EQ(nullptr, ab->GetTarget());
    EXPECT_EQ(0u, SceneLayer::GetNumPendingBindings());
    SceneLayer::UnregisterStreamingCallback(&callback);
}

TEST_F(SceneLayerTest, RelocatingABoundUnitByTheWorldOffsetChangesNothing)
{
    LoadAB();
    SceneLayer::Process(); // takes the flag of the loads
    const Vector3 offset(10.0f, 0.0f, 0.0f, 0.0f);
    SceneLayer::RelocateWorld(offset);
    SceneLayer::Process();
    ASSERT_FALSE(SceneLayer::IsStaticLightDirty());
    const Vector3 before = m_a->GetTranslation();
    SceneLayer::RelocateUnit(m_a, offset);
    EXPECT_FLOAT_EQ(before.x, m_a->GetTranslation().x);
    EXPECT_FALSE(SceneLayer::IsStaticLightDirty());
    SceneLayer::RelocateUnit(m_a, Vector3(15.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(before.x + 5.0f, m_a->GetTranslation().x);
    EXPECT_TRUE(SceneLayer::IsStaticLightDirty());
}

// Instances of a dumped unit outlive its cell group for a few frames: their
// scene entities once kept pointing at the removed group.
TEST_F(SceneLayerTest, InstancesGetEntitiesInTheirUnitAndLoseThemWithTheUnitsGroup)
{
    LoadAB();
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 3 && CountInstancesInUnit(1) == 2; }));
    Scene* scene = SceneLayer::GetScene();
    const uint32 before = scene->GetNumEntities();
    SceneLayer::Process();
    EXPECT_EQ(before + 5u, scene->GetNumEntities());
    EXPECT_GE(SceneLayer::GetUpdatedDrawableCount(), 5u);
    uint32 inB = 0;
    for (uint32 i = 0; i < scene->GetNumEntities(); ++i)
        inB += scene->GetEntity(i)->GetCellGroup() == m_b->pCellGroup ? 1u : 0u;
    EXPECT_GE(inB, 2u);
    SceneCellGroup* dying = m_b->pCellGroup;
    STREAM_DumpUnit(m_b, false);
    STREAM_FreeDumpedUnits();
    for (uint32 i = 0; i < scene->GetNumEntities(); ++i)
        EXPECT_NE(dying, scene->GetEntity(i)->GetCellGroup());
    SceneLayer::Process();
    scene->FlushLights(true);
}

TEST_F(SceneLayerTest, AForcedRenderPassWinsAndFlushFramesDrawsFour)
{
    SceneLayer::SetRenderPass(SceneLayer::kRenderPassCapture);
    EXPECT_EQ(int32(SceneLayer::kRenderPassCapture), SceneLayer::GetRenderPass());
    WorldOptions::ForceRenderPass().Set(2);
    SceneLayer::SetRenderPass(SceneLayer::kRenderPassMain);
    EXPECT_EQ(int32(SceneLayer::kRenderPassReflection), SceneLayer::GetRenderPass());
    WorldOptions::ForceRenderPass().Set(0);
    test::ScopedAssertRecorder asserts;
    SceneLayer::SetRenderPass(3);
    EXPECT_ASSERTED(asserts, "pass >= kRenderPassMain && pass <= kRenderPassCapture");
    const uint32 frames = SceneLayer::GetSimpleFrameCount();
    SceneLayer::FlushFrames();
    EXPECT_EQ(frames + 4u, SceneLayer::GetSimpleFrameCount());
}
} // namespace
} // namespace kiv
