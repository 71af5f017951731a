// The per-reference work on a unit's placed models.
#include "kivWorld/IMFInstanceHelper.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCellGroup.h"
#include "kivWorld/unit/LevelData.h"

#include "kivRender/RenderModelInstance.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
CollisionMesh s_mesh = {};
const ImfData::CollisionMeshRef kMeshes[2] = {{&s_mesh, -1, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}},
                                              {&s_mesh, 7, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}}};
const ImfData::LodRange kLods[2] = {{0.0f, 10.0f, 100.0f, 200.0f, -1}, {0.0f, 0.0f, 50.0f, 60.0f, -1}};
ImfData s_imf = {IMFType_ModelInstance, "rock", 2, kMeshes, 2, kLods};

const ImfData* Lookup(uint32 id)
{
    return id == 5 ? &s_imf : nullptr;
}

class IMFInstanceHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IMFInstanceHelper::SetImfLookup(&Lookup);
        std::memset(static_cast<void*>(m_refs), 0, sizeof(m_refs));
        for (uint32 i = 0; i < 3; ++i)
        {
            ImfRef& r = m_refs[i];
            for (int k = 0; k < 4; ++k)
                r.matrix[5 * k] = 1.0f;
            r.matrix[12] = 10.0f * float(i + 1);
            r.modelId = 5;
            r.index = i;
            r.lodDistanceScale = 1.0f;
            r.materialId = -1;
            m_list[i] = &r;
        }
        m_world.numImfRefs = 3;
        m_world.imfRefs = m_list;
        m_level.worldData = &m_world;
        m_unit.level = &m_level;
        m_soa.numImfs = 3;
        m_soa.imfHasCollisionMesh = m_bits;
        m_unit.pSOA = &m_soa;
        m_unit.pCellGroup = m_scene.GetCellGroup(0);
        m_unit.pCellGroup->Relocate(Vector3(100.0f, 0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        for (ImfRef& r : m_refs)
            IMFInstanceHelper::ReleaseMeshInstancesIfAny(&m_unit, &r);
        m_soa.imfHasCollisionMesh = nullptr;
        m_unit.pSOA = nullptr;
        IMFInstanceHelper::SetImfLookup(nullptr);
    }
    ImfRef m_refs[3];
    ImfRef* m_list[3];
    WorldData m_world = {};
    LevelData m_level = {};
    StreamUnit m_unit = {};
    StreamUnitSOA m_soa;
    uint32 m_bits[1] = {0};
    CommonRenderDevice m_device;
    Scene m_scene{&m_device};
};

TEST_F(IMFInstanceHelperTest, MeshInstancesFollowTheirBitAndMoveWithTheUnit)
{
    ImfRef& a = m_refs[0];
    ImfRef& b = m_refs[1];
    b.flags = IMFInstanceHelper::kNoCollision;
    IMFInstanceHelper::CreateMeshInstances(&m_unit, &a);
    IMFInstanceHelper::EnsureMeshInstances(&m_unit, &b);
    ASSERT_NE(nullptr, a.meshInstances);
    EXPECT_EQ(nullptr, b.meshInstances);
    EXPECT_TRUE(StreamUnitSOA::TestBit(m_bits, 0));
    EXPECT_FALSE(StreamUnitSOA::TestBit(m_bits, 1));
    ImfMeshInstance* const* list = IMFInstanceHelper::GetMeshInstances(&a);
    ASSERT_NE(nullptr, list[0]);
    ASSERT_NE(nullptr, list[1]);
    EXPECT_EQ(nullptr, list[2]);
    // Placed at the reference's place plus the unit's origin.
    EXPECT_FLOAT_EQ(110.0f, list[0]->m_instance.position[0]);
    EXPECT_EQ(int32(IMFInstanceHelper::kDefaultMaterial), list[0]->m_material);
    EXPECT_EQ(7, list[1]->m_material);
    IMFInstanceHelper::OffsetMeshInstances(&m_unit, Vector3(0.0f, 5.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(5.0f, list[0]->m_instance.position[1]);
    EXPECT_FLOAT_EQ(4.0f, list[0]->m_min[1]);
    IMFInstanceHelper::ReleaseMeshInstances(&m_unit, &a);
    EXPECT_EQ(nullptr, a.meshInstances);
    EXPECT_FALSE(StreamUnitSOA::TestBit(m_bits, 0));
}

TEST_F(IMFInstanceHelperTest, NestedScaleAndOffsetCompose)
{
    ImfRef& outer = m_refs[0];
    ImfRef& inner = m_refs[1];
    outer.lodDistanceScale = 2.0f;
    outer.lodDistanceOffset = 3.0f;
    inner.lodDistanceScale = 0.5f;
    inner.lodDistanceOffset = 1.0f;
    inner.parent = &outer;
    float scale = 0.0f, offset = 0.0f;
    ASSERT_TRUE(IMFInstanceHelper::ComposeLodScaleOffset(scale, offset, &inner, 4.0f, 10.0f));
    // Outermost first: s = 2, o = 3; then s = 1, o = 3 * 0.5 + 1 = 2.5.
    EXPECT_FLOAT_EQ(4.0f, scale);
    EXPECT_FLOAT_EQ(20.0f, offset);
    RenderModelInstance rmi(nullptr, 1, 0);
    IMFInstanceHelper::SetupRenderModelInstance(&rmi, &inner, &m_unit, true);
    EXPECT_FLOAT_EQ(0.5f, rmi.GetLodScale());
}

TEST_F(IMFInstanceHelperTest, TooDeepAChainIsReportedAndFadesToNothing)
{
    std::vector<ImfRef> chain(65);
    for (size_t i = 0; i < chain.size(); ++i)
    {
        chain[i] = m_refs[0];
        chain[i].parent = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
    }
    test::ScopedAssertRecorder asserts;
    float s, o;
    EXPECT_FALSE(IMFInstanceHelper::ComposeLodScaleOffset(s, o, &chain[0], 1.0f, 0.0f));
    EXPECT_EQ(KIV_DEVELOPMENT != 0, asserts.Contains("Too many nested IMFs (limit: 64)"));
    const Vector3 camera;
    EXPECT_EQ(0.0f, IMFInstanceHelper::GetNestedLodFade(&chain[0], &m_unit, &camera, 0));
}

TEST_F(IMFInstanceHelperTest, LodFadesInAndOut)
{
    ImfRef& r = m_refs[0]; // at x 10 + the unit's 100
    const Vector3 near(105.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 mid(150.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 leaving(260.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 gone(400.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, IMFInstanceHelper::GetNestedLodFade(&r, &m_unit, &near, 0));
    EXPECT_FLOAT_EQ(1.0f, IMFInstanceHelper::GetNestedLodFade(&r, &m_unit, &mid, 0));
    EXPECT_FLOAT_EQ(-0.5f, IMFInstanceHelper::GetNestedLodFade(&r, &m_unit, &leaving, 0));
    EXPECT_EQ(0.0f, IMFInstanceHelper::GetNestedLodFade(&r, &m_unit, &gone, 0));
    EXPECT_FLOAT_EQ(1.0f, IMFInstanceHelper::GetNestedLodFade(&r, &m_unit, nullptr, 0));
    EXPECT_EQ(uint32(IMFType_ModelInstance), IMFInstanceHelper::GetStaticImfType(&r));
    r.flags = IMFInstanceHelper::kNoImfData;
    EXPECT_EQ(uint32(IMFType_None), IMFInstanceHelper::GetStaticImfType(&r));
    EXPECT_EQ(nullptr, IMFInstanceHelper::GetImf(&r));
}
} // namespace
} // namespace kiv
