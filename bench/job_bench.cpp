// Dispatch cost of the job system against a bare hand-off between two threads,
// measured in the same run:
//
//   BM_HandOff            the reference: one std::condition_variable notify and
//                         wake from this thread to a second one and back
//   BM_JobRoundTrip       one empty job added to a chain that may not run it on
//                         the owner, run on a worker, the owner woken
//   BM_JobBatch           1,000 empty jobs added to a chain and waited for (the
//                         waiting owner may run queued jobs itself)
//   BM_JobBatchInline     the same without worker threads: the jobs run on the
//                         adding thread (the floor of the descriptor copies)
//
// Goals (shipping build): a round trip within 2x the hand-off, a batch within
// 0.1x the hand-off per job. The "of_handoff" counters report the ratios; they
// need BM_HandOff to have run first in the same program.

#include "kivMulticore/JobChain.h"
#include "kivMulticore/JobSystem.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
const int kBatchJobs = 1000;

// Seconds per hand-off of the last BM_HandOff run.
double s_handOffSeconds = 0.0;

void EmptyJob(const kiv::Job*)
{
}

uint32_t Workers(benchmark::State& state)
{
    uint32_t workers = uint32_t(state.range(0));
    if (workers > uint32_t(kiv::JobSystem::kMaxThreadCount))
        workers = uint32_t(kiv::JobSystem::kMaxThreadCount);
    return workers;
}

void ReportRatio(benchmark::State& state, double secondsPerUnit)
{
    if (s_handOffSeconds > 0.0)
        state.counters["of_handoff"] = secondsPerUnit / s_handOffSeconds;
}

double SecondsPer(double total, double units)
{
    return units > 0 ? total / units : 0.0;
}

void BM_HandOff(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable toWorker;
    std::condition_variable toOwner;
    int turn = 0; // 1: the worker's turn, 2: the owner's, 3: stop
    std::thread worker([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;)
        {
            toWorker.wait(hold, [&] { return turn == 1 || turn == 3; });
            if (turn == 3)
                return;
            turn = 2;
            toOwner.notify_one();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> hold(lock);
        turn = 1;
        toWorker.notify_one();
        toOwner.wait(hold, [&] { return turn == 2; });
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        std::lock_guard<std::mutex> hold(lock);
        turn = 3;
    }
    toWorker.notify_one();
    worker.join();
    s_handOffSeconds = SecondsPer(total, double(state.iterations()));
    state.counters["us"] = s_handOffSeconds * 1e6;
}
BENCHMARK(BM_HandOff)->UseRealTime();

void BM_JobRoundTrip(benchmark::State& state)
{
    kiv::JobSystem::Init(Workers(state));
    {
        kiv::JobChain chain(true, kiv::JobChainOptions{false, false});
        kiv::Job job;
        job.m_entry = &EmptyJob;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            chain.AddJob(job);
            chain.WaitUntilDone();
        }
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double each = SecondsPer(total, double(state.iterations()));
        state.counters["us"] = each * 1e6;
        ReportRatio(state, each);
    }
    kiv::JobSystem::Shutdown();
}
BENCHMARK(BM_JobRoundTrip)->Arg(4)->Arg(12)->UseRealTime();

void RunBatches(benchmark::State& state)
{
    kiv::JobChain chain(true);
    kiv::Job job;
    job.m_entry = &EmptyJob;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int i = 0; i < kBatchJobs; ++i)
            chain.AddJob(job);
        chain.WaitUntilDone();
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double each = SecondsPer(total, double(state.iterations()) * kBatchJobs);
    state.counters["us/job"] = each * 1e6;
    ReportRatio(state, each);
}

void BM_JobBatch(benchmark::State& state)
{
    kiv::JobSystem::Init(Workers(state));
    RunBatches(state);
    kiv::JobSystem::Shutdown();
}
BENCHMARK(BM_JobBatch)->Arg(4)->Arg(12)->UseRealTime();

void BM_JobBatchInline(benchmark::State& state)
{
    RunBatches(state);
}
BENCHMARK(BM_JobBatchInline)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
