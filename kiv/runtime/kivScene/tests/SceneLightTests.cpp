#include "SceneTestSupport.h"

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
    for (bool dynamicLight : {false, true})
    {
        SCOPED_TRACE(dynamicLight);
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
        light->SetTransform(test::Translation(0, 0, 1));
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
