// Convex hull of 1,000 points: the engine's path (qhull plus the distinct-edge
// list) side by side with a plain scalar incremental hull written here. Both
// produce the hull's distinct edges; compare the two times for the ratio.
#include "kivGeom/GeomHull.h"
#include "kivMath/Random.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
const int kNumPoints = 1000;

// Points spread through a unit ball, denser towards its surface, so that a
// good share of them lie on the hull.
std::vector<double> MakePoints()
{
    kiv::HighQualityRandomNumbers rng(2024);
    std::vector<double> xyz;
    xyz.reserve(kNumPoints * 3);
    while (int(xyz.size()) < kNumPoints * 3)
    {
        const double x = rng.FloatRange(-1.0f, 1.0f);
        const double y = rng.FloatRange(-1.0f, 1.0f);
        const double z = rng.FloatRange(-1.0f, 1.0f);
        const double r = std::sqrt(x * x + y * y + z * z);
        if (r > 1.0 || r < 1e-3)
            continue;
        const double scale = std::pow(r, 0.25) / r;
        xyz.push_back(x * scale);
        xyz.push_back(y * scale);
        xyz.push_back(z * scale);
    }
    return xyz;
}

// The scalar reference: an incremental hull over triangles. Each new point
// removes the faces it sees and joins the horizon to itself.
struct Face
{
    int v[3];
    double n[3];
    double d;
    bool alive;
};

void MakeFace(Face& f, const double* p, int a, int b, int c, const double* inside)
{
    const double* pa = p + 3 * a;
    const double* pb = p + 3 * b;
    const double* pc = p + 3 * c;
    const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const double w[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    f.n[0] = u[1] * w[2] - u[2] * w[1];
    f.n[1] = u[2] * w[0] - u[0] * w[2];
    f.n[2] = u[0] * w[1] - u[1] * w[0];
    f.d = f.n[0] * pa[0] + f.n[1] * pa[1] + f.n[2] * pa[2];
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.alive = true;
    // Face outward: the interior point must lie behind it.
    if (f.n[0] * inside[0] + f.n[1] * inside[1] + f.n[2] * inside[2] - f.d > 0.0)
    {
        std::swap(f.v[1], f.v[2]);
        for (double& c2 : f.n)
            c2 = -c2;
        f.d = -f.d;
    }
}

size_t ReferenceHullEdges(const std::vector<double>& pts)
{
    const double* p = pts.data();
    const int n = int(pts.size() / 3);
    double inside[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            inside[c] += p[3 * i + c] / 4.0;

    std::vector<Face> faces(4);
    MakeFace(faces[0], p, 0, 1, 2, inside);
    MakeFace(faces[1], p, 0, 1, 3, inside);
    MakeFace(faces[2], p, 0, 2, 3, inside);
    MakeFace(faces[3], p, 1, 2, 3, inside);

    std::vector<std::pair<int, int>> edges;
    for (int i = 4; i < n; ++i)
    {
        const double* q = p + 3 * i;
        edges.clear();
        for (Face& f : faces)
        {
            if (!f.alive || f.n[0] * q[0] + f.n[1] * q[1] + f.n[2] * q[2] - f.d <= 1e-12)
                continue;
            f.alive = false;
            for (int e = 0; e < 3; ++e)
                edges.emplace_back(f.v[e], f.v[(e + 1) % 3]);
        }
        // The horizon: edges of seen faces whose reverse belongs to no seen face.
        for (const std::pair<int, int>& e : edges)
        {
            if (std::find(edges.begin(), edges.end(), std::make_pair(e.second, e.first)) != edges.end())
                continue;
            Face f;
            MakeFace(f, p, e.first, e.second, i, inside);
            faces.push_back(f);
        }
    }

    std::vector<std::pair<int, int>> unique;
    for (const Face& f : faces)
    {
        if (!f.alive)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const int a = f.v[e];
            const int b = f.v[(e + 1) % 3];
            unique.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(unique.begin(), unique.end());
    return size_t(std::unique(unique.begin(), unique.end()) - unique.begin());
}

void BM_HullQhull(benchmark::State& state)
{
    const std::vector<double> pts = MakePoints();
    size_t edges = 0;
    for (auto _ : state)
    {
        kiv::GeomHullEdgeList list;
        kiv::ComputeHullEdges(pts.data(), kNumPoints, &list);
        edges = list.GetCount();
        benchmark::DoNotOptimize(edges);
    }
    state.counters["edges"] = double(edges);
}
BENCHMARK(BM_HullQhull)->Unit(benchmark::kMicrosecond);

void BM_HullScalarReference(benchmark::State& state)
{
    const std::vector<double> pts = MakePoints();
    size_t edges = 0;
    for (auto _ : state)
    {
        edges = ReferenceHullEdges(pts);
        benchmark::DoNotOptimize(edges);
    }
    state.counters["edges"] = double(edges);
}
BENCHMARK(BM_HullScalarReference)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
