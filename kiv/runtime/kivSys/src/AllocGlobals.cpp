// The allocation globals: creation on first use, the built-in allocators, memory
// tags, the debug mode and the process-wide queries over all allocators.

#include "kivSys/Alloc.h"

#include "AllocInternal.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/AllocGlobals.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/RCObject.h"
#include "kivSys/OSHeapAllocator.h"
#include "kivSys/ThreadSafeMemHeapAllocator.h"
#include "platform/Debugger.h"
#include "platform/Tls.h"

#include <cstdlib>
#include <new>

namespace kiv
{
namespace Alloc
{
AllocGlobals* s_ourAllocGlobals = nullptr;
bool s_initialized = false;

namespace
{
// Raw storage: the block must exist before any static constructor runs, so it is
// placement-constructed by the first allocation rather than by C++ start-up.
alignas(16) unsigned char s_globalsStorage[sizeof(AllocGlobals)];
// The globals in use by this process; another module's block may be adopted here.
AllocGlobals* s_processGlobals = nullptr;
const char* s_traceFileName = nullptr;

const char* const kBuiltInTagNames[] = {
    "Misc",
    "Debug",
    "Container",
    "Container/List",
    "Container/SList",
    "Container/Queue",
    "Container/Stack",
    "Container/Array",
    "Container/SArray",
    "Container/ArrayMap",
    "Container/FixedArray",
    "Container/Hash",
    "Container/HashMap",
    "Container/HashSet",
};

constexpr uint32 kThreadSafeHeapSize = 0x300000;
constexpr uint32 kThreadSafeHeapAlign = 0x10000;
constexpr uint32 kStackFirstSize = 0x7FF0;
constexpr uint32 kStackChunkSize = 0x3FF0;

void RecomputeDebugSizes(AllocGlobals* g)
{
    uint32 flags = g->m_debugFlags;
    uint32 head = 0;
    if (flags & kAllocDebugTag)
        head += 4;
    if (flags & kAllocDebugNumber)
        head += 4;
    if (flags & kAllocDebugGuards)
        head += 4;
    if (flags & kAllocDebugSite)
        head += 8;
    g->m_debugHeadSize = head;
    g->m_debugTailSize = (flags & kAllocDebugGuards) ? 4 : 0;
    g->m_debugOverhead = g->m_debugHeadSize + g->m_debugTailSize;
}

// Runs before the exit-time leak report (registered after it): the trace is
// complete and the handle table is gone by the time leaks are listed.
void AtExitCloseTrace()
{
    StopAllocTrace();
    HandleData::Shutdown();
}

void ConstructGlobals(AllocGlobals* g)
{
    new (g) AllocGlobals();
    g->m_size = AllocGlobals::kSize;
    g->m_watchTag = AllocGlobals::kMaxTags;
    g->m_numMemTags = KIV_ARRAY_COUNT(kBuiltInTagNames);
    for (uint32 i = 0; i < KIV_ARRAY_COUNT(kBuiltInTagNames); ++i)
        g->m_memTagNames[i] = kBuiltInTagNames[i];
    g->m_memTagNames[kMemTagAlloc] = "Alloc";
    RecomputeDebugSizes(g);
}

void CreateThreadSafeHeap(AllocGlobals* g)
{
    KIV_ASSERT_MSG(GetAllocGlobals()->m_threadSafeHeapAllocator == 0,
                   "GetAllocGlobals()->threadSafeHeapAllocator == 0");
    HeapAllocator* heap = static_cast<HeapAllocator*>(g->m_defaultHeapAllocator);
    SetAllocationSite(__FILE__, __LINE__);
    // Book-keeping of the allocators (tag "Alloc"), so leak reports skip them.
    void* object = g->m_defaultAllocator->Alloc(sizeof(ThreadSafeMemHeapAllocator), kMemTagAlloc);
    if (!object)
        return;
    SetAllocationSite(__FILE__, __LINE__);
    void* block = heap->AllocAligned(kThreadSafeHeapAlign, kThreadSafeHeapSize, kMemTagAlloc);
    if (!block)
    {
        g->m_defaultAllocator->Free(object);
        return;
    }
    g->m_threadSafeHeapAllocator =
        new (object) ThreadSafeMemHeapAllocator(block, kThreadSafeHeapSize, 16, "ThreadSafeMemHeapAllocator");
}

void Initialize()
{
    s_initialized = true;
    LinkOperatorNew();
    AllocGlobals* ours = reinterpret_cast<AllocGlobals*>(s_globalsStorage);
    ConstructGlobals(ours);
    s_ourAllocGlobals = ours;
    if (!s_processGlobals)
        s_processGlobals = ours;

    Configure();
    std::atexit(AtExitCloseTrace);

    if (s_processGlobals != s_ourAllocGlobals)
    {
        // Another module built the allocators; only the layout must agree.
        if (s_processGlobals->m_size != AllocGlobals::kSize)
            FatalError("Mismatching allocator settings! Check compile flags!");
        return;
    }

    AllocGlobals* g = ours;
    g->m_tlsAllocFile = platform::TlsAlloc();
    g->m_tlsAllocLine = platform::TlsAlloc();

    if (!g->m_defaultHeapAllocator)
    {
        void* mem = AllocFromGlobalsBuffer(sizeof(OSHeapAllocator));
        g->m_defaultHeapAllocator = new (mem) OSHeapAllocator(0, "Default Heap Allocator");
        if (s_traceFileName)
            StartAllocTrace(g->m_defaultHeapAllocator, s_traceFileName);
    }
    if (!g->m_defaultAllocator)
        g->m_defaultAllocator = g->m_defaultHeapAllocator;
    if (!g->m_stackAllocator)
        g->m_stackAllocator = CreateStackAllocator(kStackFirstSize, kStackChunkSize);
    CreateThreadSafeHeap(g);
}

bool CanReplace(Allocator* current)
{
    return current == nullptr || current->IsEmpty();
}
} // namespace

AllocGlobals* GetAllocGlobals()
{
    if (!s_initialized)
        Initialize();
    return s_processGlobals;
}

Allocator* GetDefaultAllocator()
{
    return Globals()->m_defaultAllocator;
}

Allocator* GetDefaultHeapAllocator()
{
    return Globals()->m_defaultHeapAllocator;
}

Allocator* GetThreadSafeHeapAllocator()
{
    return Globals()->m_threadSafeHeapAllocator;
}

Allocator* GetStackAllocator()
{
    return Globals()->m_stackAllocator;
}

bool SetDefaultAllocator(Allocator* allocator)
{
    AllocGlobals* g = Globals();
    KIV_ASSERT(s_initialized);
    if (!CanReplace(g->m_defaultAllocator))
        return false;
    g->m_defaultAllocator = allocator;
    return true;
}

bool SetDefaultHeapAllocator(Allocator* allocator)
{
    AllocGlobals* g = Globals();
    KIV_ASSERT(s_initialized);
    if (!CanReplace(g->m_defaultHeapAllocator))
        return false;
    g->m_defaultHeapAllocator = allocator;
    return true;
}

bool SetStackAllocator(Allocator* allocator)
{
    AllocGlobals* g = Globals();
    KIV_ASSERT(s_initialized);
    if (!CanReplace(g->m_stackAllocator))
        return false;
    g->m_stackAllocator = allocator;
    return true;
}

void ReplaceDefaultAllocator(Allocator* allocator)
{
    Globals()->m_defaultAllocator = allocator;
}

uint32 AddMemTag(const char* name)
{
    AllocGlobals* g = Globals();
    if (g->m_numMemTags >= kMemTagAlloc)
    {
        KIV_ASSERT_MSG(false, "GetAllocGlobals()->numMemTags < (2048-1)");
        return kMemTagMisc; // every index is taken: the blocks still get a valid tag
    }
    uint32 index = g->m_numMemTags;
    SetMemTagName(index, name);
    g->m_numMemTags = index + 1;
    return index;
}

void SetMemTagName(uint32 uKind, const char* name)
{
    AllocGlobals* g = Globals();
    if (uKind >= AllocGlobals::kMaxTags)
    {
        KIV_ASSERT_MSG(false, "uKind < 2048");
        return;
    }
    g->m_memTagNames[uKind] = name;
    if (g_traceFile)
        g_traceFile->WriteTagName(uKind, name);
}

const char* GetMemTagName(uint32 index)
{
    AllocGlobals* g = Globals();
    if (index >= AllocGlobals::kMaxTags || !g->m_memTagNames[index])
        return "";
    return g->m_memTagNames[index];
}

void SetDebugMode(uint32 flags)
{
    AllocGlobals* g = Globals();
    if (g->m_allocatorList)
        platform::OutputDebugString("ERROR: Cannot change alloc debug mode after allocations have been made.\n");
    else
        g->m_debugFlags = flags;
    RecomputeDebugSizes(g);
}

uint32 GetDebugMode()
{
    return Globals()->m_debugFlags;
}

bool IsDebug()
{
    return Globals()->m_debugFlags != 0;
}

uint32 GetDebugOverhead()
{
    return Globals()->m_debugOverhead;
}

uint32 GetDebugInfoHeadSize()
{
    return Globals()->m_debugHeadSize;
}

uint32 GetDebugTailSize()
{
    return Globals()->m_debugTailSize;
}

const char* GetAllocFile()
{
    return static_cast<const char*>(platform::TlsGetValue(Globals()->m_tlsAllocFile));
}

int GetAllocLine()
{
    return static_cast<int>(reinterpret_cast<intptr_t>(platform::TlsGetValue(Globals()->m_tlsAllocLine)));
}

void* AllocDebug(uint32 size)
{
    return Globals()->m_defaultAllocator->Alloc(size, kMemTagDebug);
}

void FreeThreadSafe(void* ptr)
{
    Allocator* heap = Globals()->m_threadSafeHeapAllocator;
    KIV_ASSERT(heap || !ptr);
    if (heap)
        heap->Free(ptr);
}

Allocator* FindAllocatorForBlock(const void* ptr)
{
    AllocGlobals* g = Globals();
    if (reinterpret_cast<uintptr_t>(ptr) & 3)
        return nullptr;
    for (Allocator* a = g->m_allocatorList; a; a = a->GetNext())
    {
        if (a != g->m_defaultAllocator && a->IsValidBlock(ptr))
            return a;
    }
    if (g->m_defaultAllocator && g->m_defaultAllocator->IsValidBlock(ptr))
        return g->m_defaultAllocator;
    return nullptr;
}

Allocator* FindAllocatorForAddress(const void* ptr)
{
    AllocGlobals* g = Globals();
    for (Allocator* a = g->m_allocatorList; a; a = a->GetNext())
    {
        if (a != g->m_defaultAllocator && a->InAddressSpace(ptr))
            return a;
    }
    if (g->m_defaultAllocator && g->m_defaultAllocator->InAddressSpace(ptr))
        return g->m_defaultAllocator;
    return nullptr;
}

void* AllocFromGlobalsBuffer(uint32 size)
{
    AllocGlobals* g = Globals();
    if (g->m_allocatorOffset + size >= AllocGlobals::kBufferSize)
    {
        KIV_ASSERT_MSG(false, "Alloc::GetAllocGlobals()->allocatorOffset + size < 4096");
        return nullptr;
    }
    void* mem = g->m_buffer + g->m_allocatorOffset;
    g->m_allocatorOffset += size;
    return mem;
}

Allocator* CreateOSHeapAllocator()
{
    void* mem = AllocFromGlobalsBuffer(sizeof(OSHeapAllocator));
    return mem ? new (mem) OSHeapAllocator(0, "OSHeapAllocator") : nullptr;
}

bool CheckMemoryCorruption()
{
    AllocGlobals* g = Globals();
    bool ok = true;
    for (Allocator* a = g->m_allocatorList; a; a = a->GetNext())
    {
        if (a->GetOwnerGlobals() == s_ourAllocGlobals && !a->ReportCorruption())
            ok = false;
    }
    return ok;
}

bool ReportAllLeaks()
{
    AllocGlobals* g = Globals();
    bool ok = true;
    for (Allocator* a = g->m_allocatorList; a; a = a->GetNext())
    {
        if (a->GetOwnerGlobals() == s_ourAllocGlobals && !a->ReportLeak())
            ok = false;
    }
    if (ok)
        ReportPrintf("Congratulations! No memory leaks!\n");
    return ok;
}

void SetAllocTraceFileName(const char* filename)
{
    KIV_ASSERT(filename != 0);
    if (filename)
        s_traceFileName = filename;
}

const char* GetAllocTraceFileName()
{
    return s_traceFileName;
}
} // namespace Alloc

Allocator* AllocGlobals::CreateFixedAllocator(uint32 allocSize, uint32 initCount, uint32 growCount,
                                              uint32 maxAlignment)
{
    return Alloc::CreateFixedAllocator(allocSize, initCount, growCount, maxAlignment);
}

void SetAllocationSite(const char* file, int line)
{
    AllocGlobals* g = Alloc::Globals();
    platform::TlsSetValue(g->m_tlsAllocFile, const_cast<char*>(file));
    platform::TlsSetValue(g->m_tlsAllocLine, reinterpret_cast<void*>(static_cast<intptr_t>(line)));
}
} // namespace kiv
