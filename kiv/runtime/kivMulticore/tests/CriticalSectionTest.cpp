#include "kivMulticore/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace kiv
{
namespace
{
TEST(CriticalSection, BaseLockDoesNothing)
{
    std::unique_ptr<CriticalSectionBase> lock(new CriticalSectionBase());
    lock->Enter();
    lock->Enter();
    lock->Leave();
    // No owner: another thread gets through at once.
    std::thread other([&] {
        lock->Enter();
        lock->Leave();
    });
    other.join();
    lock->Leave();
}

TEST(CriticalSection, EnteredTwiceMustBeLeftTwice)
{
    std::unique_ptr<CriticalSectionBase> lock(new CriticalSection());
    std::atomic<bool> otherInside{false};
    std::atomic<bool> otherWaiting{false};
    lock->Enter();
    lock->Enter(); // recursive: does not block
    std::thread other([&] {
        otherWaiting = true;
        lock->Enter();
        otherInside = true;
        lock->Leave();
    });
    while (!otherWaiting)
        std::this_thread::yield();
    lock->Leave();
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(otherInside.load()) << "still held once";
    lock->Leave();
    other.join();
    EXPECT_TRUE(otherInside.load());
}
} // namespace
} // namespace kiv
