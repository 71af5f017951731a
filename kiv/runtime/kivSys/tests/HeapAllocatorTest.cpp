// The heap allocators: a randomised run on every kind, memory-block limits, the
// OS heap's page handling, aligned blocks, locking and the out-of-memory policy.

#include "kivSys/GameHeapAllocator.h"

#include "AllocTestSupport.h"
#include "kivSys/Assert.h"
#include "kivSys/CHeapAllocator.h"
#include "kivSys/Heap.h"
#include "kivSys/MemHeapAllocator.h"
#include "kivSys/OSHeapAllocator.h"
#include "kivSys/ThreadSafeMemHeapAllocator.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace kiv
{
namespace
{
struct LiveBlock
{
    uint8* p;
    uint32 size;
    uint8 fill;
};

bool Intact(const LiveBlock& b)
{
    for (uint32 i = 0; i < b.size; ++i)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

// Random allocs, aligned allocs, reallocs and frees on `heap`, checking every
// block's contents, the block count and the corruption check as it goes.
void RandomRun(HeapAllocator* heap, uint32 seed, int steps, uint32 maxSize)
{
    std::vector<LiveBlock> live;
    std::mt19937 rng(seed);
    for (int step = 0; step < steps; ++step)
    {
        uint32 op = rng() % 10;
        if (op < 4 || live.empty())
        {
            uint32 size = rng() % maxSize;
            SetAllocationSite(__FILE__, __LINE__);
            uint8* p = static_cast<uint8*>(op == 0 ? heap->AllocAligned(128, size, kMemTagMisc)
                                                   : heap->Alloc(size, kMemTagMisc));
            if (!p)
                continue;
            ASSERT_TRUE(heap->IsValidBlock(p));
            ASSERT_GE(heap->GetSize(p), size);
            if (op == 0)
            {
                ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 128);
            }
            uint8 fill = uint8(rng());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            uint32 index = rng() % live.size();
            LiveBlock& b = live[index];
            ASSERT_TRUE(Intact(b)) << step;
            if (op < 6)
            {
                uint32 size = rng() % maxSize;
                uint8* p = static_cast<uint8*>(heap->Realloc(b.p, size));
                if (!p)
                    continue;
                ASSERT_GE(heap->GetSize(p), size);
                uint32 kept = b.size < size ? b.size : size;
                for (uint32 i = 0; i < kept; ++i)
                    ASSERT_EQ(b.fill, p[i]);
                std::memset(p, b.fill, size);
                b.p = p;
                b.size = size;
            }
            else
            {
                heap->Free(b.p);
                live[index] = live.back();
                live.pop_back();
            }
        }
        if (step % 1000 == 0)
        {
            ASSERT_TRUE(heap->ReportCorruption());
        }
    }
    ASSERT_TRUE(heap->ReportCorruption());
    ASSERT_TRUE(Alloc::CheckMemoryCorruption());
    for (const LiveBlock& b : live)
    {
        ASSERT_TRUE(Intact(b));
        heap->Free(b.p);
    }
}

TEST(HeapAllocators, RandomisedRunOnEveryKind)
{
    constexpr uint32 kBlockSize = 2 * 1024 * 1024;
    void* block1 = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc);
    void* block2 = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc);
    {
        MemHeapAllocator memHeap(block1, kBlockSize, 16, "RandomMemHeap");
        ThreadSafeMemHeapAllocator safeHeap(block2, kBlockSize, 16, "RandomSafeHeap");
        struct Case
        {
            HeapAllocator* heap;
            bool startsEmpty;
        } const kCases[] = {
            {&memHeap, true},
            {&safeHeap, true},
            {test::SharedOSHeap(), false},
            {static_cast<HeapAllocator*>(Alloc::GetDefaultHeapAllocator()), false},
        };
        uint32 seed = 7;
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.heap->GetName());
            const uint32 bytesBefore = c.heap->GetBytesInUse();
            RandomRun(c.heap, seed++, 6000, 3000);
            if (c.startsEmpty)
            {
                EXPECT_TRUE(c.heap->IsEmpty());
            }
            EXPECT_EQ(bytesBefore, c.heap->GetBytesInUse());
        }
    }
    Alloc::GetDefaultAllocator()->Free(block2);
    Alloc::GetDefaultAllocator()->Free(block1);
}

TEST(HeapAllocators, MemoryBlockHeapNeverLeavesItsBlock)
{
    constexpr uint32 kBlockSize = 64 * 1024;
    constexpr uint32 kMargin = 64;
    uint8* raw = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize + 2 * kMargin, kMemTagAlloc));
    std::memset(raw, 0x5A, kBlockSize + 2 * kMargin);
    uint8* block = raw + kMargin;
    std::vector<void*> blocks;
    {
        MemHeapAllocator heap(block, kBlockSize, 16, "SmallHeap");
        for (;;)
        {
            void* p = KIV_ALLOC(&heap, 1000, kMemTagMisc);
            if (!p)
                break; // not the default heap: null, no fatal report
            std::memset(p, 0x11, 1000);
            blocks.push_back(p);
            ASSERT_LT(blocks.size(), 100u);
        }
        EXPECT_GE(blocks.size(), 50u);
        for (void* p : blocks)
        {
            EXPECT_GE(static_cast<uint8*>(p), block);
            EXPECT_LE(static_cast<uint8*>(p) + 1000, block + kBlockSize);
        }
        EXPECT_EQ(nullptr, heap.AllocEx(kBlockSize, kMemTagMisc));
        for (void* p : blocks)
            heap.Free(p);
        EXPECT_TRUE(heap.IsEmpty());
    }
    for (uint32 i = 0; i < kMargin; ++i)
    {
        ASSERT_EQ(0x5A, raw[i]);
        ASSERT_EQ(0x5A, raw[kMargin + kBlockSize + i]);
    }
    Alloc::GetDefaultAllocator()->Free(raw);
}

TEST(HeapAllocators, OSHeapGivesPagesBackAboveTheTrimThreshold)
{
    OSHeapAllocator* heap = test::SharedOSHeap();
    void* small = KIV_ALLOC(heap, 64, kMemTagMisc);
    const uint32 before = heap->GetBytesAllocated();
    void* large = KIV_ALLOC(heap, 600 * 1024, kMemTagMisc);
    ASSERT_NE(nullptr, large);
    const uint32 during = heap->GetBytesAllocated();
    EXPECT_GE(during, before + 600 * 1024);
    EXPECT_EQ(during, heap->GetMaxAllocSize() == 0 ? 0 : heap->GetHeapSize() - heap->GetMaxAllocSize());
    heap->Free(large);
    EXPECT_LT(heap->GetBytesAllocated(), before + 128 * 1024 + 4096);
    // The decommitted pages come back on demand.
    void* again = KIV_ALLOC(heap, 600 * 1024, kMemTagMisc);
    ASSERT_NE(nullptr, again);
    std::memset(again, 1, 600 * 1024);
    heap->Free(again);
    heap->Free(small);
}

TEST(HeapAllocators, AlignedBlocksOnTheDefaultHeap)
{
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::GetDefaultHeapAllocator());
    for (uint32 alignment : {16u, 64u, 4096u, 65536u})
    {
        SCOPED_TRACE(alignment);
        SetAllocationSite(__FILE__, __LINE__);
        void* p = heap->AllocAligned(alignment, 100, kMemTagMisc);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
        EXPECT_TRUE(heap->IsValidBlock(p));
        heap->Free(p);
    }
    EXPECT_TRUE(heap->ReportCorruption());
}

TEST(HeapAllocators, InfoAndSizes)
{
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::GetDefaultHeapAllocator());
    AllocatorInfo info;
    heap->GetInfo(info);
    EXPECT_EQ(4u, info.m_blockOverhead);
    EXPECT_EQ(Alloc::GetDebugOverhead(), info.m_blockDebugOverhead);
    EXPECT_EQ(16u, heap->GetAlignment());
    EXPECT_EQ(Allocator::kTypeHeap, heap->GetType());
    EXPECT_EQ(16u, heap->RoundUpSize(10));
    EXPECT_EQ(32u, heap->RoundUpSize(13));
    void* p = KIV_ALLOC(heap, 10, kMemTagMisc);
    EXPECT_EQ(heap->GetSize(p) + 4, heap->GetSizeWithOverhead(p));
    EXPECT_TRUE(heap->Contains(static_cast<char*>(p) + 5));
    heap->Free(p);
    EXPECT_TRUE(heap->InAddressSpace(p));
    EXPECT_FALSE(heap->IsValidBlock(p));
}

// A second free of `p`: reported where assertions are built, otherwise ignored.
void FreeAgainExpectingAReport(HeapAllocator& heap, void* p)
{
    test::ScopedAssertRecorder asserts;
    heap.Free(p);
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
}

TEST(HeapAllocators, DoubleFreeAssertsAndLeavesTheHeapWhole)
{
    constexpr uint32 kBlockSize = 64 * 1024;
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc);
    {
        MemHeapAllocator heap(block, kBlockSize, 16, "DoubleFree");
        void* a = KIV_ALLOC(&heap, 100, kMemTagMisc);
        void* b = KIV_ALLOC(&heap, 100, kMemTagMisc);
        heap.Free(a);
        FreeAgainExpectingAReport(heap, a);
        EXPECT_EQ(1u, heap.GetBlockCount());
        heap.Free(b);
        EXPECT_TRUE(heap.IsEmpty());
    }
    Alloc::GetDefaultAllocator()->Free(block);
}

// Freed small blocks the allocator keeps for reuse are freed in all it shows:
// counts, validity, iteration, statistics; a second free still asserts; a live
// block whose first words look like a kept one is freed normally.
TEST(HeapAllocators, KeptFreedBlocksCountAsFreed)
{
    constexpr uint32 kBlockSize = 64 * 1024;
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc);
    {
        // Kept where blocks carry no debug header (the shipping build); the
        // expectations hold either way.
        MemHeapAllocator heap(block, kBlockSize, 16, "KeptFreed");
        void* a = heap.Alloc(40, kMemTagMisc);
        void* b = heap.Alloc(40, kMemTagMisc);
        ASSERT_TRUE(a && b);
        heap.Free(a);
        EXPECT_EQ(1u, heap.GetBlockCount());
        EXPECT_FALSE(heap.IsValidBlock(a));
        EXPECT_TRUE(heap.IsValidBlock(b));
        uint32 walked = 0;
        for (void* it = heap.GetNextBlock(nullptr); it; it = heap.GetNextBlock(it))
            walked += heap.GetBlockAddress(it) == a ? 100 : 1;
        EXPECT_EQ(1u, walked);
        FreeAgainExpectingAReport(heap, a);
        EXPECT_EQ(1u, heap.GetBlockCount());

        // The same size again: a whole block, counted once.
        void* c = heap.Alloc(40, kMemTagMisc);
        ASSERT_TRUE(c);
        EXPECT_TRUE(heap.IsValidBlock(c));
        EXPECT_EQ(2u, heap.GetBlockCount());
        EXPECT_GE(heap.GetSize(c), 40u);

        // Data that mimic the kept-block mark (the chunk's address mixed with
        // 0xF4EEC4C8) do not make a live block look freed.
        uint32* words = static_cast<uint32*>(c);
        words[0] = 0;
        words[1] = uint32(reinterpret_cast<uintptr_t>(c)) ^ 0xF4EEC4C8u;
        EXPECT_TRUE(heap.IsValidBlock(c));
        {
            test::ScopedAssertRecorder asserts;
            heap.Free(c);
            EXPECT_EQ(0u, asserts.Count());
        }
        EXPECT_EQ(1u, heap.GetBlockCount());

        // The statistics show only live chunks.
        heap.Free(b);
        EXPECT_TRUE(heap.IsEmpty());
        HeapStatistics stats;
        heap.GetStatistics(stats);
        uint32 inUse = 0;
        for (uint32 i = 0; i < stats.m_inUseCount; ++i)
            inUse += stats.m_inUse[i].m_count;
        EXPECT_LE(inUse, 1u); // the heap's own sentinel at most
        EXPECT_EQ(nullptr, heap.GetNextBlock(nullptr));
    }
    Alloc::GetDefaultAllocator()->Free(block);
}

TEST(HeapAllocators, ThreadSafeHeapServesManyThreads)
{
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::GetThreadSafeHeapAllocator());
    auto worker = [heap](uint32 seed) {
        std::mt19937 rng(seed);
        std::vector<LiveBlock> live;
        for (int i = 0; i < 4000; ++i)
        {
            if (live.empty() || rng() % 2)
            {
                uint32 size = rng() % 500;
                uint8* p = static_cast<uint8*>(heap->Alloc(size, kMemTagMisc));
                if (!p)
                    continue;
                uint8 fill = uint8(seed);
                std::memset(p, fill, size);
                live.push_back({p, size, fill});
            }
            else
            {
                LiveBlock b = live.back();
                live.pop_back();
                if (!Intact(b))
                    ADD_FAILURE() << "block damaged by another thread";
                heap->Free(b.p);
            }
        }
        for (const LiveBlock& b : live)
            heap->Free(b.p);
    };
    std::vector<std::thread> threads;
    for (uint32 t = 0; t < 4; ++t)
        threads.emplace_back(worker, 100 + t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(heap->ReportCorruption());
}

// Frees `step` bytes of reserve per call (or nothing when step is 0).
class ReserveReleasingHandler : public IOutOfMemoryHandler
{
public:
    ReserveReleasingHandler(HeapAllocator* heap, uint32 reserve, uint32 step)
        : m_heap(heap), m_reserve(reserve), m_step(step)
    {
    }
    void HandleOutOfMemory(uint32, uint32) override
    {
        ++m_calls;
        m_reserve = m_reserve > m_step ? m_reserve - m_step : 0;
        m_heap->SetReserve(m_reserve);
    }
    void AllocationDone() override { ++m_done; }

    HeapAllocator* m_heap;
    uint32 m_reserve;
    uint32 m_step;
    int m_calls = 0;
    int m_done = 0;
};

TEST(HeapAllocators, DefaultHeapCallsTheHandlerWhileTheReserveIsEatenInto)
{
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::GetDefaultHeapAllocator());
    // A reserve of the whole heap leaves -(bytes in use) available; a third of
    // that per call needs at least three calls.
    const uint32 reserve = heap->GetHeapSize();
    const uint32 third = heap->GetBytesInUse() / 3 + 1;
    struct Case
    {
        uint32 step;
        int minCalls;
    } const kCases[] = {
        {third, 3},        // called until the reserve fits
        {0, 1},            // frees nothing: asked once, then the loop gives up
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.step);
        ReserveReleasingHandler handler(heap, reserve, c.step);
        heap->SetReserve(reserve);
        EXPECT_LT(heap->GetBytesAvailable(), 0);
        heap->SetOutOfMemoryHandler(&handler);
        void* p = KIV_ALLOC(heap, 32, kMemTagMisc);
        heap->SetOutOfMemoryHandler(nullptr);
        heap->SetReserve(0);
        ASSERT_NE(nullptr, p);
        EXPECT_GE(handler.m_calls, c.minCalls);
        if (c.step)
        {
            EXPECT_GE(heap->GetBytesAvailable(), 0);
        }
        EXPECT_EQ(1, handler.m_done);
        heap->Free(p);
    }
}

TEST(HeapAllocators, DefaultHeapOutOfMemoryIsAFatalReport)
{
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::GetDefaultHeapAllocator());
    const uint32 tooMuch = 0x7FFFFFF0u; // more than the whole reservation
    {
        test::ScopedAssertRecorder reports;
        EXPECT_EQ(nullptr, KIV_ALLOC(heap, tooMuch, kMemTagDebug));
        ASSERT_EQ(1u, reports.Count());
        EXPECT_EQ(kAssertFatal, reports.Get(0).m_kind);
        EXPECT_TRUE(reports.Contains("ERROR: Out of memory.  Often caused by out-of-date content"));
        EXPECT_TRUE(reports.Contains("\"Debug\" requested 2147483632 bytes"));
    }
    {
        test::ScopedAssertRecorder reports;
        EXPECT_EQ(nullptr, heap->AllocAligned(64, tooMuch, kMemTagMisc));
        EXPECT_TRUE(reports.Contains("ERROR: Out of memory, \"Misc\" requested"));
    }
    EXPECT_TRUE(heap->ReportCorruption());
}

TEST(HeapAllocators, OtherHeapsReturnNullWhenExhausted)
{
    constexpr uint32 kBlockSize = 64 * 1024;
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc);
    {
        MemHeapAllocator heap(block, kBlockSize, 16, "Exhausted");
        ReserveReleasingHandler handler(&heap, 0, 0);
        heap.SetOutOfMemoryHandler(&handler);
        EXPECT_EQ(nullptr, KIV_ALLOC(&heap, kBlockSize * 2, kMemTagMisc));
        EXPECT_EQ(nullptr, heap.AllocAligned(4096, kBlockSize * 2, kMemTagMisc));
        EXPECT_EQ(0, handler.m_calls); // only the default heap asks its handler
        EXPECT_EQ(2, handler.m_done);
    }
    Alloc::GetDefaultAllocator()->Free(block);
}

#if !KIV_DEVELOPMENT
TEST(HeapAllocators, CHeapAllocatorBlocksCarryTheirOffset)
{
    CHeapAllocator heap("TestCHeap");
    void* plain = heap.Alloc(100, kMemTagMisc);
    void* aligned = heap.AllocAligned(256, 100, kMemTagMisc);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 256);
    EXPECT_EQ(CHeapAllocator::kMagicNumber | 4u, test::PeekWord(static_cast<char*>(plain) - 4));
    EXPECT_GE(heap.GetSize(plain), 100u);
    EXPECT_TRUE(heap.IsValidBlock(aligned));
    std::memset(plain, 3, 100);
    void* grown = heap.Realloc(plain, 1000);
    EXPECT_EQ(3, static_cast<uint8*>(grown)[99]);
    heap.Free(grown);
    heap.Free(aligned);
    EXPECT_TRUE(heap.IsEmpty());
}
#endif
} // namespace
} // namespace kiv

TEST(HeapAllocators, ProcessHeapsUsageSeesTheCRuntimeHeap)
{
    kiv::ProcessHeapsUsage before;
    kiv::GameHeapAllocator::GetProcessHeapsUsage(before);
#if !KIV_SANITIZE
    // The sanitizer serves malloc itself, out of the C runtime heap's sight.
    const size_t kBytes = 64 * 1024;
    void* block = std::malloc(kBytes);
    ASSERT_NE(nullptr, block);
    std::memset(block, 1, kBytes);
    kiv::ProcessHeapsUsage during;
    kiv::GameHeapAllocator::GetProcessHeapsUsage(during);
    std::free(block);
    EXPECT_GE(during.m_busyBytes, before.m_busyBytes + kBytes);
#endif
}
