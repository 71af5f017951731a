// Terrain utilities and unit graphics blending on a two-unit level: blend
// weights by the distance to the portal, shadow-split distances, the fog and
// split mix with its overrides, water distortion buffers and attached groups.

#include "WorldFixture.h"

#include "kivWorld/scene/TerrainCallback.h"
#include "kivWorld/scene/UnitGraphics.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"

#include "kivObjects/InstanceManager.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/TerrainRenderInstance.h"
#include "kivScene/Scene.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::WorldFixture;

struct RecordingRenderer : IUnitGraphicsRenderer
{
    void SetFog(int32, const Vector3&, float n, float f) override
    {
        fogNear = n;
        fogFar = f;
    }
    void SetFarPlane(float d) override { far = d; }
    void SetSecondaryAmbientColour(const Vector3& c) override { secondary = c; }
    void SetAmbientColour(const Vector3& c) override { ambient = c; }
    void SetRimRenderData(const Vector3& c, const Vector3&, const Vector3&) override { rim = c; }
    RimOverrideState* GetRimOverride(int32 priority) override { return priority == 0 ? &rimOverride : nullptr; }
    bool GetShadowSplitOverride(ShadowSplitOverride* out) override
    {
        if (!splitActive)
            return false;
        *out = split;
        return true;
    }
    float fogNear = -1, fogFar = -1, far = -1;
    Vector3 ambient, secondary, rim;
    RimOverrideState rimOverride;
    ShadowSplitOverride split;
    bool splitActive = false;
};

class TerrainGraphicsTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        STREAM_SetUnitGraphicsRenderer(&m_renderer);
    }
    void TearDown() override
    {
        STREAM_SetUnitGraphicsRenderer(nullptr);
        WorldFixture::TearDown();
    }
    // a's portal at x 100 is a 20 x 20 square facing +x; b lies beyond it.
    void Level(float blendDistance, float farA, float splitA, float farB, float splitB, int32 countA)
    {
        WriteUnitList({"a", "b"});
        content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        content::UnitPortalDesc& p = a.portals[0];
        p.facing = {1, 0, 0};
        p.quad[0] = {100, -10, -10};
        p.quad[1] = {100, 10, -10};
        p.quad[2] = {100, 10, 10};
        p.quad[3] = {100, -10, 10};
        a.blendTable = {{1, blendDistance}};
        a.farDistance = farA;
        a.fogFar = 0.0f;
        a.fogNear = farA + 5.0f;
        a.shadowSplitCount = countA;
        a.splits[0] = splitA;
        a.intros.push_back(CrateIntro(1000, 0.0f, 0.0f));
        content::UnitDesc b = ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}});
        b.farDistance = farB;
        b.shadowSplitCount = 1;
        b.splits[0] = splitB;
        WriteUnit(a);
        WriteUnit(b);
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
        ASSERT_TRUE(Frames([] { return InstanceManager::Get().FindByIntroUniqueID(1000) != nullptr; }));
        m_thing = InstanceManager::Get().FindByIntroUniqueID(1000);
    }
    CommonRenderDevice* Device() { return SceneLayer::GetScene()->GetRenderDevice(); }
    RecordingRenderer m_renderer;
    Instance* m_thing = nullptr;
};

TEST_F(TerrainGraphicsTest, PSSMDistancesAreFractionsOfTheFarDistanceCappedAtOne)
{
    EXPECT_FLOAT_EQ(50.0f, ComputePSSMDistance(0.5f, 100.0f, false));
    EXPECT_FLOAT_EQ(100.0f, ComputePSSMDistance(2.0f, 100.0f, false));
    EXPECT_FLOAT_EQ(7.0f, ComputePSSMDistance(7.0f, 100.0f, true));
    test::ScopedAssertRecorder asserts;
    EXPECT_FLOAT_EQ(100.0f, ComputePSSMDistance(300.0f, 100.0f, false));
    EXPECT_ASSERTED(asserts, "PSSM percentage distance is greater than 250");
}

TEST_F(TerrainGraphicsTest, DistortionBuffersDropWhatDoesNotFitUntilCleared)
{
    ClearDistortion();
    for (uint32 i = 0; i < kMaxDistortionPoints; ++i)
        AddDistortionPoint(Vector3(float(i), 0, 0, 0), 1.0f);
    test::ScopedAssertRecorder asserts;
    AddDistortionPoint(Vector3(), 2.0f);
    EXPECT_ASSERTED(asserts, "maximum number of distortion points reached");
    EXPECT_EQ(uint32(kMaxDistortionPoints), GetDistortionPoints(nullptr));
    for (uint32 i = 0; i <= kMaxDistortionSegments; ++i)
        AddDistortionLineSegment(Vector3(), 0.0f, Vector3(1, 0, 0, 0), 1.0f);
    EXPECT_EQ(uint32(kMaxDistortionSegments), GetDistortionLineSegments(nullptr));
    ClearDistortion();
    AddDistortionPoint(Vector3(), 3.0f);
    const float* points = nullptr;
    EXPECT_EQ(1u, GetDistortionPoints(&points));
    EXPECT_FLOAT_EQ(3.0f, points[3]);
    ClearDistortion();
}

TEST_F(TerrainGraphicsTest, BlendWeightsFollowTheDistanceToTheNeighboursPortal)
{
    Level(40.0f, 100.0f, 0.5f, 100.0f, 0.5f, 1);
    StreamUnit* a = StreamUnit::FindByName("a");
    StreamUnit* b = StreamUnit::FindByName("b");
    struct Case
    {
        float x;
        float weightB; // before normalising
    } const kCases[] = {{0.0f, 0.0f}, {70.0f, 10.0f / 40.0f}, {90.0f, 30.0f / 40.0f}, {99.0f, 39.0f / 40.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.x);
        m_thing->position = Vector3(c.x, 0, 0, 0);
        EXPECT_EQ(a, ComputeUnitBlendWeights(m_thing));
        const float total = 1.0f + c.weightB;
        EXPECT_NEAR(1.0f / total, a->blendWeight, 1e-5f);
        EXPECT_NEAR(c.weightB / total, b->blendWeight, 1e-5f);
    }
    // Beside the square the distance is to its nearest edge.
    m_thing->position = Vector3(100.0f, 30.0f, 0.0f, 0);
    ComputeUnitBlendWeights(m_thing);
    EXPECT_NEAR(20.0f / 40.0f / 1.5f, b->blendWeight, 1e-5f);
}

TEST_F(TerrainGraphicsTest, AMainUnitAloneGivesItsOwnFogAndSplits)
{
    Level(40.0f, 100.0f, 0.5f, 100.0f, 0.5f, 1);
    m_thing->position = Vector3(0, 0, 0, 0);
    STREAM_UpdateUnitGraphics(m_thing);
    EXPECT_FLOAT_EQ(100.0f, m_renderer.far);
    EXPECT_FLOAT_EQ(100.0f, m_renderer.fogFar);        // fog far 0: the far distance
    EXPECT_FLOAT_EQ(99.0f, m_renderer.fogNear);        // a fog far not beyond the near
    EXPECT_EQ(1, Device()->GetShadowSplitCount());
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(50.0f, Device()->GetShadowSplit(i)); // count 1 repeats split 1
    // No secondary colour: half the ambient.
    EXPECT_FLOAT_EQ(m_renderer.ambient.x * 0.5f, m_renderer.secondary.x);
}

TEST_F(TerrainGraphicsTest, HalfWeightsCarryAFractionalMainSplitTwiceAndANeighboursOnce)
{
    // At x 80 b's raw weight is 20/40 = 0.5: normalised, 1/1.5 and 0.5/1.5.
    Level(40.0f, 100.0f, 0.5f, 100.0f, 0.5f, 1);
    m_thing->position = Vector3(80.0f, 0, 0, 0);
    STREAM_UpdateUnitGraphics(m_thing);
    const float wa = 1.0f / 1.5f, wb = 0.5f / 1.5f;
    const float expected = wa * wa * 0.5f * 100.0f + wb * 0.5f * 100.0f;
    EXPECT_NEAR(expected, Device()->GetShadowSplit(0), 1e-3f);
}

TEST_F(TerrainGraphicsTest, OverridesSwitchOffAtFullProgressAndAFullSplitOverrideSetsTheCount)
{
    Level(40.0f, 100.0f, 0.5f, 100.0f, 0.5f, 3);
    m_thing->position = Vector3(0, 0, 0, 0);
    m_renderer.rimOverride.active = true;
    m_renderer.rimOverride.startWeight = 1.0f;
    m_renderer.rimOverride.endWeight = 0.0f;
    m_renderer.rimOverride.progress = 0.5f;
    m_renderer.rimOverride.rimColour[0] = 200;
    STREAM_UpdateUnitGraphics(m_thing);
    EXPECT_TRUE(m_renderer.rimOverride.active);
    EXPECT_FLOAT_EQ(100.0f, m_renderer.rim.x); // half of 200 over a black rim
    m_renderer.rimOverride.progress = 1.0f;
    STREAM_UpdateUnitGraphics(m_thing);
    EXPECT_FALSE(m_renderer.rimOverride.active);

    m_renderer.splitActive = true;
    m_renderer.split.count = 2;
    m_renderer.split.absolute = true;
    m_renderer.split.weight = 1.0f;
    m_renderer.split.distances[0] = 10.0f;
    m_renderer.split.distances[1] = 20.0f;
    STREAM_UpdateUnitGraphics(m_thing);
    EXPECT_EQ(2, Device()->GetShadowSplitCount());
    EXPECT_FLOAT_EQ(20.0f, Device()->GetShadowSplit(1));
    m_renderer.split.weight = 0.99f;
    STREAM_UpdateUnitGraphics(m_thing);
    EXPECT_EQ(3, Device()->GetShadowSplitCount());
}

TEST_F(TerrainGraphicsTest, ATerrainGroupRidesOnlyOnAnInstanceThatMoved)
{
    Level(40.0f, 100.0f, 0.5f, 100.0f, 0.5f, 1);
    StreamUnit* a = StreamUnit::FindByName("a");
    TerrainGroup* g = a->level->terrain->terrainGroups[0];
    g->attachIndex = 0;
    g->attachIntroId = 1000;
    a->level->terrain->flags &= uint16(~0x2u);
    m_thing->oldPosition = m_thing->position;
    const float before = g->position.x;
    UpdateAttachedTerrainGroups(a);
    EXPECT_FLOAT_EQ(before, g->position.x);
    EXPECT_EQ(0, a->level->terrain->flags & 0x2);
    m_thing->position.x += 3.0f;
    UpdateAttachedTerrainGroups(a);
    EXPECT_FLOAT_EQ(before + 3.0f, g->position.x);
    EXPECT_FLOAT_EQ(before + 3.0f, g->position2.x);
    EXPECT_EQ(0x2, a->level->terrain->flags & 0x2);
}

TEST_F(TerrainGraphicsTest, TerrainInstancesOfOverlayOrNeverDrawnGroupsAreNotDrawn)
{
    Level(40.0f, 100.0f, 0.5f, 100.0f, 0.5f, 1);
    StreamUnit* a = StreamUnit::FindByName("a");
    TerrainGroup* g = a->level->terrain->terrainGroups[0];
    TerrainRenderInstance instance;
    instance.m_terrainGroup = g;
    TerrainRenderParams params = {};
    params.flags = 0xFFFFFFFFu;
    TerrainCallback& cb = TerrainCallback::Get();
    ASSERT_NE(nullptr, g->settings);
    const uint8 flags = g->settings->flags;
    g->settings->flags = TerrainGroupSettings::kRenderSwitchA | TerrainGroupSettings::kKeepRenderWord0;
    EXPECT_TRUE(cb.PrepareTerrainInstance(&instance, &params));
    EXPECT_TRUE(instance.m_renderSwitchA);
    EXPECT_EQ(0x7FFFFFFDu, params.flags); // bits 1 and 31 cleared, bit 0 kept
    g->settings->flags = TerrainGroupSettings::kNeverDrawn;
    EXPECT_FALSE(cb.PrepareTerrainInstance(&instance, &params));
    g->settings->flags = flags;
}
} // namespace
} // namespace kiv
