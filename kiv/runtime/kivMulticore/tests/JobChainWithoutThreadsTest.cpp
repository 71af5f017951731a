#include "kivMulticore/JobChain.h"
#include "kivMulticore/JobSystem.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv
{
namespace
{
// Appends the job's letter to a shared text, to see the order jobs ran in.
std::string s_order;
void Append(const Job* job)
{
    s_order.push_back(char(job->m_slots[25].m_userData));
}
Job Letter(char c)
{
    Job job;
    job.m_entry = &Append;
    job.AddUserData(uint64(c));
    return job;
}

class InlineChains : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(JobSystem::IsMulticoreEnabled()) << "these chains run without worker threads";
        s_order.clear();
    }
};

TEST_F(InlineChains, JobsRunAtOnceUntilAWaitForNotify)
{
    JobChain a(true);
    JobChain b(true);
    JobChain c(true);
    a.AddJob(Letter('1'));
    EXPECT_EQ("1", s_order);
    a.AddWaitForNotify(2);
    a.AddJob(Letter('2'));
    a.AddJob(Letter('3'));
    a.WaitUntilDone(); // does not run anything
    EXPECT_EQ("1", s_order);
    b.Notify(a);
    EXPECT_EQ("1", s_order) << "one notify of two";
    c.Notify(a);
    EXPECT_EQ("123", s_order);
    a.AddJob(Letter('4'));
    EXPECT_EQ("1234", s_order);
}

TEST_F(InlineChains, NotifyWaitsBehindTheNotifyingChainsOwnWork)
{
    JobChain first(true);
    JobChain second(true);
    JobChain third(true);
    third.AddWaitForNotify(1);
    third.AddJob(Letter('t'));
    second.AddWaitForNotify(1);
    second.AddJob(Letter('s'));
    second.Notify(third); // queued behind second's job
    EXPECT_EQ("", s_order);
    first.Notify(second);
    EXPECT_EQ("st", s_order) << "second's job, then its notify advances third";
}

TEST_F(InlineChains, SecondWaitStopsTheQueueAgain)
{
    JobChain a(true);
    JobChain b(true);
    a.AddWaitForNotify(1);
    a.AddJob(Letter('x'));
    b.Notify(a);
    EXPECT_EQ("x", s_order);
    a.AddJob(Letter('y'));
    EXPECT_EQ("xy", s_order) << "queue empty again: runs at once";
}

TEST_F(InlineChains, MisuseIsReported)
{
    test::ScopedAssertRecorder asserts;
    {
        JobChain a(true);
        JobChain b(true);
        b.Notify(a); // a awaits nothing
        a.AddWaitForNotify(1);
        a.AddWaitForNotify(1);
        a.AddJob(Letter('z')); // never notified: freed with the chain, never run
    }
    EXPECT_EQ("", s_order);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("static_cast<JobChainImplWithoutThreads*>(jobChain)->m_notifyCount > 0"));
    EXPECT_TRUE(asserts.Contains("m_notifyCount == 0"));
#endif
}
} // namespace
} // namespace kiv
