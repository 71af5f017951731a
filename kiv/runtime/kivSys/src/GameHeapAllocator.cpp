// The game heap allocators: locking, debug headers, statistics, allocation trace
// records and the out-of-memory policy around a kiv::Heap.

#include "kivSys/GameHeapAllocator.h"

#include "AllocInternal.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/Heap.h"
#include "platform/ProcessHeaps.h"

namespace kiv
{
namespace
{
// Holds the allocation trace's lock (when a trace is open) for one heap
// operation, so a site record and the record that follows stay adjacent. Taken
// inside the heap's own lock, never before it.
class TraceLockScope
{
public:
    TraceLockScope() : m_file(g_traceFile)
    {
        if (m_file)
            m_file->Lock();
    }
    ~TraceLockScope()
    {
        if (m_file)
            m_file->Unlock();
    }
    AllocTraceOutputFile* Get() const { return m_file; }

private:
    AllocTraceOutputFile* m_file;
};

uint32 Offset(const Heap* heap, const void* blockStart)
{
    return uint32(static_cast<const char*>(blockStart) - heap->GetHeapBase());
}
} // namespace

GameHeapAllocator::GameHeapAllocator(const char* name, bool untracked)
    : HeapAllocator(name)
    , m_headSize(untracked ? 0 : Alloc::GetDebugInfoHeadSize())
    , m_overhead(untracked ? 0 : Alloc::GetDebugOverhead())
    , m_blockCount(0)
    , m_bytesInUse(0)
    , m_reserve(0)
    , m_heap(nullptr)
    , m_untracked(untracked ? 1 : 0)
    , m_debugHeader(!untracked && Alloc::IsDebug() ? 1 : 0)
    , m_outOfMemoryHandler(nullptr)
{
    m_criticalSection.Initialize();
}

GameHeapAllocator::~GameHeapAllocator()
{
    m_criticalSection.Delete();
}

bool GameHeapAllocator::IsDefaultHeap() const
{
    return this == Alloc::Globals()->m_defaultHeapAllocator;
}

uint32 GameHeapAllocator::GetAlignment() const
{
    return m_heap->GetAlignment();
}

uint32 GameHeapAllocator::GetMaxAllocSize() const
{
    return m_heap->GetSize() - m_heap->GetSbrked();
}

uint32 GameHeapAllocator::GetBytesAllocated() const
{
    return m_heap->GetSbrked();
}

void GameHeapAllocator::GetInfo(AllocatorInfo& out) const
{
    out.m_blockOverhead = 4;
    out.m_blockDebugOverhead = m_overhead;
    out.m_total0 = 0;
    out.m_total1 = 0;
}

bool GameHeapAllocator::InAddressSpace(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    const char* base = m_heap->GetSbrkBase();
    return base != Heap::MoreCoreFailed() && p >= base && p < m_heap->GetTop();
}

bool GameHeapAllocator::IsValidBlock(const void* ptr) const
{
    return InAddressSpace(ptr) && m_heap->IsInUse(static_cast<const char*>(ptr) - m_headSize);
}

uint32 GameHeapAllocator::GetSize(const void* ptr) const
{
    const char* mem = static_cast<const char*>(ptr) - m_headSize;
    if (!mem)
        return 0u - m_overhead;
    return m_heap->GetUsableSize(mem) - m_overhead;
}

uint32 GameHeapAllocator::GetSizeWithOverhead(const void* ptr) const
{
    return GetSize(ptr) + 4;
}

uint32 GameHeapAllocator::RoundUpSize(uint32 size) const
{
    uint32 align = m_heap->GetAlignment();
    return (size + align + 3) & ~(align - 1);
}

bool GameHeapAllocator::IsEmpty() const
{
    return m_blockCount == 0;
}

void* GameHeapAllocator::GetNextBlock(void* iterator) const
{
    return m_heap->NextInUse(iterator);
}

void* GameHeapAllocator::GetBlockAddress(void* iterator) const
{
    return iterator ? static_cast<char*>(iterator) + m_headSize : nullptr;
}

uint32 GameHeapAllocator::GetHeapSize() const
{
    return m_heap->GetSize();
}

int32 GameHeapAllocator::GetBytesAvailable() const
{
    return int32(GetHeapSize() - m_reserve - m_bytesInUse);
}

uint32 GameHeapAllocator::GetPageSize() const
{
    return m_heap->GetPageSize();
}

const char* GameHeapAllocator::GetHeapEnd() const
{
    return m_heap->GetFirstBlock() + m_heap->GetSbrked();
}

void GameHeapAllocator::SetReserve(uint32 bytes)
{
    m_reserve = bytes;
}

uint32 GameHeapAllocator::GetBytesInUse() const
{
    return m_bytesInUse;
}

void GameHeapAllocator::SetOutOfMemoryHandler(IOutOfMemoryHandler* handler)
{
    m_outOfMemoryHandler = handler;
}

Heap* GameHeapAllocator::GetHeap() const
{
    return m_heap;
}

// One allocation under the heap's lock: `alignment` 0 is a plain request.
void* GameHeapAllocator::AllocLocked(uint32 size, uint32 tag, uint32 alignment)
{
    platform::ScopedSpinLock lock(m_criticalSection);
    TraceLockScope trace;
    if (trace.Get() && !m_untracked)
    {
        if (const char* file = Alloc::GetAllocFile())
            trace.Get()->WriteAllocSite(file, uint32(Alloc::GetAllocLine()));
    }
    KIV_ASSERT_MSG(g_traceHeap != this || Alloc::GetAllocLine(), "g_traceHeap != this || Alloc::GetAllocLine()");

    const bool debug = UsesDebugHeader();
    const uint32 request = debug ? size + m_overhead : size;
    if (request < size)
        return nullptr; // the overhead would wrap the size
    void* mem = alignment ? m_heap->Memalign(alignment, request) : m_heap->Malloc(request);
    if (!mem)
        return nullptr;
    KIV_ASSERT_MSG(!alignment || !m_heap->IsUserBitSet(mem), "!m_heap->IsUserBitSet(ptr)");

    const uint32 chunkSize = m_heap->GetChunkSize(mem);
    // The header's size is the whole chunk, so fills and the tail guard cover
    // the slack too and an overrun into it is caught.
    void* ptr = debug ? Alloc::WriteDebugHeader(mem, m_heap->GetUsableSize(mem) - m_overhead, tag) : mem;
    // The chunk's spare size bit marks the allocators' own blocks: without a
    // debug header the tag is gone, and the exit-time leak report must still
    // tell them from the program's blocks.
    m_heap->SetUserBit(mem, tag == kMemTagAlloc);
    ++m_blockCount;
    m_bytesInUse += chunkSize;
    KIV_ASSERT_MSG((reinterpret_cast<uintptr_t>(ptr) & (m_heap->GetAlignment() - 1)) == 0,
                   "((size_t)ptr & (m_heap->GetAlignment()-1)) == 0");
    if (trace.Get() && !m_untracked)
    {
        trace.Get()->WriteAlloc(tag, alignment ? alignment : m_heap->GetAlignment(), Offset(m_heap, mem), size,
                                chunkSize - size - m_overhead, GetId());
    }
    return ptr;
}

void* GameHeapAllocator::AllocEx(uint32 size, uint32 tag)
{
    return AllocLocked(size, tag, 0);
}

void GameHeapAllocator::ReportOutOfMemory(uint32 size, uint32 tag, bool aligned) const
{
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::Globals()->m_defaultHeapAllocator);
    int32 available = heap ? heap->GetBytesAvailable() : 0;
    const char* format =
        aligned ? "ERROR: Out of memory, \"%s\" requested %u bytes (%.1f kB %.1f MB) (%d total free (%.1f kB %.1f MB))\n"
                : "ERROR: Out of memory.  Often caused by out-of-date content (rebuild!), or due to heap "
                  "fragmentation!), \"%s\" requested %u bytes (%.1f kB %.1f MB) (%d total free (%.1f kB %.1f MB))\n";
    FatalError(format, Alloc::GetMemTagName(tag), size, size / 1024.0, size / 1048576.0, available,
               available / 1024.0, available / 1048576.0);
}

// The out-of-memory loop of the default heap: the handler is asked to release
// memory until the request succeeds. A handler that frees nothing (the free
// bytes did not grow) would be asked forever, so the loop then gives up.
void* GameHeapAllocator::RetryOutOfMemory(void* result, uint32 size, uint32 tag, uint32 alignment, bool aligned)
{
    IOutOfMemoryHandler* handler = m_outOfMemoryHandler;
    int32 available = GetBytesAvailable();
    while (!result)
    {
        handler->HandleOutOfMemory(size, tag);
        result = aligned ? AllocLocked(size, tag, alignment) : AllocEx(size, tag);
        int32 after = GetBytesAvailable();
        if (!result && after <= available)
            break;
        available = after;
    }
    if (!aligned)
    {
        while (result && available < 0)
        {
            handler->HandleOutOfMemory(size, tag);
            int32 after = GetBytesAvailable();
            if (after <= available)
                break;
            available = after;
        }
    }
    return result;
}

void* GameHeapAllocator::Alloc(uint32 size, uint32 tag)
{
    void* result = AllocEx(size, tag);
    if (m_outOfMemoryHandler && IsDefaultHeap())
        result = RetryOutOfMemory(result, size, tag, 0, false);
    if (!result && IsDefaultHeap())
        ReportOutOfMemory(size, tag, false);
    if (m_outOfMemoryHandler)
        m_outOfMemoryHandler->AllocationDone();
    return result;
}

void* GameHeapAllocator::AllocAligned(uint32 alignment, uint32 size, uint32 tag)
{
    KIV_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // The whole policy runs under the heap's lock, unlike Alloc.
    platform::ScopedSpinLock lock(m_criticalSection);
    void* result = AllocLocked(size, tag, alignment);
    if (m_outOfMemoryHandler && IsDefaultHeap())
        result = RetryOutOfMemory(result, size, tag, alignment, true);
    if (!result && IsDefaultHeap())
        ReportOutOfMemory(size, tag, true);
    if (m_outOfMemoryHandler)
        m_outOfMemoryHandler->AllocationDone();
    return result;
}

void GameHeapAllocator::Free(void* ptr)
{
    if (!ptr)
        return;
    platform::ScopedSpinLock lock(m_criticalSection);
    if (!InAddressSpace(ptr))
    {
        KIV_ASSERT_MSG(false, "InAddressSpace(ptr)");
        return;
    }
    void* mem = static_cast<char*>(ptr) - m_headSize;
    if (!m_heap->IsInUse(mem))
    {
        // Not a live block (a double free): handing it to the heap again would
        // corrupt the bins.
        KIV_ASSERT_MSG(false, "IsValidBlock(ptr)");
        return;
    }
    if (UsesDebugHeader())
    {
        // A corrupt block stays allocated (and counted): its neighbours' chunk
        // words may be damaged too.
        if (!ReportCorruptedBlock(ptr))
            return;
    }
    const uint32 chunkSize = m_heap->GetChunkSize(mem);
    --m_blockCount;
    m_bytesInUse -= chunkSize;
    m_heap->SetUserBit(mem, false);
    if (UsesDebugHeader())
        mem = Alloc::ClearDebugHeader(ptr, GetSize(ptr));
    TraceLockScope trace;
    m_heap->Free(mem);
    if (trace.Get() && !m_untracked)
        trace.Get()->WriteFree(Offset(m_heap, mem), GetId());
}

bool GameHeapAllocator::IsOwnBlock(const void* ptr) const
{
    if (!ptr || !InAddressSpace(ptr))
        return false;
    const char* mem = static_cast<const char*>(ptr) - m_headSize;
    return m_heap->IsInUse(mem) && m_heap->IsUserBitSet(mem);
}

void* GameHeapAllocator::Realloc(void* ptr, uint32 size)
{
    if (!ptr)
        return Alloc(size, 0);
    platform::ScopedSpinLock lock(m_criticalSection);
    char* oldMem = static_cast<char*>(ptr) - m_headSize;
    if (!InAddressSpace(ptr) || !m_heap->IsInUse(oldMem))
    {
        KIV_ASSERT_MSG(false, "InAddressSpace(ptr)");
        return nullptr;
    }
    TraceLockScope trace;
    if (trace.Get() && !m_untracked)
    {
        if (const char* file = Alloc::GetAllocFile())
            trace.Get()->WriteAllocSite(file, uint32(Alloc::GetAllocLine()));
    }
    KIV_ASSERT_MSG(g_traceHeap != this || Alloc::GetAllocLine(), "g_traceHeap != this || Alloc::GetAllocLine()");

    const uint32 oldChunk = m_heap->GetChunkSize(oldMem);
    const bool debug = UsesDebugHeader();
    // The own-block mark moves with the block: a chunk the heap frees inside
    // Realloc must not keep it.
    const bool own = m_heap->IsUserBitSet(oldMem);
    m_heap->SetUserBit(oldMem, false);
    void* result;
    char* newMem;
    if (!debug)
    {
        newMem = static_cast<char*>(m_heap->Realloc(oldMem, size));
        result = newMem;
    }
    else
    {
        const uint32 oldUsable = GetSize(ptr);
        const uint32 request = size + m_overhead;
        if (request < size)
            return nullptr;
        Alloc::UnpoisonDebugInfo(ptr, oldUsable);
        newMem = static_cast<char*>(m_heap->Realloc(oldMem, request));
        if (!newMem)
        {
            Alloc::PoisonDebugInfo(ptr, oldUsable);
            result = nullptr;
        }
        else
        {
            char* user = newMem + m_headSize;
            const uint32 newUsable = m_heap->GetUsableSize(newMem) - m_overhead;
            if (Alloc::GetDebugMode() & kAllocDebugGuards)
            {
                if (newUsable > oldUsable)
                    Alloc::FillBytes(user + oldUsable, kAllocNewFill, newUsable - oldUsable);
                *reinterpret_cast<uint32*>(user + newUsable) = kAllocTailGuard;
            }
            Alloc::PoisonDebugInfo(user, newUsable);
            result = user;
        }
    }
    if (!result)
    {
        m_heap->SetUserBit(oldMem, own);
        if (IsDefaultHeap())
            KIV_ASSERT_MSG(false, "0");
        return nullptr;
    }
    m_heap->SetUserBit(newMem, own);
    const uint32 newChunk = m_heap->GetChunkSize(newMem);
    m_bytesInUse = m_bytesInUse - oldChunk + newChunk;
    if (trace.Get() && !m_untracked)
    {
        trace.Get()->WriteRealloc(Offset(m_heap, oldMem), Offset(m_heap, newMem), size, newChunk - size - m_overhead,
                                  GetId());
    }
    return result;
}

void GameHeapAllocator::GetStatistics(HeapStatistics& out) const
{
    m_heap->GetStatistics(out);
}

void GameHeapAllocator::GetProcessHeapsUsage(ProcessHeapsUsage& out)
{
    platform::ProcessHeapsUsage usage;
    platform::GetProcessHeapsUsage(usage);
    out.m_busyBytes = usage.busyBytes;
    out.m_freeBytes = usage.freeBytes;
}
} // namespace kiv
