#include "platform/SpinLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform
{
namespace
{
TEST(SpinLock, ReentersAndTriesWithoutWaiting)
{
    SpinLock lock;
    lock.Initialize();
    lock.Enter();
    lock.Enter(); // the owner re-enters
    EXPECT_TRUE(lock.TryEnter());
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = lock.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    lock.Leave();
    lock.Leave();
    lock.Leave();
    std::thread again([&] {
        otherGotIt = lock.TryEnter();
        if (otherGotIt)
            lock.Leave();
    });
    again.join();
    EXPECT_TRUE(otherGotIt);
    lock.Delete();
}

// Many threads change unguarded data under the lock, some through nested
// entries: no update is lost, and the lock ends free.
TEST(SpinLock, KeepsEveryChangeUnderContention)
{
    SpinLock lock;
    lock.Initialize(16); // few pauses: waiters reach the yielding path too
    const int kThreads = 6;
    const int kRounds = 20000;
    uint32_t counter = 0;
    uint32_t pairs[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                ScopedSpinLock outer(lock);
                ++counter;
                if ((i + t) % 4 == 0)
                {
                    ScopedSpinLock inner(lock);
                    ++pairs[0];
                    ++pairs[1];
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(uint32_t(kThreads * kRounds), counter);
    EXPECT_EQ(pairs[0], pairs[1]);
    EXPECT_EQ(uint32_t(kThreads * kRounds / 4), pairs[0]);
    EXPECT_TRUE(lock.TryEnter());
    lock.Leave();
    lock.Delete();
}
} // namespace
} // namespace platform
