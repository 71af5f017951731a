#include "WorldFixture.h"

#include "kivWorld/RelocatablePosition.h"
#include "kivScene/SceneLight.h"
#include "kivWorld/light/WorldLightManager.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivCollide/CollisionMesh.h"
#include "kivObjects/Intro.h"

#include <memory>

namespace kiv
{
namespace
{
using test::WorldFixture;

class RelocationTest : public WorldFixture
{
};

TEST_F(RelocationTest, MovingTheWorldMovesEveryRelocatablePositionAndTheUnits)
{
    WriteUnitList({"a", "b"});
    content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
    a.intros.push_back(CrateIntro(1000, 10.0f, 5.0f));
    content::SignalFaceDesc face;
    face.corner[0] = {100.0f, 0.0f, 0.0f};
    face.corner[1] = {100.0f, 1.0f, 0.0f};
    face.corner[2] = {100.0f, 0.0f, 1.0f};
    face.signalIndex = 0;
    a.terrainGroups[0].faces = {face};
    a.signalIds = {10};
    content::UnitLightDesc lamp;
    lamp.position.x = 20.0f;
    a.lights = {lamp};
    content::UnitDesc b = ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}});
    WriteUnit(a);
    WriteUnit(b);
    STREAM_Init(true);
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    ASSERT_TRUE(WaitLoaded("b"));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 1; }));

    const uint32 before = RelocatablePosition::GetCount();
    RelocatablePosition kept(5.0f, 6.0f, 7.0f);
    std::unique_ptr<RelocatablePosition> copy(new RelocatablePosition(kept));
    {
        RelocatablePosition gone(1.0f, 1.0f, 1.0f);
        EXPECT_EQ(before + 3, RelocatablePosition::GetCount());
    }
    EXPECT_EQ(before + 2, RelocatablePosition::GetCount());

    StreamUnit* ua = StreamUnit::FindByName("a");
    StreamUnit* ub = StreamUnit::FindByName("b");
    ASSERT_FLOAT_EQ(100.0f, ub->level->terrain->signalTerrainGroup->position.x);
    LightInstance& light = ua->level->worldData->lights[0];
    ASSERT_NE(nullptr, light.sceneLight);
    const float lightBefore = light.sceneLight->GetTransform().GetRow(3).x;

    // b becomes the origin: everything moves by -100 along x.
    STREAM_RequestWorldRelocation(1);
    STREAM_RelocateWorld();
    EXPECT_FLOAT_EQ(5.0f - 100.0f, kept.m_x);
    EXPECT_FLOAT_EQ(6.0f, kept.m_y);
    EXPECT_FLOAT_EQ(5.0f - 100.0f, copy->m_x);
    EXPECT_FLOAT_EQ(0.0f, ub->level->terrain->signalTerrainGroup->position.x);
    EXPECT_FLOAT_EQ(-100.0f, ua->level->terrain->signalTerrainGroup->position.x);
    EXPECT_FLOAT_EQ(-100.0f, ua->GetTranslation().x);
    EXPECT_FLOAT_EQ(0.0f, ub->GetTranslation().x);
    EXPECT_FLOAT_EQ(10.0f - 100.0f, ua->level->worldData->m_ppIntros[0]->position[0]);
    EXPECT_FLOAT_EQ(0.0f, ua->level->terrain->streamPortals[0].position.x);
    const CollisionMeshInstance* mesh = ua->level->terrain->signalTerrainGroup->collisionMeshes[0];
    EXPECT_FLOAT_EQ(-100.0f, mesh->position[0]);
    Instance* crate = InstanceManager::Get().FindByIntroUniqueID(1000);
    ASSERT_NE(nullptr, crate);
    EXPECT_FLOAT_EQ(10.0f - 100.0f, crate->position.x);
    EXPECT_FLOAT_EQ(lightBefore - 100.0f, light.sceneLight->GetTransform().GetRow(3).x);
    // The portal's facing is a direction: it does not move.
    EXPECT_FLOAT_EQ(0.0f, ua->level->terrain->streamPortals[0].facing.x);
    copy.reset();
    EXPECT_EQ(before + 1, RelocatablePosition::GetCount());
}
} // namespace
} // namespace kiv
