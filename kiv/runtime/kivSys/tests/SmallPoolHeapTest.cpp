// The OS heap with small-block pools: routing by size and by address, and the
// reports when a pool or the small heap runs out.

#include "kivSys/OSHeapWithSmallPoolAllocator.h"

#include "AllocTestSupport.h"
#include "kivSys/DebugFont.h"
#include "kivSys/FixedAllocator.h"
#include "kivSys/MemHeapAllocator.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
typedef OSHeapWithSmallPoolAllocator SmallPoolHeap;

// Which part of the heap served a block: 0-3 a pool, 4 the small heap, 5 the OS heap.
int PoolOwner(const void* p)
{
    for (uint32 j = 0; j < SmallPoolHeap::kPoolCount; ++j)
    {
        const FixedAllocatorBase* pool = SmallPoolHeap::GetPool(j);
        if (p >= pool->GetRangeStart() && p <= pool->GetRangeEnd())
            return int(j);
    }
    return SmallPoolHeap::GetSmallHeap()->InAddressSpace(p) ? 4 : 5;
}

TEST(SmallPoolHeap, RoutesBySize)
{
    SmallPoolHeap* heap = test::SharedOSHeap();
    struct Case
    {
        uint32 size;
        int owner;
    } const kCases[] = {
        {1, 0}, {16, 0}, {17, 1}, {32, 1}, {48, 2}, {64, 3}, {0, 4}, {65, 4}, {1024, 4}, {1025, 5}, {100000, 5},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.size);
        void* p = KIV_ALLOC(heap, c.size, kMemTagMisc);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.owner, PoolOwner(p));
        EXPECT_TRUE(heap->IsValidBlock(p));
        EXPECT_GE(heap->GetSize(p), c.size);
        heap->Free(p);
    }
    EXPECT_TRUE(Alloc::CheckMemoryCorruption());
}

TEST(SmallPoolHeap, AlignedRequestsUseTheSmallHeapThenTheOSHeap)
{
    SmallPoolHeap* heap = test::SharedOSHeap();
    void* small = heap->AllocAligned(256, 100, kMemTagMisc);
    void* large = heap->AllocAligned(256, 5000, kMemTagMisc);
    void* plain = heap->AllocAligned(16, 20, kMemTagMisc);
    EXPECT_EQ(4, PoolOwner(small));
    EXPECT_EQ(5, PoolOwner(large));
    EXPECT_EQ(1, PoolOwner(plain));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(small) % 256);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(large) % 256);
    heap->Free(small);
    heap->Free(large);
    heap->Free(plain);
}

TEST(SmallPoolHeap, ReallocKeepsOrMovesBlocks)
{
    SmallPoolHeap* heap = test::SharedOSHeap();
    char* p = static_cast<char*>(KIV_ALLOC(heap, 20, kMemTagMisc));
    std::memcpy(p, "pool block text", 16);
    EXPECT_EQ(p, heap->Realloc(p, 30)); // still fits the 32-byte block
    char* q = static_cast<char*>(heap->Realloc(p, 200));
    EXPECT_EQ(4, PoolOwner(q));
    EXPECT_STREQ("pool block text", q);
    char* r = static_cast<char*>(heap->Realloc(q, 3000));
    EXPECT_EQ(5, PoolOwner(r));
    EXPECT_STREQ("pool block text", r);
    heap->Free(r);
}

TEST(SmallPoolHeap, AnExhaustedPoolIsReportedOnceAndFallsBack)
{
    // The report is once per process, so only the first run of this test sees it.
    static bool s_reportSeen = false;
    SmallPoolHeap* heap = test::SharedOSHeap();
    FixedAllocatorBase* pool = SmallPoolHeap::GetPool(3);
    std::vector<void*> blocks;
    test::ScopedTraceCapture trace;
    while (pool->GetFreeCount() > 0)
        blocks.push_back(heap->Alloc(64, kMemTagMisc));
    void* spill1 = heap->Alloc(64, kMemTagMisc);
    void* spill2 = heap->Alloc(50, kMemTagMisc);
    const int owner1 = PoolOwner(spill1);
    const int owner2 = PoolOwner(spill2);
    // Give the pool back before checking anything, so a failure here cannot
    // leave it exhausted for the tests that follow.
    heap->Free(spill1);
    heap->Free(spill2);
    for (void* p : blocks)
        heap->Free(p);
    EXPECT_EQ(SmallPoolHeap::k_smallBlockCount[3], pool->GetFreeCount());
    EXPECT_EQ(4, owner1);
    EXPECT_EQ(4, owner2);

    const std::string text = trace.Text();
    const std::string line = "Small block allocator 64 is out of space.\n";
    const size_t first = text.find(line);
    EXPECT_EQ(std::string::npos, first == std::string::npos ? first : text.find(line, first + 1)) << "reported once";
    if (!s_reportSeen)
    {
        EXPECT_NE(std::string::npos, first);
    }
    s_reportSeen = true;
}
std::string s_drawnText;
void RecordDrawnText(const char* text)
{
    s_drawnText += text;
}

TEST(SmallPoolHeap, ReportDrawsEveryPoolAndTheSmallHeap)
{
    SmallPoolHeap* heap = test::SharedOSHeap();
    Font::PrintHandler previous = Font::GetPrintHandler();
    Font::SetPrintHandler(&RecordDrawnText);
    s_drawnText.clear();
    heap->DrawReport();
    Font::SetPrintHandler(previous);
    for (uint32 j = 0; j < SmallPoolHeap::kPoolCount; ++j)
    {
        const std::string line = "FIXED" + std::to_string(SmallPoolHeap::k_smallBlockSize[j]) + ": Free " +
                                 std::to_string(SmallPoolHeap::GetPool(j)->GetFreeCount()) + "\n";
        EXPECT_NE(std::string::npos, s_drawnText.find(line)) << s_drawnText;
    }
    EXPECT_NE(std::string::npos, s_drawnText.find("MEMHEAP1024: Free ")) << s_drawnText;
}
} // namespace
} // namespace kiv
