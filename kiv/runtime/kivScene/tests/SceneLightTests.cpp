#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"

#include "kivScene/SceneSubCell.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
struct LightLevel
{
    LightLevel() : block(Build()), scene(&device) { group = scene.AddCellGroup(block.Data(), block.Size()); }
    static content::Bytes Build()
    {
        // One cell 16 x 4 x 4 at the origin, 4 sub-cells along x (each 4 wide).
        content::CellGroupDesc g;
        g.unitName = "room";
        g.cells.push_back(content::MakeBoxCell("room", 1, content::CellVec4{0, 0, 0, 0}, content::CellVec4{8, 2, 2, 0}, 2));
        g.bsp = content::BuildBoxBSP({content::BoxDesc{g.cells[0].centre, g.cells[0].halfExtents}});
        return content::WriteCellGroup(g);
    }
    SceneLight* AddLight(float x, float range, bool forward)
    {
        SceneLight* l = scene.CreateLight(SceneLight::kPoint, range);
        l->SetUpdateMode(SceneEntity::kStatic);
        l->SetForward(forward);
        l->SetTransform(test::Translation(x, 0, 0));
        l->SetEnabled(true);
        return l;
    }
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
};

TEST(SceneLight, EntriesMarkTheSubCellsTheyLight)
{
    LightLevel level;
    SceneCell* cell = level.group->GetCell(0);
    // A sphere of radius 5 at x = -6 holds sub-cell 0 ([-8, -4]) wholly and reaches sub-cell 1.
    SceneLight* light = level.AddLight(-6, 5.0f, true);
    ASSERT_EQ(0, cell->FindLightEntry(light));
    EXPECT_EQ(1u, cell->GetSubCell(0)->m_fullyLitMask & 1u);
    EXPECT_EQ(1u, cell->GetSubCell(1)->m_partlyLitMask & 1u);
    EXPECT_EQ(0u, (cell->GetSubCell(3)->m_fullyLitMask | cell->GetSubCell(3)->m_partlyLitMask) & 1u);
    // Disabling the light frees its entry and its marks.
    light->SetEnabled(false);
    EXPECT_EQ(-1, cell->FindLightEntry(light));
    EXPECT_EQ(0u, cell->GetSubCell(0)->m_fullyLitMask);
    EXPECT_EQ(1u, cell->GetNumLightEntries());
    light->Release();
}

TEST(SceneLight, ForwardSlotsAreKeptForForwardLights)
{
    LightLevel level;
    SceneCell* cell = level.group->GetCell(0);
    SceneLight* plain = level.AddLight(0, 1.0f, false);
    std::vector<SceneLight*> forward;
    for (int i = 0; i < 63; ++i)
        forward.push_back(level.AddLight(0, 1.0f, true));
    EXPECT_EQ(0, cell->FindLightEntry(plain));
    // The 64th forward light takes the plain light's slot; the plain light moves behind the slots.
    forward.push_back(level.AddLight(0, 1.0f, true));
    EXPECT_EQ(0, cell->FindLightEntry(forward.back()));
    EXPECT_EQ(64, cell->FindLightEntry(plain));
    // The 65th is refused with a message.
    test::ScopedTraceCapture trace;
    SceneLight* extra = level.AddLight(0, 1.0f, true);
    EXPECT_EQ(-1, cell->FindLightEntry(extra));
    EXPECT_NE(std::string::npos, trace.Text().find("exceed the maximum (64)"));
}

TEST(SceneLight, SelectMaskDecidesWhichLightsTakePart)
{
    LightLevel level;
    test::BoxDrawable drawable;
    SceneEntity* e = level.scene.CreateEntity();
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(0, 0, 0));
    SceneLight* a = level.AddLight(1, 3.0f, true);
    SceneLight* b = level.AddLight(-1, 3.0f, true);
    a->SetLightMask(0x1000000);
    b->SetLightMask(0x2000000);
    struct Case
    {
        uint32 select;
        int32 filter;
        size_t lights;
    } kCases[] = {{0, -1, 2}, {0x1000000, -1, 1}, {0x2000000, -1, 1}, {0x1000000, 0x2000000, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.select);
        level.scene.SetLightSelectMask(c.select);
        level.scene.SetLightSelectValue(c.select);
        level.scene.SetLightMaskFilter(c.filter);
        level.scene.Render(test::MakeView(Vector3(-7, 0, 0, 0), 1), nullptr, 0);
        EXPECT_EQ(c.lights, level.scene.GetVisibleLights().size());
        ASSERT_EQ(1u, level.scene.GetVisibleEntities().size());
        EXPECT_EQ(c.lights, e->m_viewLights.size());
    }
    e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Regression: entities lit by irradiance alone were reported lit by the
// lights' entity jobs (and made those lights count as reaching the view).
TEST(SceneLight, OnlyEntitiesLitByLightsAreLitByThem)
{
    class FlagsDrawable : public test::BoxDrawable
    {
    public:
        explicit FlagsDrawable(uint32 flags) : m_flags(flags) {}
        uint32 GetLightingFlags() const override { return m_flags; }
        uint32 m_flags;
    };
    struct Case
    {
        uint32 flags;
        size_t lights;
    } kCases[] = {{kLightingLit, 1}, {kLightingIrradiance, 0}, {kLightingLit | kLightingIrradiance, 0}, {0, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.flags);
        LightLevel level;
        FlagsDrawable drawable(c.flags);
        SceneEntity* e = level.scene.CreateEntity();
        e->SetDrawable(&drawable);
        e->SetTransform(test::Translation(0, 0, 0));
        for (bool dynamic : {false, true})
        {
            SCOPED_TRACE(dynamic);
            SceneLight* light = level.AddLight(-1, 4.0f, true);
            if (dynamic)
                light->SetUpdateMode(SceneEntity::kDynamic);
            level.scene.Render(test::MakeView(Vector3(-7, 0, 0, 0), 1), nullptr, 0);
            ASSERT_EQ(1u, level.scene.GetVisibleEntities().size());
            EXPECT_EQ(c.lights, e->m_viewLights.size());
            light->Release();
        }
        e->Release();
    }
}

TEST(SceneLight, ConeLightsLightAlongTheirAxis)
{
    LightLevel level;
    test::BoxDrawable drawable;
    SceneEntity* ahead = level.scene.CreateEntity();
    ahead->SetName("ahead");
    ahead->SetDrawable(&drawable);
    ahead->SetTransform(test::Translation(5, 0, 0));
    SceneEntity* behind = level.scene.CreateEntity();
    behind->SetName("behind");
    behind->SetDrawable(&drawable);
    behind->SetTransform(test::Translation(-5, 0, 0));
    SceneLight* spot = level.scene.CreateLight(SceneLight::kCone, 7.0f);
    spot->SetName("spot");
    Matrix m = test::Translation(0, 0, 0);
    m.SetRow(0, Vector3(0, 1, 0, 0));
    m.SetRow(1, Vector3(0, 0, 1, 0));
    m.SetRow(2, Vector3(1, 0, 0, 0));  // along +x
    spot->SetTransform(m);
    spot->SetEnabled(true);
    ASSERT_EQ(CullingVolumeType::Cone, spot->GetVolume().GetType());
    level.scene.Render(test::MakeView(Vector3(-7.5f, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(1u, ahead->m_viewLights.size());
    EXPECT_EQ(0u, behind->m_viewLights.size());
    ahead->Release();
    behind->Release();
}

TEST(Scene, RelocateMovesEverythingTogether)
{
    LightLevel level;
    test::BoxDrawable drawable;
    SceneEntity* e = level.scene.CreateEntity();
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(3, 0, 0));
    level.scene.Relocate(Vector3(100, 0, 0, 0));
    EXPECT_EQ(level.group->GetCell(0), level.scene.FindCell(Vector3(103, 0, 0, 0)));
    EXPECT_EQ(nullptr, level.scene.FindCell(Vector3(3, 0, 0, 0)));
    EXPECT_FLOAT_EQ(103.0f, e->GetTransform().GetRow(3).x);
    level.scene.Render(test::MakeView(Vector3(93, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(1u, level.scene.GetVisibleEntities().size());
    e->Release();
}

TEST(Scene, DrawEntitiesInViewDrawsWhatTheFrustumHolds)
{
    LightLevel level;
    test::BoxDrawable drawable;
    SceneEntity* inside = level.scene.CreateEntity();
    inside->SetDrawable(&drawable);
    inside->SetTransform(test::Translation(3, 0, 0));
    SceneEntity* aside = level.scene.CreateEntity();
    aside->SetDrawable(&drawable);
    aside->SetTransform(test::Translation(3, 300, 0));
    level.device.ClearRecord();
    level.scene.DrawEntitiesInView(test::MakeView(Vector3(0, 0, 0, 0), 1));
    ASSERT_EQ(1u, level.device.GetNumDraws());
    EXPECT_FLOAT_EQ(3.0f, level.device.GetDraw(0).m_transform.GetRow(3).x);
    inside->Release();
    aside->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST(SceneLight, ShadowCastersOfStaticAndDynamicLights)
{
    struct Mode
    {
        bool dynamicLight;
        bool jobs;  // static casters tested in shadow-testing jobs
    } kModes[] = {{false, true}, {false, false}, {true, true}};
    for (const Mode& mode : kModes)
    {
        const bool dynamicLight = mode.dynamicLight;
        SCOPED_TRACE(testing::Message() << dynamicLight << mode.jobs);
        test::ScopedOption<bool> jobs("kivScene/Lights and Entities/Use jobs for static light shadows", mode.jobs);
        LightLevel level;
        test::BoxDrawable drawable;
        // In front of the camera and behind it; both static casters.
        SceneEntity* seen = level.scene.CreateEntity();
        seen->SetDrawable(&drawable);
        seen->SetUpdateMode(SceneEntity::kStatic);
        seen->SetCastsShadows(true);
        seen->SetTransform(test::Translation(2, 0, 0));
        SceneEntity* unseen = level.scene.CreateEntity();
        unseen->SetDrawable(&drawable);
        unseen->SetUpdateMode(SceneEntity::kStatic);
        unseen->SetCastsShadows(true);
        unseen->SetTransform(test::Translation(-6, 0, 0));
        SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 20.0f);
        light->SetUpdateMode(dynamicLight ? SceneEntity::kDynamic : SceneEntity::kStatic);
        light->SetCastShadows(true);
        // Behind the unseen caster: its shadow falls into the view.
        light->SetTransform(test::Translation(-7.5f, 0, 1));
        light->SetEnabled(true);
        if (!dynamicLight)
        {
            EXPECT_EQ(2u, light->GetShadowCasters().size());
        }
        level.device.ClearRecord();
        level.scene.Render(test::MakeView(Vector3(-4, 0, 0, 0), 1), nullptr, 0);
        ASSERT_EQ(1u, level.scene.GetVisibleEntities().size());
        // The one behind the camera is drawn for the light's shadow only.
        ASSERT_EQ(1u, level.scene.GetShadowOnlyEntities().size());
        EXPECT_EQ(unseen, level.scene.GetShadowOnlyEntities()[0]);
        ASSERT_EQ(2u, level.device.GetNumDraws());
        EXPECT_EQ(7u, level.device.GetDraw(0).m_params.m_flags);
        EXPECT_EQ(1u, level.device.GetDraw(0).m_numShadowLights);
        EXPECT_EQ(4u, level.device.GetDraw(1).m_params.m_flags);
        EXPECT_FALSE(level.device.GetDraw(1).m_lit);
        // A light in front of the camera throws that caster's shadow away from the view.
        light->SetTransform(test::Translation(2, 0, 1));
        level.scene.Render(test::MakeView(Vector3(-4, 0, 0, 0), 1), nullptr, 0);
        EXPECT_TRUE(level.scene.GetShadowOnlyEntities().empty());
        // A caster that turns dynamic leaves a static light's list.
        seen->SetUpdateMode(SceneEntity::kDynamic);
        EXPECT_TRUE(seen->GetShadowLights().empty());
        seen->Release();
        unseen->Release();
        EXPECT_TRUE(light->GetShadowCasters().empty());
    }
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// A 3-cell corridor; an occluder wall in cell 0 at x = 12 (y, z in [-5, 0]).
struct TreeLevel
{
    TreeLevel() : block(Build()), scene(&device) { group = scene.AddCellGroup(block.Data(), block.Size()); }
    static content::Bytes Build()
    {
        content::CorridorLevelDesc d;
        d.numCells = 3;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        g.cells[0].occluders.push_back(content::MakeAxisOccluder(900, "wall", 0, 12, -5, 5, -5, 0));
        return content::WriteCellGroup(g);
    }
    SceneEntity* Add(const char* name, float x, float y, float z)
    {
        SceneEntity* e = scene.CreateEntity();
        e->SetName(name);
        e->SetDrawable(&drawable);
        e->SetTransform(test::Translation(x, y, z));
        return e;
    }
    test::BoxDrawable drawable;
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
};

TEST(SceneLight, TreesNarrowALightThroughPortalsAndOccluders)
{
    struct Case
    {
        bool trees;
        std::vector<std::string> lit;
    } kCases[] = {
        {false, {"cell0low", "cell0open", "cell2ahead", "cell2aside"}},
        // Behind the wall (seen from the light) and outside the doorway's cone stay dark.
        {true, {"cell0open", "cell2ahead"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.trees);
        TreeLevel level;
        std::vector<SceneEntity*> entities = {
            level.Add("cell0low", 8, 0, -3),   // behind the wall seen from the light at x = 16
            level.Add("cell0open", 8, 0, 3),   // above the wall
            level.Add("cell2aside", 42, 4.8f, 4.8f), // in cell 2 outside the doorway's cone
            level.Add("cell2ahead", 42, 0, 0),
        };
        SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 40.0f);
        light->SetUpdateMode(SceneEntity::kStatic);
        light->SetUsesTrees(c.trees);
        light->SetTransform(test::Translation(30, 0, 0));
        light->SetEnabled(true);
        // See everything: no portal culling for the view.
        test::ScopedOption<bool> brute("kivScene/Cells and Portals/Disable portal culling (for view)", true);
        level.scene.Render(test::MakeView(Vector3(-10, 0, 0, 0), 1, 1.5f), nullptr, 0);
        std::vector<std::string> lit;
        for (SceneEntity* e : entities)
        {
            if (!e->m_viewLights.empty())
                lit.push_back(e->GetName());
        }
        std::sort(lit.begin(), lit.end());
        EXPECT_EQ(c.lit, lit);
        for (SceneEntity* e : entities)
            e->Release();
    }
}
// Regression: a caster that the light's trees do not see (behind an occluder
// from the light) was dropped with the lit entities, though it lies in the
// light's shadow volume and casts its shadow (static lights take casters from
// their jobs while they are made dynamic).
TEST(SceneLight, CastersTheTreesHideStillCast)
{
    test::ScopedOption<bool> dynamic("kivScene/Lights and Entities/Make lights dynamic", true);
    TreeLevel level;
    SceneEntity* hidden = level.Add("cell0low", 8, 0, -3);
    hidden->SetCastsShadows(true);
    SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 40.0f);
    light->SetUpdateMode(SceneEntity::kStatic);
    light->SetUsesTrees(true);
    light->SetCastShadows(true);
    light->SetTransform(test::Translation(30, 0, 0));
    light->SetEnabled(true);
    test::ScopedOption<bool> brute("kivScene/Cells and Portals/Disable portal culling (for view)", true);
    level.scene.Render(test::MakeView(Vector3(-10, 0, 0, 0), 1, 1.5f), nullptr, 0);
    EXPECT_TRUE(hidden->m_viewLights.empty());
    ASSERT_EQ(1u, hidden->m_viewShadowLights.size());
    EXPECT_EQ(light, hidden->m_viewShadowLights[0]);
    hidden->Release();
    light->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// A scene over one unit written from `g`.
struct UnitScene
{
    explicit UnitScene(const content::CellGroupDesc& g) : block(content::WriteCellGroup(g)), scene(&device)
    {
        group = scene.AddCellGroup(block.Data(), block.Size());
    }
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
    test::BoxDrawable drawable;
};

// Fault: a static light whose own occluder hid everything the view sees was
// listed by its cell's lights and counted as reaching the view.
TEST(SceneLight, ALightItsOwnOccluderHidesFromTheViewDoesNotReachIt)
{
    struct Case
    {
        const char* wall;  // none, the lower half or all of the corridor's section at x = 8
        float top;
        bool reaches;
    } kCases[] = {
        {"none", -5.0f, true},
        {"lower half", 0.0f, true},
        {"whole section", 5.0f, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.wall);
        content::CorridorLevelDesc d;
        d.numCells = 3;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        if (c.top > -5.0f)
            g.cells[0].occluders.push_back(content::MakeAxisOccluder(900, "wall", 0, 8, -5, 5, -5, c.top));
        UnitScene unit(g);
        Scene& scene = unit.scene;
        SceneCellGroup* group = unit.group;
        ASSERT_NE(nullptr, group);
        SceneEntity* lit = scene.CreateEntity();
        lit->SetDrawable(&unit.drawable);
        lit->SetTransform(test::Translation(18, 0, 3));
        SceneLight* light = scene.CreateLight(SceneLight::kPoint, 40.0f);
        light->SetName("behind");
        light->SetUpdateMode(SceneEntity::kStatic);
        light->SetUsesTrees(true);
        light->SetTransform(test::Translation(4, 0, 0));
        light->SetEnabled(true);
        ASSERT_EQ(group->GetCell(0), light->GetHomeCell());
        // From x = 15 looking down the corridor, away from the light: with the
        // whole section walled the view frustum lies in the wall's shadow.
        scene.Render(test::MakeView(Vector3(15, 0, 0, 0), 1), nullptr, 0);
        EXPECT_EQ(std::vector<std::string>{"behind"}, test::Names(scene.GetVisibleLights()));
        EXPECT_EQ(c.reaches, (light->m_viewFlags & SceneLight::kViewReaches) != 0);
        EXPECT_EQ(c.reaches ? 1u : 0u, group->GetCell(0)->m_viewLights.size());
        EXPECT_EQ(c.reaches ? 1u : 0u, lit->m_viewLights.size());
        lit->Release();
        light->Release();
    }
}

TEST(SceneLight, TheSunReachesCellsLinkedToTheExteriorButNotNoSunCells)
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    content::CellGroupDesc g = content::MakeCorridorLevel(d);
    g.cells[0].flags = 1;   // linked with the exterior cell
    g.cells[2].flags = 2;   // the sun does not reach it
    UnitScene unit(g);
    Scene& scene = unit.scene;
    ASSERT_NE(nullptr, unit.group);
    test::BoxDrawable& drawable = unit.drawable;
    std::vector<SceneEntity*> entities;
    for (float x : {10.0f, 30.0f, 50.0f})
    {
        SceneEntity* e = scene.CreateEntity();
        e->SetDrawable(&drawable);
        e->SetTransform(test::Translation(x, 0, 0));
        entities.push_back(e);
    }
    SceneLight* sun = scene.CreateLight(SceneLight::kDirectional, 0.0f);
    sun->SetName("sun");
    sun->SetUpdateMode(SceneEntity::kStatic);
    sun->SetCellGroup(scene.GetCellGroup(1));
    Matrix m = test::Translation(0, 0, 100);
    m.SetRow(2, Vector3(1, 0, 0, 0));  // shining along +x
    sun->SetTransform(m);
    sun->SetEnabled(true);
    EXPECT_EQ(scene.GetExteriorCell(), sun->GetHomeCell());
    scene.Render(test::MakeView(Vector3(1, 0, 0, 0), 1), nullptr, 0);
    ASSERT_EQ(1u, scene.GetVisibleLights().size());
    EXPECT_EQ(1u, entities[0]->m_viewLights.size());
    EXPECT_EQ(1u, entities[1]->m_viewLights.size());
    EXPECT_EQ(0u, entities[2]->m_viewLights.size());
    for (SceneEntity* e : entities)
        e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST(SceneLight, ALightIsPlacedAgainWhenItsCellsGo)
{
    LightLevel level;
    SceneLight* light = level.AddLight(0, 3.0f, true);
    ASSERT_EQ(level.group->GetCell(0), light->GetHomeCell());
    level.scene.RemoveCellGroup(level.group);
    // Outside every unit now: the light falls back to the global cell.
    EXPECT_EQ(level.scene.GetGlobalCell(), light->GetHomeCell());
    ASSERT_EQ(1u, light->GetCells().size());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Regression: a light reaching a dense grid of rooms walked every simple path
// through it (exponentially many); each cell is now walked once without trees,
// and walks with trees stop after a budget of cell visits.
TEST(SceneLight, WalksThroughDenseGridsEnd)
{
    content::GridLevelDesc d;
    d.rows = 8;
    d.cols = 8;
    d.portalHalfSize = 8.0f;
    test::CellBlock block(content::WriteCellGroup(content::MakeGridLevel(d)));
    for (bool trees : {false, true})
    {
        SCOPED_TRACE(trees);
        CommonRenderDevice device;
        Scene scene(&device);
        ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
        test::ScopedTraceCapture capture;
        SceneLight* light = scene.CreateLight(SceneLight::kPoint, 1000.0f);
        light->SetUpdateMode(SceneEntity::kStatic);
        light->SetUsesTrees(trees);
        light->SetTransform(test::Translation(10, 10, 0));
        light->SetEnabled(true);
        // With trees only the cells seen through the doorways from the light.
        if (trees)
        {
            EXPECT_GT(light->GetCells().size(), 8u);
            EXPECT_LE(light->GetCells().size(), 64u);
        }
        else
            EXPECT_EQ(64u, light->GetCells().size());
        scene.RemoveCellGroup(scene.GetCellGroup(2));
        light->Release();
    }
}
} // namespace
} // namespace kiv
