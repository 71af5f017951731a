// The threaded job system under load: several owner threads, each running many
// short-lived chains of jobs in groups separated by syncs, waiting for them and
// freeing them at once. Checks that every job runs exactly once, that a sync
// holds back every later job of its chain until the earlier ones have returned,
// and (under the sanitizers) that no completion touches a chain after its owner
// saw it done and freed it.

#include "kivMulticore/JobChain.h"

#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kiv
{
namespace
{
// One chain's work: kGroups groups of jobs, a sync between groups. A job of
// group g counts itself and checks that group g - 1 is complete.
struct StressRound
{
    enum { kGroups = 4, kMaxPerGroup = 12 };

    uint32 perGroup[kGroups] = {};
    std::atomic<uint32> done[kGroups];
    std::atomic<int> orderViolations{0};

    StressRound()
    {
        for (std::atomic<uint32>& d : done)
            d.store(0);
    }

    static void Run(const Job* job)
    {
        StressRound* round = reinterpret_cast<StressRound*>(uintptr_t(job->m_slots[25].m_userData));
        const uint32 group = uint32(job->m_slots[24].m_userData);
        if (group > 0 && round->done[group - 1].load() != round->perGroup[group - 1])
            ++round->orderViolations;
        ++round->done[group];
    }

    void AddTo(JobChain& chain, uint32 seed)
    {
        for (uint32 g = 0; g < kGroups; ++g)
        {
            perGroup[g] = 1 + (seed * 7 + g * 5) % kMaxPerGroup;
            if (g > 0)
                chain.AddSync();
            for (uint32 i = 0; i < perGroup[g]; ++i)
            {
                Job job;
                job.m_entry = &Run;
                job.AddUserData(uint64(reinterpret_cast<uintptr_t>(this)));
                job.AddUserData(g);
                chain.AddJob(job);
            }
        }
    }

    bool AllRanOnce() const
    {
        for (uint32 g = 0; g < kGroups; ++g)
        {
            if (done[g].load() != perGroup[g])
                return false;
        }
        return true;
    }
};

TEST(JobStress, ManyOwnersManyChainsManyWaits)
{
    test::JobSystemScope system(4);
    const int kOwners = 4;
    const uint32 kRounds = 600;
    std::atomic<int> wrongCounts{0};
    std::atomic<int> orderViolations{0};
    std::vector<std::thread> owners;
    for (int o = 0; o < kOwners; ++o)
    {
        owners.emplace_back([&, o] {
            for (uint32 r = 0; r < kRounds; ++r)
            {
                // Every kind of chain: stealing or not, either global queue, wake-ups
                // batched or not. Each is freed right after its wait.
                const JobChainOptions options = {(r + o) % 3 == 0, (r + o) % 2 == 0};
                StressRound round;
                {
                    JobChain chain(true, options);
                    const uint32 interval = (r % 4 == 3) ? 3 : 0;
                    chain.SetSemaphoreInterval(interval != 0, interval);
                    round.AddTo(chain, r * 31 + uint32(o));
                    chain.WaitUntilDone();
                    chain.SetSemaphoreInterval(false, 0);
                }
                if (!round.AllRanOnce())
                    ++wrongCounts;
                orderViolations += round.orderViolations.load();
            }
        });
    }
    for (std::thread& t : owners)
        t.join();
    EXPECT_EQ(0, wrongCounts.load());
    EXPECT_EQ(0, orderViolations.load());
}

// Round trips of one job at a time: the owner sleeps and is woken (or finds the
// chain done while it spins) thousands of times; a lost wake-up hangs the test.
TEST(JobStress, SingleJobRoundTripsNeverLoseAWakeUp)
{
    test::JobSystemScope system(2);
    JobChain chain(true, JobChainOptions{false, false});
    StressRound round;
    round.perGroup[0] = 10000;
    Job job;
    job.m_entry = &StressRound::Run;
    job.AddUserData(uint64(reinterpret_cast<uintptr_t>(&round)));
    job.AddUserData(0);
    for (uint32 i = 0; i < round.perGroup[0]; ++i)
    {
        chain.AddJob(job);
        chain.WaitUntilDone();
        ASSERT_EQ(i + 1, round.done[0].load());
    }
}
} // namespace
} // namespace kiv
