#include "kivSys/FixedAllocator.h"

#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using kiv::FixedAllocator;
using kiv::FixedAllocatorNoGrow;
using kiv::uint32;
using kiv::uint8;

namespace
{
const uint32 kTestTag = kiv::kMemTagMisc;

uint32 DefaultAlignment()
{
    return kiv::Alloc::GetDefaultAllocator()->GetAlignment();
}

bool PoolsCanBeInstrumented()
{
    return kiv::Alloc::IsDebug();
}
} // namespace

TEST(FixedAllocator, BlockSizeAndAlignmentFollowTheRequest)
{
    const uint32 d = DefaultAlignment();
    struct Case
    {
        uint32 size;
        uint32 alignment;
        uint32 expectAlign;
        uint32 expectSize;
    } const kCases[] = {
        {12, 0, d, (12 + d - 1) & ~(d - 1)}, // 16 on a 16-aligned heap
        {4, 0, 8, 8},                        // at least 8 bytes; small powers of two align to themselves
        {8, 0, 8, 8},
        {24, 8, 8, 24},
        {100, 4, 4, 100},
        {20, 64, 64, 64},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
        FixedAllocator pool(c.size, 4, 4, c.alignment, kTestTag);
        EXPECT_EQ(c.expectAlign, pool.GetAlignment());
        if (!pool.IsInstrumented()) // instrumented blocks also pad for the header
        {
            EXPECT_EQ(c.expectSize, pool.GetMaxAllocSize());
            EXPECT_EQ(c.expectSize, pool.GetSize(nullptr));
        }
        EXPECT_EQ(kiv::Allocator::kTypeFixed, pool.GetType());
        EXPECT_STREQ("FixedBlock", pool.GetName());
        for (int i = 0; i < 6; ++i) // past the first chunk too
        {
            void* p = pool.Alloc(c.size, kTestTag);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uint32)(size_t)p % c.expectAlign);
        }
    }
}

TEST(FixedAllocator, GrowsByGrowCountWhenTheConstructionChunkIsUsedUp)
{
    FixedAllocator pool(16, 600, 200, 0, kTestTag);
    EXPECT_FALSE(pool.IsEmpty());
    EXPECT_EQ(600u, pool.GetFreeCount());
    std::vector<uint8*> blocks;
    for (int i = 0; i < 600; ++i)
        blocks.push_back(static_cast<uint8*>(pool.Alloc(16, kTestTag)));
    EXPECT_TRUE(pool.IsFreeListEmpty());
    // The construction chunk hands out its blocks lowest address first.
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_EQ(blocks[i - 1] + pool.GetMaxAllocSize() + (pool.IsInstrumented() ? kiv::Alloc::GetDebugOverhead() + 4 : 0), blocks[i]);

    uint8* first = static_cast<uint8*>(pool.Alloc(16, kTestTag));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(199u, pool.GetFreeCount());
    // The first block after a growth is the lowest-addressed block of the new chunk.
    for (int i = 0; i < 199; ++i)
        EXPECT_LT(first, static_cast<uint8*>(pool.Alloc(16, kTestTag)));
}

TEST(FixedAllocator, ReleaseFreeChunksReturnsEmptyGrownChunksOnly)
{
    FixedAllocator pool(32, 8, 8, 0, kTestTag);
    std::vector<void*> construction, grown1, grown2;
    for (int i = 0; i < 8; ++i)
        construction.push_back(pool.Alloc(32, kTestTag));
    for (int i = 0; i < 8; ++i)
        grown1.push_back(pool.Alloc(32, kTestTag));
    for (int i = 0; i < 8; ++i)
        grown2.push_back(pool.Alloc(32, kTestTag));
    const uint32 bytesBefore = pool.GetBytesAllocated();

    // Free all of the construction chunk and the first grown chunk, one block of the second stays.
    for (void* p : construction)
        pool.Free(p);
    for (void* p : grown1)
        pool.Free(p);
    for (size_t i = 1; i < grown2.size(); ++i)
        pool.Free(grown2[i]);
    EXPECT_EQ(23u, pool.GetFreeCount());

    pool.ReleaseFreeChunks();
    EXPECT_EQ(15u, pool.GetFreeCount());
    EXPECT_LT(pool.GetBytesAllocated(), bytesBefore);
    EXPECT_TRUE(pool.InAddressSpace(construction[0]));
    EXPECT_FALSE(pool.InAddressSpace(grown1[0]));
    EXPECT_TRUE(pool.IsValidBlock(grown2[0]));
    EXPECT_FALSE(pool.IsValidBlock(grown2[1]));

    // The surviving free list still serves every remaining block exactly once.
    std::vector<void*> again;
    for (int i = 0; i < 15; ++i)
        again.push_back(pool.Alloc(32, kTestTag));
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again.end(), std::adjacent_find(again.begin(), again.end()));
    for (void* p : again)
        EXPECT_TRUE(pool.InAddressSpace(p));
    EXPECT_TRUE(pool.IsFreeListEmpty());
    EXPECT_TRUE(kiv::Alloc::CheckMemoryCorruption());
}

// More chunks than fit the release's on-stack table: the table comes from the heap.
TEST(FixedAllocator, ReleaseFreeChunksCopesWithThousandsOfChunks)
{
    FixedAllocator pool(8, 1, 1, 0, kTestTag);
    std::vector<void*> blocks;
    for (int i = 0; i < 2200; ++i)
        blocks.push_back(pool.Alloc(8, kTestTag));
    const uint32 grown = pool.GetBytesAllocated();
    for (size_t i = 1; i < blocks.size(); ++i)
        pool.Free(blocks[i]);
    pool.ReleaseFreeChunks();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_LT(pool.GetBytesAllocated(), grown / 1000);
    EXPECT_TRUE(pool.IsValidBlock(blocks[0]));
    pool.Free(blocks[0]);
    pool.ReleaseFreeChunks(); // the construction chunk stays
    EXPECT_EQ(1u, pool.GetFreeCount());
}

TEST(FixedAllocator, ABlockSizeOnlyPoolStartsEmptyAndGrowsOnDemand)
{
    FixedAllocator pool(40);
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(0u, pool.GetBytesAllocated());
    void* p = pool.Alloc(40, kTestTag);
    ASSERT_NE(nullptr, p);
    EXPECT_FALSE(pool.IsEmpty());
    EXPECT_EQ(FixedAllocator::kDefaultGrowCount - 1, pool.GetFreeCount());
    EXPECT_GT(pool.GetBytesAllocated(), FixedAllocator::kDefaultGrowCount * 40);
    pool.Free(p);
}

TEST(FixedAllocator, NoGrowPoolRefusesWhenFullAndRecordsItsRange)
{
    FixedAllocatorNoGrow pool(24, 10, 5, 0, kTestTag);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
    {
        blocks.push_back(pool.Alloc(24, kTestTag));
        ASSERT_NE(nullptr, blocks.back());
        EXPECT_GE(blocks.back(), pool.GetRangeStart());
        EXPECT_LE(static_cast<uint8*>(blocks.back()) + 23, pool.GetRangeEnd());
    }
    EXPECT_EQ(nullptr, pool.Alloc(24, kTestTag));
    pool.Free(blocks[3]);
    EXPECT_EQ(blocks[3], pool.Alloc(24, kTestTag));

    // Made without blocks, a no-grow pool never has any.
    FixedAllocatorNoGrow empty(24, 0, 5, 0, kTestTag);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(nullptr, empty.Alloc(8, kTestTag));
    EXPECT_EQ(nullptr, empty.GetRangeStart());
}

TEST(FixedAllocator, ValidBlocksAreAllocatedSlotStarts)
{
    FixedAllocator pool(16, 4, 4, 0, kTestTag);
    uint8* a = static_cast<uint8*>(pool.Alloc(16, kTestTag));
    uint8* b = static_cast<uint8*>(pool.Alloc(16, kTestTag));
    EXPECT_TRUE(pool.IsValidBlock(a));
    EXPECT_TRUE(pool.InAddressSpace(a + 3));
    EXPECT_FALSE(pool.IsValidBlock(a + 4));
    pool.Free(b);
    EXPECT_FALSE(pool.IsValidBlock(b));
    EXPECT_TRUE(pool.InAddressSpace(b));
    int outside = 0;
    EXPECT_FALSE(pool.InAddressSpace(&outside));
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetFreeCount() * pool.GetMaxAllocSize());
}

TEST(FixedAllocator, CreateFixedAllocatorBuildsInTheGlobalsBuffer)
{
    kiv::AllocGlobals* g = kiv::Alloc::GetAllocGlobals();
    const uint32 before = g->m_allocatorOffset;
    kiv::Allocator* pool = kiv::Alloc::CreateFixedAllocator(10, 4, 4, 8);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(before + 68, g->m_allocatorOffset);
    EXPECT_EQ(kiv::Allocator::kTypeFixed, pool->GetType());
    EXPECT_EQ(4u, pool->GetAlignment()); // 12 bytes: divisible by 4, not by 8
    void* p = pool->Alloc(12, kTestTag);
    ASSERT_NE(nullptr, p);
    pool->Free(p);
}

#if KIV_DEVELOPMENT
TEST(FixedAllocator, MisuseIsAsserted)
{
    FixedAllocator pool(16, 2, 2, 0, kTestTag);
    int outside = 0;
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, pool.Alloc(pool.GetMaxAllocSize() + 1, kTestTag));
    EXPECT_TRUE(asserts.Contains("size <= m_allocSize"));
    pool.Free(&outside);
    EXPECT_TRUE(asserts.Contains("InAddressSpace(ptr)"));
    pool.Free(nullptr);
    EXPECT_TRUE(asserts.Contains("ptr != 0"));
    EXPECT_EQ(2u, pool.GetFreeCount());
}
#endif

// Instrumented pools: debug headers, iteration, corruption and double frees.
TEST(FixedAllocator, InstrumentedBlocksCarryHeadersAndCanBeWalked)
{
    if (!PoolsCanBeInstrumented())
        GTEST_SKIP() << "alloc debug mode is off in this build";
    FixedAllocator pool(20, 3, 3, 0, kTestTag, true);
    ASSERT_TRUE(pool.IsInstrumented());
    std::vector<void*> live;
    for (int i = 0; i < 5; ++i)
    {
        kiv::SetAllocationSite(__FILE__, __LINE__);
        live.push_back(pool.Alloc(20, 7));
    }
    pool.Free(live[1]);
    live.erase(live.begin() + 1);

    std::vector<void*> walked;
    for (kiv::Alloc::BlockIterator it(&pool); it.GetAddress(); it.Next())
    {
        walked.push_back(it.GetAddress());
        EXPECT_EQ(pool.GetMaxAllocSize(), it.GetSize());
    }
    std::sort(walked.begin(), walked.end());
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, walked);
    if (kiv::Alloc::GetDebugMode() & kiv::kAllocDebugTag)
    {
        EXPECT_EQ(7u, kiv::Alloc::GetBlockTag(live[0]));
    }
    if (kiv::Alloc::GetDebugMode() & kiv::kAllocDebugGuards)
    {
        EXPECT_EQ(0xCD, static_cast<uint8*>(live[0])[0]);
    }
    EXPECT_TRUE(pool.ReportCorruption());
    for (void* p : live)
        pool.Free(p);
}

#if KIV_DEVELOPMENT && !KIV_SANITIZE
// (Under the sanitizer the guard words may be poisoned: the overrun would stop the test.)
TEST(FixedAllocator, InstrumentedPoolReportsOverruns)
{
    if (!PoolsCanBeInstrumented() || !(kiv::Alloc::GetDebugMode() & kiv::kAllocDebugGuards))
        GTEST_SKIP() << "guards are off in this build";
    FixedAllocator pool(16, 4, 4, 0, kTestTag, true);
    uint8* a = static_cast<uint8*>(pool.Alloc(16, kTestTag));
    {
        kiv::test::ScopedAssertRecorder asserts;
        a[pool.GetMaxAllocSize()] = 0; // into the tail guard
        EXPECT_FALSE(pool.ReportCorruption());
        EXPECT_TRUE(asserts.Contains("Memory Corrupted"));
        const uint32 freeBefore = pool.GetFreeCount();
        pool.Free(a); // reported and kept
        EXPECT_EQ(freeBefore, pool.GetFreeCount());
        EXPECT_TRUE(pool.IsValidBlock(a));
    }
    // Mend the guard so later checks see a clean block.
    const uint32 guard = kiv::kAllocTailGuard;
    std::memcpy(a + pool.GetMaxAllocSize(), &guard, 4);
    pool.Free(a);
    EXPECT_TRUE(pool.ReportCorruption());
}
#endif

#if KIV_DEVELOPMENT
// A second free of the same block would put it on the free list twice.
TEST(FixedAllocator, InstrumentedPoolRefusesADoubleFree)
{
    if (!PoolsCanBeInstrumented())
        GTEST_SKIP() << "alloc debug mode is off in this build";
    FixedAllocator pool(16, 4, 4, 0, kTestTag, true);
    void* b = pool.Alloc(16, kTestTag);
    kiv::test::ScopedAssertRecorder asserts;
    pool.Free(b);
    const uint32 freeAfterOne = pool.GetFreeCount();
    pool.Free(b);
    EXPECT_TRUE(asserts.Contains("Block freed twice"));
    EXPECT_EQ(freeAfterOne, pool.GetFreeCount());
    EXPECT_NE(pool.Alloc(16, kTestTag), pool.Alloc(16, kTestTag));
}
#endif

// A randomised run over every pool kind: contents never bleed between blocks,
// the free count adds up and the corruption check stays clean.
TEST(FixedAllocator, RandomisedAllocFreeOnEveryPoolKind)
{
    struct Case
    {
        const char* name;
        bool grows;
        bool instrumented;
        uint32 size;
        uint32 alignment;
    } const kCases[] = {
        {"growing", true, false, 24, 0},     {"growing instrumented", true, true, 40, 0},
        {"no-grow", false, false, 12, 4},    {"no-grow instrumented", false, true, 64, 0},
        {"wide alignment", true, false, 48, 64},
    };
    std::mt19937 rng(1234);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        kiv::FixedAllocatorBase* pool =
            c.grows ? static_cast<kiv::FixedAllocatorBase*>(new FixedAllocator(c.size, 64, 32, c.alignment, kTestTag, c.instrumented))
                    : static_cast<kiv::FixedAllocatorBase*>(new FixedAllocatorNoGrow(c.size, 256, 0, c.alignment, kTestTag, c.instrumented));
        std::vector<std::pair<uint8*, uint8>> live;
        for (int step = 0; step < 4000; ++step)
        {
            const bool alloc = live.empty() || (rng() % 100) < 55;
            if (alloc)
            {
                uint8* p = static_cast<uint8*>(pool->Alloc(c.size, kTestTag));
                if (!p)
                {
                    ASSERT_FALSE(c.grows);
                    ASSERT_EQ(0u, pool->GetFreeCount());
                    continue;
                }
                ASSERT_EQ(0u, (uint32)(size_t)p % pool->GetAlignment());
                const uint8 fill = (uint8)rng();
                std::memset(p, fill, c.size);
                live.emplace_back(p, fill);
            }
            else
            {
                const size_t i = rng() % live.size();
                for (uint32 k = 0; k < c.size; ++k)
                    ASSERT_EQ(live[i].second, live[i].first[k]);
                pool->Free(live[i].first);
                live[i] = live.back();
                live.pop_back();
            }
            if (step % 500 == 0)
            {
                ASSERT_TRUE(pool->ReportCorruption());
            }
            if (step % 1000 == 999 && c.grows)
                static_cast<FixedAllocator*>(pool)->ReleaseFreeChunks();
        }
        for (auto& b : live)
        {
            for (uint32 k = 0; k < c.size; ++k)
                ASSERT_EQ(b.second, b.first[k]);
        }
        EXPECT_TRUE(pool->ReportCorruption());
        for (auto& b : live)
            pool->Free(b.first);
        delete pool;
    }
    EXPECT_TRUE(kiv::Alloc::CheckMemoryCorruption());
}

#if KIV_SANITIZE
// With the sanitizer, a free pool block is poisoned: touching it stops the program.
TEST(FixedAllocatorDeathTest, WritingIntoAFreeBlockIsCaught)
{
    FixedAllocator pool(32, 4, 4, 0, kTestTag);
    uint8* a = static_cast<uint8*>(pool.Alloc(32, kTestTag));
    uint8* b = static_cast<uint8*>(pool.Alloc(32, kTestTag));
    pool.Free(b);
    EXPECT_DEATH(b[8] = 1, "use-after-poison");
    pool.Free(a);
}
#endif
