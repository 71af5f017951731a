// Visibility of one view over a tools-built level of 1,000 cells (a 40 x 25
// grid of rooms joined by doorways) holding 20,000 entities.
//
// BM_SceneViewAllWorkers/N: the scene's view (traversal, cell jobs, light jobs,
// lit draw) on all workers, with the portal steps as jobs (N = 1) or on the main
// thread (N = 0); the same views on one worker are timed first in the same run:
// "speedup" = one-worker time / all-workers time (goal: >= 0.6 x workers).
// Before both, the views run without workers with the jobs' work timed:
// "serial_us" is split into "job_us" and "main_only_us", and "ceiling" = one-worker
// time / main-only time bounds what any number of workers can give.
// BM_SceneViewVsBruteForce: the scene's view against testing every entity's box
// against the six frustum planes; "ratio" = brute-force time / scene time, with
// "culled" the share of entities the cells and portals cull.
#include "contentwriter/SceneLevels.h"
#include "kivMath/Random.h"
#include "kivMulticore/JobSystem.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneJobManager.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneVolumes.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SystemClock.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const uint32_t kRows = 25;
const uint32_t kCols = 40;
const uint32_t kEntities = 20000;
const float kCellSize = 20.0f;

class Drawable : public kiv::IDrawable
{
public:
    bool GetBoundingBox(kiv::Vector3* centre, kiv::Vector3* half) const override
    {
        *centre = kiv::Vector3(0, 0, 0, 1);
        *half = kiv::Vector3(0.4f, 0.4f, 0.8f, 0);
        return true;
    }
    void Draw(const kiv::Matrix&, const kiv::DrawParams&) override {}
};

struct Level
{
    std::vector<uint8_t> block;
    kiv::CommonRenderDevice device;
    std::unique_ptr<kiv::Scene> scene;
    Drawable drawable;

    Level()
    {
        kiv::content::GridLevelDesc d;
        d.rows = kRows;
        d.cols = kCols;
        d.cellSize = kCellSize;
        d.portalHalfSize = 4.0f;
        kiv::content::Bytes bytes = kiv::content::WriteCellGroup(kiv::content::MakeGridLevel(d));
        block.resize(bytes.size() + 16);
        uint8_t* aligned = Aligned();
        memcpy(aligned, bytes.data(), bytes.size());
        device.SetRecording(false);
        scene.reset(new kiv::Scene(&device, 64u << 20, 16u << 20));
        scene->AddCellGroup(aligned, uint32_t(bytes.size()));
        kiv::HighQualityRandomNumbers rng(7);
        for (uint32_t i = 0; i < kEntities; ++i)
        {
            kiv::SceneEntity* e = scene->CreateEntity();
            e->SetName("prop");
            e->SetDrawable(&drawable);
            kiv::Matrix m;
            m.SetIdentity();
            m.SetRow(3, kiv::Vector3(rng.FloatRange(0.5f, kCols * kCellSize - 0.5f),
                                     rng.FloatRange(0.5f, kRows * kCellSize - 0.5f), rng.FloatRange(-8.0f, 8.0f), 1));
            e->SetTransform(m);
        }
        for (uint32_t i = 0; i < 200; ++i)
        {
            kiv::SceneLight* l = scene->CreateLight(kiv::SceneLight::kPoint, 12.0f);
            l->SetUpdateMode(i % 2 ? kiv::SceneEntity::kStatic : kiv::SceneEntity::kDynamic);
            kiv::Matrix m;
            m.SetIdentity();
            m.SetRow(3, kiv::Vector3(rng.FloatRange(1, kCols * kCellSize - 1), rng.FloatRange(1, kRows * kCellSize - 1),
                                     0, 1));
            l->SetTransform(m);
            l->SetEnabled(true);
        }
    }
    uint8_t* Aligned() { return reinterpret_cast<uint8_t*>((uintptr_t(block.data()) + 15) & ~uintptr_t(15)); }
};

Level& GetLevel()
{
    static Level s_level;
    return s_level;
}

// A camera standing in the grid, looking along a diagonal through the doorways.
kiv::CameraViewParams View(int index)
{
    kiv::CameraViewParams v;
    v.m_near = 0.1f;
    v.m_far = 2000.0f;
    v.m_fieldOfView = 1.2f;
    const float angle = 0.35f + 0.05f * float(index % 4);
    const kiv::Vector3 fwd(std::cos(angle), std::sin(angle), 0, 0);
    v.m_camera.SetRow(0, kiv::Vector3(fwd.y, -fwd.x, 0, 0));
    v.m_camera.SetRow(1, kiv::Vector3(0, 0, 1, 0));
    v.m_camera.SetRow(2, fwd);
    v.m_camera.SetRow(3, kiv::Vector3(5 * kCellSize + 10, 5 * kCellSize + 10, 0, 1));
    return v;
}

double SecondsPerView(kiv::Scene& scene, int views)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < views; ++i)
        scene.Render(View(i), nullptr, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / views;
}

uint32_t AllWorkers()
{
    uint32_t workers = platform::GetProcessorCount();
    return workers > uint32_t(kiv::JobSystem::kMaxThreadCount) ? uint32_t(kiv::JobSystem::kMaxThreadCount) : workers;
}

void BM_SceneViewAllWorkers(benchmark::State& state)
{
    Level& level = GetLevel();
    // state.range(0): portal steps as jobs (1) or on the main thread (0).
    kiv::Option<bool>* parallel = static_cast<kiv::Option<bool>*>(
        kiv::OptionManager::Get()->FindOptionByName("kivScene/Cells and Portals/Parallel portal traversal"));
    const bool wasParallel = parallel->Get();
    parallel->Set(state.range(0) != 0);
    // Without workers every job runs on the main thread: the time spent in the
    // jobs' work against the rest of the view (the main-thread-only work, which
    // no worker count shortens) gives the speed-up's ceiling.
    SecondsPerView(*level.scene, 4);
    kiv::SceneJobManager::ResetJobTicks();
    kiv::SceneJobManager::SetMeasureJobTime(true);
    const double serial = SecondsPerView(*level.scene, 40);
    kiv::SceneJobManager::SetMeasureJobTime(false);
    const double jobs =
        double(kiv::SceneJobManager::GetJobTicks()) / double(platform::GetPerformanceFrequency()) / 40.0;
    const double mainOnly = serial > jobs ? serial - jobs : 0.0;
    kiv::JobSystem::Init(1);
    SecondsPerView(*level.scene, 4);
    const double oneWorker = SecondsPerView(*level.scene, 40);
    kiv::JobSystem::Shutdown();
    const uint32_t workers = AllWorkers();
    kiv::JobSystem::Init(workers);
    SecondsPerView(*level.scene, 4);
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        level.scene->Render(View(i++), nullptr, 0);
    const double allWorkers = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / i;
    kiv::JobSystem::Shutdown();
    state.counters["workers"] = workers;
    state.counters["speedup"] = oneWorker / allWorkers;
    state.counters["goal"] = 0.6 * workers;
    state.counters["serial_us"] = serial * 1e6;
    state.counters["job_us"] = jobs * 1e6;
    state.counters["main_only_us"] = mainOnly * 1e6;
    // The best all-workers time is the main-thread-only work.
    state.counters["ceiling"] = mainOnly > 0.0 ? oneWorker / mainOnly : 0.0;
    state.counters["visible"] = double(level.scene->GetVisibleEntities().size());
    state.counters["cells"] = double(level.scene->GetVisibleCells().size());
    parallel->Set(wasParallel);
}
BENCHMARK(BM_SceneViewAllWorkers)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every entity's box against the view's six planes (outward), counting the ones inside.
uint32_t BruteForce(kiv::Scene& scene, const kiv::CameraViewParams& view)
{
    const float th = std::tan(0.5f * view.m_fieldOfView * 1.05f);
    const kiv::Vector3 r = view.m_camera.GetRow(0), u = view.m_camera.GetRow(1), f = view.m_camera.GetRow(2);
    kiv::Vector3 eye = view.m_camera.GetRow(3);
    eye.w = 0;
    kiv::Vector3 planes[6];
    const kiv::Vector3 corners[4] = {f + r * th + u * th, f - r * th + u * th, f - r * th - u * th, f + r * th - u * th};
    for (int i = 0; i < 4; ++i)
    {
        kiv::Vector3 n = kiv::Cross3(corners[i], corners[(i + 1) % 4]);
        n.w = 0;
        n.SafeNormalize3();
        if (kiv::Dot3Scalar(n, f) > 0)
            n = n * -1.0f;
        n.w = kiv::Dot3Scalar(n, eye);
        planes[i] = n;
    }
    planes[4] = f;
    planes[4].w = kiv::Dot3Scalar(f, eye) + view.m_far;
    planes[5] = f * -1.0f;
    planes[5].w = -(kiv::Dot3Scalar(f, eye) + view.m_near);
    uint32_t inside = 0;
    for (uint32_t i = 0; i < scene.GetNumEntities(); ++i)
        inside += kiv::VolumeInPlanes(scene.GetEntity(i)->GetBoundingVolume(), planes, 6);
    return inside;
}

void BM_SceneViewVsBruteForce(benchmark::State& state)
{
    Level& level = GetLevel();
    const uint32_t workers = AllWorkers();
    kiv::JobSystem::Init(workers);
    uint32_t inFrustum = 0;
    const auto b0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i)
        inFrustum = BruteForce(*level.scene, View(i));
    const double brute = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count() / 40;
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        level.scene->Render(View(i++), nullptr, 0);
    const double sceneTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / i;
    kiv::JobSystem::Shutdown();
    const double visible = double(level.scene->GetVisibleEntities().size());
    state.counters["ratio"] = brute / sceneTime;
    state.counters["in_frustum"] = inFrustum;
    state.counters["visible"] = visible;
    state.counters["culled"] = 1.0 - visible / double(kEntities);
}
BENCHMARK(BM_SceneViewVsBruteForce)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
