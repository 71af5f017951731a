#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivRender/common/SunCascades.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivSys/TransientHeapAllocator.h"

#include <cmath>

namespace kiv
{
namespace
{
TEST(OcclusionTree, OrthographicTreesFollowTheirDirection)
{
    // The prism along -z over the square [0, 10] x [0, 10].
    const Vector3 points[8] = {Vector3(0, 0, 0, 0),  Vector3(10, 0, 0, 0),  Vector3(10, 10, 0, 0),  Vector3(0, 10, 0, 0),
                               Vector3(0, 0, -5, 0), Vector3(10, 0, -5, 0), Vector3(10, 10, -5, 0), Vector3(0, 10, -5, 0)};
    OcclusionTree tree;
    tree.InitOrthographic(Vector3(0, 0, -1, 0), points, 8);
    EXPECT_TRUE(tree.IsOrthographic());
    struct Case
    {
        float x, y, z;
        bool visible;
    } kCases[] = {{5, 5, 1000, true}, {5, 5, -1000, true}, {-3, 5, 0, false}, {5, 12, 0, false}, {9, 9, 50, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(c.visible, tree.IsVisible(MakeSphereVolume(Vector3(c.x, c.y, c.z, 0), 0.5f)));
    }
    // An occluder across the direction shadows what lies beyond it, and only that.
    const Vector3 occluder[4] = {Vector3(0, 0, 0, 1), Vector3(5, 0, 0, 1), Vector3(5, 10, 0, 1), Vector3(0, 10, 0, 1)};
    tree.InsertOccluder(occluder, 4);
    EXPECT_FALSE(tree.IsVisible(MakeSphereVolume(Vector3(2, 5, -10, 0), 0.5f)));
    EXPECT_TRUE(tree.IsVisible(MakeSphereVolume(Vector3(2, 5, 10, 0), 0.5f)));
    EXPECT_TRUE(tree.IsVisible(MakeSphereVolume(Vector3(8, 5, -10, 0), 0.5f)));
    // Through a window the child sees the window's prism along the direction.
    const Vector3 window[4] = {Vector3(6, 6, -20, 1), Vector3(9, 6, -20, 1), Vector3(9, 9, -20, 1), Vector3(6, 9, -20, 1)};
    OcclusionTree child;
    const Vector3* polygon = window;
    const uint32 count = 4;
    ASSERT_TRUE(child.InitThroughPortals(tree, &polygon, &count, 1));
    EXPECT_TRUE(child.IsOrthographic());
    EXPECT_TRUE(child.IsVisible(MakeSphereVolume(Vector3(7.5f, 7.5f, -100, 0), 0.5f)));
    EXPECT_FALSE(child.IsVisible(MakeSphereVolume(Vector3(3, 3, -100, 0), 0.5f)));
    // A window wholly in the shadow shows nothing.
    const Vector3 shaded[4] = {Vector3(1, 1, -20, 1), Vector3(4, 1, -20, 1), Vector3(4, 4, -20, 1), Vector3(1, 4, -20, 1)};
    OcclusionTree none;
    polygon = shaded;
    EXPECT_FALSE(none.InitThroughPortals(tree, &polygon, &count, 1));
}

// A corridor of four cells along +x; cell 3 is linked with the exterior cell,
// where the sun sits.
struct SunLevel
{
    explicit SunLevel(uint8 cell2Flags = 0) : block(Build(cell2Flags)), scene(&device)
    {
        group = scene.AddCellGroup(block.Data(), block.Size());
        for (float x : {10.0f, 30.0f, 50.0f, 70.0f})
        {
            SceneEntity* e = scene.CreateEntity();
            e->SetDrawable(&drawable);
            e->SetTransform(test::Translation(x, 0, 0));
            entities.push_back(e);
        }
    }
    ~SunLevel()
    {
        for (SceneEntity* e : entities)
            e->Release();
    }
    static content::Bytes Build(uint8 cell2Flags)
    {
        content::CorridorLevelDesc d;
        d.numCells = 4;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        g.cells[3].flags = 1;
        g.cells[2].flags = cell2Flags;
        return content::WriteCellGroup(g);
    }
    SceneLight* AddSun(float dirX, int32 mode)
    {
        SceneLight* sun = scene.CreateLight(SceneLight::kDirectional, 0.0f);
        sun->SetName("sun");
        sun->SetUpdateMode(mode);
        sun->SetCellGroup(scene.GetCellGroup(1));
        Matrix m = test::Translation(0, 0, 100);
        m.SetRow(2, Vector3(dirX, 0, -0.2f, 0));
        sun->SetTransform(m);
        sun->SetEnabled(true);
        return sun;
    }
    std::string Lit()
    {
        std::string out;
        for (SceneEntity* e : entities)
            out += e->m_viewStamp == scene.GetFrame() && !e->m_viewLights.empty() ? '1' : '0';
        return out;
    }
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
    test::BoxDrawable drawable;
    std::vector<SceneEntity*> entities;
};

TEST(SceneLight, TheSunIsTracedBackFromTheVisibleCells)
{
    struct Case
    {
        const char* name;
        float dirX;        // the sun travels along (dirX, 0, -0.2)
        uint8 cell2Flags;  // 2: the sun does not reach cell 2
        int32 mode;
        bool backtrace;
        const char* lit;   // per entity of cells 0..3
    } kCases[] = {
        {"towards the camera: every cell", -1, 0, SceneEntity::kDynamic, true, "1111"},
        {"away from the camera: the linked cell only", 1, 0, SceneEntity::kDynamic, true, "0001"},
        {"a cell without sun cuts the way", -1, 2, SceneEntity::kDynamic, true, "0001"},
        {"a static sun in its cells", -1, 0, SceneEntity::kStatic, true, "1111"},
        {"without backtrace the sun walks from its cell", -1, 0, SceneEntity::kDynamic, false, "1111"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        test::ScopedOption<bool> backtrace("kivScene/Lights and Entities/Enable sun backtrace", c.backtrace);
        SunLevel level(c.cell2Flags);
        SceneLight* sun = level.AddSun(c.dirX, c.mode);
        level.scene.Render(test::MakeView(Vector3(2, 0, 0, 0), 1), nullptr, 0);
        EXPECT_EQ(std::string(c.lit), level.Lit());
        sun->Release();
    }
}

TEST(SceneLight, TheSunsCascadesSliceTheView)
{
    // Looking along +x, the sun straight down: u runs along y, v along x (the view's depth).
    Matrix cam;
    cam.SetRow(0, Vector3(0, -1, 0, 0));
    cam.SetRow(1, Vector3(0, 0, 1, 0));
    cam.SetRow(2, Vector3(1, 0, 0, 0));
    cam.SetRow(3, Vector3(5, 0, 0, 1));
    Vector3 u, v;
    float rects[16];
    ComputeSunCascadeBounds(Vector3(0, 0, -1, 0), cam, 1.0f, 101.0f, 1.2f, 1.0f, 0.0f, &u, &v, rects);
    EXPECT_NEAR(1.0f, std::fabs(u.y), 1e-3f);
    EXPECT_NEAR(1.0f, std::fabs(v.x), 1e-3f);
    const float sign = v.x;
    // Cascade 3 is the nearest slice, cascade 0 ends at the far plane; along u
    // each slice is as wide as the view at its far end.
    const float nearV = sign > 0 ? rects[4 * 3 + 2] : -rects[4 * 3 + 3];
    const float farV = sign > 0 ? rects[4 * 0 + 3] : -rects[4 * 0 + 2];
    EXPECT_NEAR(5.0f + 1.0f, nearV, 0.05f);
    EXPECT_NEAR(5.0f + 101.0f, farV, 0.05f);
    for (int c = 0; c < 3; ++c)
    {
        // Slices meet: each starts where the next nearer one ends, and is wider.
        const float start = sign > 0 ? rects[4 * c + 2] : -rects[4 * c + 3];
        const float nearerEnd = sign > 0 ? rects[4 * (c + 1) + 3] : -rects[4 * (c + 1) + 2];
        EXPECT_NEAR(nearerEnd, start, 0.05f);
        EXPECT_LE(rects[4 * (c + 1) + 1] - rects[4 * (c + 1)], rects[4 * c + 1] - rects[4 * c] + 1e-3f);
    }
    EXPECT_NEAR(2.0f * 101.0f * std::tan(0.6f), rects[1] - rects[0], 0.1f);
}

} // namespace
} // namespace kiv
