#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivRender/common/IrradianceVolume.h"
#include "kivScene/SceneIrradiance.h"
#include "kivScene/SceneSubCell.h"
#include "testsupport/AssertRecorder.h"

#include <cfloat>

namespace kiv
{
namespace
{
// One room 16 x 4 x 4 at the origin (4 sub-cells along x), unit "room".
struct RoomLevel
{
    RoomLevel() : block(Build()), scene(&device) { group = scene.AddCellGroup(block.Data(), block.Size()); }
    static content::Bytes Build()
    {
        content::CellGroupDesc g;
        g.unitName = "room";
        g.cells.push_back(content::MakeBoxCell("room", 1, content::CellVec4{0, 0, 0, 0}, content::CellVec4{8, 2, 2, 0}, 2));
        g.bsp = content::BuildBoxBSP({content::BoxDesc{g.cells[0].centre, g.cells[0].halfExtents}});
        return content::WriteCellGroup(g);
    }
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
};

// Answers every point with one red coefficient, and counts its samples.
class CountingVolume : public IrradianceVolume
{
public:
    bool Sample(const Vector3&, Vector3* coefficients, Vector3* colour, uint32* flags, float* weight) const override
    {
        ++m_samples;
        for (uint32 k = 0; k < 9; ++k)
            coefficients[k] = Vector3(k == 0 ? m_red : 0.0f, 0, 0, 0);
        *colour = m_colour;
        *flags = 0;
        *weight = 1.0f;
        return m_inside;
    }
    mutable uint32 m_samples = 0;
    float m_red = 1.0f;
    Vector3 m_colour = Vector3(1, 1, 1, 0);
    bool m_inside = true;
};

class FallbackCell : public ISceneIrradianceFallback
{
public:
    SceneCell* GetIrradianceCell(const Vector3&) override { return m_cell; }
    SceneCell* m_cell = nullptr;
};

TEST(SceneEntity, ApplyPropertiesChangesWhatTheMaskSelects)
{
    RoomLevel level;
    test::BoxDrawable drawable;
    SceneEntity* e = level.scene.CreateEntity();
    e->SetName("e");
    SceneEntityProperties none;
    EXPECT_FALSE(e->ApplyProperties(none));
    EXPECT_TRUE(e->GetSubCells().empty());

    SceneEntityProperties p;
    p.m_mask = SceneEntityProperties::kDrawable | SceneEntityProperties::kTransform |
               SceneEntityProperties::kUpdateMode;
    p.m_pDrawable = &drawable;
    p.m_transform = test::Translation(-6, 0, 0);
    p.m_updateMode = SceneEntity::kStatic;
    EXPECT_TRUE(e->ApplyProperties(p));
    EXPECT_EQ(&drawable, e->GetDrawable());
    EXPECT_EQ(SceneEntity::kStatic, e->GetUpdateMode());
    ASSERT_EQ(1u, e->GetSubCells().size());
    EXPECT_EQ(level.group->GetCell(0)->GetSubCell(0), e->GetSubCells()[0]);
    EXPECT_EQ(1u, e->GetSubCells()[0]->m_numStaticEntities);

    // Disabling leaves the sub-cells; enabling files the entity again.
    SceneEntityProperties off;
    off.m_mask = SceneEntityProperties::kEnabled;
    off.m_enabled = false;
    EXPECT_FALSE(e->ApplyProperties(off));
    EXPECT_TRUE(e->GetSubCells().empty());
    off.m_enabled = true;
    EXPECT_TRUE(e->ApplyProperties(off));
    EXPECT_EQ(1u, e->GetSubCells().size());

    // A group of another scene is reported and taken all the same.
    CommonRenderDevice otherDevice;
    Scene other(&otherDevice);
    test::ScopedAssertRecorder asserts;
    SceneEntityProperties foreign;
    foreign.m_mask = SceneEntityProperties::kCellGroup;
    foreign.m_pCellGroup = other.GetCellGroup(0);
    e->ApplyProperties(foreign);
    EXPECT_SCENE_ASSERT(asserts, "SceneEntity::SetCellGroup(): invalid cellgroup pointer");
    EXPECT_EQ(other.GetCellGroup(0), e->GetCellGroup());
    e->Release();
}

TEST(SceneEntity, LightingCacheSamplesOnceAndConverges)
{
    RoomLevel level;
    CountingVolume volume;
    level.group->GetCell(0)->SetIrradianceVolume(&volume);
    SceneEntity* e = level.scene.CreateEntity();
    Vector3 sh[9];
    const Vector3 p(1, 0, 0, 0);
    ASSERT_TRUE(e->GetLighting(p, true, sh));
    ASSERT_TRUE(e->GetLighting(p, true, sh));
    EXPECT_EQ(1u, volume.m_samples);
    EXPECT_FLOAT_EQ(1.0f, sh[0].x);
    // A valid cache kept valid does not resample a moved point; without keepValid it does.
    EXPECT_TRUE(e->GetLighting(Vector3(2, 0, 0, 0), true, sh));
    EXPECT_EQ(1u, volume.m_samples);
    volume.m_colour = Vector3(0.5f, 0.25f, 1.0f, 0);
    EXPECT_TRUE(e->GetLighting(Vector3(3, 0, 0, 0), false, sh));
    EXPECT_EQ(2u, volume.m_samples);
    // The new colour is the target: the drawn value moves towards it step by step.
    EXPECT_EQ(e, level.scene.GetFirstCacheUpdateEntity());
    EXPECT_FLOAT_EQ(1.0f, sh[0].x);
    level.scene.UpdateEntityCaches(0.1f);
    EXPECT_EQ(e, level.scene.GetFirstCacheUpdateEntity());
    e->GetLighting(Vector3(3, 0, 0, 0), true, sh);
    EXPECT_FLOAT_EQ(0.9f, sh[0].x);
    // A step larger than every difference arrives and leaves the list.
    level.scene.UpdateEntityCaches(10.0f);
    EXPECT_EQ(nullptr, level.scene.GetFirstCacheUpdateEntity());
    e->GetLighting(Vector3(3, 0, 0, 0), true, sh);
    EXPECT_FLOAT_EQ(0.5f, sh[0].x);
    // Invalidated caches sample again and take the value at once.
    level.scene.InvalidateEntityCaches();
    volume.m_colour = Vector3(1, 1, 1, 0);
    e->GetLighting(Vector3(3, 0, 0, 0), true, sh);
    EXPECT_EQ(3u, volume.m_samples);
    EXPECT_FLOAT_EQ(1.0f, sh[0].x);
    EXPECT_EQ(nullptr, level.scene.GetFirstCacheUpdateEntity());
    // A converging entity leaves the list when it goes.
    volume.m_colour = Vector3(0, 0, 0, 0);
    e->GetLighting(Vector3(4, 0, 0, 0), false, sh);
    EXPECT_EQ(e, level.scene.GetFirstCacheUpdateEntity());
    e->Release();
    EXPECT_EQ(nullptr, level.scene.GetFirstCacheUpdateEntity());
}

TEST(Scene, IrradianceSources)
{
    RoomLevel level;
    SceneIrradianceSample s;
    // Outside every cell and without a fallback: the neutral value.
    ASSERT_TRUE(level.scene.SampleIrradiance(Vector3(100, 0, 0, 0), &s));
    for (uint32 k = 0; k < 9; ++k)
        EXPECT_FLOAT_EQ(1.0f, s.m_coefficients[k].x);
    EXPECT_FLOAT_EQ(1.0f, s.m_weight);

    // The group's table, scaled; a path's target fades in towards its polygon.
    SceneIrradianceData base = {};
    base.m_scale = 2.0f;
    base.m_coefficients[0][0] = 1.0f;
    SceneIrradianceData beyond = {};
    beyond.m_scale = 1.0f;
    beyond.m_coefficients[0][1] = 4.0f;
    level.group->SetIrradianceData(&base);
    // Counter-clockwise around the path's normal (-x), so each side's normal points out.
    const Vector3 square[4] = {Vector3(8, -1, -1, 0), Vector3(8, -1, 1, 0), Vector3(8, 1, 1, 0), Vector3(8, 1, -1, 0)};
    SceneIrradiancePath path = {square, 4, Vector3(-1, 0, 0, -8), &beyond};
    level.group->GetCell(0)->AddIrradiancePath(&path);
    ASSERT_TRUE(level.scene.SampleIrradiance(Vector3(-2, 0, 0, 0), &s));
    // 10 units in front of the opening: weight 0.99, blended by the summed weight 1.99.
    EXPECT_NEAR(2.0f / 1.99f, s.m_coefficients[0].x, 1e-5f);
    EXPECT_NEAR(4.0f * 0.99f / 1.99f, s.m_coefficients[0].y, 1e-5f);
    // Off to the side, the distance outside the polygon's edge adds up.
    ASSERT_TRUE(level.scene.SampleIrradiance(Vector3(-2, 1.5f, 0, 0), &s));
    EXPECT_NEAR(4.0f * (1.0f - 10.5f / 1000.0f) / (2.0f - 10.5f / 1000.0f), s.m_coefficients[0].y, 1e-4f);

    // The cell's irradiance volume wins where it answers.
    CountingVolume volume;
    volume.m_red = 3.0f;
    level.group->GetCell(0)->SetIrradianceVolume(&volume);
    ASSERT_TRUE(level.scene.SampleIrradiance(Vector3(-2, 0, 0, 0), &s));
    EXPECT_FLOAT_EQ(3.0f, s.m_coefficients[0].x);
    EXPECT_FLOAT_EQ(0.0f, s.m_coefficients[0].y);

    // Outside every cell the fallback names the cell to sample.
    FallbackCell fallback;
    fallback.m_cell = level.group->GetCell(0);
    level.scene.SetIrradianceFallback(&fallback);
    ASSERT_TRUE(level.scene.SampleIrradiance(Vector3(100, 0, 0, 0), &s));
    EXPECT_FLOAT_EQ(3.0f, s.m_coefficients[0].x);
}

class IrradianceDrawable : public test::BoxDrawable
{
public:
    uint32 GetLightingFlags() const override { return kLightingIrradiance; }
    void SetSHLighting(const Vector3* coefficients) override { m_first = coefficients[0]; ++m_sets; }
    Vector3 m_first;
    uint32 m_sets = 0;
};

TEST(SceneView, LitDrawHandsIrradianceAndHonoursTheDebugSelections)
{
    RoomLevel level;
    CountingVolume volume;
    volume.m_red = 0.5f;
    level.group->GetCell(0)->SetIrradianceVolume(&volume);
    IrradianceDrawable irr;
    test::BoxDrawable plain;
    SceneEntity* a = level.scene.CreateEntity();
    a->SetName("irradiance");
    a->SetDrawable(&irr);
    a->SetTransform(test::Translation(2, 0, 0));
    SceneEntity* b = level.scene.CreateEntity();
    b->SetName("plain");
    b->SetDrawable(&plain);
    b->SetTransform(test::Translation(4, 0, 0));
    const CameraViewParams view = test::MakeView(Vector3(-6, 0, 0, 0), 1);
    level.scene.Render(view, nullptr, 0);
    EXPECT_EQ(1u, irr.m_sets);
    EXPECT_FLOAT_EQ(0.5f, irr.m_first.x);
    EXPECT_EQ(2u, level.device.GetNumDraws());
    // Only the selected entity is drawn.
    level.device.ClearRecord();
    {
        test::ScopedOption<int> only("kivScene/Lights and Entities/Debug specific entity", int(b->m_index));
        level.scene.Render(view, nullptr, 0);
    }
    ASSERT_EQ(1u, level.device.GetNumDraws());
    EXPECT_EQ(&plain, level.device.GetDraw(0).m_drawable);
    // Without lights nothing is drawn while only lit objects are.
    level.device.ClearRecord();
    {
        test::ScopedOption<bool> lit("kivScene/Lights and Entities/Only draw lit objects", true);
        level.scene.Render(view, nullptr, 0);
    }
    EXPECT_EQ(0u, level.device.GetNumDraws());
    a->Release();
    b->Release();
}

TEST(SceneLight, ShadowFadeDropsAndRestoresStaticCasters)
{
    RoomLevel level;
    test::BoxDrawable drawable;
    SceneEntity* caster = level.scene.CreateEntity();
    caster->SetDrawable(&drawable);
    caster->SetUpdateMode(SceneEntity::kStatic);
    caster->SetCastsShadows(true);
    caster->SetTransform(test::Translation(2, 0, 0));
    SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 10.0f);
    light->SetUpdateMode(SceneEntity::kStatic);
    light->SetCastShadows(true);
    light->SetTransform(test::Translation(0, 0, 0));
    light->SetEnabled(true);
    ASSERT_EQ(1u, light->GetShadowCasters().size());
    light->SetShadowFade(true, 20.0f, 50.0f);
    EXPECT_TRUE(level.device.GetNumDraws() == 0 && light->GetRenderLight()->m_shadowFade);
    // Between the two distances: faded but still casting.
    light->UpdateShadowFade(Vector3(40, 0, 0, 0));
    EXPECT_FALSE(light->IsShadowInNearRange());
    EXPECT_TRUE(light->IsShadowInFarRange());
    EXPECT_EQ(1u, light->GetShadowCasters().size());
    // Beyond the far distance the light casts nothing and keeps no casters.
    light->UpdateShadowFade(Vector3(100, 0, 0, 0));
    EXPECT_FALSE(light->CastsShadows());
    EXPECT_TRUE(light->GetShadowCasters().empty());
    light->UpdateShadowFade(Vector3(5, 0, 0, 0));
    EXPECT_TRUE(light->IsShadowInNearRange());
    EXPECT_EQ(1u, light->GetShadowCasters().size());
    // A dynamic light is not faded this way.
    light->SetUpdateMode(SceneEntity::kDynamic);
    light->UpdateShadowFade(Vector3(100, 0, 0, 0));
    EXPECT_TRUE(light->IsShadowInFarRange());
    light->Release();
    caster->Release();
}

TEST(SceneLight, FixedCellModes)
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    SceneLight* light = scene.CreateLight(SceneLight::kPoint, 4.0f);
    light->SetUpdateMode(SceneEntity::kDynamic);
    light->SetTransform(test::Translation(10, 0, 0));
    light->SetEnabled(true);
    EXPECT_EQ(group->GetCell(0), light->GetHomeCell());
    // A fixed cell is the home cell after the placement.
    light->SetFixedCell(group->GetCell(2));
    EXPECT_EQ(group->GetCell(2), light->GetHomeCell());
    EXPECT_NE(light->GetCells().end(),
              std::find(light->GetCells().begin(), light->GetCells().end(), group->GetCell(0)));
    // Mode 2: on forced updates the fixed cell is the home cell without placement.
    light->SetFixedCellMode(2);
    light->SetFixedCell(nullptr);
    light->SetFixedCell(group->GetCell(2));
    EXPECT_EQ(group->GetCell(2), light->GetHomeCell());
    ASSERT_EQ(1u, light->GetCells().size());
    EXPECT_EQ(group->GetCell(2), light->GetCells()[0]);
    light->SetFixedCellParams(3, -4);
    int32 a = 0, b = 0;
    light->GetFixedCellParams(&a, &b);
    EXPECT_EQ(3, a);
    EXPECT_EQ(-4, b);
    light->Release();
}
} // namespace
} // namespace kiv
