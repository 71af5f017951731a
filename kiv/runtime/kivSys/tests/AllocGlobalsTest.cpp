// The allocation globals: first-use creation, built-in allocators, memory tags,
// debug mode, lookups and the global operator new.

#include "kivSys/Alloc.h"

#include "AllocTestSupport.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/AllocGlobals.h"
#include "kivSys/HeapAllocator.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <pthread.h>

namespace kiv
{
namespace
{
// Runs during static construction, in whatever order the linker chose.
int* s_earlyObject = new int(42);

TEST(AllocGlobals, OperatorNewDuringStaticConstructionWorks)
{
    ASSERT_NE(nullptr, s_earlyObject);
    EXPECT_EQ(42, *s_earlyObject);
    EXPECT_EQ(Alloc::GetDefaultAllocator(), Alloc::FindAllocatorForBlock(s_earlyObject));
}

TEST(AllocGlobals, BuiltInAllocatorsExist)
{
    AllocGlobals* g = Alloc::GetAllocGlobals();
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(12384u, g->m_size);
    ASSERT_NE(nullptr, Alloc::GetDefaultHeapAllocator());
    EXPECT_STREQ("Default Heap Allocator", Alloc::GetDefaultHeapAllocator()->GetName());
    EXPECT_EQ(Alloc::GetDefaultHeapAllocator(), Alloc::GetDefaultAllocator());
    ASSERT_NE(nullptr, Alloc::GetThreadSafeHeapAllocator());
    EXPECT_STREQ("ThreadSafeMemHeapAllocator", Alloc::GetThreadSafeHeapAllocator()->GetName());
    EXPECT_NE(nullptr, Alloc::GetStackAllocator());
    EXPECT_EQ(Allocator::kTypeStack, Alloc::GetStackAllocator()->GetType());
}

TEST(AllocGlobals, DebugModeOfTheBuild)
{
#if KIV_DEVELOPMENT
    EXPECT_EQ(0xFu, Alloc::GetDebugMode());
    EXPECT_EQ(20u, Alloc::GetDebugInfoHeadSize());
    EXPECT_EQ(4u, Alloc::GetDebugTailSize());
    EXPECT_EQ(24u, Alloc::GetDebugOverhead());
    EXPECT_TRUE(Alloc::IsDebug());
#else
    EXPECT_EQ(0u, Alloc::GetDebugMode());
    EXPECT_EQ(0u, Alloc::GetDebugOverhead());
    EXPECT_FALSE(Alloc::IsDebug());
#endif
}

TEST(AllocGlobals, SetDebugModeAfterAllocatorsExistIsRefused)
{
    const uint32 before = Alloc::GetDebugMode();
    testing::internal::CaptureStderr();
    Alloc::SetDebugMode(before ^ kAllocDebugAllPools);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(before, Alloc::GetDebugMode());
    EXPECT_NE(std::string::npos,
              err.find("ERROR: Cannot change alloc debug mode after allocations have been made.\n"));
}

TEST(AllocGlobals, BuiltInTagNames)
{
    struct Case
    {
        uint32 index;
        const char* name;
    } const kCases[] = {
        {kMemTagMisc, "Misc"},
        {kMemTagDebug, "Debug"},
        {kMemTagContainerList, "Container/List"},
        {kMemTagContainerHashSet, "Container/HashSet"},
        {kMemTagAlloc, "Alloc"},
        {2000, ""},   // never named
        {2048, ""},   // past the table
        {5000, ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(c.name, Alloc::GetMemTagName(c.index));
    }
}

TEST(AllocGlobals, AddMemTagUpToTheLastIndexThenAsserts)
{
    test::ScopedAllocGlobalsState restore;
    AllocGlobals* g = Alloc::GetAllocGlobals();
    const uint32 first = Alloc::AddMemTag("kivTest/First");
    EXPECT_EQ(first + 1, g->m_numMemTags);
    EXPECT_STREQ("kivTest/First", Alloc::GetMemTagName(first));

    uint32 last = first;
    while (g->m_numMemTags < kMemTagAlloc)
        last = Alloc::AddMemTag("kivTest/Filler");
    EXPECT_EQ(2046u, last);
    EXPECT_STREQ("Alloc", Alloc::GetMemTagName(kMemTagAlloc));

    test::ScopedAssertRecorder asserts;
    Alloc::AddMemTag("kivTest/OneTooMany");
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("numMemTags < (2048-1)"));
#endif
    EXPECT_EQ(2047u, g->m_numMemTags);
    EXPECT_STREQ("Alloc", Alloc::GetMemTagName(kMemTagAlloc));
}

TEST(AllocGlobals, SetMemTagNameOutOfRangeAssertsAndIsIgnored)
{
    test::ScopedAssertRecorder asserts;
    Alloc::SetMemTagName(2048, "nowhere");
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("uKind < 2048"));
#endif
    EXPECT_STREQ("", Alloc::GetMemTagName(2048));
}

TEST(AllocGlobals, AllocationSiteSlotsArePerThreadAndClearedByTheHeader)
{
    SetAllocationSite("site.cpp", 77);
    EXPECT_STREQ("site.cpp", Alloc::GetAllocFile());
    EXPECT_EQ(77, Alloc::GetAllocLine());
    void* p = Alloc::GetDefaultAllocator()->Alloc(8, kMemTagMisc);
#if KIV_DEVELOPMENT
    EXPECT_STREQ("site.cpp", Alloc::GetBlockFile(p));
    EXPECT_EQ(77, Alloc::GetBlockLine(p));
    EXPECT_EQ(nullptr, Alloc::GetAllocFile());
    EXPECT_EQ(0, Alloc::GetAllocLine());
#endif
    // Another thread has slots of its own (a raw thread: starting a std::thread
    // would allocate, and so use up this thread's site).
    SetAllocationSite("main.cpp", 5);
    struct Seen
    {
        const char* file = "unset";
        int line = -1;
    } seen;
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(
                     &thread, nullptr,
                     [](void* arg) -> void* {
                         Seen* s = static_cast<Seen*>(arg);
                         s->file = Alloc::GetAllocFile();
                         s->line = Alloc::GetAllocLine();
                         SetAllocationSite("child.cpp", 9);
                         return nullptr;
                     },
                     &seen));
    pthread_join(thread, nullptr);
    EXPECT_EQ(nullptr, seen.file);
    EXPECT_EQ(0, seen.line);
    EXPECT_STREQ("main.cpp", Alloc::GetAllocFile());
    EXPECT_EQ(5, Alloc::GetAllocLine());
    SetAllocationSite(nullptr, 0);
    Alloc::GetDefaultAllocator()->Free(p);
}

TEST(AllocGlobals, FindAllocatorForBlockAndAddress)
{
    Allocator* def = Alloc::GetDefaultAllocator();
    Allocator* ts = Alloc::GetThreadSafeHeapAllocator();
    char* a = static_cast<char*>(KIV_ALLOC(def, 32, kMemTagMisc));
    char* b = static_cast<char*>(KIV_ALLOC(ts, 32, kMemTagMisc));
    EXPECT_EQ(def, Alloc::FindAllocatorForBlock(a));
    EXPECT_EQ(ts, Alloc::FindAllocatorForBlock(b));
    EXPECT_EQ(nullptr, Alloc::FindAllocatorForBlock(a + 1)); // not a multiple of 4
    EXPECT_EQ(ts, Alloc::FindAllocatorForAddress(b + 1));
    int onStack = 0;
    EXPECT_EQ(nullptr, Alloc::FindAllocatorForAddress(&onStack));
    def->Free(a);
    ts->Free(b);
}

TEST(AllocGlobals, NewAndDeleteTrackTheSite)
{
    struct Thing
    {
        explicit Thing(int v) : value(v) {}
        int value;
    };
    Thing* t = KIV_NEW(Thing, kMemTagDebug, 9);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(9, t->value);
#if KIV_DEVELOPMENT
    EXPECT_EQ(uint32(kMemTagDebug), Alloc::GetBlockTag(t));
    EXPECT_NE(nullptr, std::strstr(Alloc::GetBlockFile(t), "AllocGlobalsTest.cpp"));
#endif
    KIV_DELETE(t);
}

TEST(AllocGlobals, OverAlignedNewIsAligned)
{
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* w = new Wide();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(w) % 64);
    delete w;
}

TEST(AllocGlobals, BufferExhaustionAssertsAndReturnsNull)
{
    AllocGlobals* g = Alloc::GetAllocGlobals();
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, Alloc::AllocFromGlobalsBuffer(AllocGlobals::kBufferSize));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("allocatorOffset + size < 4096"));
#endif
    EXPECT_LT(g->m_allocatorOffset, AllocGlobals::kBufferSize);
}

TEST(AllocGlobals, SettersReplaceOnlyEmptyAllocators)
{
    // The default allocator holds blocks (gtest's own, at least): not replaced.
    Allocator* def = Alloc::GetDefaultAllocator();
    EXPECT_FALSE(Alloc::SetDefaultAllocator(Alloc::GetThreadSafeHeapAllocator()));
    EXPECT_EQ(def, Alloc::GetDefaultAllocator());
}

TEST(AllocGlobals, MainReturnedFlag)
{
    EXPECT_FALSE(Alloc::HasMainReturnedNormally());
    Alloc::SetMainReturnedNormally(true);
    EXPECT_TRUE(Alloc::HasMainReturnedNormally());
    Alloc::SetMainReturnedNormally(false);
}
} // namespace
} // namespace kiv
