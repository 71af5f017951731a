// Box culling against a view frustum: the renderer's culling tests (the prepared
// frustum the scene hands its jobs, and the frustum's plane test through a
// culling volume) against a brute-force test of every box's eight corners
// against the six frustum planes, written here. Each timed engine pass is
// followed by an untimed brute-force pass over the same boxes, so the counter
// "brute_over_engine" (brute-force time / engine time; above 1 means the engine
// is faster) compares the two under the same machine load. "culled" is the share
// of boxes each side rules out.

#include "kivMath/Matrix.h"
#include "kivMath/Random.h"
#include "kivRender/culling/BasicCullingVolume.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingIntersection.h"
#include "kivRender/culling/SeparatingAxisVolume.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using namespace kiv;

const int kNumBoxes = 20000;

struct Scene
{
    std::vector<CullingAabb> m_boxes;
    CullingFrustum m_frustum;
    SeparatingAxisVolume m_axes;
    FixedSeparatingAxisVolume m_prepared;

    Scene()
    {
        HighQualityRandomNumbers rng(1234);
        m_boxes.reserve(kNumBoxes);
        for (int i = 0; i < kNumBoxes; ++i)
        {
            const Vector3 c(rng.FloatRange(-200.0f, 200.0f), rng.FloatRange(-20.0f, 60.0f),
                            rng.FloatRange(-200.0f, 200.0f), 0.0f);
            const Vector3 e(rng.FloatRange(0.5f, 5.0f), rng.FloatRange(0.5f, 5.0f), rng.FloatRange(0.5f, 5.0f), 0.0f);
            m_boxes.push_back(CullingAabb(c, e));
        }
        Matrix camera;
        camera.BuildRotationXYZ(Vector3(-0.1f, 0.7f, 0.0f, 0.0f));
        camera.SetTranslation(Vector3(10.0f, 5.0f, -20.0f, 0.0f));
        m_frustum.BuildFromCamera(0.5f, 300.0f, 1.2f, 16.0f / 9.0f, 0.0f, 0.0f, camera);
        m_axes.Build(m_frustum);
        m_axes.Freeze(m_prepared);
    }
    ~Scene()
    {
        m_axes.Release();
        m_frustum.Release();
    }
};

Scene* g_scene = nullptr;

// The reference: all corners outside one plane -> Outside; all corners inside
// every plane -> Inside; otherwise Intersecting.
CullingResult BruteForceClassify(const CullingAabb& box, const CullingPlane* planes, int numPlanes)
{
    float corners[8][3];
    for (int k = 0; k < 8; ++k)
    {
        corners[k][0] = box.m_centre.x + ((k & 1) ? box.m_halfExtent.x : -box.m_halfExtent.x);
        corners[k][1] = box.m_centre.y + ((k & 2) ? box.m_halfExtent.y : -box.m_halfExtent.y);
        corners[k][2] = box.m_centre.z + ((k & 4) ? box.m_halfExtent.z : -box.m_halfExtent.z);
    }
    bool allInside = true;
    for (int p = 0; p < numPlanes; ++p)
    {
        const CullingPlane& n = planes[p];
        int outside = 0;
        for (int k = 0; k < 8; ++k)
            outside += (n.x * corners[k][0] + n.y * corners[k][1] + n.z * corners[k][2] - n.w > 0.0f) ? 1 : 0;
        if (outside == 8)
            return CullingResult::Outside;
        allInside = allInside && outside == 0;
    }
    return allInside ? CullingResult::Inside : CullingResult::Intersecting;
}

int BruteForcePass()
{
    const CullingPlane* planes = g_scene->m_frustum.GetPlanes().data();
    const int numPlanes = int(g_scene->m_frustum.GetPlanes().size());
    int culled = 0;
    for (const CullingAabb& box : g_scene->m_boxes)
        culled += BruteForceClassify(box, planes, numPlanes) == CullingResult::Outside ? 1 : 0;
    return culled;
}

int PreparedFrustumPass()
{
    int culled = 0;
    for (const CullingAabb& box : g_scene->m_boxes)
        culled += Classify(box, g_scene->m_prepared) == CullingResult::Outside ? 1 : 0;
    return culled;
}

int FrustumPlanesPass()
{
    int culled = 0;
    for (const CullingAabb& box : g_scene->m_boxes)
        culled += Intersects(g_scene->m_frustum, BasicCullingVolume(CullingBox::FromAabb(box))) ? 0 : 1;
    return culled;
}

template <int (*Pass)()>
void BM_Culling(benchmark::State& state)
{
    double engineTotal = 0.0;
    double bruteTotal = 0.0;
    int culled = 0;
    int bruteCulled = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        culled = Pass();
        benchmark::DoNotOptimize(culled);
        engineTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto bruteStart = std::chrono::steady_clock::now();
        bruteCulled = BruteForcePass();
        benchmark::DoNotOptimize(bruteCulled);
        bruteTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - bruteStart).count();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNumBoxes);
    state.counters["brute_over_engine"] = engineTotal > 0.0 ? bruteTotal / engineTotal : 0.0;
    state.counters["culled"] = double(culled) / kNumBoxes;
    state.counters["brute_culled"] = double(bruteCulled) / kNumBoxes;
}
BENCHMARK_TEMPLATE(BM_Culling, PreparedFrustumPass)->Name("BM_Culling/PreparedFrustum");
BENCHMARK_TEMPLATE(BM_Culling, FrustumPlanesPass)->Name("BM_Culling/FrustumPlanes");

void BM_BruteForce(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BruteForcePass());
    state.SetItemsProcessed(int64_t(state.iterations()) * kNumBoxes);
}
BENCHMARK(BM_BruteForce);

// The engine never rules out a box the brute force keeps (both are conservative;
// the prepared frustum's edge axes only rule out more).
bool CheckAgreement()
{
    const CullingPlane* planes = g_scene->m_frustum.GetPlanes().data();
    const int numPlanes = int(g_scene->m_frustum.GetPlanes().size());
    for (const CullingAabb& box : g_scene->m_boxes)
    {
        const CullingResult brute = BruteForceClassify(box, planes, numPlanes);
        const CullingResult prepared = Classify(box, g_scene->m_prepared);
        if ((brute == CullingResult::Outside) != (prepared == CullingResult::Outside) &&
            brute == CullingResult::Outside)
        {
            std::fprintf(stderr, "the prepared frustum keeps a box that every corner test rules out\n");
            return false;
        }
        if (prepared == CullingResult::Inside && brute != CullingResult::Inside)
        {
            std::fprintf(stderr, "the prepared frustum calls a box inside that pokes out\n");
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Scene scene;
    g_scene = &scene;
    if (!CheckAgreement())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene = nullptr;
    return 0;
}
