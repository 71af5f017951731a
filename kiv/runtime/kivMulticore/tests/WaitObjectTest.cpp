// The platform's events, semaphores and waits for one of several objects, which
// the job workers sleep on.
#include "platform/Event.h"
#include "platform/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace platform;

TEST(WaitObject, SemaphoreCountsUpToItsMaximum)
{
    Semaphore s(1, 3);
    EXPECT_EQ(1, s.GetCount());
    EXPECT_TRUE(s.Release(2));
    EXPECT_FALSE(s.Release(1)) << "past the maximum";
    EXPECT_FALSE(s.Release(0));
    EXPECT_EQ(3, s.GetCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0u, s.Wait(0));
    EXPECT_EQ(uint32_t(kWaitTimeout), s.Wait(0));

    Semaphore big(0x7FFFFFF0, 0x7FFFFFFF);
    EXPECT_FALSE(big.Release(0x20)) << "no overflow near the maximum";
    EXPECT_TRUE(big.Release(0x0F));
}

TEST(WaitObject, AutoResetEventLetsOneThroughManualResetAll)
{
    Event autoReset(false, false);
    EXPECT_EQ(uint32_t(kWaitTimeout), autoReset.Wait(0));
    autoReset.Set();
    autoReset.Set(); // already set: still one
    EXPECT_EQ(0u, autoReset.Wait(0));
    EXPECT_EQ(uint32_t(kWaitTimeout), autoReset.Wait(0));

    Event manual(true, true);
    EXPECT_EQ(0u, manual.Wait(0));
    EXPECT_EQ(0u, manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
    EXPECT_EQ(uint32_t(kWaitTimeout), manual.Wait(1));
}

TEST(WaitObject, WaitForAnyTakesTheLowestReadyIndex)
{
    Semaphore a(0, 10), b(1, 10), c(1, 10);
    WaitObject* objects[] = {&a, &b, &c};
    EXPECT_EQ(1u, WaitForAnyObject(objects, 3, 0));
    EXPECT_EQ(2u, WaitForAnyObject(objects, 3, 0));
    EXPECT_EQ(uint32_t(kWaitTimeout), WaitForAnyObject(objects, 3, 0));
    EXPECT_EQ(uint32_t(kWaitFailed), WaitForAnyObject(objects, 0, 0));
    WaitObject* withNull[] = {&a, nullptr};
    EXPECT_EQ(uint32_t(kWaitFailed), WaitForAnyObject(withNull, 2, 0));
}

TEST(WaitObject, NoWakeUpIsLostAmongManyWaiters)
{
    // Workers sleep on two semaphores as the job workers do; every count posted
    // must be taken by exactly one of them.
    const int kWaiters = 8;
    const int kPerSemaphore = 20000;
    Semaphore sems[2] = {Semaphore(0, 0x7FFFFFFF), Semaphore(0, 0x7FFFFFFF)};
    WaitObject* objects[] = {&sems[0], &sems[1]};
    std::atomic<int> taken[2] = {{0}, {0}};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
    {
        waiters.emplace_back([&] {
            for (;;)
            {
                const uint32_t r = WaitForAnyObject(objects, 2, kInfinite);
                if (stop.load())
                    return;
                ++taken[r];
            }
        });
    }
    std::thread producers[2];
    for (int s = 0; s < 2; ++s)
    {
        producers[s] = std::thread([&, s] {
            for (int i = 0; i < kPerSemaphore; ++i)
                sems[s].Release(1 + (i % 3 == 0));
        });
    }
    for (std::thread& p : producers)
        p.join();
    const int expected = kPerSemaphore + (kPerSemaphore + 2) / 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken[0].load() + taken[1].load() < 2 * expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    sems[0].Release(kWaiters);
    for (std::thread& w : waiters)
        w.join();
    EXPECT_EQ(expected, taken[0].load());
    EXPECT_EQ(expected, taken[1].load());
}
} // namespace
