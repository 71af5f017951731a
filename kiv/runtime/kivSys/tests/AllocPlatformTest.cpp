// The platform layers under the allocators: the recursive lock, thread-local
// slots and virtual memory.

#include "platform/CriticalSection.h"
#include "platform/Tls.h"
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
TEST(PlatformCriticalSection, ReentersAndRefusesOtherThreads)
{
    platform::CriticalSection cs;
    cs.Initialize(512);
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // re-entry by the owner
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    cs.Leave();
    cs.Leave();
    std::thread([&] {
        otherGotIt = cs.TryEnter();
        if (otherGotIt)
            cs.Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
    cs.Delete();
}

TEST(PlatformCriticalSection, SerialisesContendedUpdates)
{
    platform::CriticalSection cs;
    cs.Initialize(0); // sleep at once: exercises the waiting path
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                platform::ScopedCriticalSection outer(cs);
                platform::ScopedCriticalSection inner(cs);
                ++counter;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(4 * 20000, counter);
    cs.Delete();
}

TEST(PlatformTls, SlotsArePerThread)
{
    const uint32_t slot = platform::TlsAlloc();
    ASSERT_NE(platform::kTlsInvalidIndex, slot);
    int mine = 0;
    EXPECT_TRUE(platform::TlsSetValue(slot, &mine));
    void* seen = &mine;
    std::thread([&] { seen = platform::TlsGetValue(slot); }).join();
    EXPECT_EQ(nullptr, seen);
    EXPECT_EQ(&mine, platform::TlsGetValue(slot));
    EXPECT_FALSE(platform::TlsSetValue(platform::kTlsSlotCount, &mine));
    EXPECT_EQ(nullptr, platform::TlsGetValue(platform::kTlsSlotCount));
    platform::TlsSetValue(slot, nullptr);
}

TEST(PlatformVirtualMemory, ReserveCommitDiscardDecommit)
{
    const size_t page = platform::GetVirtualPageSize();
    const size_t size = 16 * page;
    char* base = static_cast<char*>(platform::VirtualReserve(size));
    ASSERT_NE(nullptr, base);
    ASSERT_TRUE(platform::VirtualCommit(base, 4 * page));
    std::memset(base, 7, 4 * page);
    // Discarded pages stay usable: they read their old bytes or zeros.
    ASSERT_TRUE(platform::VirtualDiscard(base + 2 * page, 2 * page));
    EXPECT_TRUE(base[2 * page] == 7 || base[2 * page] == 0);
    base[3 * page] = 1;
    EXPECT_EQ(7, base[0]);
    EXPECT_TRUE(platform::VirtualDecommit(base, 4 * page));
    ASSERT_TRUE(platform::VirtualCommit(base, page));
    EXPECT_EQ(0, base[0]); // decommitted pages come back zeroed
    EXPECT_TRUE(platform::VirtualRelease(base, size));
}
} // namespace
