// The game heap allocators: locking, debug headers, statistics, allocation trace
// records and the out-of-memory policy around a kiv::Heap.

#include "kivSys/GameHeapAllocator.h"

#include "AllocInternal.h"
#include "GameHeapFreeCache.h"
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

constexpr uint8 kNoFreeCache = 0xFF;

// Constant-initialised: heaps are built by static initialisers.
GameHeapFreeCache s_freeCaches[GameHeapFreeCache::kSlots];
} // namespace

uint32 GameHeapFreeCache::Claim(const void* owner)
{
    for (uint32 i = 0; i < kSlots; ++i)
    {
        const void* expected = nullptr;
        if (s_freeCaches[i].m_owner.compare_exchange_strong(expected, owner, std::memory_order_acq_rel))
            return i;
    }
    return kSlots;
}

void GameHeapFreeCache::Release(uint32 slot)
{
    GameHeapFreeCache& cache = s_freeCaches[slot];
    for (uint32 c = 0; c < kClasses; ++c)
    {
        cache.m_heads[c] = nullptr;
        cache.m_counts[c] = 0;
    }
    cache.m_cachedChunks = 0;
    cache.m_owner.store(nullptr, std::memory_order_release);
}

GameHeapFreeCache& GameHeapFreeCache::At(uint32 slot)
{
    return s_freeCaches[slot];
}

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
    , m_freeCacheSlot(kNoFreeCache)
    , m_outOfMemoryHandler(nullptr)
{
    m_criticalSection.Initialize();
#if !KIV_SANITIZE
    // Blocks with a debug header are filled and checked on every free, and the
    // sanitizer build poisons freed chunks: neither keeps freed blocks. Nor does
    // the untracked heap, which threads share for batches of mixed sizes: kept
    // blocks there only stand in the way of merging.
    if (!m_debugHeader && !m_untracked && m_headSize == 0 && m_overhead == 0)
    {
        const uint32 slot = GameHeapFreeCache::Claim(this);
        if (slot < GameHeapFreeCache::kSlots)
            m_freeCacheSlot = uint8(slot);
    }
#endif
}

GameHeapAllocator::~GameHeapAllocator()
{
    if (m_freeCacheSlot != kNoFreeCache)
        GameHeapFreeCache::Release(m_freeCacheSlot);
    m_criticalSection.Delete();
}

void* GameHeapAllocator::TakeCached(uint32 nb, uint32 tag)
{
    void* mem = GameHeapFreeCache::At(m_freeCacheSlot).Pop(nb);
    if (mem)
    {
        m_heap->SetUserBit(mem, tag == kMemTagAlloc);
        ++m_blockCount;
        m_bytesInUse += nb;
    }
    return mem;
}

bool GameHeapAllocator::IsCachedChunk(const void* mem) const
{
    return m_freeCacheSlot != kNoFreeCache &&
           GameHeapFreeCache::At(m_freeCacheSlot).Holds(mem, m_heap->GetChunkSize(mem));
}

void GameHeapAllocator::FlushFreeCache()
{
    if (m_freeCacheSlot == kNoFreeCache)
        return;
    GameHeapFreeCache& cache = GameHeapFreeCache::At(m_freeCacheSlot);
    for (uint32 c = 0; c < GameHeapFreeCache::kClasses && cache.m_cachedChunks; ++c)
        while (void* mem = cache.Pop(c << 3))
            m_heap->Free(mem);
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
    const char* mem = static_cast<const char*>(ptr) - m_headSize;
    return InAddressSpace(ptr) && m_heap->IsInUse(mem) && !IsCachedChunk(mem);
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
    void* next = m_heap->NextInUse(iterator);
    while (next && IsCachedChunk(next))
        next = m_heap->NextInUse(next);
    return next;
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
    if (m_freeCacheSlot != kNoFreeCache && alignment == 0 && !g_traceFile && size < 0x7FFFFFFFu)
    {
        // A freed block of the same chunk size, kept whole.
        const uint32 nb = m_heap->RequestToChunkSize(size);
        if (nb <= GameHeapFreeCache::kMaxChunk)
        {
            if (void* mem = TakeCached(nb, tag))
                return mem;
        }
    }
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
    if (!mem && m_freeCacheSlot != kNoFreeCache && GameHeapFreeCache::At(m_freeCacheSlot).m_cachedChunks)
    {
        // Short of memory: the cached chunks go back, so they may merge.
        FlushFreeCache();
        mem = alignment ? m_heap->Memalign(alignment, request) : m_heap->Malloc(request);
    }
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

void GameHeapAllocator::DropFreeCache()
{
    if (m_freeCacheSlot == kNoFreeCache)
        return;
    platform::ScopedSpinLock lock(m_criticalSection);
    FlushFreeCache();
    GameHeapFreeCache::Release(m_freeCacheSlot);
    m_freeCacheSlot = kNoFreeCache;
}

void* GameHeapAllocator::Alloc(uint32 size, uint32 tag)
{
    if (m_freeCacheSlot != kNoFreeCache && !m_outOfMemoryHandler)
    {
        // The lock is held through AllocEx (it nests), so a miss costs no
        // second exchange. Without a handler there is nothing to retry.
        void* result;
        {
            platform::ScopedSpinLock lock(m_criticalSection);
            const uint32 nb = size <= GameHeapFreeCache::kMaxChunk ? m_heap->RequestToChunkSize(size) : ~0u;
            if (!g_traceFile && nb <= GameHeapFreeCache::kMaxChunk)
            {
                if (void* mem = TakeCached(nb, tag))
                    return mem;
            }
            result = AllocEx(size, tag);
        }
        if (!result && IsDefaultHeap())
            ReportOutOfMemory(size, tag, false);
        return result;
    }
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
    if (!m_heap->IsInUse(mem) || IsCachedChunk(mem))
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
    if (m_freeCacheSlot != kNoFreeCache && !g_traceFile && chunkSize <= GameHeapFreeCache::kMaxChunk &&
        GameHeapFreeCache::At(m_freeCacheSlot).Push(mem, chunkSize))
        return;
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
    return m_heap->IsInUse(mem) && m_heap->IsUserBitSet(mem) && !IsCachedChunk(mem);
}

void* GameHeapAllocator::Realloc(void* ptr, uint32 size)
{
    if (!ptr)
        return Alloc(size, 0);
    platform::ScopedSpinLock lock(m_criticalSection);
    char* oldMem = static_cast<char*>(ptr) - m_headSize;
    if (!InAddressSpace(ptr) || !m_heap->IsInUse(oldMem) || IsCachedChunk(oldMem))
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
    // The figures are the heap engine's: cached chunks are free ones there.
    const_cast<GameHeapAllocator*>(this)->FlushFreeCache();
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
