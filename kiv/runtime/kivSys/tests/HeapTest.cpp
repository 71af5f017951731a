// The heap engine on its own, over a memory block.

#include "kivSys/MemBlockHeap.h"

#include "AllocTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace kiv
{
namespace
{
class HeapTest : public testing::Test
{
protected:
    static constexpr uint32 kBlockSize = 1024 * 1024;

    void SetUp() override { m_block = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc); }
    void TearDown() override { Alloc::GetDefaultAllocator()->Free(m_block); }

    void* m_block = nullptr;
};

TEST_F(HeapTest, ChunkSizesOfSmallAndBadRequests)
{
    MemBlockHeap heap(m_block, kBlockSize, 16, 0);
    void* zero = heap.Malloc(0);
    ASSERT_NE(nullptr, zero);
    EXPECT_EQ(16u, heap.GetChunkSize(zero));
    EXPECT_EQ(12u, heap.GetUsableSize(zero));
    EXPECT_EQ(nullptr, heap.Malloc(0xFFFFFFFFu)); // -1 as signed
    EXPECT_EQ(nullptr, heap.Malloc(0x80000000u));
    EXPECT_EQ(nullptr, heap.Realloc(zero, 0xFFFFFFFFu));
    heap.Free(zero);
    heap.Free(nullptr);
}

TEST_F(HeapTest, AlignOffsetAlignsUserPointerPlusOffset)
{
    MemBlockHeap heap(m_block, kBlockSize, 16, 20);
    for (uint32 size : {1u, 17u, 100u, 600u, 5000u})
    {
        SCOPED_TRACE(size);
        char* p = static_cast<char*>(heap.Malloc(size));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(p) + 20) % 16);
        char* q = static_cast<char*>(heap.Memalign(4096, size));
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(q) + 20) % 4096);
    }
}

TEST_F(HeapTest, PageAlignedAndZeroedRequests)
{
    MemBlockHeap heap(m_block, kBlockSize, 16, 0);
    char* v = static_cast<char*>(heap.Valloc(100));
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v) % heap.GetPageSize());
    char* pv = static_cast<char*>(heap.Pvalloc(100));
    ASSERT_NE(nullptr, pv);
    EXPECT_GE(heap.GetUsableSize(pv), heap.GetPageSize());
    std::memset(v, 0x55, 100);
    heap.Free(v);
    uint32* c = static_cast<uint32*>(heap.Calloc(25, 4));
    ASSERT_NE(nullptr, c);
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(0u, c[i]);
    EXPECT_EQ(nullptr, heap.Calloc(0x10000, 0x10000)); // the product overflows
    heap.Free(c);
    heap.Free(pv);
}

TEST_F(HeapTest, FreedNeighboursMergeAndAreReused)
{
    MemBlockHeap heap(m_block, kBlockSize, 16, 0);
    void* a = heap.Malloc(100);
    void* b = heap.Malloc(100);
    void* c = heap.Malloc(100);
    void* guard = heap.Malloc(16); // keeps c off the top
    heap.Free(a);
    heap.Free(c);
    heap.Free(b); // merges with both
    void* big = heap.Malloc(300);
    EXPECT_EQ(a, big);
    HeapStatistics stats;
    heap.GetStatistics(stats);
    uint32 inUse = 0;
    for (uint32 i = 0; i < stats.m_inUseCount; ++i)
        inUse += stats.m_inUse[i].m_count;
    EXPECT_EQ(3u, inUse); // the first block, big and guard
    heap.Free(big);
    heap.Free(guard);
}

TEST_F(HeapTest, ReallocGrowsInPlaceAndKeepsData)
{
    MemBlockHeap heap(m_block, kBlockSize, 16, 0);
    char* a = static_cast<char*>(heap.Malloc(40));
    std::memcpy(a, "0123456789", 10);
    char* b = static_cast<char*>(heap.Realloc(a, 4000)); // a borders the top
    EXPECT_EQ(a, b);
    EXPECT_EQ(0, std::memcmp(b, "0123456789", 10));
    char* fence = static_cast<char*>(heap.Malloc(16));
    char* c = static_cast<char*>(heap.Realloc(b, 9000)); // must move
    EXPECT_NE(b, c);
    EXPECT_EQ(0, std::memcmp(c, "0123456789", 10));
    char* d = static_cast<char*>(heap.Realloc(c, 20)); // shrinks in place
    EXPECT_EQ(c, d);
    heap.Free(d);
    heap.Free(fence);
}

TEST_F(HeapTest, StatisticsMergeRecordsBeyondTheLimit)
{
    MemBlockHeap heap(m_block, kBlockSize, 8, 0);
    std::vector<void*> blocks;
    for (uint32 i = 0; i < 300; ++i)
        blocks.push_back(heap.Malloc(8 * i));
    HeapStatistics stats;
    heap.GetStatistics(stats);
    EXPECT_EQ(HeapStatistics::kMaxRecords, stats.m_inUseCount);
    uint32 count = 0;
    for (uint32 i = 0; i < stats.m_inUseCount; ++i)
    {
        const HeapStatRecord& r = stats.m_inUse[i];
        count += r.m_count;
        EXPECT_LE(r.m_minSize, r.m_maxSize);
        if (i > 0)
        {
            EXPECT_LT(stats.m_inUse[i - 1].m_maxSize, r.m_minSize);
        }
    }
    EXPECT_EQ(301u, count);
    for (void* p : blocks)
        heap.Free(p);
}

// Random mallocs, reallocs, memaligns and frees; every live block carries its
// own byte pattern, checked before each change, so overlapping blocks or a
// damaged merge show up.
TEST_F(HeapTest, RandomisedRunKeepsEveryBlockIntact)
{
    MemBlockHeap heap(m_block, kBlockSize, 16, 0);
    struct Live
    {
        uint8* p;
        uint32 size;
        uint8 fill;
    };
    std::vector<Live> live;
    std::mt19937 rng(1234);
    auto check = [&](const Live& l) {
        for (uint32 i = 0; i < l.size; ++i)
            if (l.p[i] != l.fill)
                return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step)
    {
        uint32 op = rng() % 10;
        if (op < 4 || live.empty())
        {
            uint32 size = (rng() % 8 == 0) ? rng() % 20000 : rng() % 600;
            uint8* p = static_cast<uint8*>(op == 0 ? heap.Memalign(64, size) : heap.Malloc(size));
            if (!p)
                continue;
            ASSERT_TRUE(heap.IsInUse(p));
            uint8 fill = uint8(rng());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            uint32 index = rng() % live.size();
            Live& l = live[index];
            ASSERT_TRUE(check(l)) << step;
            if (op < 6)
            {
                uint32 size = rng() % 3000;
                uint8* p = static_cast<uint8*>(heap.Realloc(l.p, size));
                if (!p)
                    continue;
                if (size > l.size)
                    std::memset(p + l.size, l.fill, size - l.size);
                l.p = p;
                l.size = size;
            }
            else
            {
                heap.Free(l.p);
                live[index] = live.back();
                live.pop_back();
            }
        }
    }
    for (const Live& l : live)
    {
        ASSERT_TRUE(check(l));
        heap.Free(l.p);
    }
    EXPECT_EQ(nullptr, heap.NextInUse(nullptr));
}
} // namespace
} // namespace kiv
