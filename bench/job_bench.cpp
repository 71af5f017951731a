// Dispatch cost of the job system: empty jobs pushed through a chain and waited
// for, inline (no workers) and on all workers. Reports the time per job.
#include "kivMulticore/JobChain.h"
#include "kivMulticore/JobSystem.h"
#include "platform/Thread.h"

#include <benchmark/benchmark.h>

namespace
{
const int kJobsPerBatch = 256; // well inside the primary queue's 511 elements

void EmptyJob(const kiv::Job*)
{
}

void RunBatches(benchmark::State& state, uint32_t interval)
{
    kiv::JobChain chain(true);
    kiv::Job job;
    job.m_entry = &EmptyJob;
    for (auto _ : state)
    {
        chain.SetSemaphoreInterval(interval != 0, interval);
        for (int i = 0; i < kJobsPerBatch; ++i)
            chain.AddJob(job);
        chain.WaitUntilDone();
        chain.SetSemaphoreInterval(false, 0);
    }
    state.counters["time/job"] =
        benchmark::Counter(double(state.iterations()) * kJobsPerBatch, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EmptyJobsInline(benchmark::State& state)
{
    RunBatches(state, 0);
}
BENCHMARK(BM_EmptyJobsInline);

// state.range(0): semaphore interval (0 = wake a worker per job).
void BM_EmptyJobsAllWorkers(benchmark::State& state)
{
    uint32_t workers = platform::GetProcessorCount();
    if (workers > uint32_t(kiv::JobSystem::kMaxThreadCount))
        workers = uint32_t(kiv::JobSystem::kMaxThreadCount);
    kiv::JobSystem::Init(workers);
    RunBatches(state, uint32_t(state.range(0)));
    kiv::JobSystem::Shutdown();
    state.counters["workers"] = workers;
}
BENCHMARK(BM_EmptyJobsAllWorkers)->Arg(0)->Arg(16)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
