#include "kivMulticore/JobSystem.h"

#include "JobTestSupport.h"
#include "kivMulticore/JobChain.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"
#include "platform/Thread.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kiv
{
namespace
{
// Threads of this process named as job workers, as the system lists them (the
// test program's own name begins the same way, hence the exact match).
int CountWorkerThreads()
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    int n = 0;
    while (dirent* e = readdir(dir))
    {
        if (e->d_name[0] == '.')
            continue;
        char path[320];
        std::snprintf(path, sizeof(path), "/proc/self/task/%s/comm", e->d_name);
        if (FILE* f = std::fopen(path, "r"))
        {
            char name[32] = {};
            if (std::fgets(name, sizeof(name), f) && std::strcmp(name, "kivMulticore\n") == 0)
                ++n;
            std::fclose(f);
        }
    }
    closedir(dir);
    return n;
}

// Workers name themselves once running, and an ended thread may linger in the
// system's list for a moment: poll for the expected count.
bool WaitForWorkerThreads(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CountWorkerThreads() != expected)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::atomic<int> s_ran{0};
void CountRun(const Job*)
{
    ++s_ran;
}

TEST(JobSystem, ShutdownJoinsEveryThreadAndLeavesNoLeak)
{
    AllocGlobals* globals = Alloc::GetAllocGlobals();
    const uint32 savedBaseline = globals->m_leakBaseline;
    ASSERT_TRUE(WaitForWorkerThreads(0));
    globals->m_leakBaseline = globals->m_nextAllocNumber;

    ASSERT_EQ(1, JobSystem::Init(6));
    EXPECT_EQ(6u, JobSystem::GetWorkerCount());
    EXPECT_TRUE(WaitForWorkerThreads(6));
    s_ran = 0;
    {
        JobChain chain(true);
        Job job;
        job.m_entry = &CountRun;
        for (int i = 0; i < 100; ++i)
            chain.AddJob(job);
    }
    EXPECT_EQ(100, s_ran.load()) << "ending the chain waited for its jobs";
    JobSystem::Shutdown();
    EXPECT_FALSE(JobSystem::IsMulticoreEnabled());
    EXPECT_TRUE(WaitForWorkerThreads(0));
#if KIV_DEVELOPMENT
    // Only the development build tracks blocks well enough to name leaks.
    EXPECT_TRUE(Alloc::ReportAllLeaks());
#endif
    globals->m_leakBaseline = savedBaseline;
}

TEST(JobSystem, ThreadCountOverrideChoosesTheWorkers)
{
    test::ScopedTraceCapture trace;
    {
        test::ScopedOption<int> none("Multicore/Thread Count Override", 0);
        EXPECT_EQ(1, CPUCount(true));
        EXPECT_FALSE(JobSystem::IsMulticoreEnabled());
        EXPECT_EQ(1u, JobSystem::GetWorkerCount());
        // Without workers a job runs on the caller, at once.
        s_ran = 0;
        JobChain chain(true);
        Job job;
        job.m_entry = &CountRun;
        chain.AddJob(job);
        EXPECT_EQ(1, s_ran.load());
    }
    EXPECT_NE(std::string::npos, trace.Text().find("CPUCount() logical = "));
    EXPECT_NE(std::string::npos, trace.Text().find("g_numThreadsOverride = 0"));
    {
        test::ScopedOption<int> two("Multicore/Thread Count Override", 2);
        EXPECT_EQ(1, CPUCount(true));
        EXPECT_TRUE(JobSystem::IsMulticoreEnabled());
        EXPECT_EQ(2u, JobSystem::GetWorkerCount());
        JobSystem::Shutdown();
    }
    EXPECT_NE(std::string::npos, trace.Text().find("Creating 2 thread(s)."));
    EXPECT_NE(std::string::npos, trace.Text().find("Waiting for thread(s) to complete."));
    EXPECT_NE(std::string::npos, trace.Text().find("Finished deleting 2 thread(s)."));
    {
        test::ScopedOption<int> two("Multicore/Thread Count Override", 2);
        EXPECT_EQ(1, CPUCount(false)) << "threads not allowed";
        EXPECT_FALSE(JobSystem::IsMulticoreEnabled());
    }
}

TEST(JobSystem, OverrideIsAlsoNamedThreadCount)
{
    OptionBase* option = OptionManager::Get()->FindOptionByName("ThreadCount");
    ASSERT_NE(nullptr, option);
    EXPECT_EQ(OptionManager::Get()->FindOptionByName("Multicore/Thread Count Override"), option);
    EXPECT_EQ(0x22u, option->GetFlags() & kOptionFlagUserMask);
}

TEST(JobSystem, TooManyThreadsAreCutToTheTable)
{
    test::ScopedAssertRecorder asserts;
    ASSERT_EQ(1, JobSystem::Init(40));
    EXPECT_EQ(uint32(JobSystem::kMaxThreadCount), JobSystem::GetWorkerCount());
    JobSystem::Shutdown();
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("(numThreads > 0) && (numThreads <= kMaxThreadCount)"));
#endif
}

TEST(JobSystem, ShutdownWithABegunChainIsReported)
{
    test::ScopedAssertRecorder asserts;
    ASSERT_EQ(1, JobSystem::Init(1));
    {
        JobChain chain(true);
        JobSystem::Shutdown();
    }
    EXPECT_FALSE(JobSystem::IsMulticoreEnabled());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("g_chainList == 0"));
    EXPECT_TRUE(asserts.Contains("g_jobSysIsInitialized == true")) << "the chain ended after shut-down";
#endif
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
struct HoldLog
{
    std::atomic<int> count{0};
    std::atomic<int> onCaller{0};
    uint32 caller = 0;

    static void Entry(const Job* job)
    {
        HoldLog* log = reinterpret_cast<HoldLog*>(uintptr_t(job->m_slots[Job::kMaxInputSourcesAndUserData - 1].m_userData));
        if (platform::GetCurrentThreadId() == log->caller)
            ++log->onCaller;
        ++log->count;
    }
    Job MakeJob()
    {
        Job job;
        job.m_entry = &Entry;
        job.AddUserData(uint64(reinterpret_cast<uintptr_t>(this)));
        return job;
    }
};

TEST(JobSystem, HeldWorkersStartNoJobUntilReleased)
{
    test::JobSystemScope system(2);
    EXPECT_EQ(0u, JobSystem::GetHoldCount());
    JobSystem::HoldWorkers();
    JobSystem::HoldWorkers(); // holds nest

    HoldLog workers;
    workers.caller = platform::GetCurrentThreadId();
    JobChain noStealing(true, JobChainOptions{false, false});
    for (int i = 0; i < 3; ++i)
        noStealing.AddJob(workers.MakeJob());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, workers.count.load());

    // An owner waiting for its chain runs the jobs itself meanwhile.
    HoldLog owner;
    owner.caller = platform::GetCurrentThreadId();
    JobChain stealing(true);
    for (int i = 0; i < 3; ++i)
        stealing.AddJob(owner.MakeJob());
    stealing.WaitUntilDone();
    EXPECT_EQ(3, owner.onCaller.load());

    JobSystem::ReleaseWorkers();
    EXPECT_EQ(1u, JobSystem::GetHoldCount());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(0, workers.count.load());
    JobSystem::ReleaseWorkers();
    JobSystem::ReleaseWorkers(); // not below 0
    EXPECT_EQ(0u, JobSystem::GetHoldCount());
    noStealing.WaitUntilDone();
    EXPECT_EQ(3, workers.count.load());
    EXPECT_EQ(0, workers.onCaller.load());
}

// Regression: a shut-down whose wake fell between a held worker's checks and its
// wait left that worker asleep, and the join hung. Many rounds give the race its chances.
TEST(JobSystem, ShutdownNeverLosesTheWakeOfAHeldWorker)
{
    for (int round = 0; round < 300; ++round)
    {
        test::JobSystemScope system(2);
        JobSystem::HoldWorkers();
        HoldLog log;
        JobChain chain(true);
        chain.AddJob(log.MakeJob()); // wakes the workers into the hold
        chain.WaitUntilDone();
        ASSERT_EQ(1, log.count.load());
        JobSystem::ReleaseWorkers();
        JobSystem::HoldWorkers(); // a release and a new hold race the workers too
    } // each round's shut-down joins workers that may be entering the hold
    JobSystem::ReleaseWorkers();
}

TEST(JobSystem, ShutdownEndsHeldWorkers)
{
    {
        test::JobSystemScope system(2);
        JobSystem::HoldWorkers();
        HoldLog log;
        JobChain chain(true);
        chain.AddJob(log.MakeJob());
        chain.WaitUntilDone(); // the owner ran it
        EXPECT_EQ(1, log.count.load());
    } // joins the held workers
    // A new start-up begins with no hold.
    test::JobSystemScope again(1);
    EXPECT_EQ(0u, JobSystem::GetHoldCount());
    HoldLog log;
    JobChain chain(true, JobChainOptions{false, false});
    chain.AddJob(log.MakeJob());
    chain.WaitUntilDone();
    EXPECT_EQ(1, log.count.load());
}
} // namespace
} // namespace kiv
