// Debug headers and the reports built on them: block layout, fills, guards,
// corruption and leak reports, the one-block report, MemFill32, watch filters.

#include "kivSys/Alloc.h"

#include "AllocTestSupport.h"
#include "kivSys/FixedAllocator.h"
#include "kivSys/MemHeapAllocator.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kiv
{
namespace
{
// A tracked heap over a block of the default heap, rebuilt by each test.
class TrackedHeapTest : public testing::Test
{
protected:
    static constexpr uint32 kBlockSize = 256 * 1024;

    void SetUp() override
    {
        m_block = KIV_ALLOC(Alloc::GetDefaultAllocator(), kBlockSize, kMemTagAlloc);
        m_heap = new MemHeapAllocator(m_block, kBlockSize, 16, "TestHeap");
    }
    void TearDown() override
    {
        delete m_heap;
        Alloc::GetDefaultAllocator()->Free(m_block);
    }

    void* m_block = nullptr;
    MemHeapAllocator* m_heap = nullptr;
};

#if KIV_DEVELOPMENT

TEST_F(TrackedHeapTest, TenByteBlockLayout)
{
    test::ScopedAllocGlobalsState restore;
    const uint32 number = Alloc::GetAllocGlobals()->m_nextAllocNumber;
    SetAllocationSite("layout.cpp", 123);
    uint8* p = static_cast<uint8*>(m_heap->Alloc(10, kMemTagDebug));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16) << "16-aligned behind a 20-byte header";

    EXPECT_EQ(kAllocHeadGuard, test::PeekWord(p - 20));
    EXPECT_EQ(reinterpret_cast<uintptr_t>("layout.cpp"), uintptr_t(test::PeekWord(p - 16)));
    EXPECT_EQ(123u, test::PeekWord(p - 12));
    EXPECT_EQ(number, test::PeekWord(p - 8));
    EXPECT_EQ(uint32(kMemTagDebug), test::PeekWord(p - 4));
    EXPECT_EQ(uint32(kMemTagDebug), Alloc::GetBlockTag(p));
    EXPECT_EQ(number, Alloc::GetBlockAllocNumber(p));
    EXPECT_EQ(123, Alloc::GetBlockLine(p));

    const uint32 size = m_heap->GetSize(p);
    EXPECT_GE(size, 10u);
    EXPECT_EQ(kAllocTailGuard, test::PeekWord(p + size));
    for (uint32 i = 0; i < size; ++i)
        ASSERT_EQ(0xCD, p[i]) << i;
    m_heap->Free(p);
}

TEST_F(TrackedHeapTest, FreedBytesReadDD)
{
    uint8* p = static_cast<uint8*>(KIV_ALLOC(m_heap, 100, kMemTagMisc));
    uint8* keep = static_cast<uint8*>(KIV_ALLOC(m_heap, 100, kMemTagMisc)); // keeps p off the top
    const uint32 size = m_heap->GetSize(p);
    m_heap->Free(p);
    // The free chunk's links and foot lie in the header and tail words: every
    // user byte keeps the fill.
    for (uint32 i = 0; i < size; ++i)
        ASSERT_EQ(0xDD, test::PeekByte(p + i)) << i;
    m_heap->Free(keep);
}

TEST_F(TrackedHeapTest, OverrunIsReportedByTheCorruptionCheck)
{
    uint8* p = static_cast<uint8*>(KIV_ALLOC(m_heap, 10, kMemTagMisc));
    const uint32 size = m_heap->GetSize(p);
    EXPECT_TRUE(Alloc::CheckMemoryCorruption());

    test::PokeByte(p + size, 0x00); // one byte past the usable bytes
    {
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        EXPECT_FALSE(Alloc::CheckMemoryCorruption());
        EXPECT_TRUE(asserts.Contains("Memory Corrupted"));
        EXPECT_NE(std::string::npos, trace.Text().find("Memory corrupted: Ptr = "));
        EXPECT_NE(std::string::npos, trace.Text().find("TestHeap"));
    }
    test::PokeByte(p + size, 0xFD);
    EXPECT_TRUE(Alloc::CheckMemoryCorruption());
    m_heap->Free(p);
}

TEST_F(TrackedHeapTest, DamagedHeadGuardIsReportedAsNotInstrumented)
{
    uint8* p = static_cast<uint8*>(KIV_ALLOC(m_heap, 40, kMemTagMisc));
    test::PokeByte(p - 20, 0x00);
    {
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        EXPECT_FALSE(m_heap->ReportCorruption());
        EXPECT_NE(std::string::npos, trace.Text().find("Memory corrupted or not properly instrumented"));
        // The site line is not printed from a header whose guard is gone.
        EXPECT_EQ(std::string::npos, trace.Text().find("AllocDebugTest.cpp("));
    }
    test::PokeByte(p - 20, 0x78);
    EXPECT_TRUE(m_heap->ReportCorruption());
    m_heap->Free(p);
}

TEST_F(TrackedHeapTest, FreeOfADamagedBlockReportsAndKeepsTheHeapUsable)
{
    uint8* p = static_cast<uint8*>(KIV_ALLOC(m_heap, 24, kMemTagMisc));
    const uint32 size = m_heap->GetSize(p);
    test::PokeByte(p + size + 2, 0x11);
    {
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        m_heap->Free(p);
        EXPECT_TRUE(asserts.Contains("Memory Corrupted"));
        EXPECT_NE(std::string::npos, trace.Text().find("Memory corrupted"));
    }
    // The block stayed allocated and counted; the heap still works.
    EXPECT_TRUE(m_heap->IsValidBlock(p));
    EXPECT_EQ(1u, m_heap->GetBlockCount());
    void* q = KIV_ALLOC(m_heap, 64, kMemTagMisc);
    ASSERT_NE(nullptr, q);
    m_heap->Free(q);
    test::PokeByte(p + size + 2, 0xFD);
    m_heap->Free(p);
    EXPECT_TRUE(m_heap->IsEmpty());
}

TEST_F(TrackedHeapTest, LeakReportNamesTagFileAndLine)
{
    test::ScopedAllocGlobalsState restore;
    const uint32 tag = Alloc::AddMemTag("kivTest/Leaky");
    void* own = KIV_ALLOC(m_heap, 16, kMemTagAlloc); // book-keeping: never a leak
    const int line = __LINE__ + 1;
    void* leaked = KIV_ALLOC(m_heap, 16, tag);

    test::ScopedTraceCapture trace;
    EXPECT_FALSE(m_heap->ReportLeak());
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("Memory leak: Ptr = "));
    EXPECT_NE(std::string::npos, text.find("(kivTest/Leaky)"));
    EXPECT_NE(std::string::npos, text.find("AllocDebugTest.cpp(" + std::to_string(line) + "):"));
    EXPECT_EQ(std::string::npos, text.find("(Alloc)"));

    // Blocks numbered below the baseline are not leaks.
    Alloc::GetAllocGlobals()->m_leakBaseline = Alloc::GetAllocGlobals()->m_nextAllocNumber;
    trace.Clear();
    EXPECT_TRUE(m_heap->ReportLeak());
    EXPECT_EQ("", trace.Text());

    m_heap->Free(leaked);
    m_heap->Free(own);
}

TEST_F(TrackedHeapTest, WatchFilterCountsEachMatchingStage)
{
    test::ScopedAllocGlobalsState restore;
    AllocGlobals* g = Alloc::GetAllocGlobals();
    struct Case
    {
        uint32 tag, line, minSize, maxSize;
        uint32 hits; // for a tag-5, line-50 block of usable size s (>= 100, < 4096)
    } const kCases[] = {
        {AllocGlobals::kMaxTags, 0, 0, 0, 2},  // any tag, any line, chain ends
        {6, 0, 0, 0, 0},                        // wrong tag stops at once
        {5, 51, 0, 0, 1},                       // wrong line
        {5, 50, 100, 0, 4},                     // big enough, no maximum
        {5, 50, 100, 20, 3},                    // too big for the maximum
        {5, 50, 100000, 0, 2},                  // too small for the minimum
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.hits);
        g->m_watchTag = c.tag;
        g->m_watchLine = c.line;
        g->m_watchMinSize = c.minSize;
        g->m_watchMaxSize = c.maxSize;
        const uint32 before = g->m_watchHits;
        SetAllocationSite("watch.cpp", 50);
        void* p = m_heap->Alloc(100, 5);
        EXPECT_EQ(c.hits, g->m_watchHits - before);
        m_heap->Free(p);
    }
}

TEST(AllocDebug, SetMemTagRewritesTheTagWord)
{
    void* p = KIV_ALLOC(Alloc::GetDefaultAllocator(), 12, kMemTagMisc);
    Alloc::SetMemTag(p, kMemTagContainerArray);
    EXPECT_EQ(uint32(kMemTagContainerArray), Alloc::GetBlockTag(p));
    Alloc::GetDefaultAllocator()->Free(p);
}

#endif // KIV_DEVELOPMENT

TEST(AllocDebug, ReportBlockDumpsSixteenPositions)
{
    // An uninstrumented 8-byte pool block: no header, exactly 8 usable bytes.
    FixedAllocator pool(8, 4, 0, 0, kMemTagMisc);
    char* p = static_cast<char*>(pool.Alloc(8, kMemTagMisc));
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(8u, pool.GetSize(p));
    std::memcpy(p, "AB\x01" "C\x7F\x80yz", 8);

    test::ScopedTraceCapture trace;
    Alloc::ReportBlock("Look", p, &pool);
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("Look: Ptr = "));
    EXPECT_NE(std::string::npos, text.find("(8 bytes), Pool = "));
    EXPECT_NE(std::string::npos, text.find("(FixedBlock), Tag = 0 (Misc), Alloc# = 0\n"));
    const std::string dump = std::string("    < 41 42 01 43 7F 80 79 7A") + std::string(8 * 3, ' ') +
                             " > \"AB.C\x7F.yz........\"\n";
    EXPECT_NE(std::string::npos, text.find(dump)) << text;
    pool.Free(p);
}

TEST(AllocDebug, MemFill32FollowsTheAddress)
{
    alignas(4) uint8 buffer[16];
    struct Case
    {
        uint32 offset, size;
    } const kCases[] = {{0, 16}, {1, 7}, {3, 1}, {2, 13}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.offset * 100 + c.size);
        std::memset(buffer, 0, sizeof(buffer));
        Alloc::MemFill32(buffer + c.offset, 0x44332211u, c.size);
        for (uint32 i = 0; i < 16; ++i)
        {
            const bool inside = i >= c.offset && i < c.offset + c.size;
            const uint8 expected = inside ? uint8(0x11 * ((i % 4) + 1)) : 0;
            EXPECT_EQ(expected, buffer[i]) << i;
        }
    }
}

TEST(AllocDebug, MemFill32OfNothingAsserts)
{
    uint8 b = 7;
    test::ScopedAssertRecorder asserts;
    Alloc::MemFill32(&b, 0, 0);
    EXPECT_EQ(7, b);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("sizeInBytes > 0"));
#endif
}

#if KIV_SANITIZE
// The heaps tell the sanitizer where their guards are: an ordinary overrun of
// an engine heap block stops the program.
TEST(AllocDebugDeathTest, SanitizerCatchesAnOverrunInsideAHeap)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            char* p = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), 10, kMemTagMisc));
            volatile char* v = p;
            v[Alloc::GetDefaultAllocator()->GetSize(p)] = 1;
        },
        "use-after-poison");
}
#endif
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// The shipping build's exit report listed the allocators' own blocks as leaks:
// without debug headers their tag was gone. Holds with and without headers.
TEST(LeakReportTest, OwnBlocksAreNoLeaksInEveryBuildAndRealLeaksAreReported)
{
    const uint32 blockSize = 128 * 1024;
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), blockSize, kMemTagAlloc);
    ASSERT_NE(nullptr, block);
    MemHeapAllocator* heap = new MemHeapAllocator(block, blockSize, 16, "LeakTestHeap");
    void* own = KIV_ALLOC(heap, 24, kMemTagAlloc);
    void* grown = heap->Realloc(KIV_ALLOC(heap, 8, kMemTagAlloc), 4000); // the mark survives a move
    {
        test::ScopedTraceCapture trace;
        EXPECT_TRUE(heap->ReportLeak()) << trace.Text();
        EXPECT_EQ(std::string::npos, trace.Text().find("Memory leak"));
    }
    void* leaked = KIV_ALLOC(heap, 40, kMemTagDebug);
    {
        test::ScopedTraceCapture trace;
        EXPECT_FALSE(heap->ReportLeak());
        const std::string text = trace.Text();
        const size_t first = text.find("Memory leak");
        ASSERT_NE(std::string::npos, first);
        EXPECT_EQ(std::string::npos, text.find("Memory leak", first + 1)) << text;
    }
    heap->Free(leaked);
    heap->Free(own);
    heap->Free(grown);
    // A freed own block's chunk handed out again is an ordinary block.
    void* reused = KIV_ALLOC(heap, 24, kMemTagDebug);
    EXPECT_FALSE(heap->IsOwnBlock(reused));
    heap->Free(reused);
    delete heap;
    Alloc::GetDefaultAllocator()->Free(block);
}
} // namespace
} // namespace kiv
