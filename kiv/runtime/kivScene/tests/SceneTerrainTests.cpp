#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivScene/SceneTerrain.h"
#include "kivScene/StaticOcclusionTree.h"

#include <cstring>

namespace kiv
{
namespace
{
// A quadtree over the rectangle [x0, x0 + size] x [y0, y0 + size] (z in
// [z0 - 0.5, z0 + 0.5]) of `levels` levels, depth first.
void AddQuad(std::vector<TerrainNode>& nodes, float x0, float y0, float size, float z0, uint32 level, uint32 levels)
{
    TerrainNode n;
    memset(&n, 0, sizeof(n));
    n.m_centre[0] = x0 + 0.5f * size;
    n.m_centre[1] = y0 + 0.5f * size;
    n.m_centre[2] = z0;
    n.m_halfExtents[0] = n.m_halfExtents[1] = 0.5f * size;
    n.m_halfExtents[2] = 0.5f;
    uint32 subtree = 0;
    for (uint32 l = level, p = 1; l < levels; ++l, p *= 4)
        subtree += p;
    n.m_subtreeSize = uint16(subtree);
    n.m_childCount = level + 1 < levels ? 4 : 0;
    nodes.push_back(n);
    if (level + 1 < levels)
    {
        const float h = 0.5f * size;
        AddQuad(nodes, x0, y0, h, z0, level + 1, levels);
        AddQuad(nodes, x0 + h, y0, h, z0, level + 1, levels);
        AddQuad(nodes, x0, y0 + h, h, z0, level + 1, levels);
        AddQuad(nodes, x0 + h, y0 + h, h, z0, level + 1, levels);
    }
}

TEST(SceneTerrain, DivisionsCutAtBranchPoints)
{
    struct Case
    {
        uint32 levels;
        uint32 divisions;
        uint32 depth;  // ancestors of each division
    } kCases[] = {{5, 1, 0}, {7, 4, 1}, {8, 16, 2}};
    CommonRenderDevice device;
    Scene scene(&device);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.levels);
        std::vector<TerrainNode> nodes;
        AddQuad(nodes, 0, 0, 64, 0, 0, c.levels);
        SceneTerrain* terrain = scene.CreateTerrain(nodes.data(), uint32(nodes.size()), Vector3(0, 0, 0, 0));
        ASSERT_EQ(c.divisions, terrain->GetNumDivisions());
        uint32 covered = 0;
        for (uint32 d = 0; d < terrain->GetNumDivisions(); ++d)
        {
            const TerrainNodeTreeData& div = terrain->GetDivision(d);
            EXPECT_EQ(c.depth, div.m_depth);
            EXPECT_EQ(uint8(div.m_firstNode & 1), div.m_rootFlag);
            EXPECT_EQ(div.m_firstNode - div.m_rootFlag, div.m_lightDataIndex);
            covered += div.m_rootAddress->m_subtreeSize;
        }
        // The divisions and the branch points above them cover every node.
        uint32 branchPoints = 0;
        for (const TerrainNode& n : nodes)
            branchPoints += n.m_subtreeSize >= SceneTerrain::kBranchPointSize;
        EXPECT_EQ(nodes.size(), covered + branchPoints);
        scene.DestroyTerrain(terrain);
    }
}

// Node words of the jobs against a per-node brute force: a node is marked when
// some view tree of a visible cell sees it and every ancestor partly, or an
// ancestor wholly.
TEST(SceneTerrain, NodeWordsEqualABruteForceTest)
{
    for (uint32 workers : {0u, 4u})
    {
        SCOPED_TRACE(workers);
        test::JobSystemScope jobs(workers);
        content::CorridorLevelDesc d;
        d.numCells = 6;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        g.cells[1].occluders.push_back(content::MakeAxisOccluder(500, "wall", 0, 35, -5, 5, -5, 2));
        test::CellBlock block(content::WriteCellGroup(g));
        CommonRenderDevice device;
        Scene scene(&device);
        ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
        // A floor under the corridor: 8 levels (21845 nodes, 16 divisions), moved into place.
        std::vector<TerrainNode> nodes;
        AddQuad(nodes, 0, 0, 128, 0, 0, 8);
        SceneTerrain* terrain = scene.CreateTerrain(nodes.data(), uint32(nodes.size()), Vector3(0, -64, -4.5f, 0));
        std::vector<uint32> parent(nodes.size(), 0xFFFFFFFF);
        for (uint32 i = 0; i < nodes.size(); ++i)
        {
            uint32 child = i + 1;
            for (uint32 c = 0; c < nodes[i].m_childCount; ++c)
            {
                parent[child] = i;
                child += nodes[child].m_subtreeSize;
            }
        }
        for (float x : {5.0f, 45.0f, 115.0f})
        {
            SCOPED_TRACE(x);
            scene.Render(test::MakeView(Vector3(x, 0, 0, 0), x > 100 ? -1.0f : 1.0f), nullptr, 0);
            const uint32* words = terrain->GetViewWords();
            ASSERT_NE(nullptr, words);
            std::vector<const StaticOcclusionTree*> trees;
            for (SceneCell* cell : scene.GetVisibleCells())
            {
                for (uint32 t = 0; cell->m_flatTrees && t < cell->m_numViewTrees; ++t)
                    trees.push_back(cell->m_flatTrees[t]);
            }
            uint32 marked = 0;
            for (uint32 i = 0; i < nodes.size(); ++i)
            {
                bool expected = false;
                for (const StaticOcclusionTree* tree : trees)
                {
                    auto classify = [&](uint32 n) {
                        const TerrainNode& node = nodes[n];
                        return tree->ClassifyBox(Vector3(node.m_centre[0], node.m_centre[1] - 64, node.m_centre[2] - 4.5f, 0),
                                                 Vector3(node.m_halfExtents[0], node.m_halfExtents[1], node.m_halfExtents[2], 0));
                    };
                    // Ancestors outermost first.
                    std::vector<uint32> chain;
                    for (uint32 a = parent[i]; a != 0xFFFFFFFF; a = parent[a])
                        chain.insert(chain.begin(), a);
                    bool seen = true, whole = false;
                    for (uint32 a : chain)
                    {
                        const uint32 r = classify(a);
                        if (r == 0)
                        {
                            seen = false;
                            break;
                        }
                        if (r == 2)
                        {
                            whole = true;
                            break;
                        }
                    }
                    if (seen && (whole || classify(i) != 0))
                    {
                        expected = true;
                        break;
                    }
                }
                EXPECT_EQ(expected, (words[i] & SceneTerrain::kViewBit) != 0) << "node " << i;
                marked += expected;
                if (HasFailure())
                    return;
            }
            EXPECT_GT(marked, 0u);
            EXPECT_LT(marked, uint32(nodes.size()));
        }
    }
}

TEST(SceneTerrain, LightsMarkTheirSlots)
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
    std::vector<TerrainNode> nodes;
    AddQuad(nodes, 0, 0, 64, 0, 0, 4);
    SceneTerrain* terrain = scene.CreateTerrain(nodes.data(), uint32(nodes.size()), Vector3(0, -32, -4.5f, 0));
    SceneLight* light = scene.CreateLight(SceneLight::kPoint, 6.0f);
    light->SetTransform(test::Translation(10, 0, -2));
    light->SetEnabled(true);
    test::BoxDrawable drawable;
    SceneEntity* e = scene.CreateEntity();
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(10, 0, 0));
    scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
    ASSERT_EQ(1u, scene.GetVisibleLights().size());
    const uint32* words = terrain->GetViewWords();
    ASSERT_NE(nullptr, words);
    // The root is lit (slot 0); a leaf far from the light is not.
    EXPECT_EQ(1u, words[0] & 1u);
    EXPECT_EQ(0u, words[nodes.size() - 1] & 1u);
    ASSERT_EQ(1u, scene.GetVisibleTerrains().size());
    e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Regression: terrain nodes beyond the view's far plane or its clip plane were
// marked seen when the cell's tree was reached through a portal.
TEST(SceneTerrain, NodesBeyondTheViewLimitsAreNotSeen)
{
    content::CorridorLevelDesc d;
    d.numCells = 6;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
    std::vector<TerrainNode> nodes;
    AddQuad(nodes, 0, 0, 128, 0, 0, 6);
    SceneTerrain* terrain = scene.CreateTerrain(nodes.data(), uint32(nodes.size()), Vector3(0, -64, -4.5f, 0));
    CameraViewParams view = test::MakeView(Vector3(5, 0, 0, 0), 1);
    view.m_far = 50.0f;
    scene.Render(view, nullptr, 0);
    const uint32* words = terrain->GetViewWords();
    ASSERT_NE(nullptr, words);
    uint32 seen = 0;
    for (uint32 i = 0; i < nodes.size(); ++i)
    {
        if (!(words[i] & SceneTerrain::kViewBit))
            continue;
        ++seen;
        // Every seen node starts before the far plane (x = 55).
        EXPECT_LT(nodes[i].m_centre[0] - nodes[i].m_halfExtents[0], 55.0f) << i;
    }
    EXPECT_GT(seen, 0u);
}
} // namespace
} // namespace kiv
