#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivMath/Random.h"
#include "kivRender/RenderModelInstance.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/CullingIntersection.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivScene/CellData.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/SceneSharedTerrain.h"
#include "kivScene/SceneTerrain.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using content::CellVec4;

struct TerrainLevel
{
    TerrainLevel() : block(Build()), scene(&device) { group = scene.AddCellGroup(block.Data(), block.Size()); }
    static content::Bytes Build()
    {
        content::CorridorLevelDesc d;
        d.numCells = 3;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        test::AddTestTerrain(g);
        return content::WriteCellGroup(g);
    }
    bool Sees(SceneTerrain* terrain) const
    {
        const Array<SceneTerrain*>& seen = scene.GetVisibleTerrains();
        return std::find(seen.begin(), seen.end(), terrain) != seen.end();
    }
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
};

TEST(SceneTerrain, UnitTerrainIsPlacedInItsCellsAndSeen)
{
    TerrainLevel level;
    ASSERT_NE(nullptr, level.group);
    SceneCell* cell0 = level.group->GetCell(0);
    ASSERT_EQ(1u, cell0->GetNumTerrainGroups());
    SceneTerrain* floor0 = cell0->GetTerrainGroup(0);
    EXPECT_STREQ("floor0", floor0->GetName());
    Vector3 c, h;
    floor0->GetBounds(&c, &h);
    EXPECT_FLOAT_EQ(10.0f, c.x);
    EXPECT_FLOAT_EQ(-4.0f, c.z);
    // The IMF reference's shared terrain lies in cells 1 and 2; the exterior cell has the exterior list.
    ASSERT_EQ(1u, level.group->GetNumImfTerrain());
    SceneTerrain* floor12 = level.group->GetImfTerrain(0)->GetRecord(0);
    floor12->GetBounds(&c, &h);
    EXPECT_FLOAT_EQ(40.0f, c.x);
    const Array<SceneCell*>& cells = floor12->GetCells();
    EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), level.group->GetCell(1)));
    EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), level.group->GetCell(2)));
    ASSERT_EQ(1u, level.scene.GetExteriorCell()->GetNumTerrainGroups());
    EXPECT_STREQ("outside", level.scene.GetExteriorCell()->GetTerrainGroup(0)->GetName());

    // From cell 0 the view sees both floors; the exterior's terrain is not in view.
    level.scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
    EXPECT_TRUE(level.Sees(floor0));
    EXPECT_TRUE(level.Sees(floor12));
    EXPECT_FALSE(level.Sees(level.scene.GetExteriorCell()->GetTerrainGroup(0)));
    // Looking back from cell 2 with the first opening closed: floor0 is hidden.
    level.scene.SetPortalEnabled(level.group->GetCell(1)->GetStaticPortal(0)->m_pLink, false);
    level.scene.Render(test::MakeView(Vector3(55, 0, 0, 0), -1), nullptr, 0);
    EXPECT_FALSE(level.Sees(floor0));
    EXPECT_TRUE(level.Sees(floor12));

    // The group's move takes its terrain along (the exterior's included).
    level.group->Relocate(Vector3(0, 100, 0, 0));
    floor0->GetBounds(&c, &h);
    EXPECT_FLOAT_EQ(100.0f, c.y);
    level.scene.GetExteriorCell()->GetTerrainGroup(0)->GetBounds(&c, &h);
    EXPECT_FLOAT_EQ(100.0f, c.y);
    // Dumped: the exterior keeps nothing of the unit and the IMF reference is free again.
    level.scene.RemoveCellGroup(level.group);
    EXPECT_EQ(0u, level.scene.GetExteriorCell()->GetNumTerrainGroups());
}

TEST(SceneTerrain, StreamDataAndImfInstancesComeAndGo)
{
    TerrainLevel level;
    SceneCell* cell2 = level.group->GetCell(2);
    // Stream data: terrain of the caller's records, added while it is set.
    std::vector<content::TerrainNodeDesc> desc = content::MakeTerrainQuadTree(CellVec4{0, 0, 0, 0}, CellVec4{4, 4, 1, 0}, 2);
    std::vector<TerrainNode> nodes(desc.size());
    memset(nodes.data(), 0, nodes.size() * sizeof(TerrainNode));
    for (size_t i = 0; i < desc.size(); ++i)
    {
        memcpy(nodes[i].m_centre, &desc[i].centre, 16);
        memcpy(nodes[i].m_halfExtents, &desc[i].halfExtents, 16);
        nodes[i].m_subtreeSize = desc[i].subtreeSize;
        nodes[i].m_childCount = desc[i].childCount;
    }
    CellTerrainObject object;
    memset(&object, 0, sizeof(object));
    object.rootMatrix[3] = CellDataVec4{50, 0, 0, 1};
    object.nodes = nodes.data();
    object.numNodes = uint32(nodes.size());
    object.name = "streamed";
    struct
    {
        uint32 count;
        CellTerrainRecord record;
    } list = {1, CellTerrainRecord{&object, {0, 0, 0}}};
    cell2->SetStreamData(&list.count);
    ASSERT_EQ(1u, cell2->GetNumTerrainGroups());
    EXPECT_STREQ("streamed", cell2->GetTerrainGroup(0)->GetName());
    cell2->ClearStreamData();
    EXPECT_EQ(0u, cell2->GetNumTerrainGroups());

    // An IMF reference taken out and placed again.
    CellImfReference* ref = level.group->GetImfTerrain(0)->GetImfReference();
    ASSERT_EQ(level.group->GetImfTerrain(0), ref->runtimeData);
    level.group->RemoveImfTerrainInstance(ref);
    EXPECT_EQ(0u, level.group->GetNumImfTerrain());
    EXPECT_EQ(nullptr, ref->runtimeData);
    EXPECT_TRUE(level.group->GetCell(1)->GetSharedTerrainGroups().empty());
    level.group->AddImfTerrainInstance(ref);
    ASSERT_EQ(1u, level.group->GetNumImfTerrain());
    EXPECT_EQ(1u, level.group->GetCell(1)->GetSharedTerrainGroups().size());
    // Removing what is not there is reported and changes nothing.
    test::ScopedTraceCapture trace;
    test::ScopedAssertRecorder asserts;
    level.group->RemoveImfTerrainInstance(ref);
    level.group->RemoveImfTerrainInstance(ref);
    EXPECT_NE(std::string::npos, trace.Text().find("Can't find IntermediateMesh of IMFRef imf12"));
}

// Whether every ancestor of node i (and i) passes `test` (the jobs skip a
// subtree below a node they reject).
template <class Test>
bool PassesWithAncestors(uint32 i, const std::vector<int32>& parent, Test test)
{
    for (int32 n = int32(i); n >= 0; n = parent[uint32(n)])
    {
        if (!test(uint32(n)))
            return false;
    }
    return true;
}

std::vector<TerrainNode> QuadNodes(float size, uint32 levels, std::vector<int32>* parent)
{
    std::vector<content::TerrainNodeDesc> desc =
        content::MakeTerrainQuadTree(CellVec4{0, 0, 0, 0}, CellVec4{size, size, 2, 0}, levels);
    std::vector<TerrainNode> nodes(desc.size());
    memset(nodes.data(), 0, nodes.size() * sizeof(TerrainNode));
    parent->assign(desc.size(), -1);
    for (size_t i = 0; i < desc.size(); ++i)
    {
        memcpy(nodes[i].m_centre, &desc[i].centre, 16);
        memcpy(nodes[i].m_halfExtents, &desc[i].halfExtents, 16);
        nodes[i].m_subtreeSize = desc[i].subtreeSize;
        nodes[i].m_childCount = desc[i].childCount;
        uint32 child = uint32(i) + 1;
        for (uint32 k = 0; k < desc[i].childCount; ++k)
        {
            (*parent)[child] = int32(i);
            child += desc[child].subtreeSize;
        }
    }
    return nodes;
}

TEST(SceneTerrain, QueryKindsMatchABruteForceTest)
{
    test::JobSystemScope jobs(3);
    CommonRenderDevice device;
    Scene scene(&device);
    std::vector<int32> parent;
    // Over 2048 nodes in a branch: the queries run over several divisions.
    std::vector<TerrainNode> nodes = QuadNodes(64, 7, &parent);
    const Vector3 offset(3, -2, 1, 0);
    SceneTerrain* terrain = scene.CreateTerrain(nodes.data(), uint32(nodes.size()), offset);
    ASSERT_GT(terrain->GetNumDivisions(), 1u);
    const auto box = [&](uint32 n, Vector3* c, Vector3* e) {
        *c = Vector3(nodes[n].m_centre[0], nodes[n].m_centre[1], nodes[n].m_centre[2], 0) + offset;
        *e = Vector3(nodes[n].m_halfExtents[0], nodes[n].m_halfExtents[1], nodes[n].m_halfExtents[2], 0);
    };
    HighQualityRandomNumbers rng(17);
    std::vector<uint32> words(nodes.size());
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        // A static light registered with the terrain (its bit 0) and a shadow hull:
        // a frustum swept towards a point.
        SceneLight* light = scene.CreateLight(SceneLight::kPoint, rng.FloatRange(10, 40));
        light->SetTransform(test::Translation(rng.FloatRange(-60, 60), rng.FloatRange(-60, 60), 0));
        light->SetEnabled(true);
        ASSERT_TRUE(terrain->RegisterLight(light));
        CullingFrustum frustum;
        Matrix cam;
        cam.SetRow(0, Vector3(0, -1, 0, 0));
        cam.SetRow(1, Vector3(0, 0, 1, 0));
        cam.SetRow(2, Vector3(1, 0, 0, 0));
        cam.SetRow(3, Vector3(rng.FloatRange(-80, -40), rng.FloatRange(-20, 20), 0, 1));
        frustum.BuildFromCamera(1.0f, rng.FloatRange(60, 160), 0.9f, 1.0f, 0, 0, cam);
        CullingHull hull;
        hull.BuildFromFrustumAndPoint(frustum, Vector3(rng.FloatRange(-80, 80), rng.FloatRange(-80, 80), 50, 1), true);
        const uint32 hullSize = PackedConvexHull::GetPackedSize(hull);
        ASSERT_LE(hullSize, uint32(TerrainNodeQuery::kMaxShadowVolumeSize));
        alignas(16) uint8 hullBlock[TerrainNodeQuery::kMaxShadowVolumeSize];
        const PackedConvexHull* packed = PackedConvexHull::Pack(hull, hullBlock, sizeof(hullBlock));
        ASSERT_NE(nullptr, packed);
        const Vector3 u(0.8f, 0.6f, 0, 0), v(-0.6f, 0.8f, 0, 0);
        float rects[16];
        for (int r = 0; r < 4; ++r)
        {
            const float a = rng.FloatRange(-80, 40), b = rng.FloatRange(-80, 40);
            rects[4 * r + 0] = a;
            rects[4 * r + 1] = a + rng.FloatRange(5, 60);
            rects[4 * r + 2] = b;
            rects[4 * r + 3] = b + rng.FloatRange(5, 60);
        }
        const BasicCullingVolume sphere =
            MakeSphereVolume(Vector3(rng.FloatRange(-60, 60), rng.FloatRange(-60, 60), 0, 0), rng.FloatRange(5, 50));

        struct Case
        {
            uint32 kind;
            bool hullQuery;
        } kCases[] = {{TerrainNodeQuery::kSunRegions, false},   {TerrainNodeQuery::kSunRegionsHull, true},
                      {TerrainNodeQuery::kVolumeHull, true},    {TerrainNodeQuery::kLightBit, false},
                      {TerrainNodeQuery::kLightBitShadow, false}, {TerrainNodeQuery::kLightBitHull, true}};
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.kind);
            uint32* buffer = static_cast<uint32*>(scene.HeapAlloc(uint32(nodes.size()) * 4));
            memset(buffer, 0, nodes.size() * 4);
            terrain->BeginView(scene.GetFrame() + 1000 + uint32(round), buffer);
            TerrainNodeQuery* q = terrain->NewQuery(c.kind);
            q->m_pattern = 0x20;
            q->m_lightBit = 0;
            q->m_volume = sphere;
            for (int a = 0; a < 2; ++a)
            {
                const Vector3& axis = a ? v : u;
                q->m_regionData[4 * a] = axis.x;
                q->m_regionData[4 * a + 1] = axis.y;
                q->m_regionData[4 * a + 2] = axis.z;
            }
            memcpy(q->GetRegionRects(), rects, sizeof(rects));
            if (c.hullQuery)
                memcpy(q->m_shadowHull, packed, hullSize);
            terrain->KickQuery(q, 0);
            scene.GetViewJobManager().Drain();

            const auto inHull = [&](uint32 n) {
                Vector3 cc, ee;
                box(n, &cc, &ee);
                return Classify(CullingBox::FromAabb(CullingAabb(cc, ee)), *packed) != CullingResult::Outside;
            };
            const auto regions = [&](uint32 n) {
                Vector3 cc, ee;
                box(n, &cc, &ee);
                uint32 hit = 0;
                for (int r = 0; r < 4; ++r)
                {
                    float lo[2], hi[2];
                    for (int a = 0; a < 2; ++a)
                    {
                        const Vector3& axis = a ? v : u;
                        const float mid = Dot3Scalar(axis, cc);
                        const float ext = std::fabs(axis.x) * ee.x + std::fabs(axis.y) * ee.y + std::fabs(axis.z) * ee.z;
                        lo[a] = mid - ext;
                        hi[a] = mid + ext;
                    }
                    const float* rect = rects + 4 * r;
                    if (!(hi[0] < rect[0] || lo[0] > rect[1] || hi[1] < rect[2] || lo[1] > rect[3]))
                        hit |= 1u << r;
                }
                return hit;
            };
            uint32 marked = 0;
            for (uint32 n = 0; n < nodes.size(); ++n)
            {
                uint32 expect = 0;
                switch (c.kind)
                {
                case TerrainNodeQuery::kSunRegions:
                case TerrainNodeQuery::kSunRegionsHull:
                {
                    const bool hullOk = c.kind == TerrainNodeQuery::kSunRegions ||
                                        PassesWithAncestors(n, parent, inHull);
                    const uint32 hit = regions(n);
                    if (hullOk && PassesWithAncestors(n, parent, [&](uint32 k) { return regions(k) != 0; }))
                        expect = 0x200020u | (hit << 28);
                    break;
                }
                case TerrainNodeQuery::kVolumeHull:
                {
                    const auto inVolume = [&](uint32 k) {
                        Vector3 cc, ee;
                        box(k, &cc, &ee);
                        return Classify(CullingAabb(cc, ee), sphere) != CullingResult::Outside;
                    };
                    if (PassesWithAncestors(n, parent, inVolume) && PassesWithAncestors(n, parent, inHull))
                        expect = 0x200020u;
                    break;
                }
                default:
                {
                    const bool bit = (terrain->GetNodeLightMask(n) & 1u) != 0;
                    const bool hullOk = c.kind != TerrainNodeQuery::kLightBitHull || PassesWithAncestors(n, parent, inHull);
                    if (bit && hullOk)
                        expect = c.kind == TerrainNodeQuery::kLightBit ? 0x20u : 0x200020u;
                    break;
                }
                }
                EXPECT_EQ(expect, buffer[n]) << "node " << n;
                marked += buffer[n] != 0;
                if (expect != buffer[n])
                    break;
            }
            EXPECT_LT(marked, uint32(nodes.size()));
        }
        // The light's bit is the registered light's own: every node it reaches, no other.
        for (uint32 n = 0; n < nodes.size(); ++n)
        {
            Vector3 cc, ee;
            box(n, &cc, &ee);
            ASSERT_EQ(VolumeMeetsAabb(light->GetVolume(), cc, ee), (terrain->GetNodeLightMask(n) & 1u) != 0) << n;
        }
        terrain->UnregisterLight(light);
        light->Release();
        hull.Release();
        frustum.Release();
    }
}

TEST(SceneTerrain, StaticLightsLightTheirTerrainByLightBits)
{
    TerrainLevel level;
    SceneTerrain* floor0 = level.group->GetCell(0)->GetTerrainGroup(0);
    SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 6.0f);
    light->SetName("lamp");
    light->SetUpdateMode(SceneEntity::kStatic);
    light->SetTransform(test::Translation(5, 0, -2));
    light->SetEnabled(true);
    ASSERT_EQ(1u, floor0->GetRegisteredLights().size());
    level.scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
    ASSERT_EQ(1u, floor0->GetNumLightSlots());
    const uint32* words = floor0->GetViewWords();
    ASSERT_NE(nullptr, words);
    uint32 lit = 0;
    for (uint32 n = 0; n < floor0->GetNumNodes(); ++n)
    {
        EXPECT_EQ((floor0->GetNodeLightMask(n) & 1u) != 0, (words[n] & 1u) != 0) << n;
        lit += words[n] & 1u;
    }
    EXPECT_GT(lit, 0u);
    EXPECT_LT(lit, floor0->GetNumNodes());
    // Without culling objects the light leaves the terrain alone.
    light->SetCullingObjects(false);
    EXPECT_EQ(0u, floor0->GetRegisteredLights().size());
    light->Release();
}

TEST(SceneTerrain, TheSunMarksItsRegions)
{
    TerrainLevel level;
    SceneLight* sun = level.scene.CreateLight(SceneLight::kDirectional, 0.0f);
    sun->SetName("sun");
    sun->SetUpdateMode(SceneEntity::kDynamic);
    sun->SetCastShadows(true);
    sun->SetCellGroup(level.scene.GetCellGroup(0));
    Matrix m = test::Translation(0, 0, 100);
    m.SetRow(2, Vector3(0, 0, -1, 0));
    sun->SetTransform(m);
    sun->SetEnabled(true);
    level.scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
    SceneTerrain* floor0 = level.group->GetCell(0)->GetTerrainGroup(0);
    const uint32* words = floor0->GetViewWords();
    ASSERT_NE(nullptr, words);
    ASSERT_EQ(sun, floor0->GetSlotLight(0));
    // The sun lights every node the view sees and casts shadows on those its cascades hold.
    uint32 seen = 0;
    for (uint32 n = 0; n < floor0->GetNumNodes(); ++n)
    {
        if (!(words[n] & SceneTerrain::kViewBit))
            continue;
        ++seen;
        EXPECT_EQ(1u, words[n] & 1u) << n;
    }
    EXPECT_GT(seen, 0u);
    EXPECT_NE(0u, words[0] & 0xF0000000u);
    EXPECT_NE(0u, words[0] & 0x10000u);
    sun->Release();
}

TEST(SceneCell, CellMeshIsPlacedTintedAndCastsShadows)
{
    TerrainLevel level;
    SceneCell* cell1 = level.group->GetCell(1);
    RenderModelInstance* mesh = cell1->GetMeshModel();
    ASSERT_NE(nullptr, mesh);
    const float* tint = mesh->GetStandardInstanceParam(0);
    EXPECT_FLOAT_EQ(cell1->GetDebugColour().x, tint[0]);
    EXPECT_FLOAT_EQ(cell1->GetDebugColour().y, tint[1]);
    SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 8.0f);
    light->SetName("lamp");
    light->SetUpdateMode(SceneEntity::kStatic);
    light->SetCastShadows(true);
    light->SetTransform(test::Translation(30, 0, 0));
    light->SetEnabled(true);
    level.scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(1u, level.device.GetNumModelShadows());
    EXPECT_EQ(1u, level.device.GetLastModelShadowLightCount());
    // Switched off, no mesh casts.
    level.device.ClearRecord();
    {
        test::ScopedOption<bool> off("kivScene/Disable Cell Mesh Shadows", true);
        level.scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
    }
    EXPECT_EQ(0u, level.device.GetNumModelShadows());
    light->Release();
}
} // namespace
} // namespace kiv
