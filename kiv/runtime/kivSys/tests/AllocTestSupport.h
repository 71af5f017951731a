#pragma once
// Helpers of the allocator tests: raw reads and writes of debug headers and
// guards (which the sanitizer build keeps poisoned) and the heaps the tests share.

#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"
#include "kivSys/OSHeapWithSmallPoolAllocator.h"

#include <cstring>

#if KIV_SANITIZE
#define KIV_TEST_NO_ASAN __attribute__((no_sanitize_address))
#else
#define KIV_TEST_NO_ASAN
#endif

namespace kiv
{
namespace test
{
KIV_TEST_NO_ASAN inline uint32 PeekWord(const void* p)
{
    const uint8* b = static_cast<const uint8*>(p);
    return uint32(b[0]) | (uint32(b[1]) << 8) | (uint32(b[2]) << 16) | (uint32(b[3]) << 24);
}

KIV_TEST_NO_ASAN inline uint8 PeekByte(const void* p)
{
    return *static_cast<const volatile uint8*>(p);
}

// Writes where the program may not (past a block): how the tests damage guards.
KIV_TEST_NO_ASAN inline void PokeByte(void* p, uint8 value)
{
    *static_cast<volatile uint8*>(p) = value;
}

// One extra OS heap for the whole test run, the small-pool kind (there can be
// only one): OS heaps keep their 512 MiB reservation for good, so tests must not
// make one each.
inline OSHeapWithSmallPoolAllocator* SharedOSHeap()
{
    static OSHeapWithSmallPoolAllocator* s_heap = [] {
        OSHeapWithSmallPoolAllocator* heap = new OSHeapWithSmallPoolAllocator(0, "TestSmallPoolHeap");
        // The pools start with the first allocation: start them now, so no test
        // depends on whether another one allocated first.
        heap->Free(heap->Alloc(1, kMemTagMisc));
        return heap;
    }();
    return s_heap;
}

// Restores the globals' debug counters a test may move.
class ScopedAllocGlobalsState
{
public:
    ScopedAllocGlobalsState() : m_saved(*Alloc::GetAllocGlobals()) {}
    ~ScopedAllocGlobalsState()
    {
        AllocGlobals* g = Alloc::GetAllocGlobals();
        g->m_leakBaseline = m_saved.m_leakBaseline;
        g->m_breakAllocNumber = m_saved.m_breakAllocNumber;
        g->m_watchTag = m_saved.m_watchTag;
        g->m_watchLine = m_saved.m_watchLine;
        g->m_watchMinSize = m_saved.m_watchMinSize;
        g->m_watchMaxSize = m_saved.m_watchMaxSize;
        g->m_numMemTags = m_saved.m_numMemTags;
        std::memcpy(g->m_memTagNames, m_saved.m_memTagNames, sizeof(g->m_memTagNames));
    }

private:
    // Only the plain fields are read back; the buffer copy is never used as objects.
    struct Copy
    {
        explicit Copy(const AllocGlobals& g)
            : m_leakBaseline(g.m_leakBaseline)
            , m_breakAllocNumber(g.m_breakAllocNumber)
            , m_watchTag(g.m_watchTag)
            , m_watchLine(g.m_watchLine)
            , m_watchMinSize(g.m_watchMinSize)
            , m_watchMaxSize(g.m_watchMaxSize)
            , m_numMemTags(g.m_numMemTags)
        {
            std::memcpy(m_memTagNames, g.m_memTagNames, sizeof(m_memTagNames));
        }
        uint32 m_leakBaseline, m_breakAllocNumber, m_watchTag, m_watchLine, m_watchMinSize, m_watchMaxSize;
        uint32 m_numMemTags;
        const char* m_memTagNames[AllocGlobals::kMaxTags];
    } m_saved;
};
} // namespace test
} // namespace kiv
