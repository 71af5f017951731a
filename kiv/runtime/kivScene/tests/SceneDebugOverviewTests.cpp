#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivScene/SceneDebug.h"
#include "kivSys/OptionManager.h"
#include "kivScene/SceneDebugGeometry.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "testsupport/AssertRecorder.h"

// The displays exist in the development build only.
#if KIV_DEVELOPMENT
namespace kiv
{
namespace
{
// Three corridor cells with terrain and a mesh, a few entities and a light,
// drawn through the debug draw queue.
struct OverviewLevel
{
    explicit OverviewLevel(const char* cell1Name = nullptr) : block(Build(cell1Name)), scene(&device)
    {
        draw.Clear();
        group = scene.AddCellGroup(block.Data(), block.Size());
        group->SetName("corridor");
        scene.GetDebug().SetDebugRender(&draw);
        for (float x : {10.0f, 30.0f, 50.0f})
        {
            SceneEntity* e = scene.CreateEntity();
            e->SetName(x < 20 ? "first" : (x < 40 ? "second" : "third"));
            e->SetDrawable(&drawable);
            e->SetTransform(test::Translation(x, 0, 0));
            entities.push_back(e);
        }
        light = scene.CreateLight(SceneLight::kPoint, 8.0f);
        light->SetName("lamp");
        light->SetUpdateMode(SceneEntity::kStatic);
        light->SetTransform(test::Translation(30, 0, 0));
        light->SetEnabled(true);
    }
    ~OverviewLevel()
    {
        for (SceneEntity* e : entities)
            e->Release();
        light->Release();
        draw.Clear();
    }
    static content::Bytes Build(const char* cell1Name)
    {
        content::CorridorLevelDesc d;
        d.numCells = 3;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        test::AddTestTerrain(g);
        if (cell1Name)
            g.cells[1].name = cell1Name;
        g.streamGroups.push_back(content::StreamGroupDesc{"sg|one", 3});
        for (content::CellDesc& c : g.cells)
            c.streamGroup = 0;
        return content::WriteCellGroup(g);
    }
    void Render() { scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0); }
    std::vector<std::string> Texts(DebugDisplay::TextKind kind) const
    {
        std::vector<std::string> out;
        for (uint32 i = 0; i < draw.GetCount(); ++i)
        {
            if (draw.Get(i).m_kind == DebugDraw::GetTextKind(kind))
                out.push_back(draw.Get(i).m_text);
        }
        return out;
    }
    // A capture requested by an earlier test is taken at the first view and drawn
    // by default; only the capture test shows it.
    test::ScopedOption<bool> captured{"kivScene/Occluders/Draw captured occlusion volume", false};
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
    DebugDraw& draw = *DebugDraw::GetInstance();
    test::BoxDrawable drawable;
    std::vector<SceneEntity*> entities;
    SceneLight* light = nullptr;
};

TEST(SceneDebugOverview, EveryDisplayIsOffByDefault)
{
    OverviewLevel level;
    level.Render();
    EXPECT_EQ(0u, level.draw.GetCount());
    EXPECT_EQ(0u, level.device.GetNumPrimitiveTriangles());
}

TEST(SceneDebugOverview, ActiveCellInfoListsTheCameraCellsOmniPortalsAndPortals)
{
    OverviewLevel level;
    SceneDynamicPortal* dyn = level.group->GetCell(0)->CreateDynamicPortal(
        nullptr, level.group->GetCell(1)->GetStaticPortal(0)->m_vertices, 4, 0);
    ASSERT_NE(nullptr, dyn);
    test::ScopedOption<bool> info("kivScene/Cells and Portals/Draw active cell info", true);
    level.Render();
    const std::vector<std::string> lines = level.Texts(DebugDisplay::kTextWindow);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("(Scene) Cell 0 (corridor::cell0)\n", lines[0]);
    EXPECT_EQ("0 OmniPortals:\n", lines[1]);
    EXPECT_EQ("2 Portals:\n", lines[2]);
    EXPECT_EQ("  opening0: cell1 (static, enabled)\n", lines[3]);
    EXPECT_EQ("  <name unknown>: Unloaded Cell (dynamic,disabled)\n", lines[4]);
    // A forced camera group marks the line, and the lists stay away.
    level.draw.Clear();
    test::ScopedOption<bool> cells("kivScene/Cells and Portals/Draw list of cells", true);
    level.scene.SetForcedCameraCellGroup(level.group);
    level.Render();
    EXPECT_EQ("(Scene) Cell 0 (corridor::cell0) (forced)\n", level.Texts(DebugDisplay::kTextWindow)[0]);
    EXPECT_TRUE(level.Texts(DebugDisplay::kTextPixels).empty());
    level.scene.SetForcedCameraCellGroup(nullptr);
    dyn->Release();
}

TEST(SceneDebugOverview, CellListNamesAreThirtyCharactersLong)
{
    struct Case
    {
        const char* name;
        const char* shown;
    } kCases[] = {
        {"a|b", "a/b..........................."},
        {"abcdefghijklmnopqrstuvwxyz01234", "..defghijklmnopqrstuvwxyz01234"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        OverviewLevel level(c.name);
        test::ScopedOption<bool> cells("kivScene/Cells and Portals/Draw list of cells", true);
        level.scene.GetDebug().SetPlayerCell(level.group->GetCell(2));
        level.Render();
        const std::vector<std::string> lines = level.Texts(DebugDisplay::kTextPixels);
        ASSERT_EQ(5u, lines.size());
        EXPECT_EQ("(V)isible, (S)treamed, (C)amera, (P)layer, (StreamGroup)", lines[0]);
        EXPECT_EQ("corridor (0.0, 0.0, 0.0)", lines[1]);
        EXPECT_EQ("+ cell0..........................(V/C ) (sg|one)", lines[2]);
        EXPECT_EQ(std::string("+ ") + c.shown + ".(V/  ) (sg|one)", lines[3]);
        EXPECT_EQ("+ cell2..........................(V/ P) (sg|one)", lines[4]);
    }
}

TEST(SceneDebugOverview, FinalTreeListsElevenCellsAroundTheChosenOne)
{
    OverviewLevel level;
    test::ScopedOption<int> tree("kivScene/Occluders/Draw final occlusion tree in cell #", 3);
    level.Render();
    // Cells 0..4 of all groups: the global cell, the exterior cell and the three corridor cells.
    const std::vector<std::string> lines = level.Texts(DebugDisplay::kTextWindow);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("  Global Cellgroup::__global\n", lines[0]);
    EXPECT_EQ("> corridor::cell1 <\n", lines[3]);
    EXPECT_GT(level.draw.CountOf(DebugPrimitive::kLine), 0u);
}

TEST(SceneDebugOverview, CapturedOcclusionVolumeIsTakenOnRequest)
{
    OverviewLevel level;
    test::ScopedOption<bool> show("kivScene/Occluders/Draw captured occlusion volume", true);
    level.Render();
    level.device.ClearRecord();
    level.Render();
    const uint32 earlier = level.device.GetNumPrimitiveTriangles();
    // Before any request nothing is captured (an earlier request was taken at the first view).
    EXPECT_TRUE(earlier == 0 || level.scene.GetCapturedOcclusionGeometry());
    level.device.ClearRecord();
    OptionBase* capture = OptionManager::Get()->FindOptionByName("kivScene/Occluders/Capture camera occlusion volume NOW!");
    ASSERT_NE(nullptr, capture);
    capture->SetFromString("", nullptr, kOptionSourceLive);
    level.Render();
    ASSERT_NE(nullptr, level.scene.GetCapturedOcclusionGeometry());
    const uint32 captured = level.scene.GetCapturedOcclusionGeometry()->GetNumTriangleVertices();
    EXPECT_GT(captured, 0u);
    EXPECT_EQ(captured / 3, level.device.GetNumPrimitiveTriangles());
    // It stays (and is drawn) until the next capture; the camera volume draws too.
    level.device.ClearRecord();
    test::ScopedOption<bool> camera("kivScene/Occluders/Draw camera occlusion volume", true);
    level.Render();
    EXPECT_EQ(2 * captured / 3, level.device.GetNumPrimitiveTriangles());
}

TEST(SceneDebugOverview, SelectorsStayInRangeAndDescribeTheirObjects)
{
    OverviewLevel level;
    {
        test::ScopedOption<int> light("kivScene/Lights and Entities/Debug specific light", -2);
        level.Render();
        EXPECT_EQ(0, SceneOptions::DebugSpecificLight());
        const std::vector<std::string> lines = level.Texts(DebugDisplay::kTextWindow);
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ("Debugging light 0/1: :lamp\n", lines[0]);
        EXPECT_EQ("-- Light type.....: point\n", lines[1]);
        EXPECT_EQ("-- State..........: visible and approved\n", lines[5]);
        EXPECT_EQ("  corridor::cell1\n", lines[8]);
        SceneOptions::SetDebugSpecificLight(5);
        level.Render();
        EXPECT_EQ(-1, SceneOptions::DebugSpecificLight());
    }
    level.draw.Clear();
    test::ScopedOption<int> entity("kivScene/Lights and Entities/Debug specific entity", 1);
    level.Render();
    const std::vector<std::string> lines = level.Texts(DebugDisplay::kTextWindow);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Debugging entity 1/3: :second\n", lines[0]);
    EXPECT_EQ("  corridor::cell1\n", lines[1]);
}

TEST(SceneDebugOverview, EntityAtTheCursorIsSelected)
{
    OverviewLevel level;
    OptionBase* pick = OptionManager::Get()->FindOptionByName("kivScene/Lights and Entities/Debug next entity at cursor");
    ASSERT_NE(nullptr, pick);
    test::ScopedOption<int> entity("kivScene/Lights and Entities/Debug specific entity", -1);
    // The camera at (2, 0, 0) looks along +x: the ray meets every entity; each request takes the next.
    for (int expected : {0, 1, 2, -1})
    {
        pick->SetFromString("", nullptr, kOptionSourceLive);
        level.Render();
        EXPECT_EQ(expected, SceneOptions::DebugSpecificEntity());
    }
}

TEST(SceneDebugOverview, EntityAndTerrainShapes)
{
    OverviewLevel level;
    {
        test::ScopedOption<bool> volumes("kivScene/Lights and Entities/Draw entity volumes", true);
        test::ScopedOption<bool> names("kivScene/Lights and Entities/Draw entity names", true);
        level.Render();
    }
    // Three boxes of 12 triangles, three names.
    EXPECT_EQ(36u, level.draw.CountOf(DebugPrimitive::kTriangle));
    const std::vector<std::string> names = level.Texts(DebugDisplay::kText3D);
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ("first (0)", names[0]);
    level.draw.Clear();
    {
        test::ScopedOption<bool> terrain("kivScene/Lights and Entities/Draw terrain volumes", true);
        test::ScopedOption<bool> imf("kivScene/Lights and Entities/Draw terrain (IMF only) names", true);
        level.Render();
    }
    // floor0, the exterior's and the IMF's terrain: a solid and a wire box each; the IMF's name.
    EXPECT_EQ(36u, level.draw.CountOf(DebugPrimitive::kTriangle));
    EXPECT_EQ(36u, level.draw.CountOf(DebugPrimitive::kLine));
    ASSERT_EQ(1u, level.Texts(DebugDisplay::kText3D).size());
    EXPECT_EQ("imf12", level.Texts(DebugDisplay::kText3D)[0]);
}

TEST(SceneDebugOverview, OnlyLitTerrainStaysInView)
{
    OverviewLevel level;
    level.Render();
    SceneTerrain* floor0 = level.group->GetCell(0)->GetTerrainGroup(0);
    uint32 seenBefore = 0;
    for (uint32 n = 0; n < floor0->GetNumNodes(); ++n)
        seenBefore += (floor0->GetViewWords()[n] & SceneTerrain::kViewBit) != 0;
    ASSERT_GT(seenBefore, 0u);
    // The lamp stands in cell 1: floor0's nodes have no light, so none stays seen.
    test::ScopedOption<bool> lit("kivScene/Lights and Entities/Only draw lit objects", true);
    level.Render();
    for (uint32 n = 0; n < floor0->GetNumNodes(); ++n)
        EXPECT_EQ(0u, floor0->GetViewWords()[n] & SceneTerrain::kViewBit) << n;
}

TEST(SceneDebugOverview, CellMeshGeometryIsShadedWithItsOutline)
{
    OverviewLevel level;
    const SceneDebugGeometry* mesh = level.group->GetDebugMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(mesh, level.group->GetDebugMesh());
    // Two coplanar triangles: six corners, and the square's four outline edges (their shared edge is inside).
    EXPECT_EQ(6u, mesh->GetNumTriangleVertices());
    EXPECT_EQ(8u, mesh->GetNumLineVertices());
    EXPECT_EQ(0xBFu, mesh->GetTriangleVertex(0).m_colour >> 24);
    test::ScopedOption<bool> draw("kivScene/Cells and Portals/Draw cell mesh", true);
    level.Render();
    EXPECT_EQ(2u, level.device.GetNumPrimitiveTriangles());
    EXPECT_EQ(0x1002u, level.device.GetLastPrimitiveFlags());
}
} // namespace
} // namespace kiv
#endif
