#include "SceneTestSupport.h"

#include "kivScene/CellData.h"
#include "kivScene/ScenePortal.h"
#include "kivScene/SceneSubCell.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <functional>

namespace kiv
{
namespace
{
using content::CellVec4;

TEST(Scene, IndexesOutOfRangeAreReportedAndAnsweredSafely)
{
    content::CorridorLevelDesc d;
    d.numCells = 2;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    SceneCell* cell = group->GetCell(0);
    SceneCell* target = cell->GetStaticPortal(0)->m_pTarget;
    struct Case
    {
        const char* report;
        std::function<void()> call;
    } kCases[] = {
        {"index < (uint32)m_cellGroups.size()", [&] { EXPECT_EQ(nullptr, scene.GetCellGroup(99)); }},
        {"index < m_entities.size()", [&] { EXPECT_EQ(nullptr, scene.GetEntity(99)); }},
        {"index < m_lights.size()", [&] { EXPECT_EQ(nullptr, scene.GetLight(99)); }},
        {"m_pPortals != 0 && portalIdx < m_numPortals", [&] { cell->SetPortalTarget(99, nullptr); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.report);
        test::ScopedAssertRecorder asserts;
        c.call();
        EXPECT_SCENE_ASSERT(asserts, c.report);
    }
    EXPECT_EQ(target, cell->GetStaticPortal(0)->m_pTarget) << "the portal in range is untouched";
}

TEST(Scene, FreshSceneHasItsTwoGroups)
{
    CommonRenderDevice device;
    Scene scene(&device);
    ASSERT_EQ(2u, scene.GetNumCellGroups());
    EXPECT_STREQ("Global Cellgroup", scene.GetCellGroup(0)->GetName());
    EXPECT_STREQ("Exterior Cellgroup", scene.GetCellGroup(1)->GetName());
    EXPECT_TRUE(scene.GetCellGroup(0)->IsGlobalCellGroup());
    EXPECT_TRUE(scene.GetCellGroup(1)->IsExteriorCellGroup());
    EXPECT_EQ(1u, scene.GetCellGroup(0)->GetNumCells());
    EXPECT_EQ(1u, scene.GetCellGroup(1)->GetNumCells());
    EXPECT_EQ(nullptr, scene.FindCell(Vector3(0, 0, 0, 0)));
}

TEST(Scene, IdsOfCellsAndOccluders)
{
    content::CorridorLevelDesc d;
    d.numCells = 2;
    content::CellGroupDesc g = content::MakeCorridorLevel(d);
    g.cells[0].occluders.push_back(content::MakeAxisOccluder(700, "wall", 0, 10, -1, 1, -1, 1));
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(group->GetCell(1), scene.GetCell(101));
    EXPECT_EQ(nullptr, scene.GetCell(555));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, scene.GetCell(700));
        EXPECT_SCENE_ASSERT(asserts, "Requested ID is not a cell");
    }
    EXPECT_TRUE(scene.IsOccluderEnabled(700));
    EXPECT_NE(nullptr, scene.SetOccluderEnabled(700, false));
    EXPECT_FALSE(scene.IsOccluderEnabled(700));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, scene.SetOccluderEnabled(701, true));
        EXPECT_SCENE_ASSERT(asserts, "No occluder found with id 701");
    }
    // Removing the unit removes its ids.
    scene.RemoveCellGroup(group);
    EXPECT_EQ(nullptr, scene.GetCell(101));
}

content::CellGroupDesc TwoUnitLevel(const std::string& unit, const std::string& other, float x0, uint16 firstId)
{
    content::CellGroupDesc g;
    g.unitName = unit;
    content::CellDesc cell = content::MakeBoxCell("hall", firstId, CellVec4{x0 + 10, 0, 0, 0}, CellVec4{10, 5, 5, 0});
    content::PortalDesc p = content::MakeAxisPortal(0, x0 + 20, 0, 0, 3, false, -1);
    p.targetName = other + "::hall";
    cell.portals.push_back(p);
    g.cells.push_back(cell);
    g.bsp = content::BuildBoxBSP({content::BoxDesc{cell.centre, cell.halfExtents}});
    return g;
}

TEST(Scene, CrossUnitPortalBindsWhenTheSecondUnitLoads)
{
    test::CellBlock a(content::WriteCellGroup(TwoUnitLevel("alpha", "beta", 0, 10)));
    test::CellBlock b(content::WriteCellGroup(TwoUnitLevel("beta", "gamma", 20, 20)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* ga = scene.AddCellGroup(a.Data(), a.Size());
    ASSERT_NE(nullptr, ga);
    ScenePortalRecord* portal = ga->GetCell(0)->GetStaticPortal(0);
    EXPECT_EQ(nullptr, portal->m_pTarget);
    EXPECT_EQ(1u, scene.GetNumPendingBindings());
    SceneCellGroup* gb = scene.AddCellGroup(b.Data(), b.Size());
    ASSERT_NE(nullptr, gb);
    EXPECT_EQ(gb->GetCell(0), portal->m_pTarget);
    // beta's own portal waits for gamma.
    EXPECT_EQ(1u, scene.GetNumPendingBindings());
    // Unloading beta clears the bound target instead of leaving it dangling.
    scene.RemoveCellGroup(gb);
    EXPECT_EQ(nullptr, portal->m_pTarget);
    EXPECT_EQ(0u, scene.GetNumPendingBindings());
    // Regression: a pending binding whose portal's unit went away is dropped with it.
    scene.RemoveCellGroup(ga);
    EXPECT_EQ(0u, scene.GetNumPendingBindings());
}

TEST(Scene, PortalLinksOpenAndCloseBothSides)
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    content::CellGroupDesc g = content::MakeCorridorLevel(d);
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    // The link of the opening between cells 0 and 1 names both portal records.
    ScenePortalRecord* forward = group->GetCell(0)->GetStaticPortal(0);
    ASSERT_NE(nullptr, forward->m_pLink);
    PortalLink* link = forward->m_pLink;
    EXPECT_TRUE(link->first == forward || link->second == forward);
    EXPECT_TRUE(scene.IsPortalEnabled(link));
    scene.SetPortalEnabled(link, false);
    EXPECT_FALSE(scene.IsPortalEnabled(link));
    EXPECT_FALSE(static_cast<ScenePortalRecord*>(link->first)->m_open);
    EXPECT_FALSE(static_cast<ScenePortalRecord*>(link->second)->m_open);
    scene.SetPortalEnabled(link, true);
    EXPECT_TRUE(forward->m_open);
    // Removing the group clears the link words, so the block can be added again.
    scene.RemoveCellGroup(group);
    EXPECT_EQ(nullptr, link->first);
    EXPECT_EQ(nullptr, link->second);
    EXPECT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
}

TEST(Scene, DynamicPortals)
{
    content::CorridorLevelDesc d;
    d.numCells = 2;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    SceneCell* c0 = group->GetCell(0);
    SceneCell* c1 = group->GetCell(1);
    const Vector3 verts[3] = {Vector3(0, 0, 0, 1), Vector3(1, 0, 0, 1), Vector3(0, 1, 0, 1)};
    SceneDynamicPortal* closed = c0->CreateDynamicPortal(nullptr, verts, 3, 0);
    ASSERT_NE(nullptr, closed);
    EXPECT_FALSE(closed->IsOpen());
    EXPECT_FLOAT_EQ(1.0f, closed->m_portal.m_plane.z);
    EXPECT_FLOAT_EQ(0.0f, closed->m_portal.m_plane.w);
    SceneDynamicPortal* open = c0->CreateDynamicPortal(c1, verts, 3, 0);
    ASSERT_NE(nullptr, open);
    EXPECT_TRUE(open->IsOpen());
    EXPECT_EQ(2u, c0->GetNumDynamicPortals());
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, c0->CreateDynamicPortal(c0, verts, 3, 0));
        EXPECT_SCENE_ASSERT(asserts, "toCell != this");
    }
    // Destroying the target cell's group retargets the portal to null.
    open->SetTarget(nullptr);
    EXPECT_EQ(nullptr, open->GetTarget());
    closed->Release();
    EXPECT_EQ(1u, c0->GetNumDynamicPortals());
}

TEST(SceneSubCell, StaticEntitiesComeFirst)
{
    CommonRenderDevice device;
    Scene scene(&device);
    SceneEntity* s = scene.CreateEntity();
    SceneEntity* d1 = scene.CreateEntity();
    SceneEntity* d2 = scene.CreateEntity();
    s->SetUpdateMode(SceneEntity::kStatic);
    SceneSubCell sub;
    sub.AddEntity(s);
    sub.AddEntity(d1);
    sub.AddEntity(d2);
    ASSERT_EQ(3u, sub.GetNumEntities());
    EXPECT_EQ(s, sub.GetEntity(0));
    EXPECT_EQ(1u, sub.m_numStaticEntities);
    sub.RemoveEntity(s);
    EXPECT_EQ(0u, sub.m_numStaticEntities);
    ASSERT_EQ(2u, sub.GetNumEntities());
    // The statics' hole is filled from the end: [D2, D1].
    EXPECT_EQ(d2, sub.GetEntity(0));
    EXPECT_EQ(d1, sub.GetEntity(1));
    sub.Clear();
}

TEST(SceneManager, KeyedAndUnnamedScenes)
{
    SceneManager::Create();
    CommonRenderDevice device;
    SceneManager* manager = SceneManager::Get();
    Scene* a = manager->CreateScene(&device);
    Scene* b = manager->CreateScene(&device);
    Scene* keyed = manager->CreateScene(&device, 3, 4);
    EXPECT_NE(a, b);
    EXPECT_EQ(3u, manager->GetNumScenes());
    EXPECT_EQ(keyed, manager->FindScene(3, 4));
    KIV_DELETE(a);
    EXPECT_EQ(2u, manager->GetNumScenes());
    EXPECT_EQ(keyed, manager->FindScene(3, 4));
    KIV_DELETE(keyed);
    EXPECT_EQ(nullptr, manager->FindScene(3, 4));
    KIV_DELETE(b);
    EXPECT_EQ(0u, manager->GetNumScenes());
    SceneManager::Destroy();
}

TEST(SceneEntity, PlacementFollowsTheEntity)
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    test::BoxDrawable drawable;
    SceneEntity* e = scene.CreateEntity();
    e->SetName("crate");
    e->SetDrawable(&drawable);
    struct Case
    {
        float x;
        std::vector<std::string> cells;
    } kCases[] = {{2, {"cell0"}}, {30, {"cell1"}}, {40, {"cell1", "cell2"}}, {55, {"cell2"}}, {80, {"__global"}}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.x);
        e->SetTransform(test::Translation(c.x, 0, 0));
        Array<SceneCell*> cells;
        e->CollectCells(cells);
        if (c.cells.empty())
            EXPECT_EQ(0u, cells.size());
        else
            EXPECT_EQ(c.cells, test::Names(cells));
    }
    e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Regression: a group placed inside itself (directly or through another group)
// made gathers through attached groups endless.
TEST(Scene, AGroupCannotBePlacedInsideItself)
{
    content::CorridorLevelDesc d;
    d.numCells = 2;
    test::CellBlock a(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    d.unitName = "other";
    d.firstId = 200;
    test::CellBlock b(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* ga = scene.AddCellGroup(a.Data(), a.Size());
    SceneCellGroup* gb = scene.AddCellGroup(b.Data(), b.Size());
    ASSERT_TRUE(ga && gb);
    test::ScopedAssertRecorder asserts;
    ga->SetParentCell(ga->GetCell(1));
    EXPECT_EQ(nullptr, ga->GetParentCell());
    gb->SetParentCell(ga->GetCell(0));
    EXPECT_EQ(ga->GetCell(0), gb->GetParentCell());
    ga->SetParentCell(gb->GetCell(0));
    EXPECT_EQ(nullptr, ga->GetParentCell());
    EXPECT_SCENE_ASSERT(asserts, "inside its own cells");
    SceneCell* cells[4];
    EXPECT_LE(ga->GetCellsInVolume(MakeSphereVolume(Vector3(20, 0, 0, 0), 3), cells, 4), 4u);
    gb->SetParentCell(nullptr);
}
} // namespace
} // namespace kiv
