// The OS heap with small-block pools. Requests are routed by size when they are
// made and by address when they come back, all under the heap's own lock.

#include "kivSys/OSHeapWithSmallPoolAllocator.h"

#include "AllocInternal.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/FixedAllocator.h"
#include "kivSys/MemHeapAllocator.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace kiv
{
const uint32 OSHeapWithSmallPoolAllocator::k_smallBlockSize[kPoolCount] = {16, 32, 48, 64};
const uint32 OSHeapWithSmallPoolAllocator::k_smallBlockCount[kPoolCount] = {111000, 50000, 27000, 30000};

namespace
{
// [0..3] the pools, [4] the small heap.
Allocator* s_smallBlocks[OSHeapWithSmallPoolAllocator::kPoolCount + 1];

// The timers are built when the pools start: building them earlier would
// allocate from inside the first allocation.
alignas(DebugTimeCountRecord) uint8 s_allocTimerStorage[sizeof(DebugTimeCountRecord)];
alignas(DebugTimeCountRecord) uint8 s_freeTimerStorage[sizeof(DebugTimeCountRecord)];
DebugTimeCountRecord* s_allocTimer = nullptr;
DebugTimeCountRecord* s_freeTimer = nullptr;

FixedAllocatorNoGrow* Pool(uint32 index)
{
    return static_cast<FixedAllocatorNoGrow*>(s_smallBlocks[index]);
}

MemHeapAllocator* SmallHeap()
{
    return static_cast<MemHeapAllocator*>(s_smallBlocks[OSHeapWithSmallPoolAllocator::kPoolCount]);
}

// Times a span when the timer exists.
class OptionalTimeScope
{
public:
    explicit OptionalTimeScope(DebugTimeCountRecord* record) : m_record(record)
    {
        if (m_record)
        {
            m_record->Start();
            m_record->AddCount(1);
        }
    }
    ~OptionalTimeScope()
    {
        if (m_record)
            m_record->Stop();
    }

private:
    DebugTimeCountRecord* m_record;
};

void ReportOutOfSpace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportOutOfSpace(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TracePrintf("%s", text);
    UberLog::Printf(1, "%s", text);
}
} // namespace

OSHeapWithSmallPoolAllocator::OSHeapWithSmallPoolAllocator(uint32 sizeHint, const char* name)
    : OSHeapAllocator(sizeHint, name)
    , m_poolsStarted(0)
    , m_poolsReady(0)
    , m_poolReported()
    , m_smallHeapReported(0)
{
    // Small requests belong to the pools: freed OS-heap blocks are not kept
    // for them.
    DropFreeCache();
    for (uint32 j = 0; j < kPoolCount; ++j)
    {
        KIV_ASSERT(s_smallBlocks[j] == 0);
        void* mem = Alloc::AllocFromGlobalsBuffer(sizeof(FixedAllocatorNoGrow));
        if (!mem)
            continue;
        // Empty for now: StartPools sizes it. Routing is ours, so it leaves the
        // list of allocators that the process-wide reports walk.
        FixedAllocatorNoGrow* pool = new (mem) FixedAllocatorNoGrow(k_smallBlockSize[j]);
        pool->UnlinkFromList();
        s_smallBlocks[j] = pool;
    }
    KIV_ASSERT(s_smallBlocks[kPoolCount] == 0);
    SetAllocationSite(__FILE__, __LINE__);
    void* block = OSHeapAllocator::AllocEx(kSmallHeapSize, kMemTagAlloc);
    void* mem = block ? Alloc::AllocFromGlobalsBuffer(sizeof(MemHeapAllocator)) : nullptr;
    if (mem)
        s_smallBlocks[kPoolCount] = new (mem) MemHeapAllocator(block, kSmallHeapSize, 16, "smallHeap1k");
}

OSHeapWithSmallPoolAllocator::~OSHeapWithSmallPoolAllocator()
{
    // The pools and the small heap live in the globals' buffer for good.
}

FixedAllocatorBase* OSHeapWithSmallPoolAllocator::GetPool(uint32 index)
{
    return index < kPoolCount ? Pool(index) : nullptr;
}

MemHeapAllocator* OSHeapWithSmallPoolAllocator::GetSmallHeap()
{
    return SmallHeap();
}

void OSHeapWithSmallPoolAllocator::StartPools()
{
    // Sizing the pools allocates: those allocations see "started, not ready"
    // and go to the OS heap.
    m_poolsStarted = 1;
    for (uint32 j = 0; j < kPoolCount; ++j)
    {
        KIV_ASSERT(s_smallBlocks[j] != 0);
        if (!s_smallBlocks[j])
            continue;
        // A no-grow pool takes its one chunk at construction: rebuild it in place
        // with its blocks.
        Pool(j)->~FixedAllocatorNoGrow();
        FixedAllocatorNoGrow* pool =
            new (s_smallBlocks[j]) FixedAllocatorNoGrow(k_smallBlockSize[j], k_smallBlockCount[j], 0, 16, kMemTagAlloc);
        pool->UnlinkFromList();
    }
    s_allocTimer = new (s_allocTimerStorage) DebugTimeCountRecord("Alloc", "OSHWSPA Allocate");
    s_freeTimer = new (s_freeTimerStorage) DebugTimeCountRecord("Alloc", "OSHWSPA Free");
    m_poolsReady = 1;
}

int OSHeapWithSmallPoolAllocator::FindPool(const void* ptr) const
{
    if (!m_poolsReady)
        return -1;
    for (uint32 j = 0; j < kPoolCount; ++j)
    {
        FixedAllocatorNoGrow* pool = Pool(j);
        if (pool && pool->GetRangeStart() && ptr >= pool->GetRangeStart() && ptr <= pool->GetRangeEnd())
            return int(j);
    }
    return -1;
}

bool OSHeapWithSmallPoolAllocator::InSmallHeap(const void* ptr) const
{
    return SmallHeap() && SmallHeap()->InAddressSpace(ptr);
}

void* OSHeapWithSmallPoolAllocator::AllocFromSmallHeap(uint32 size, uint32 tag)
{
    MemHeapAllocator* heap = SmallHeap();
    if (!heap)
        return nullptr;
    void* p = heap->AllocEx(size, tag);
    if (!p && !m_smallHeapReported)
    {
        m_smallHeapReported = 1;
        ReportOutOfSpace("Small block allocator %u is out of space - tried alloc %u, free space %d\n",
                         kSmallHeapMaxRequest, size, int32(heap->GetHeapSize() - heap->GetBytesInUse()));
    }
    return p;
}

void* OSHeapWithSmallPoolAllocator::AllocSmall(uint32 size, uint32 tag)
{
    if (size >= 1 && size <= k_smallBlockSize[kPoolCount - 1])
    {
        const int blockAlloc = int((size + 15) / 16) - 1;
        KIV_ASSERT_MSG(blockAlloc >= 0 && blockAlloc < int(sizeof(k_smallBlockSize) / sizeof(k_smallBlockSize[0])),
                       "blockAlloc >= 0 && blockAlloc < (sizeof(k_smallBlockSize) / sizeof(size_t))");
        if (FixedAllocatorNoGrow* pool = Pool(uint32(blockAlloc)))
        {
            if (void* p = pool->Alloc(size, tag))
                return p;
            if (!m_poolReported[blockAlloc])
            {
                m_poolReported[blockAlloc] = 1;
                ReportOutOfSpace("Small block allocator %d is out of space.\n", int(k_smallBlockSize[blockAlloc]));
            }
        }
    }
    return size <= kSmallHeapMaxRequest ? AllocFromSmallHeap(size, tag) : nullptr;
}

void* OSHeapWithSmallPoolAllocator::AllocEx(uint32 size, uint32 tag)
{
    {
        platform::ScopedSpinLock lock(m_criticalSection);
        if (!m_poolsStarted)
            StartPools();
        if (m_poolsReady && size <= kSmallHeapMaxRequest)
        {
            OptionalTimeScope timer(s_allocTimer);
            if (void* p = AllocSmall(size, tag))
                return p;
        }
    }
    return OSHeapAllocator::AllocEx(size, tag);
}

void* OSHeapWithSmallPoolAllocator::AllocAligned(uint32 alignment, uint32 size, uint32 tag)
{
    if (alignment <= 16)
        return Alloc(size, tag);
    {
        platform::ScopedSpinLock lock(m_criticalSection);
        if (!m_poolsStarted)
            StartPools();
        if (m_poolsReady && size <= kSmallHeapMaxRequest && SmallHeap())
        {
            void* p = SmallHeap()->AllocAligned(alignment, size, tag);
            if (p)
                return p;
            if (!m_smallHeapReported)
            {
                m_smallHeapReported = 1;
                ReportOutOfSpace("Small block allocator %u is out of space - tried alloc %u, free space %d\n",
                                 kSmallHeapMaxRequest, size,
                                 int32(SmallHeap()->GetHeapSize() - SmallHeap()->GetBytesInUse()));
            }
        }
    }
    return OSHeapAllocator::AllocAligned(alignment, size, tag);
}

void OSHeapWithSmallPoolAllocator::Free(void* ptr)
{
    if (!ptr)
        return;
    {
        platform::ScopedSpinLock lock(m_criticalSection);
        OptionalTimeScope timer(s_freeTimer);
        int pool = FindPool(ptr);
        if (pool >= 0)
        {
            Pool(uint32(pool))->Free(ptr);
            return;
        }
        if (InSmallHeap(ptr))
        {
            SmallHeap()->Free(ptr);
            return;
        }
    }
    OSHeapAllocator::Free(ptr);
}

uint32 OSHeapWithSmallPoolAllocator::GetSize(const void* ptr) const
{
    int pool = FindPool(ptr);
    if (pool >= 0)
        return Pool(uint32(pool))->GetSize(ptr);
    if (InSmallHeap(ptr))
        return SmallHeap()->GetSize(ptr);
    return OSHeapAllocator::GetSize(ptr);
}

bool OSHeapWithSmallPoolAllocator::IsValidBlock(const void* ptr) const
{
    int pool = FindPool(ptr);
    if (pool >= 0)
        return Pool(uint32(pool))->IsValidBlock(ptr);
    if (InSmallHeap(ptr))
        return SmallHeap()->IsValidBlock(ptr);
    return OSHeapAllocator::IsValidBlock(ptr);
}

void* OSHeapWithSmallPoolAllocator::Realloc(void* ptr, uint32 size)
{
    if (!ptr)
        return Alloc(size, 0);
    platform::ScopedSpinLock lock(m_criticalSection);
    int pool = FindPool(ptr);
    if (pool >= 0)
    {
        const uint32 blockSize = k_smallBlockSize[pool];
        if (size <= blockSize)
            return ptr;
        void* p = Alloc(size, 0);
        if (!p)
            return nullptr;
        std::memcpy(p, ptr, blockSize);
        Pool(uint32(pool))->Free(ptr);
        return p;
    }
    if (InSmallHeap(ptr))
    {
        if (size <= kSmallHeapMaxRequest)
        {
            if (void* p = SmallHeap()->Realloc(ptr, size))
                return p;
        }
        void* p = Alloc(size, 0);
        if (!p)
            return nullptr;
        const uint32 old = SmallHeap()->GetSize(ptr);
        std::memcpy(p, ptr, old < size ? old : size);
        SmallHeap()->Free(ptr);
        return p;
    }
    return OSHeapAllocator::Realloc(ptr, size);
}

void OSHeapWithSmallPoolAllocator::DrawReport() const
{
    // On-screen text of the debug drawing, at the debug font's cursor.
    for (uint32 j = 0; j < kPoolCount; ++j)
    {
        if (Pool(j))
            DEBUGDRAW_Printf("FIXED%u: Free %d\n", k_smallBlockSize[j], int32(Pool(j)->GetFreeCount()));
    }
    if (MemHeapAllocator* heap = SmallHeap())
    {
        DEBUGDRAW_Printf("MEMHEAP%u: Free %d bytes (max %u)\n", kSmallHeapMaxRequest,
                   int32(heap->GetHeapSize() - heap->GetBytesInUse()), heap->GetMaxAllocSize());
    }
}
} // namespace kiv
