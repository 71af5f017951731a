#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivScene/CellData.h"
#include "kivScene/SceneOptions.h"
#include "platform/Thread.h"
#include "testsupport/AssertRecorder.h"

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
    // `twoFacedWall`: the wall is a plane occluder whose data list a second face.
    explicit Corridor(bool twoFacedWall = false) : m_block(Build(twoFacedWall)), m_scene(&m_device)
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

    static content::Bytes Build(bool twoFacedWall)
    {
        content::CorridorLevelDesc d;
        d.numCells = 6;
        content::CellGroupDesc g = content::MakeCorridorLevel(d);
        g.cells[1].occluders.push_back(content::MakeAxisOccluder(500, "lowwall", 0, 35, -5, 5, -5, 0));
        if (twoFacedWall)
            g.cells[1].occluders.back().faces.push_back({3, 2, 1, 0});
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

TEST(SceneView, BreakingOnIntersectionJobsStopsThemAndChangesNothing)
{
    Corridor level;
    test::ScopedOption<bool> stop("kivScene/Jobs/Break on intersection job", true);
    test::ScopedAssertRecorder asserts;
    const ViewCase& c = kCorridorViews[0];
    level.m_scene.Render(test::MakeView(Vector3(c.x, c.y, c.z, 0), c.dirX), nullptr, 0);
    EXPECT_SCENE_ASSERT(asserts, "false");
    // Going on from the debugger, the jobs do their work.
    EXPECT_EQ(c.entities, test::Names(level.m_scene.GetVisibleEntities()));
    EXPECT_EQ(c.lights, test::Names(level.m_scene.GetVisibleLights()));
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

// Regression: a plane occluder whose data list more than one face refused the
// whole cell group; it is reported and occludes with its first face.
TEST(SceneView, PlaneOccludersWithSeveralFacesUseTheFirst)
{
    test::ScopedTraceCapture trace;
    Corridor level(true);
    EXPECT_NE(std::string::npos, trace.Text().find("Occluder lowwall is a plane occluder, yet has more than 1 face"))
        << trace.Text();
    const ViewCase& c = kCorridorViews[0];
    level.m_scene.Render(test::MakeView(Vector3(c.x, c.y, c.z, 0), c.dirX), nullptr, 0);
    EXPECT_EQ(c.entities, test::Names(level.m_scene.GetVisibleEntities()));
}

// Regression: with occluders switched off the walk took none and must release none.
TEST(SceneView, OccludersSwitchedOffHideNothing)
{
    Corridor level;
    test::ScopedOption<bool> off("kivScene/Occluders/Disable occluder objects", true);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"e0", "e1", "e1low", "e2", "e2low", "e3", "e3near"}),
              test::Names(level.m_scene.GetVisibleEntities()));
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
// Queues, in BeginView, a render with forced cells (its own camera cells are logged at EndView).
class ForcedCellsCallback : public SceneViewCallback
{
public:
    ForcedCellsCallback(Scene* scene, std::vector<std::string>* log) : m_scene(scene), m_log(log) {}
    void BeginView(const CameraViewParams*) override
    {
        for (uint32 i = 0; i < m_numQueued; ++i)
            m_scene->Render(test::MakeView(Vector3(5, 0, 0, 0), 1), m_queued[i].cells, m_queued[i].count,
                            m_queued[i].callback);
        m_numQueued = 0;
    }
    void EndView() override
    {
        std::string line;
        for (SceneCell* c : m_scene->GetCameraCells())
            line += std::string(c->GetName()) + " ";
        m_log->push_back(line);
    }
    struct Queued
    {
        SceneCell** cells;
        uint32 count;
        SceneViewCallback* callback;
    };
    Scene* m_scene;
    std::vector<std::string>* m_log;
    Queued m_queued[2];
    uint32 m_numQueued = 0;
};

TEST(SceneView, RequestsQueuedBeforeTheViewAllocatesKeepTheirForcedCells)
{
    // Queued first thing in a render, the requests lie right at the heap's
    // mark: moving the newest down first would overwrite the older one.
    Corridor level;
    std::vector<std::string> log;
    SceneCell* first[1] = {level.m_group->GetCell(4)};
    SceneCell* second[2] = {level.m_group->GetCell(5), level.m_group->GetCell(2)};
    ForcedCellsCallback root(&level.m_scene, &log), a(&level.m_scene, &log), b(&level.m_scene, &log);
    root.m_queued[0] = {first, 1, &a};
    root.m_queued[1] = {second, 2, &b};
    root.m_numQueued = 2;
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0, &root);
    EXPECT_EQ((std::vector<std::string>{"cell0 ", "cell5 cell2 ", "cell4 "}), log);
}

// Each view queues the next one until `m_left` views have run.
class ChainCallback : public SceneViewCallback
{
public:
    explicit ChainCallback(Scene* scene) : m_scene(scene) {}
    void BeginView(const CameraViewParams*) override
    {
        if (m_left > 1)
            m_scene->Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0, this);
        --m_left;
        ++m_views;
    }
    void EndView() override {}
    Scene* m_scene;
    uint32 m_left = 0;
    uint32 m_views = 0;
};

TEST(SceneView, AChainOfQueuedViewsReusesTheSceneHeap)
{
    // Without compaction every view of the chain would keep its trees and lists
    // on the heap; with it, a view's memory is reused by the next one and only
    // the small request records stay.
    Corridor level;
    ChainCallback chain(&level.m_scene);
    chain.m_left = 2;
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0, &chain);
    const uint32 twoViews = level.m_scene.GetSceneHeapPeak();
    chain.m_left = 400;
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0, &chain);
    EXPECT_EQ(402u, chain.m_views);
    EXPECT_LT(level.m_scene.GetSceneHeapPeak(), twoViews + 400 * 256);
    const std::vector<std::string> chained = test::Names(level.m_scene.GetVisibleCells());
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(test::Names(level.m_scene.GetVisibleCells()), chained);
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

// The renderer's option, registered here as the module that draws levels of detail would.
Option<float> s_testGlobalLodBias("kivRender/LOD/Global LOD Bias", 0.0f);

TEST(SceneView, TheGlobalLodBiasMovesEveryDrawDistance)
{
    // Regression: the views' draw-distance tests left the renderer's global LOD bias out.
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
    struct Case
    {
        float bias;
        bool nearSeen, farSeen;
    } kCases[] = {{0.0f, true, false}, {15.0f, false, false}, {-15.0f, true, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.bias);
        test::ScopedOption<float> bias("kivRender/LOD/Global LOD Bias", c.bias);
        level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
        const std::vector<std::string> names = test::Names(level.m_scene.GetVisibleEntities());
        EXPECT_EQ(c.nearSeen, std::find(names.begin(), names.end(), "near") != names.end());
        EXPECT_EQ(c.farSeen, std::find(names.begin(), names.end(), "far") != names.end());
    }
    near->Release();
    far->Release();
}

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

namespace kiv
{
namespace
{
// Regression: in a dense grid of wide doorways the walk through portals visited
// cells along exponentially many ways and ran the scene heap out; the view now
// falls back to the frustum alone.
TEST(SceneView, DenseGridsFallBackToTheFrustum)
{
    content::GridLevelDesc d;
    d.rows = 16;
    d.cols = 16;
    d.portalHalfSize = 9.0f;
    test::CellBlock block(content::WriteCellGroup(content::MakeGridLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device, 0x100000, 0x40000);
    ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
    test::BoxDrawable drawable;
    SceneEntity* e = scene.CreateEntity();
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(150, 150, 0));
    test::ScopedTraceCapture capture;
    CameraViewParams view = test::MakeView(Vector3(5, 10, 0, 0), 1, 2.5f);
    // Looking along the diagonal of the grid.
    view.m_camera.SetRow(0, Vector3(0.7071f, -0.7071f, 0, 0));
    view.m_camera.SetRow(2, Vector3(0.7071f, 0.7071f, 0, 0));
    scene.Render(view, nullptr, 0);
    EXPECT_NE(std::string::npos, capture.Text().find("uses the frustum alone"));
    EXPECT_EQ(1u, scene.GetVisibleEntities().size());
    {
        test::ScopedOption<bool> brute("kivScene/Cells and Portals/Disable portal culling (for view)", true);
        scene.Render(view, nullptr, 0);
        EXPECT_EQ(1u, scene.GetVisibleEntities().size()) << "brute";
    }
    e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST(SceneView, DisabledCellsAreNotEntered)
{
    Corridor level;
    level.m_scene.SetPortalEnabled(level.m_group->GetCell(3)->GetStaticPortal(1)->m_pLink, true);
    level.m_group->GetCell(2)->SetEnabled(false);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"__global", "cell0", "cell1"}), test::Names(level.m_scene.GetVisibleCells()));
    level.m_group->GetCell(2)->SetEnabled(true);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(7u, level.m_scene.GetVisibleCells().size());
}

TEST(SceneView, PortalsJustInFrontOfTheEyeAreUsedByTheJobOnly)
{
    // Regression: the traversal job skipped a portal exactly 0.0001 in front
    // of the eye, which only the inline walk leaves out.
    struct Case
    {
        bool parallel;
        float distance;
        bool seesCell1;
    } kCases[] = {{false, 0.0001f, false}, {true, 0.0001f, true}, {false, 0.00009f, false}, {true, 0.00009f, false},
                  {false, 0.0002f, true},  {true, 0.0002f, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "parallel " << c.parallel << " distance " << c.distance);
        test::ScopedOption<bool> parallel("kivScene/Cells and Portals/Parallel portal traversal", c.parallel);
        Corridor level;
        // The front test alone: a plane facing +z, `distance` below the eye (z = 0).
        level.m_group->GetCell(0)->GetStaticPortal(0)->m_plane = Vector3(0, 0, 1, -c.distance);
        level.m_scene.Render(test::MakeView(Vector3(10, 0, 0, 0), 1), nullptr, 0);
        const std::vector<std::string> cells = test::Names(level.m_scene.GetVisibleCells());
        EXPECT_EQ(c.seesCell1, std::find(cells.begin(), cells.end(), "cell1") != cells.end());
    }
}

TEST(SceneView, EntityDumpLinesNameStateBoundsAndCells)
{
    Corridor level;
    level.m_group->SetName("corridor");
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    {
        test::ScopedTraceCapture trace;
        level.m_scene.DumpEntities(true);
        const std::string text = trace.Text();
        // e0: the first entity, dynamic, a box of half size 0.5 at x = 10, lit by lights.
        EXPECT_NE(std::string::npos, text.find("(0 (enabled): e0  MoveState: Dynamic  Flags: 0  drawable/vtab: "))
            << text;
        EXPECT_NE(std::string::npos, text.find("lightmask: 0xffffffff (lit)")) << text;
        EXPECT_NE(std::string::npos, text.find("        - Bounds (OBB): Box at (10.0,0.0,0.0) +- (0.5,0.5,0.5).")) << text;
        EXPECT_NE(std::string::npos, text.find("        - Cells: corridor:cell0")) << text;
    }
    {
        // Only what the last view's frustum meets (the camera at x = 5 looks along +x).
        test::ScopedTraceCapture trace;
        level.m_scene.DumpEntities(false, true);
        const std::string text = trace.Text();
        EXPECT_NE(std::string::npos, text.find(": e0  MoveState")) << text;
        EXPECT_EQ(std::string::npos, text.find("- Bounds")) << text;
    }
    {
        test::ScopedTraceCapture trace;
        level.m_scene.Render(test::MakeView(Vector3(15, 0, 0, 0), -1), nullptr, 0);
        level.m_scene.DumpEntities(false, true);
        EXPECT_EQ(std::string::npos, trace.Text().find(": e5  MoveState")) << trace.Text();
    }
}

TEST(SceneView, RemovingAGroupDetachesWhatStillNamesIt)
{
    // Regression: entities and lights naming a removed group kept a pointer to
    // the freed group (used by their next placement).
    Corridor level;
    level.m_group->SetName("corridor");
    test::BoxDrawable drawable;
    SceneEntity* e = level.m_scene.CreateEntity();
    e->SetName("member");
    e->SetDrawable(&drawable);
    e->SetCellGroup(level.m_group);
    e->SetTransform(test::Translation(30, 0, 0));
    SceneLight* l = level.AddLight("lamp", 50, 0, 0, 10.0f);
    l->SetCellGroup(level.m_group);
    {
        test::ScopedTraceCapture trace;
        level.m_scene.RemoveCellGroup(level.m_group);
        EXPECT_NE(std::string::npos,
                  trace.Text().find("Warning: Entity 9 \"member\" is referencing CellGroup \"corridor\" on unit dump - "
                                    "A crash might be imminent"))
            << trace.Text();
        EXPECT_NE(std::string::npos, trace.Text().find("Warning: Light 2 \"lamp\" is referencing CellGroup \"corridor\""))
            << trace.Text();
    }
    EXPECT_EQ(nullptr, e->GetCellGroup());
    EXPECT_EQ(nullptr, l->GetCellGroup());
    // Moving them afterwards touches no freed group.
    e->SetTransform(test::Translation(31, 0, 0));
    l->SetTransform(test::Translation(51, 0, 0));
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    e->Release();
}

TEST(SceneView, SwitchingSubCellsTakesTheDrawablesBoundsAgain)
{
    // Regression: a change of the sub-cell option re-placed the entities with
    // the bounds they had, not their drawables' present ones.
    Corridor level;
    test::BoxDrawable drawable;
    SceneEntity* e = level.m_scene.CreateEntity();
    e->SetName("grows");
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(30, 0, 0));
    const Vector3 probe(30, 4, 0, 1);
    EXPECT_GT(e->GetBoundingVolume().GetDistanceSquaredFromPoint(probe), 1.0f);
    drawable.m_half = Vector3(1, 5, 1, 0);
    {
        test::ScopedOption<bool> off("kivScene/Cells and Portals/Disable subcells", true);
        level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    }
    EXPECT_EQ(0.0f, e->GetBoundingVolume().GetDistanceSquaredFromPoint(probe));
    e->Release();
}

TEST(SceneView, FrustumCulledEntitiesNeedNoCell)
{
    Corridor level;
    test::BoxDrawable drawable;
    // Behind the closed opening: only the frustum decides for this one.
    SceneEntity* e = level.m_scene.CreateEntity();
    e->SetName("sky");
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(95, 0, 0));
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    std::vector<std::string> names = test::Names(level.m_scene.GetVisibleEntities());
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "sky"));
    e->SetFlags(SceneEntity::kFlagFrustumCulled, 0);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    names = test::Names(level.m_scene.GetVisibleEntities());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "sky"));
    e->SetFlags(0, SceneEntity::kFlagFrustumCulled);
    e->Release();
}

// Two units side by side, joined at run time by a dynamic portal.
TEST(SceneView, DynamicPortalsJoinUnits)
{
    content::CorridorLevelDesc a;
    a.numCells = 2;
    a.unitName = "west";
    content::CorridorLevelDesc b = a;
    b.unitName = "east";
    b.firstId = 300;
    content::CellGroupDesc gb = content::MakeCorridorLevel(b);
    // The east unit starts where the west one ends (x = 40).
    for (content::CellDesc& c : gb.cells)
    {
        c.centre.x += 40;
        for (content::PortalDesc& p : c.portals)
            for (content::CellVec4& v : p.vertices)
                v.x += 40;
    }
    std::vector<content::BoxDesc> boxes;
    for (const content::CellDesc& c : gb.cells)
        boxes.push_back(content::BoxDesc{c.centre, c.halfExtents});
    gb.bsp = content::BuildBoxBSP(boxes);
    test::CellBlock blockA(content::WriteCellGroup(content::MakeCorridorLevel(a)));
    test::CellBlock blockB(content::WriteCellGroup(gb));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* west = scene.AddCellGroup(blockA.Data(), blockA.Size());
    SceneCellGroup* east = scene.AddCellGroup(blockB.Data(), blockB.Size());
    ASSERT_TRUE(west && east);
    test::BoxDrawable drawable;
    SceneEntity* e = scene.CreateEntity();
    e->SetName("far");
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(70, 0, 0));
    scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_TRUE(scene.GetVisibleEntities().empty());
    // A doorway at x = 40 facing back into the west unit's last cell.
    const Vector3 door[4] = {Vector3(40, -3, -3, 1), Vector3(40, -3, 3, 1), Vector3(40, 3, 3, 1), Vector3(40, 3, -3, 1)};
    SceneDynamicPortal* portal = west->GetCell(1)->CreateDynamicPortal(east->GetCell(0), door, 4, 0);
    ASSERT_NE(nullptr, portal);
    ASSERT_GT(PlaneDistance(portal->m_portal.m_plane, Vector3(5, 0, 0, 0)), 0.0f);
    scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(1u, scene.GetVisibleEntities().size());
    // Removing the east unit retargets the portal to nothing.
    e->Release();
    scene.RemoveCellGroup(east);
    EXPECT_EQ(nullptr, portal->GetTarget());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
class CheckingDrawable : public test::BoxDrawable
{
public:
    bool PrepareDraw(const Matrix&, const DrawParams& params) override
    {
        m_lastDistance = params.m_drawValue;
        return m_accept;
    }
    bool m_accept = true;
    float m_lastDistance = -1.0f;
};

TEST(SceneView, DrawablesThatAskAreCheckedBeforeTheDraw)
{
    Corridor level;
    CheckingDrawable drawable;
    SceneEntity* e = level.m_scene.CreateEntity();
    e->SetName("checked");
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(15, 0, 0));
    e->SetFlags(SceneEntity::kFlagPrepareDraw, 0);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_FLOAT_EQ(10.0f, drawable.m_lastDistance);
    EXPECT_EQ(6u, level.m_scene.GetVisibleEntities().size());
    drawable.m_accept = false;
    level.m_device.ClearRecord();
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(5u, level.m_scene.GetVisibleEntities().size());
    EXPECT_EQ(5u, level.m_device.GetNumDraws());
    e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST(SceneView, ForcedCameraGroupAndOutputProcessingDuringTraversal)
{
    Corridor level;
    // The camera stands in cell 0, but only the forced group is asked: the same group here.
    level.m_scene.SetForcedCameraCellGroup(level.m_group);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    ASSERT_EQ(1u, level.m_scene.GetCameraCells().size());
    EXPECT_STREQ("cell0", level.m_scene.GetCameraCells()[0]->GetName());
    level.m_scene.SetForcedCameraCellGroup(nullptr);
    test::ScopedOption<bool> early("kivScene/Jobs/Do output processing during traversal", true);
    level.m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(kCorridorViews[0].entities, test::Names(level.m_scene.GetVisibleEntities()));
}

TEST(SceneView, PartitionsNeedAClipPlane)
{
    Corridor level;
    CameraViewParams view = test::MakeView(Vector3(5, 0, 0, 0), 1);
    {
        test::ScopedAssertRecorder asserts;
        level.m_scene.RenderPartition(view);
        EXPECT_SCENE_ASSERT(asserts, "Partition needs a clipplane!");
    }
    // A clip plane at x = 25 (outside: x > 25) keeps the far cells out.
    view.m_hasClipPlane = 1;
    view.m_clipPlane = Vector3(1, 0, 0, 25);
    level.m_scene.RenderPartition(view);
    EXPECT_EQ((std::vector<std::string>{"e0"}), test::Names(level.m_scene.GetVisibleEntities()));
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// A cell's work goes to one job (which flattens the cell's trees itself) or,
// past the per-job limit, to several sharing trees flattened beforehand: the
// same entities are seen either way, on the main thread alone or with workers.
TEST(SceneView, CellsSplitOverSeveralJobsSeeWhatOneJobSees)
{
    content::GridLevelDesc d;
    d.rows = 4;
    d.cols = 6;
    d.portalHalfSize = 3.0f;
    test::CellBlock block(content::WriteCellGroup(content::MakeGridLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device, 0x400000, 0x100000);
    ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
    test::BoxDrawable drawable;
    std::vector<SceneEntity*> entities;
    for (uint32 i = 0; i < 1200; ++i)
    {
        SceneEntity* e = scene.CreateEntity();
        e->SetDrawable(&drawable);
        // A lattice over the grid (cells 20 wide), at several heights.
        e->SetTransform(test::Translation(1.0f + float(i % 40) * 2.95f, 1.0f + float((i / 40) % 30) * 2.6f,
                                          float(i % 3) * 2.0f - 2.0f));
        entities.push_back(e);
    }
    CameraViewParams view = test::MakeView(Vector3(10, 10, 0, 0), 1, 1.4f);
    view.m_camera.SetRow(0, Vector3(0.5f, -0.866f, 0, 0));
    view.m_camera.SetRow(2, Vector3(0.866f, 0.5f, 0, 0));
    std::vector<SceneEntity*> reference;
    for (uint32 workers : {0u, 4u})
    {
        for (int perJob : {1024, 16})
        {
            SCOPED_TRACE(testing::Message() << "workers " << workers << " tests per job " << perJob);
            test::JobSystemScope jobs(workers);
            test::ScopedOption<int> limit("kivScene/Jobs/Num intersection tests per job", perJob);
            scene.Render(view, nullptr, 0);
            std::vector<SceneEntity*> seen(scene.GetVisibleEntities().begin(), scene.GetVisibleEntities().end());
            std::sort(seen.begin(), seen.end());
            if (reference.empty())
            {
                reference = seen;
                EXPECT_GT(reference.size(), 100u);
                EXPECT_LT(reference.size(), entities.size());
            }
            else
                EXPECT_EQ(reference, seen);
        }
    }
    for (SceneEntity* e : entities)
        e->Release();
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// The cell jobs show every entity of a sub-cell whose box a view tree sees
// whole without testing each: the entities seen are those the one-by-one
// tests of the same cells see (sub-cells switched off), with an occluder
// hiding part of a cell.
TEST(SceneView, SubCellBoxesSeenWholeShowWhatTestingEachEntityShows)
{
    content::GridLevelDesc d;
    d.rows = 4;
    d.cols = 6;
    d.portalHalfSize = 6.0f;
    content::CellGroupDesc g = content::MakeGridLevel(d);
    // Across cell (0, 2): a wall over half of its height.
    g.cells[2].occluders.push_back(content::MakeAxisOccluder(900, "wall", 0, 50, 2, 18, -5, 1));
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device, 0x400000, 0x100000);
    ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
    test::BoxDrawable drawable;
    std::vector<SceneEntity*> entities;
    for (uint32 i = 0; i < 1200; ++i)
    {
        SceneEntity* e = scene.CreateEntity();
        e->SetDrawable(&drawable);
        e->SetTransform(test::Translation(1.0f + float(i % 40) * 2.95f, 1.0f + float((i / 40) % 30) * 2.6f,
                                          float(i % 3) * 2.0f - 2.0f));
        entities.push_back(e);
    }
    struct Camera
    {
        float x, y, angle;
    } kCameras[] = {{10, 10, 0.52f}, {10, 10, 0.0f}, {35, 10, 0.1f}, {110, 70, 3.5f}, {10, 70, -0.6f}};
    for (const Camera& c : kCameras)
    {
        SCOPED_TRACE(testing::Message() << "camera " << c.x << ", " << c.y << " angle " << c.angle);
        CameraViewParams view = test::MakeView(Vector3(c.x, c.y, 0, 0), 1, 1.4f);
        view.m_camera.SetRow(0, Vector3(std::sin(c.angle), -std::cos(c.angle), 0, 0));
        view.m_camera.SetRow(2, Vector3(std::cos(c.angle), std::sin(c.angle), 0, 0));
        std::vector<SceneEntity*> results[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne)
        {
            test::ScopedOption<bool> off("kivScene/Cells and Portals/Disable subcells", oneByOne != 0);
            scene.Render(view, nullptr, 0);
            results[oneByOne].assign(scene.GetVisibleEntities().begin(), scene.GetVisibleEntities().end());
            std::sort(results[oneByOne].begin(), results[oneByOne].end());
        }
        EXPECT_FALSE(results[0].empty());
        EXPECT_EQ(results[1], results[0]);
    }
    for (SceneEntity* e : entities)
        e->Release();
}
} // namespace
} // namespace kiv
