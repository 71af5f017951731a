#include "kivMulticore/JobChain.h"

#include "JobSystemInternal.h"
#include "JobTestSupport.h"
#include "platform/Thread.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kiv
{
namespace
{
// A three-stage computation separated by syncs:
//   stage 1: kSquares jobs, a[i] = i * i + seed
//   stage 2: kSums jobs, b[j] = sum of one slice of a (checks stage 1 is complete)
//   stage 3: one job, total = sum of b (checks stage 2 is complete)
// The result must not depend on how, where or in what order the jobs ran.
struct Pipeline
{
    // Two rounds of it fit the secondary queue (191 elements) even when no worker
    // has popped anything yet.
    enum { kSquares = 64, kSums = 8, kSlice = kSquares / kSums };

    uint64 seed = 0;
    uint64 a[kSquares] = {};
    uint64 b[kSums] = {};
    uint64 total = 0;
    std::atomic<int> squaresDone{0};
    std::atomic<int> sumsDone{0};
    std::atomic<int> orderViolations{0};

    static Pipeline* From(const Job* job) { return reinterpret_cast<Pipeline*>(uintptr_t(job->m_slots[25].m_userData)); }
    static uint32 Index(const Job* job) { return uint32(job->m_slots[24].m_userData); }

    static void Square(const Job* job)
    {
        Pipeline* p = From(job);
        const uint32 i = Index(job);
        p->a[i] = uint64(i) * i + p->seed;
        ++p->squaresDone;
    }
    static void Sum(const Job* job)
    {
        Pipeline* p = From(job);
        if (p->squaresDone.load() != kSquares)
            ++p->orderViolations;
        const uint32 j = Index(job);
        uint64 s = 0;
        for (uint32 i = j * kSlice; i < (j + 1) * kSlice; ++i)
            s += p->a[i];
        p->b[j] = s;
        ++p->sumsDone;
    }
    static void Total(const Job* job)
    {
        Pipeline* p = From(job);
        if (p->sumsDone.load() != kSums)
            ++p->orderViolations;
        uint64 s = 0;
        for (uint64 v : p->b)
            s += v;
        p->total = s;
    }

    Job MakeJob(JobEntry entry, uint32 index)
    {
        Job job;
        job.m_entry = entry;
        job.AddUserData(uint64(reinterpret_cast<uintptr_t>(this)));
        job.AddUserData(index);
        return job;
    }

    void AddTo(JobChain& chain)
    {
        for (uint32 i = 0; i < kSquares; ++i)
            chain.AddJob(MakeJob(&Square, i));
        chain.AddSync();
        for (uint32 j = 0; j < kSums; ++j)
            chain.AddJob(MakeJob(&Sum, j));
        chain.AddSync();
        chain.AddJob(MakeJob(&Total, 0));
    }

    uint64 Expected() const
    {
        uint64 s = 0;
        for (uint64 i = 0; i < kSquares; ++i)
            s += i * i + seed;
        return s;
    }
};

struct ChainMode
{
    const char* name;
    uint32 workers;
    bool disableMulticore;
    bool stealingOption;
    JobChainOptions options;
    uint32 semaphoreInterval;
};

const ChainMode kModes[] = {
    {"inline", 0, false, true, {false, true}, 0},
    {"one worker", 1, false, true, {false, true}, 0},
    {"four workers", 4, false, true, {false, true}, 0},
    {"secondary queue", 4, false, true, {true, true}, 0},
    {"semaphore interval 4", 4, false, true, {false, true}, 4},
    {"stealing option off", 4, false, false, {false, true}, 0},
    {"chain without stealing", 2, false, true, {false, false}, 0},
    {"Disable Multicore", 4, true, true, {false, true}, 0},
};

TEST(JobChain, ResultsAreTheSameThreadedAndInline)
{
    for (const ChainMode& mode : kModes)
    {
        SCOPED_TRACE(mode.name);
        test::JobSystemScope system(mode.workers);
        EXPECT_EQ(mode.workers != 0, JobSystem::IsMulticoreEnabled());
        test::ScopedOption<bool> disable("kivMulticore/Disable Multicore", mode.disableMulticore);
        test::ScopedOption<bool> stealing("kivMulticore/Optimize: Enable Job Stealing", mode.stealingOption);
        JobChain chain(true, mode.options);
        // The same chain twice: a chain is reusable after each wait.
        for (uint64 round = 0; round < 2; ++round)
        {
            Pipeline p;
            p.seed = round * 1000 + 17;
            chain.SetSemaphoreInterval(mode.semaphoreInterval != 0, mode.semaphoreInterval);
            p.AddTo(chain);
            chain.WaitUntilDone();
            chain.SetSemaphoreInterval(false, 0);
            EXPECT_EQ(p.Expected(), p.total);
            EXPECT_EQ(0, p.orderViolations.load());
        }
    }
}

TEST(JobChain, WaitOnAnIdleChainReturnsAtOnce)
{
    test::JobSystemScope system(2);
    JobChain chain(true);
    chain.AddSync(); // dropped: nothing to separate
    chain.WaitUntilDone();
    chain.Kick();
    Pipeline p;
    chain.AddJob(p.MakeJob(&Pipeline::Square, 3));
    chain.WaitUntilDone();
    EXPECT_EQ(1, p.squaresDone.load());
}

// Records the thread every job ran on.
struct ThreadLog
{
    std::atomic<uint32> threads[16];
    std::atomic<int> count{0};
    std::atomic<int> beforeSync{0};
    std::atomic<int> violations{0};

    static ThreadLog* From(const Job* job) { return reinterpret_cast<ThreadLog*>(uintptr_t(job->m_slots[25].m_userData)); }
    static void First(const Job* job)
    {
        ThreadLog* log = From(job);
        log->threads[log->count++].store(platform::GetCurrentThreadId());
        ++log->beforeSync;
    }
    static void Second(const Job* job)
    {
        ThreadLog* log = From(job);
        if (log->beforeSync.load() != 4)
            ++log->violations;
        log->threads[log->count++].store(platform::GetCurrentThreadId());
    }
    Job MakeJob(JobEntry entry)
    {
        Job job;
        job.m_entry = entry;
        job.AddUserData(uint64(reinterpret_cast<uintptr_t>(this)));
        return job;
    }
};

TEST(JobChain, WaitingOwnerStealsItsQueuedJobsAcrossSyncs)
{
    test::JobSystemScope system(1);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning(); // the only worker is now taken

    ThreadLog log;
    JobChain chain(true);
    for (int i = 0; i < 4; ++i)
        chain.AddJob(log.MakeJob(&ThreadLog::First));
    chain.AddSync();
    for (int i = 0; i < 4; ++i)
        chain.AddJob(log.MakeJob(&ThreadLog::Second));
    chain.WaitUntilDone();

    ASSERT_EQ(8, log.count.load());
    EXPECT_EQ(0, log.violations.load());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(platform::GetCurrentThreadId(), log.threads[i].load()) << i;
    blocker.Release();
    busy.WaitUntilDone();
}

TEST(JobChain, ChainWithoutStealingWaitsForTheWorkers)
{
    test::JobSystemScope system(1);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning();

    ThreadLog log;
    JobChain chain(true, JobChainOptions{false, false});
    for (int i = 0; i < 4; ++i)
        chain.AddJob(log.MakeJob(&ThreadLog::First));
    std::thread releaser([&] { blocker.Release(); });
    chain.WaitUntilDone();
    releaser.join();
    ASSERT_EQ(4, log.count.load());
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(platform::GetCurrentThreadId(), log.threads[i].load()) << i;
    busy.WaitUntilDone();
}

TEST(JobChain, DisableMulticoreRunsEachJobOnTheCallerAfterTheEarlierOnes)
{
    test::JobSystemScope system(2);
    ThreadLog log;
    JobChain chain(true, JobChainOptions{false, false});
    for (int i = 0; i < 4; ++i)
        chain.AddJob(log.MakeJob(&ThreadLog::First));
    {
        test::ScopedOption<bool> disable("kivMulticore/Disable Multicore", true);
        // Waits for the four queued jobs, then runs here, synchronously.
        chain.AddJob(log.MakeJob(&ThreadLog::Second));
        ASSERT_EQ(5, log.count.load()) << "done when AddJob returns";
    }
    chain.WaitUntilDone();
    EXPECT_EQ(0, log.violations.load());
    EXPECT_EQ(platform::GetCurrentThreadId(), log.threads[4].load());
}

TEST(JobChain, SemaphoreIntervalBatchesWakeUps)
{
    test::JobSystemScope system(1);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning(); // nothing consumes semaphore counts from here on

    WorkSignal& primary = GetJobSystemGlobals().m_signal;
    const int32 base = primary.GetPending();
    Pipeline p;
    JobChain chain(true);
    chain.SetSemaphoreInterval(true, 4);
    std::vector<int32> posted;
    for (uint32 i = 0; i < 10; ++i)
    {
        chain.AddJob(p.MakeJob(&Pipeline::Square, i));
        posted.push_back(primary.GetPending() - base);
    }
    EXPECT_EQ((std::vector<int32>{0, 0, 0, 4, 4, 4, 4, 8, 8, 8}), posted);
    chain.SetSemaphoreInterval(false, 0);
    EXPECT_EQ(10, primary.GetPending() - base) << "the last 2 are posted when batching stops";
    blocker.Release();
    chain.WaitUntilDone();
    busy.WaitUntilDone();
    EXPECT_EQ(10, p.squaresDone.load());
}

TEST(JobChain, WaitingPostsTheWakeUpsHeldBackByTheInterval)
{
    test::JobSystemScope system(1);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning(); // nothing consumes semaphore counts from here on

    WorkSignal& primary = GetJobSystemGlobals().m_signal;
    const int32 base = primary.GetPending();
    Pipeline p;
    JobChain chain(true); // stealing: the owner runs its jobs while the worker is held
    chain.SetSemaphoreInterval(true, 4);
    for (uint32 i = 0; i < 10; ++i)
        chain.AddJob(p.MakeJob(&Pipeline::Square, i));
    EXPECT_EQ(8, primary.GetPending() - base);
    chain.WaitUntilDone();
    EXPECT_EQ(10, primary.GetPending() - base) << "the last 2 are posted when the owner waits";
    EXPECT_EQ(10, p.squaresDone.load());
    chain.SetSemaphoreInterval(false, 0);
    blocker.Release();
    busy.WaitUntilDone();
}

TEST(JobChain, FullGlobalQueueIsWaitedOut)
{
    test::JobSystemScope system(1);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning(); // nothing leaves the primary queue from here on

    test::ScopedAssertRecorder asserts;
    // Frees the worker once the owner has filled the queue (and, where assertions
    // exist, has found it full).
    std::thread releaser([&] {
        for (bool full = false; !full; std::this_thread::yield())
        {
            JobLock lock;
            full = GetJobSystemGlobals().m_primary.full();
        }
#if KIV_DEVELOPMENT
        while (asserts.Count() == 0)
            std::this_thread::yield();
#endif
        blocker.Release();
    });
    Pipeline p;
    JobChain chain(true, JobChainOptions{false, false});
    for (uint32 i = 0; i < uint32(kPrimaryQueueSize); ++i)
        chain.AddJob(p.MakeJob(&Pipeline::Square, i % Pipeline::kSquares));
    chain.WaitUntilDone();
    releaser.join();
    busy.WaitUntilDone();
    EXPECT_EQ(int(kPrimaryQueueSize), p.squaresDone.load()) << "no job was dropped";
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
}

TEST(JobChain, JobsBehindASyncWaitForRoomInAFullQueue)
{
    test::JobSystemScope system(1);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning();

    test::ScopedAssertRecorder asserts;
    const JobChainOptions noStealing = {false, false};
    Pipeline behind;
    JobChain chain(true, noStealing);
    chain.AddJob(behind.MakeJob(&Pipeline::Square, 0));
    chain.AddSync();
    for (uint32 i = 1; i <= 20; ++i)
        chain.AddJob(behind.MakeJob(&Pipeline::Square, i));
    // Fill the rest of the primary queue: when the first job completes, only the
    // slot it left is free for the 20 jobs behind the sync.
    Pipeline filler;
    JobChain other(true, noStealing);
    for (uint32 i = 0; i < uint32(kPrimaryQueueSize) - 2; ++i)
        other.AddJob(filler.MakeJob(&Pipeline::Square, i % Pipeline::kSquares));
    EXPECT_EQ(0u, asserts.Count());
    blocker.Release();
    chain.WaitUntilDone();
    other.WaitUntilDone();
    busy.WaitUntilDone();
    EXPECT_EQ(21, behind.squaresDone.load()) << "no job behind the sync was lost";
    EXPECT_EQ(int(kPrimaryQueueSize) - 2, filler.squaresDone.load());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("next != m_head"));
#endif
}

TEST(JobChain, SemaphoreIntervalNeedsItsOption)
{
    test::JobSystemScope system(1);
    test::ScopedOption<bool> interval("kivMulticore/Optimize: Enable Semaphore Interval", false);
    test::Blocker blocker;
    JobChain busy(true);
    busy.AddJob(blocker.MakeJob());
    blocker.WaitUntilRunning();
    WorkSignal& primary = GetJobSystemGlobals().m_signal;
    const int32 base = primary.GetPending();
    Pipeline p;
    JobChain chain(true);
    chain.SetSemaphoreInterval(true, 4);
    chain.AddJob(p.MakeJob(&Pipeline::Square, 0));
    EXPECT_EQ(1, primary.GetPending() - base) << "posted at once";
    blocker.Release();
    chain.WaitUntilDone();
    busy.WaitUntilDone();
}

TEST(JobChain, MisuseIsReported)
{
    test::JobSystemScope system(2);
    test::ScopedAssertRecorder asserts;
    Pipeline p;
    {
        JobChain chain(true);
        chain.AddJob(p.MakeJob(&Pipeline::Square, 0));
        std::thread other([&] { chain.AddJob(p.MakeJob(&Pipeline::Square, 1)); });
        other.join();
        chain.WaitUntilDone();
        chain.AddWaitForNotify(1);
        JobChain target(true);
        chain.Notify(target);
        chain.SetSemaphoreInterval(true, 4);
        chain.End();
        chain.SetSemaphoreInterval(false, 0);
    }
    EXPECT_EQ(2, p.squaresDone.load()) << "the job of the wrong thread still runs";
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("only one thread may add jobs to this job chain"));
    EXPECT_TRUE(asserts.Contains("m_semaphoreInterval == 0"));
    EXPECT_EQ(4u, asserts.Count()) << "owner, wait-for-notify, notify, interval";
#endif
}

TEST(JobChain, OversizedJobStackIsReported)
{
    test::JobSystemScope system(1);
    test::ScopedAssertRecorder asserts;
    Pipeline p;
    JobChain chain(true);
    Job job = p.MakeJob(&Pipeline::Square, 0);
    job.m_stackSize = JobSystem::kStackSize;
    job.m_scratchSize = 16;
    chain.AddJob(job);
    chain.WaitUntilDone();
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("(job.GetScratchSize() + job.GetStackSize()) <= kStackSize"));
#endif
}
} // namespace
} // namespace kiv
