// The math module's SIMD paths against plain scalar references written here:
// 4x4 matrix multiply and quaternion slerp. After the runs the program prints
// each pair's ratio (scalar time / engine time; above 1 means the engine's
// version is faster).

#include "kivMath/Matrix.h"
#include "kivMath/QuatInterp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
const int kBatch = 256;

// ---- Scalar references ------------------------------------------------------

struct ScalarMatrix
{
    float m[4][4];
};

// Same product as kiv::MatrixMultiply: b first, then a.
void ScalarMultiply(ScalarMatrix& out, const ScalarMatrix& a, const ScalarMatrix& b)
{
    ScalarMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j] + b.m[i][3] * a.m[3][j];
    out = r;
}

struct ScalarQuat
{
    float x, y, z, w;
};

void ScalarSlerp(ScalarQuat& out, const ScalarQuat& a, ScalarQuat b, float t)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f)
    {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float wa = 1.0f - t, wb = t;
    if (d < 0.99999f)
    {
        const float theta = std::acos(d > 1.0f ? 1.0f : d);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    ScalarQuat r = {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
    const float inv = 1.0f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    out = {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
}

// ---- Inputs -------------------------------------------------------------------

float Value(int i)
{
    return std::sin((float)i * 1.37f) * 2.0f;
}

std::vector<kiv::Matrix> EngineMatrices()
{
    std::vector<kiv::Matrix> v(kBatch);
    for (int n = 0; n < kBatch; ++n)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                v[n](r, c) = Value(n * 16 + r * 4 + c);
    return v;
}

std::vector<ScalarMatrix> ScalarMatrices()
{
    std::vector<ScalarMatrix> v(kBatch);
    for (int n = 0; n < kBatch; ++n)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                v[n].m[r][c] = Value(n * 16 + r * 4 + c);
    return v;
}

kiv::Quat EngineQuat(int i)
{
    kiv::Quat q(Value(i), Value(i + 1), Value(i + 2), Value(i + 3));
    q.Normalize();
    return q;
}

// ---- Benchmarks ----------------------------------------------------------------

void BM_MatrixMultiply_Engine(benchmark::State& state)
{
    const std::vector<kiv::Matrix> in = EngineMatrices();
    std::vector<kiv::Matrix> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            kiv::MatrixMultiply(out[i], in[i], in[(i + 1) % kBatch]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MatrixMultiply_Engine);

void BM_MatrixMultiply_Scalar(benchmark::State& state)
{
    const std::vector<ScalarMatrix> in = ScalarMatrices();
    std::vector<ScalarMatrix> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            ScalarMultiply(out[i], in[i], in[(i + 1) % kBatch]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MatrixMultiply_Scalar);

void BM_QuatSlerp_Engine(benchmark::State& state)
{
    std::vector<kiv::Quat> in(kBatch), out(kBatch);
    for (int i = 0; i < kBatch; ++i)
        in[i] = EngineQuat(i * 4);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            kiv::QuatSlerp(out[i], in[i], in[(i + 1) % kBatch], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuatSlerp_Engine);

void BM_QuatSlerp_Scalar(benchmark::State& state)
{
    std::vector<ScalarQuat> in(kBatch), out(kBatch);
    for (int i = 0; i < kBatch; ++i)
    {
        const kiv::Quat q = EngineQuat(i * 4);
        in[i] = {q.x, q.y, q.z, q.w};
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            ScalarSlerp(out[i], in[i], in[(i + 1) % kBatch], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuatSlerp_Scalar);

// Console output as usual, plus the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void PrintRatio(const char* label, const char* engine, const char* scalar) const
    {
        const auto e = m_times.find(engine);
        const auto s = m_times.find(scalar);
        if (e == m_times.end() || s == m_times.end() || e->second <= 0.0)
            return;
        std::printf("%-16s scalar/engine time ratio: %.2f\n", label, s->second / e->second);
    }

private:
    std::map<std::string, double> m_times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("MatrixMultiply", "BM_MatrixMultiply_Engine", "BM_MatrixMultiply_Scalar");
    reporter.PrintRatio("QuatSlerp", "BM_QuatSlerp_Engine", "BM_QuatSlerp_Scalar");
    benchmark::Shutdown();
    return 0;
}
