#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivScene/CellData.h"
#include "kivScene/SceneOptions.h"
#include "platform/Thread.h"

namespace kiv
{
namespace
{
// A 6-cell corridor along +x (cells 20 long, openings 6 x 6): an occluder
// covers the lower half of cell 1 at x = 35, the opening between cells 3 and 4
// is closed, one light hangs in cell 2 and one behind the closed opening in cell 4.
class Corridor
{
public:
    Corridor() : m_block(Build()), m_scene(&m_device)
    {
        m_group = m_scene.AddCellGroup(m_block.Data(), m_block.Size());
        EXPECT_NE(nullptr, m_group);
        struct Placement
        {
            const char* name;
            float x, y, z;
        } kEntities[] = {
            {"e0", 10, 0, 0},   {"e1", 30, 0, 0},  {"e1low", 38, 0, -3}, {"e2", 50, 0, 3},
            {"e2low", 50, 0, -3}, {"e3", 70, 0, 0}, {"e3near", 62, 0, 0}, {"e4", 90, 0, 0},
            {"e5", 110, 0, 0},
        };
        for (const Placement& p : kEntities)
        {
            SceneEntity* e = m_scene.CreateEntity();
            e->SetName(p.name);
            e->SetDrawable(&m_drawable);
            e->SetTransform(test::Translation(p.x, p.y, p.z));
        }
        AddLight("light2", 50, 0, 0, 15.0f);
        AddLight("light4", 95, 0, 0, 30.0f);
        // The opening between cells 3 and 4 is closed.
        m_scene.SetPortalEnabled(m_group->GetCell(3)->GetStaticPortal(1)->m_pLink, false);
    }

    static content::Bytes Build()
    {
        content::CorridorLevelDesc d;
        d.numCells = 6;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        g.cells[1].occluders.push_back(content::MakeAxisOccluder(500, "lowwall", 0, 35, -5, 5, -5, 0));
        return content::WriteCellGroup(g);
    }

    SceneLight* AddLight(const char* name, float x, float y, float z, float range)
    {
        SceneLight* l = m_scene.CreateLight(SceneLight::kPoint, range);
        l->SetName(name);
        l->SetUpdateMode(SceneEntity::kStatic);
        l->SetTransform(test::Translation(x, y, z));
        l->SetEnabled(true);
        return l;
    }

    test::BoxDrawable m_drawable{Vector3(0.5f, 0.5f, 0.5f, 0)};
    test::CellBlock m_block;
    CommonRenderDevice m_device;
    Scene m_scene;
    SceneCellGroup* m_group = nullptr;
};

struct ViewCase
{
    const char* name;
    float x, y, z, dirX;
    std::vector<std::string> cells;
    std::vector<std::string> entities;
    std::vector<std::string> lights;
};

const ViewCase kCorridorViews[] = {
    {"from cell 0 along +x", 5, 0, 0, 1,
     {"__global", "cell0", "cell1", "cell2", "cell3"},
     {"e0", "e1", "e2", "e3", "e3near"},
     {"light2"}},
    {"from cell 0 backwards", 5, 0, 0, -1, {"__global", "cell0"}, {}, {}},
    {"from cell 5 along -x", 115, 0, 0, -1, {"__global", "cell4", "cell5"}, {"e4", "e5"}, {"light4"}},
    {"from cell 2 along +x", 45, 0, 0, 1, {"__global", "cell2", "cell3"}, {"e2", "e2low", "e3", "e3near"}, {"light2"}},
};

TEST(SceneView, CorridorVisibilityPerCamera)
{
    Corridor level;
    for (const ViewCase& c : kCorridorViews)
    {
        SCOPED_TRACE(c.name);
        level.m_scene.Render(test::MakeView(Vector3(c.x, c.y, c.z, 0), c.dirX), nullptr, 0);
        EXPECT_EQ(c.cells, test::Names(level.m_scene.GetVisibleCells()));
        EXPECT_EQ(c.entities, test::Names(level.m_scene.GetVisibleEntities()));
        EXPECT_EQ(c.lights, test::Names(level.m_scene.GetVisibleLights()));
    }
}

TEST(SceneView, LitDrawRecordsLightsPerEntity)
{
    Corridor level;
    level.m_device.ClearRecord();
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    ASSERT_EQ(5u, level.m_device.GetNumDraws());
    for (uint32 i = 0; i < level.m_device.GetNumDraws(); ++i)
    {
        const RenderDrawRecord& r = level.m_device.GetDraw(i);
        const float x = r.m_transform.GetRow(3).x;
        SCOPED_TRACE(x);
        // e2 (x = 50) and, through the opening at x = 60, e3near (x = 62) lie within light2's range.
        const bool lit = x == 50.0f || x == 62.0f;
        EXPECT_EQ(lit ? 1u : 0u, r.m_numLights);
        EXPECT_EQ(lit, r.m_lit);
        if (r.m_numLights)
        {
            EXPECT_STREQ("light2", level.m_device.GetRecordedLight(r.m_firstLight)->m_name);
        }
    }
    EXPECT_EQ(5u, level.m_device.GetNumSetLighting());
}

TEST(SceneView, OpeningThePortalShowsTheFarCells)
{
    Corridor level;
    level.m_scene.SetPortalEnabled(level.m_group->GetCell(3)->GetStaticPortal(1)->m_pLink, true);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"e0", "e1", "e2", "e3", "e3near", "e4", "e5"}),
              test::Names(level.m_scene.GetVisibleEntities()));
    // With the occluder switched off, the entities behind it show too.
    level.m_scene.SetOccluderEnabled(500, false);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"e0", "e1", "e1low", "e2", "e2low", "e3", "e3near", "e4", "e5"}),
              test::Names(level.m_scene.GetVisibleEntities()));
}

TEST(SceneView, ResultsDoNotDependOnTraversalModeOrWorkers)
{
    struct Mode
    {
        bool parallel;
        uint32 workers;
    };
    uint32 all = platform::GetProcessorCount();
    all = all > 32 ? 32 : (all < 2 ? 2 : all);
    const Mode kModes[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {true, all}, {false, all}};
    std::vector<std::vector<std::string>> reference;
    for (const Mode& mode : kModes)
    {
        SCOPED_TRACE(testing::Message() << "parallel " << mode.parallel << " workers " << mode.workers);
        test::JobSystemScope jobs(mode.workers);
        test::ScopedOption<bool> parallel("kivScene/Cells and Portals/Parallel portal traversal", mode.parallel);
        Corridor level;
        level.m_scene.SetPortalEnabled(level.m_group->GetCell(3)->GetStaticPortal(1)->m_pLink, true);
        std::vector<std::vector<std::string>> results;
        for (const ViewCase& c : kCorridorViews)
        {
            level.m_scene.Render(test::MakeView(Vector3(c.x, c.y, c.z, 0), c.dirX), nullptr, 0);
            results.push_back(test::Names(level.m_scene.GetVisibleCells()));
            results.push_back(test::Names(level.m_scene.GetVisibleEntities()));
            results.push_back(test::Names(level.m_scene.GetVisibleLights()));
        }
        if (reference.empty())
            reference = results;
        else
            EXPECT_EQ(reference, results);
    }
}

TEST(SceneView, BruteForceModeSeesEveryEntityInTheFrustum)
{
    Corridor level;
    test::ScopedOption<bool> brute("kivScene/Cells and Portals/Disable portal culling (for view)", true);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"e0", "e1", "e1low", "e2", "e2low", "e3", "e3near", "e4", "e5"}),
              test::Names(level.m_scene.GetVisibleEntities()));
}

TEST(SceneView, SceneHeapPeakIsStableOverManyViews)
{
    Corridor level;
    uint32 peakAfterWarmUp = 0;
    for (uint32 i = 0; i < 1000; ++i)
    {
        const ViewCase& c = kCorridorViews[i % 4];
        level.m_scene.Render(test::MakeView(Vector3(c.x, c.y, c.z, 0), c.dirX), nullptr, 0);
        if (i == 3)
            peakAfterWarmUp = level.m_scene.GetSceneHeapPeak();
    }
    EXPECT_GT(peakAfterWarmUp, 0u);
    EXPECT_EQ(peakAfterWarmUp, level.m_scene.GetSceneHeapPeak());
}

TEST(SceneView, CameraOutsideEveryCellFallsBack)
{
    Corridor level;
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    level.m_scene.Render(test::MakeView(Vector3(-50, 0, 0, 0), 1), nullptr, 0);
    ASSERT_EQ(1u, level.m_scene.GetCameraCells().size());
    EXPECT_STREQ("cell0", level.m_scene.GetCameraCells()[0]->GetName());
    // Forced cells: one gives one camera cell, three give two.
    SceneCell* forced[3] = {level.m_group->GetCell(4), level.m_group->GetCell(5), level.m_group->GetCell(2)};
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), forced, 1);
    EXPECT_EQ(1u, level.m_scene.GetCameraCells().size());
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), forced, 3);
    EXPECT_EQ(2u, level.m_scene.GetCameraCells().size());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Records its views and, on the first one, queues two more renders.
class QueuingCallback : public SceneViewCallback
{
public:
    QueuingCallback(Scene* scene, std::vector<std::string>* log, const char* name, int queue)
        : m_scene(scene), m_log(log), m_name(name), m_queue(queue)
    {
    }
    void BeginView(const CameraViewParams* view) override
    {
        m_log->push_back(std::string("begin ") + m_name + " " + std::to_string(int(view->m_camera.GetRow(3).x)));
        for (int i = 0; i < m_queue; ++i)
            m_scene->Render(test::MakeView(Vector3(float(100 + i), 0, 0, 0), 1), nullptr, 0, m_child[i]);
        m_queue = 0;
    }
    void EndView() override { m_log->push_back(std::string("end ") + m_name); }

    Scene* m_scene;
    std::vector<std::string>* m_log;
    const char* m_name;
    int m_queue;
    SceneViewCallback* m_child[2] = {nullptr, nullptr};
};

TEST(SceneView, RendersQueuedDuringAViewRunAfterItLastFirst)
{
    Corridor level;
    std::vector<std::string> log;
    QueuingCallback a(&level.m_scene, &log, "a", 0), b(&level.m_scene, &log, "b", 0);
    QueuingCallback root(&level.m_scene, &log, "root", 2);
    root.m_child[0] = &a;
    root.m_child[1] = &b;
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0, &root);
    EXPECT_EQ((std::vector<std::string>{"begin root 5", "end root", "begin b 101", "end b", "begin a 100", "end a"}),
              log);
    // With scene drawing off, nothing is rendered and no callback is called.
    log.clear();
    test::ScopedOption<bool> off("kivScene/Disable Scene Draw", true);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0, &a);
    EXPECT_TRUE(log.empty());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
class RangedDrawable : public test::BoxDrawable
{
public:
    bool GetLodRange(float* minDistance, float* maxDistance, bool* toBounds) const override
    {
        *minDistance = 0.0f;
        *maxDistance = 20.0f;
        *toBounds = false;
        return true;
    }
};

TEST(SceneView, DrawDistanceAndRegionDecideVisibility)
{
    Corridor level;
    RangedDrawable ranged;
    SceneEntity* near = level.m_scene.CreateEntity();
    near->SetName("near");
    near->SetDrawable(&ranged);
    near->SetTransform(test::Translation(15, 1, 1));
    SceneEntity* far = level.m_scene.CreateEntity();
    far->SetName("far");
    far->SetDrawable(&ranged);
    far->SetTransform(test::Translation(35, 1, 1));
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    std::vector<std::string> names = test::Names(level.m_scene.GetVisibleEntities());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "near"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "far"));
    // Region bits: only entities whose bits match the scene's region value.
    near->SetRegionBits(2);
    level.m_scene.SetRegionMask(2);
    level.m_scene.SetRegionValue(0);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    names = test::Names(level.m_scene.GetVisibleEntities());
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "near"));
    level.m_scene.SetRegionMask(0);
    near->Release();
    far->Release();
}
} // namespace
} // namespace kiv
