#include "kivSys/TransientHeapAllocator.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using kiv::TransientHeapAllocator;
using kiv::uint32;
using kiv::uint8;

namespace
{
kiv::TraceLog s_transientLog("TransientTest", &kiv::g_defaultLog, kiv::TraceLog::kOn);
const char* const kTypeNames[TransientHeapAllocator::kNumTypes] = {"Particles", "Ropes", nullptr};

TransientHeapAllocator* MakeHeap(uint32 size)
{
    return new TransientHeapAllocator(size, false, kiv::kMemTagMisc, (uint32)s_transientLog.GetIndex(), 0, kTypeNames);
}
} // namespace

TEST(TransientHeapAllocator, TwoOneByteAllocationsUseThirtyTwoBytes)
{
    TransientHeapAllocator* heap = MakeHeap(0);
    EXPECT_EQ(TransientHeapAllocator::kDefaultSize, heap->GetSize());
    EXPECT_EQ(0u, (uint32)(size_t)heap->GetBase() % 16);
    uint8* a = static_cast<uint8*>(heap->Alloc(1, 0));
    uint8* b = static_cast<uint8*>(heap->Alloc(1, 1));
    EXPECT_EQ(heap->GetBase(), a);
    EXPECT_EQ(a + 16, b);
    EXPECT_EQ(32u, heap->GetUsed());
    EXPECT_EQ(1u, heap->GetTypeAllocs(0));
    EXPECT_EQ(16u, heap->GetTypeBytes(1));
    heap->Reset();
    EXPECT_EQ(0u, heap->GetUsed());
    EXPECT_EQ(0u, heap->GetTypeAllocs(0));
    EXPECT_EQ(a, heap->Alloc(5, 2));
    delete heap;
}

TEST(TransientHeapAllocator, OverflowReportsUsageAndEndsInAFatalError)
{
    TransientHeapAllocator* heap = MakeHeap(256);
    ASSERT_NE(nullptr, heap->Alloc(100, 0)); // 112
    ASSERT_NE(nullptr, heap->Alloc(20, 2));  // 32, unnamed type
    kiv::test::ScopedTraceCapture trace;
    kiv::test::ScopedAssertRecorder fatal;
    EXPECT_EQ(nullptr, heap->Alloc(200, 1));
    EXPECT_EQ(144u, heap->GetUsed());
    ASSERT_EQ(1u, fatal.Count());
    EXPECT_EQ(kiv::kAssertFatal, fatal.Get(0).m_kind);
    EXPECT_NE(std::string::npos,
              fatal.Get(0).m_text.find("Out of transient heap space allocating 208 bytes (112 of 256 bytes free)!\nSee tracelog for more info."));
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("Out of transient heap space (112 of 256 bytes free)!"));
    EXPECT_NE(std::string::npos, text.find("Allocation: 208 bytes of type Ropes"));
    // The name column is as wide as the longest used name ("(unknown)").
    EXPECT_NE(std::string::npos, text.find("  * Particles :      112 bytes in 1 allocs"));
    EXPECT_NE(std::string::npos, text.find("  * (unknown) :       32 bytes in 1 allocs"));
    EXPECT_NE(std::string::npos, text.find("  * Total     :      144 bytes in 2 allocs"));
    delete heap;
}

TEST(TransientHeapAllocator, TypeIndexIsCheckedInEveryBuild)
{
    TransientHeapAllocator* heap = MakeHeap(1024);
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_NE(nullptr, heap->Alloc(16, TransientHeapAllocator::kNumTypes)); // served, not counted
    EXPECT_NE(nullptr, heap->AllocThreadSafe(16, 99));
    for (uint32 t = 0; t < TransientHeapAllocator::kNumTypes; ++t)
        EXPECT_EQ(0u, heap->GetTypeAllocs(t));
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
#endif
    delete heap;
}

TEST(TransientHeapAllocator, ConcurrentAllocationsNeverOverlapNorPassTheEnd)
{
    const uint32 kThreads = 4;
    const uint32 kPerThread = 500;
    TransientHeapAllocator* heap = MakeHeap(kThreads * kPerThread * 32 + 64);
    std::vector<std::vector<uint8*>> got(kThreads);
    std::vector<std::thread> threads;
    for (uint32 t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([heap, t, &got] {
            for (uint32 i = 0; i < kPerThread; ++i)
            {
                uint8* p = static_cast<uint8*>(heap->AllocThreadSafe(17 + (i % 16), t));
                if (p)
                    got[t].push_back(p);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::vector<uint8*> all;
    uint32 count = 0;
    for (uint32 t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(kPerThread, heap->GetTypeAllocs(t));
        count += heap->GetTypeBytes(t);
        all.insert(all.end(), got[t].begin(), got[t].end());
    }
    EXPECT_EQ(count, heap->GetUsed());
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1] + 32, all[i]);

    // Full: the assertion, null, and the offset stays inside the block.
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, heap->AllocThreadSafe(128, 0));
    EXPECT_LE(heap->GetUsed(), heap->GetSize());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Transient heap full"));
#endif
    delete heap;
}

// Frames of random allocations: every block keeps its bytes until the reset, no
// block passes the end, and the heap block underneath stays intact.
TEST(TransientHeapAllocator, RandomisedFramesStayInsideTheBlock)
{
    TransientHeapAllocator* heap = MakeHeap(64 * 1024);
    std::mt19937 rng(5);
    struct Live
    {
        uint8* p;
        uint32 size;
        uint8 fill;
    };
    for (int frame = 0; frame < 20; ++frame)
    {
        std::vector<Live> live;
        for (;;)
        {
            const uint32 size = 1 + rng() % 2000;
            if (((size + 15) & ~15u) > heap->GetFree())
                break;
            uint8* p = static_cast<uint8*>(heap->Alloc(size, rng() % 3));
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(0u, (uint32)(size_t)p % 16);
            ASSERT_LE(p + size, heap->GetBase() + heap->GetSize());
            const uint8 fill = (uint8)rng();
            std::memset(p, fill, size);
            live.push_back(Live{p, size, fill});
        }
        for (const Live& l : live)
            for (uint32 k = 0; k < l.size; ++k)
                ASSERT_EQ(l.fill, l.p[k]);
        heap->Reset();
        EXPECT_TRUE(kiv::Alloc::CheckMemoryCorruption());
    }
    delete heap;
}

#if KIV_DEVELOPMENT
TEST(TransientHeapAllocator, GrowingIsNotSupported)
{
    kiv::test::ScopedAssertRecorder asserts;
    TransientHeapAllocator heap(256, true, kiv::kMemTagMisc, 0, 0, nullptr);
    EXPECT_TRUE(asserts.Contains("Growing heap not supported in game builds."));
    EXPECT_NE(nullptr, heap.Alloc(16, 0));
}
#endif

TEST(TransientHeapAllocator, RestoringAMarkReusesWhatFollowedIt)
{
    TransientHeapAllocator* heap = MakeHeap(256);
    heap->Alloc(20, 0);
    const TransientHeapAllocator::Mark mark = heap->GetMark();
    uint8* after = static_cast<uint8*>(heap->Alloc(40, 1));
    heap->Alloc(16, 1);
    EXPECT_EQ(96u, heap->GetUsed());
    heap->Restore(mark);
    EXPECT_EQ(32u, heap->GetUsed());
    // The counters keep what was allocated; the memory is handed out again.
    EXPECT_EQ(2u, heap->GetTypeAllocs(1));
    EXPECT_EQ(after, heap->Alloc(8, 1));
    delete heap;
}

#if KIV_DEVELOPMENT
TEST(TransientHeapAllocator, AStaleMarkIsRefused)
{
    kiv::test::ScopedAssertRecorder asserts;
    TransientHeapAllocator* heap = MakeHeap(256);
    heap->Alloc(64, 0);
    const TransientHeapAllocator::Mark mark = heap->GetMark();
    heap->Reset();
    heap->Alloc(16, 0);
    heap->Restore(mark);
    EXPECT_TRUE(asserts.Contains("mark.m_used <= m_used"));
    EXPECT_EQ(16u, heap->GetUsed());
    delete heap;
}
#endif
