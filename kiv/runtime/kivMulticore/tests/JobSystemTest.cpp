#include "kivMulticore/JobSystem.h"

#include "JobTestSupport.h"
#include "kivMulticore/JobChain.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kiv
{
namespace
{
// Threads of this process, as the system lists them.
int CountProcessThreads()
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    int n = 0;
    while (dirent* e = readdir(dir))
    {
        if (e->d_name[0] != '.')
            ++n;
    }
    closedir(dir);
    return n;
}

// A joined thread may linger in the system's list for a moment after it ended.
bool WaitForThreadCount(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CountProcessThreads() != expected)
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
    const int before = CountProcessThreads();
    ASSERT_GT(before, 0);
    globals->m_leakBaseline = globals->m_nextAllocNumber;

    ASSERT_EQ(1, JobSystem::Init(6));
    EXPECT_EQ(6u, JobSystem::GetWorkerCount());
    EXPECT_EQ(before + 6, CountProcessThreads());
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
    EXPECT_TRUE(WaitForThreadCount(before));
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
