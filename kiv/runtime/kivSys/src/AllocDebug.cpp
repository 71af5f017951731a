// Debug headers of tracked blocks: writing and clearing them, reading their
// items, and the reports built on them (one block, corruption, leaks).
//
// Block layout from its start, each item present only when its mode bit is on:
//   [0x12345678] [file, line] [Alloc#] [tag] user bytes ... [0xFDFDFDFD]
// Readers count back from the user pointer. In the sanitizer build the header
// and the tail guard are poisoned while the block lives, so the functions that
// read them opt out of address checking.

#include "kivSys/Alloc.h"

#include "AllocInternal.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/CHeapAllocator.h"
#include "kivSys/FixedAllocator.h"
#include "kivSys/GameHeapAllocator.h"
#include "kivSys/Heap.h"
#include "kivSys/SysRegistrations.h"
#include "kivSys/TraceLog.h"
#include "platform/Debugger.h"
#include "platform/Tls.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace Alloc
{
namespace
{
KIV_ALLOC_NO_ASAN uint32 ReadWord(const void* p)
{
    uint32 v;
    const uint8* b = static_cast<const uint8*>(p);
    v = uint32(b[0]) | (uint32(b[1]) << 8) | (uint32(b[2]) << 16) | (uint32(b[3]) << 24);
    return v;
}

KIV_ALLOC_NO_ASAN void WriteWord(void* p, uint32 v)
{
    uint8* b = static_cast<uint8*>(p);
    b[0] = uint8(v);
    b[1] = uint8(v >> 8);
    b[2] = uint8(v >> 16);
    b[3] = uint8(v >> 24);
}

// Bytes between the user pointer and the line word (the Alloc# and tag words).
uint32 LineOffset(uint32 flags)
{
    return 4 + ((flags & kAllocDebugTag) ? 4 : 0) + ((flags & kAllocDebugNumber) ? 4 : 0);
}

// Untracked heaps, uninstrumented pools and the C-heap allocator give their
// blocks no header: nothing in front of such a block may be read as one.
bool HasDebugHeader(const Allocator* allocator)
{
    if (!allocator)
        return false;
    if (const GameHeapAllocator* heap = dynamic_cast<const GameHeapAllocator*>(allocator))
        return heap->IsTracked();
    if (const FixedAllocatorBase* pool = dynamic_cast<const FixedAllocatorBase*>(allocator))
        return pool->IsInstrumented();
    return dynamic_cast<const CHeapAllocator*>(allocator) == nullptr;
}

void AdvanceWatch(AllocGlobals* g, uint32 size, uint32 tag, int line)
{
    if (g->m_watchTag != AllocGlobals::kMaxTags && g->m_watchTag != tag)
        return;
    ++g->m_watchHits;
    if (g->m_watchLine != 0 && g->m_watchLine != uint32(line))
        return;
    ++g->m_watchHits;
    if (g->m_watchMinSize == 0 || size < g->m_watchMinSize)
        return;
    ++g->m_watchHits;
    if (g->m_watchMaxSize == 0 || size <= g->m_watchMaxSize)
        ++g->m_watchHits;
}
} // namespace

void ReportPrintf(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TracePrintf("%s", text);
}

#if KIV_SANITIZE
// The loop must not become a call to memset, which checks the poisoned bytes.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) KIV_ALLOC_NO_ASAN void FillBytes(void* dest, uint8 value,
                                                                                               uint32 size)
{
    volatile uint8* p = static_cast<uint8*>(dest);
    for (uint32 i = 0; i < size; ++i)
        p[i] = value;
}
#else
void FillBytes(void* dest, uint8 value, uint32 size)
{
    std::memset(dest, value, size);
}
#endif

void PoisonDebugInfo(const void* user, uint32 size)
{
#if KIV_SANITIZE
    AllocGlobals* g = Globals();
    const char* p = static_cast<const char*>(user);
    KIV_ALLOC_POISON(p - g->m_debugHeadSize, g->m_debugHeadSize);
    // The sanitizer tracks 8-byte granules whose usable bytes form a prefix:
    // poisoning a guard that ends inside a granule would poison the bytes behind
    // it as well, which may belong to the allocator. The heaps' guards end on a
    // granule boundary and are poisoned exactly.
    const char* tailEnd = p + size + g->m_debugTailSize;
    if ((reinterpret_cast<uintptr_t>(tailEnd) & 7) == 0)
        KIV_ALLOC_POISON(p + size, g->m_debugTailSize);
#else
    (void)user;
    (void)size;
#endif
}

void UnpoisonDebugInfo(const void* user, uint32 size)
{
#if KIV_SANITIZE
    AllocGlobals* g = Globals();
    const char* p = static_cast<const char*>(user);
    KIV_ALLOC_UNPOISON(p - g->m_debugHeadSize, g->m_debugHeadSize);
    KIV_ALLOC_UNPOISON(p + size, g->m_debugTailSize);
#else
    (void)user;
    (void)size;
#endif
}

KIV_ALLOC_NO_ASAN void* WriteDebugHeader(void* blockStart, uint32 size, uint32 tag)
{
    AllocGlobals* g = Globals();
    const uint32 flags = g->m_debugFlags;
    const char* file = static_cast<const char*>(platform::TlsGetValue(g->m_tlsAllocFile));
    const int line = int(reinterpret_cast<intptr_t>(platform::TlsGetValue(g->m_tlsAllocLine)));
    AdvanceWatch(g, size, tag, line);

    uint8* p = static_cast<uint8*>(blockStart);
    if (flags & kAllocDebugGuards)
    {
        WriteWord(p, kAllocHeadGuard);
        p += 4;
    }
    if (flags & kAllocDebugSite)
    {
        WriteWord(p, uint32(reinterpret_cast<uintptr_t>(file)));
        WriteWord(p + 4, uint32(line));
        p += 8;
    }
    platform::TlsSetValue(g->m_tlsAllocFile, nullptr);
    platform::TlsSetValue(g->m_tlsAllocLine, nullptr);
    if (flags & kAllocDebugNumber)
    {
        if (g->m_breakAllocNumber != 0 && g->m_breakAllocNumber == g->m_nextAllocNumber)
            KIV_BREAKPOINT();
        WriteWord(p, g->m_nextAllocNumber++);
        p += 4;
    }
    if (flags & kAllocDebugTag)
    {
        WriteWord(p, tag);
        p += 4;
    }
    if (flags & kAllocDebugGuards)
    {
        FillBytes(p, kAllocNewFill, size);
        WriteWord(p + size, kAllocTailGuard);
    }
    PoisonDebugInfo(p, size);
    return p;
}

KIV_ALLOC_NO_ASAN void* ClearDebugHeader(void* ptr, uint32 size)
{
    AllocGlobals* g = Globals();
    uint8* start = static_cast<uint8*>(ptr) - g->m_debugHeadSize;
    if (g->m_debugFlags & kAllocDebugGuards)
    {
        KIV_ASSERT_MSG(ReadWord(start) == kAllocHeadGuard, "*(uint32*)(mem - GetDebugInfoHeadSize()) == 0x12345678");
        FillBytes(ptr, kAllocFreeFill, size);
    }
    UnpoisonDebugInfo(ptr, size);
    return start;
}

KIV_ALLOC_NO_ASAN const char* GetBlockFile(const void* ptr)
{
    uint32 flags = GetDebugMode();
    if (!ptr || !(flags & kAllocDebugSite))
        return nullptr;
    const uint8* p = static_cast<const uint8*>(ptr) - LineOffset(flags) - 4;
    return reinterpret_cast<const char*>(uintptr_t(ReadWord(p)));
}

KIV_ALLOC_NO_ASAN int GetBlockLine(const void* ptr)
{
    uint32 flags = GetDebugMode();
    if (!ptr || !(flags & kAllocDebugSite))
        return 0;
    return int(ReadWord(static_cast<const uint8*>(ptr) - LineOffset(flags)));
}

KIV_ALLOC_NO_ASAN uint32 GetBlockAllocNumber(const void* ptr)
{
    uint32 flags = GetDebugMode();
    if (!ptr || !(flags & kAllocDebugNumber))
        return 0;
    return ReadWord(static_cast<const uint8*>(ptr) - ((flags & kAllocDebugTag) ? 8 : 4));
}

KIV_ALLOC_NO_ASAN uint32 GetBlockTag(const void* ptr)
{
    if (!ptr || !(GetDebugMode() & kAllocDebugTag))
        return 0;
    return ReadWord(static_cast<const uint8*>(ptr) - 4);
}

KIV_ALLOC_NO_ASAN void SetMemTag(void* ptr, uint32 tag)
{
    AllocGlobals* g = Globals();
    if (ptr && (g->m_debugFlags & kAllocDebugTag))
        WriteWord(static_cast<uint8*>(ptr) - 4, tag);
    // The default heap's re-tag record for the allocation trace: only for a
    // block of the traced heap itself, whose offset from the heap's base means
    // something to the reader (any other block would be recorded at a bogus offset).
    GameHeapAllocator* heap = dynamic_cast<GameHeapAllocator*>(g->m_defaultAllocator);
    if (ptr && g_traceFile && heap && heap->GetHeap() && heap == g_traceHeap && heap->IsTracked() &&
        heap->InAddressSpace(ptr))
    {
        const char* start = static_cast<const char*>(ptr) - g->m_debugHeadSize;
        g_traceFile->WriteRetag(tag, uint32(start - heap->GetHeap()->GetHeapBase()), heap->GetId());
    }
}

void MemFill32(void* dest, uint32 pattern, uint32 sizeInBytes)
{
    KIV_ASSERT_MSG((sizeInBytes < (1u << 31)),
                   "(sizeInBytes < (1 << 31)) && \"You are asking to memfill over 2 billion bytes - is this the intent?\"");
    KIV_ASSERT(sizeInBytes > 0);
    if (sizeInBytes == 0 || sizeInBytes >= (1u << 31))
        return;
    uint8* p = static_cast<uint8*>(dest);
    uint8* end = p + sizeInBytes;
    while (p < end && (reinterpret_cast<uintptr_t>(p) & 3))
    {
        *p = uint8(pattern >> (8 * (reinterpret_cast<uintptr_t>(p) & 3)));
        ++p;
    }
    while (end - p >= 4)
    {
        std::memcpy(p, &pattern, 4);
        p += 4;
    }
    while (p < end)
    {
        *p = uint8(pattern >> (8 * (reinterpret_cast<uintptr_t>(p) & 3)));
        ++p;
    }
}

KIV_ALLOC_NO_ASAN void ReportBlock(const char* message, const void* ptr, const Allocator* allocator)
{
    if (SysOptions::IsSimpleMemoryLogOn())
    {
        ReportPrintf("%s: Ptr = %p, Pool = %p\n", message, ptr, static_cast<const void*>(allocator));
        return;
    }
    const bool header = HasDebugHeader(allocator);
    const uint32 size = allocator ? allocator->GetSize(ptr) : 0;
    const uint32 tag = header ? GetBlockTag(ptr) : 0;
    ReportPrintf("%s: Ptr = %p (%u bytes), Pool = %p (%s), Tag = %d (%s), Alloc# = %u\n", message, ptr, size,
                 static_cast<const void*>(allocator), allocator ? allocator->GetName() : "", int(tag),
                 GetMemTagName(tag), header ? GetBlockAllocNumber(ptr) : 0);
    // The file pointer is followed only when the head guard vouches for the
    // header: a report of a damaged block must not crash on a damaged pointer.
    const bool guards = (GetDebugMode() & kAllocDebugGuards) != 0;
    const bool headerIntact =
        header && ptr && (!guards || ReadWord(static_cast<const uint8*>(ptr) - GetDebugInfoHeadSize()) == kAllocHeadGuard);
    const char* file = headerIntact ? GetBlockFile(ptr) : nullptr;
    if (file)
        ReportPrintf("    %s(%d):\n", file, GetBlockLine(ptr));

    // Always 16 positions: missing bytes are blanks in the hex part, dots in the text.
    char hex[16 * 3 + 1];
    char text[16 + 1];
    const uint8* bytes = static_cast<const uint8*>(ptr);
    const uint32 shown = ptr ? (size < 16 ? size : 16) : 0;
    for (uint32 i = 0; i < 16; ++i)
    {
        if (i < shown)
        {
            uint8 b = bytes[i];
            std::snprintf(hex + 3 * i, 4, " %02X", b);
            text[i] = (b < 0x20 || b > 0x7F) ? '.' : char(b);
        }
        else
        {
            std::memcpy(hex + 3 * i, "   ", 4);
            text[i] = '.';
        }
    }
    hex[48] = 0;
    text[16] = 0;
    ReportPrintf("    <%s > \"%s\"\n", hex, text);
}
} // namespace Alloc

// A live block's head and tail guards; the block start is the user pointer
// minus the debug header.
KIV_ALLOC_NO_ASAN static bool HeadGuardIntact(const void* ptr)
{
    const uint8* start = static_cast<const uint8*>(ptr) - Alloc::GetDebugInfoHeadSize();
    return Alloc::ReadWord(start) == kAllocHeadGuard;
}

KIV_ALLOC_NO_ASAN static bool TailGuardIntact(const void* ptr, uint32 size)
{
    return Alloc::ReadWord(static_cast<const uint8*>(ptr) + size) == kAllocTailGuard;
}

bool Allocator::ReportCorruptedBlock(const void* ptr)
{
    if (!(Alloc::GetDebugMode() & kAllocDebugGuards) || !Alloc::HasDebugHeader(this))
        return true;
    if (HeadGuardIntact(ptr) && TailGuardIntact(ptr, GetSize(ptr)))
        return true;
    Alloc::ReportBlock("Memory corrupted", ptr, this);
    KIV_ASSERT_MSG(false, "Memory Corrupted");
    return false;
}

bool Allocator::ReportCorruption()
{
    if (!(Alloc::GetDebugMode() & kAllocDebugGuards) || !Alloc::HasDebugHeader(this))
        return true;
    for (Alloc::BlockIterator it(this); it.GetAddress(); it.Next())
    {
        const void* ptr = it.GetAddress();
        const char* message = nullptr;
        if (!HeadGuardIntact(ptr))
            message = "Memory corrupted or not properly instrumented";
        else if (!TailGuardIntact(ptr, it.GetSize()))
            message = "Memory corrupted";
        if (message)
        {
            Alloc::ReportBlock(message, ptr, this);
            KIV_ASSERT_MSG(false, "Memory Corrupted");
            return false;
        }
    }
    return true;
}

bool Allocator::ReportLeak()
{
    if (!ReportCorruption())
        return false;
    AllocGlobals* g = Alloc::Globals();
    const bool header = Alloc::HasDebugHeader(this);
    const GameHeapAllocator* heap = dynamic_cast<const GameHeapAllocator*>(this);
    bool none = true;
    for (Alloc::BlockIterator it(this); it.GetAddress(); it.Next())
    {
        const void* ptr = it.GetAddress();
        if (header && (g->m_debugFlags & kAllocDebugTag) && Alloc::GetBlockTag(ptr) == kMemTagAlloc)
            continue;
        if (heap && heap->IsOwnBlock(ptr))
            continue;
        uint32 number = header ? Alloc::GetBlockAllocNumber(ptr) : 0;
        if (number < g->m_leakBaseline)
            continue;
        Alloc::ReportBlock("Memory leak", ptr, this);
        none = false;
    }
    return none;
}
} // namespace kiv
