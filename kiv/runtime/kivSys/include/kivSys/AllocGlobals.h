#pragma once
// kiv::AllocGlobals: the process-wide allocation state. One block, created by the
// first allocation of the process (kiv::Alloc::GetAllocGlobals) and never
// destroyed. Its layout is shared between modules that adopt one another's
// globals, so the size is pinned below and stored in the block itself.

#include "kivSys/Types.h"

namespace kiv
{
class Allocator;

// Debug-mode bits (AllocGlobals::m_debugFlags): what each heap, stack or
// instrumented pool block carries in front of / behind its user bytes.
enum AllocDebugFlags : uint32
{
    kAllocDebugTag = 1,         // memory tag word directly in front of the user pointer
    kAllocDebugNumber = 2,      // Alloc# word in front of the tag
    kAllocDebugGuards = 4,      // head guard 0x12345678, tail guard 0xFDFDFDFD, 0xCD/0xDD fills
    kAllocDebugSite = 8,        // source file pointer and line
    kAllocDebugAllPools = 16,   // instrument every fixed-size pool
};

constexpr uint32 kAllocHeadGuard = 0x12345678u;
constexpr uint32 kAllocTailGuard = 0xFDFDFDFDu;
constexpr uint8 kAllocNewFill = 0xCD;
constexpr uint8 kAllocFreeFill = 0xDD;

// One enclosing allocation site; listed after the immediate site in the trace.
struct AllocSite
{
    AllocSite* m_next;
    const char* m_file;
    int m_line;
};

struct AllocGlobals
{
    static constexpr uint32 kSize = 12384;
    static constexpr uint32 kBufferSize = 4096;
    static constexpr uint32 kMaxTags = 2048;

    // Lets code that only holds the globals create pools; forwards to
    // kiv::Alloc::CreateFixedAllocator.
    virtual Allocator* CreateFixedAllocator(uint32 allocSize, uint32 initCount, uint32 growCount,
                                            uint32 maxAlignment);

    uint32 m_size;             // kSize, checked when another module's globals are adopted
    uint32 m_debugFlags;       // AllocDebugFlags
    uint32 m_nextAllocNumber;  // Alloc# of the next tracked block
    uint32 m_breakAllocNumber; // non-zero: break before giving this Alloc#
    uint32 m_leakBaseline;     // blocks with Alloc# >= this count as leaks
    uint32 m_debugOverhead;    // head + tail bytes
    uint32 m_debugHeadSize;
    uint32 m_debugTailSize;
    uint32 m_tlsAllocFile;     // platform TLS slot of the allocation site's file
    uint32 m_tlsAllocLine;     // platform TLS slot of the allocation site's line
    AllocSite* m_siteChain;
    // Watch filter: every header written advances m_watchHits once per stage
    // that matches (tag, line, minimum size, maximum size), so a data breakpoint
    // on m_watchHits stops at the allocations of interest.
    uint32 m_watchTag;         // kMaxTags matches any tag
    uint32 m_watchLine;        // 0 matches any line
    uint32 m_watchMinSize;     // 0 ends the filter chain
    uint32 m_watchMaxSize;     // 0 is unlimited
    uint32 m_watchHits;
    Allocator* m_allocatorList; // head of the list of live allocators
    Allocator* m_defaultAllocator;
    Allocator* m_defaultHeapAllocator;
    Allocator* m_threadSafeHeapAllocator;
    Allocator* m_stackAllocator;
    uint32 m_numMemTags;
    const char* m_memTagNames[kMaxTags];
    // The built-in allocators are constructed here so that they need no heap.
    uint8 m_buffer[kBufferSize];
    uint32 m_allocatorOffset;  // bytes of m_buffer handed out
};

static_assert(sizeof(AllocGlobals) == AllocGlobals::kSize, "AllocGlobals layout is shared between modules");
} // namespace kiv
