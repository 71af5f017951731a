#include "kivSys/FixedAllocator.h"

#include "AllocInternal.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"

#include <algorithm>

// Chunk layout (from the chunk start):
//   Chunk header (16 bytes) ... padding ... slots ... [end words]
// An uninstrumented slot is just the block (m_allocSize bytes); a free block's
// first word links the next free block. An instrumented slot is
//   [state word: 1 free, 2 allocated][debug header][m_allocSize bytes][tail guard]
// and the chunk's slots are followed by a 0 word and the next chunk's address so
// block iteration can cross chunks. Chunk::m_firstBlock is the user pointer of
// the first slot, so slot k's block is m_firstBlock + k * stride either way.

namespace kiv
{
namespace
{
const uint32 kSlotFree = 1;
const uint32 kSlotAllocated = 2;
const uint32 kChunkReleasing = 0xFFFFFFFFu;
// Chunks counted on the stack by ReleaseFreeChunks; more take a heap block.
const uint32 kMaxStackRecords = 2047;

inline uint32 RoundUp(uint32 value, uint32 align)
{
    return (value + align - 1) & ~(align - 1);
}

inline bool IsPowerOfTwo(uint32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Free blocks are poisoned for the sanitizer; the links inside them are the
// pool's own, so these two accessors are exempt from its checks.
KIV_ALLOC_NO_ASAN void* LoadLink(const void* block)
{
    return *static_cast<void* const*>(block);
}

KIV_ALLOC_NO_ASAN void StoreLink(void* block, void* next)
{
    *static_cast<void**>(block) = next;
}

uint32 DefaultAlignment()
{
    Allocator* def = Alloc::GetDefaultAllocator();
    return def ? def->GetAlignment() : 16;
}
} // namespace

// The debug mode cannot change once an allocator exists, so the first pool
// reads it for all.
bool FixedAllocatorBase::s_sitesAreRead = false;

struct FixedAllocatorBase::Chunk
{
    Chunk* m_next;        // older chunk
    uint32 m_blockBytes;  // bytes from the first block to the end of the last slot
    uint8* m_firstBlock;  // user pointer of the first slot
    uint32 m_count;       // blocks; 0 for the construction chunk, kChunkReleasing while released
};
static_assert(sizeof(void*) == 4 && sizeof(uint32) * 4 == 16, "chunk header is four 32-bit words");

struct FixedAllocatorBase::ChunkRecord
{
    Chunk* m_chunk;
    uint32 m_numFree;
};

FixedAllocatorBase::FixedAllocatorBase(uint32 size, uint32 initCount, uint32 growCount, uint32 alignment,
                                       uint32 tag, bool instrumented, bool recordRange)
    : Allocator("FixedBlock")
    , m_firstBlockOffset(0)
    , m_align(0)
    , m_allocSize(0)
    , m_growCount(growCount)
    , m_chunks(nullptr)
    , m_freeList(nullptr)
    , m_freeCount(0)
    , m_rangeStart(nullptr)
    , m_rangeEnd(nullptr)
    , m_tag(tag)
    , m_instrumented(0)
    , m_reserved(0)
{
    Alloc::ReportPrintf("Creating new FixedAllocator %x, size %d, initCount %d, growCount %d, alignment %d\n",
                        (uint32)(size_t)this, (int)size, (int)initCount, (int)growCount, (int)alignment);

    s_sitesAreRead = Alloc::IsDebug();
    m_instrumented = (Alloc::IsDebug() && (instrumented || (Alloc::GetDebugMode() & kAllocDebugAllPools))) ? 1 : 0;

    const uint32 n = std::max<uint32>(size, 8);
    const uint32 defaultAlign = DefaultAlignment();
    uint32 a = alignment ? alignment : defaultAlign;
    KIV_ASSERT(IsPowerOfTwo(a));
    if (!IsPowerOfTwo(a))
        a = defaultAlign;
    // Free blocks hold a pointer and chunks start with a header of pointers: below
    // 4 bytes those reads would be misaligned.
    a = std::max<uint32>(a, 4);
    m_align = (n < a && IsPowerOfTwo(n)) ? n : a;

    const uint32 head = Alloc::GetDebugInfoHeadSize();
    const uint32 overhead = Alloc::GetDebugOverhead();
    if (m_instrumented)
        m_allocSize = RoundUp(overhead + n + 4, m_align) - overhead - 4;
    else
        m_allocSize = RoundUp(n, m_align);

    // First-block offset: header (plus state word and debug header) placed so the
    // first block meets m_align, given that chunks come d-aligned.
    const uint32 headerBytes = m_instrumented ? head + 20 : 16;
    if (m_align > defaultAlign)
        m_firstBlockOffset = RoundUp(headerBytes, defaultAlign) - defaultAlign + m_align;
    else
        m_firstBlockOffset = RoundUp(headerBytes, m_align);

    if (initCount > 0 && AddChunk(initCount, recordRange))
        m_chunks->m_count = 0; // the construction chunk is never released
}

FixedAllocatorBase::~FixedAllocatorBase()
{
    Chunk* chunk = m_chunks;
    while (chunk)
    {
        Chunk* next = chunk->m_next;
        FreeChunkMemory(chunk);
        chunk = next;
    }
    m_chunks = nullptr;
    m_freeList = nullptr;
    m_freeCount = 0;
}

uint32 FixedAllocatorBase::GetStride() const
{
    return m_instrumented ? m_allocSize + Alloc::GetDebugOverhead() + 4 : m_allocSize;
}

uint32 FixedAllocatorBase::GetChunkBlockCount(const Chunk* chunk) const
{
    const uint32 extra = m_instrumented ? Alloc::GetDebugInfoHeadSize() + 4 : 0;
    return (chunk->m_blockBytes + extra) / GetStride();
}

void FixedAllocatorBase::FreeChunkMemory(Chunk* chunk)
{
    Allocator* def = Alloc::GetDefaultAllocator();
    // Hand the memory back readable: the heap fills and inspects freed blocks.
    KIV_ALLOC_UNPOISON(chunk, def->GetSize(chunk));
    def->Free(chunk);
}

bool FixedAllocatorBase::AddChunk(uint32 count, bool recordRange)
{
    const uint32 stride = GetStride();
    const uint32 head = Alloc::GetDebugInfoHeadSize();
    // Refuse counts whose byte size does not fit 32 bits rather than wrapping.
    const uint64 bytes64 = (uint64)count * stride + m_firstBlockOffset + m_align - (m_instrumented ? head : 0);
    if (count == 0 || bytes64 > 0x7FFFFFFFu)
        return false;

    Allocator* def = Alloc::GetDefaultAllocator();
    uint8* mem = static_cast<uint8*>(KIV_ALLOC(def, (uint32)bytes64, m_tag));
    if (!mem)
        return false;

    const uint32 blockBytes = count * stride - (m_instrumented ? head + 4 : 0);
    uint32 totalBytes = blockBytes;
    for (const Chunk* c = m_chunks; c; c = c->m_next)
        totalBytes += c->m_blockBytes;
    Alloc::ReportPrintf("Adding new block to FixedAllocator %x for size %u, count %u, block bytes %u, total bytes %u\n",
                        (uint32)(size_t)this, m_allocSize, count, blockBytes, totalBytes);

    Chunk* chunk = reinterpret_cast<Chunk*>(mem);
    chunk->m_next = m_chunks;
    chunk->m_blockBytes = blockBytes;
    chunk->m_firstBlock = reinterpret_cast<uint8*>(RoundUp((uint32)(size_t)(mem + m_firstBlockOffset), m_align));
    chunk->m_count = count;
    m_chunks = chunk;
    if (recordRange)
    {
        m_rangeStart = chunk->m_firstBlock;
        m_rangeEnd = chunk->m_firstBlock + blockBytes - 1;
    }

    uint8* first = chunk->m_firstBlock;
    if (m_instrumented)
    {
        KIV_ASSERT_MSG((blockBytes + (head + 4)) % stride == 0,
                       "(size + (Alloc::GetDebugInfoHeadSize()+4)) % allocSize == 0");
        uint32* endWords = reinterpret_cast<uint32*>(first + blockBytes);
        endWords[0] = 0;
        endWords[1] = (uint32)(size_t)chunk->m_next; // iteration goes on with the older chunk
    }
    else
    {
        KIV_ASSERT_MSG(blockBytes % m_allocSize == 0, "size % allocSize == 0");
    }

    // Push from the last slot to the first so the lowest block is handed out first.
    for (uint32 i = count; i-- > 0;)
    {
        uint8* block = first + i * stride;
        if (m_instrumented)
            reinterpret_cast<uint32*>(block - head)[-1] = kSlotFree;
        StoreLink(block, m_freeList);
        KIV_ALLOC_POISON(block, m_allocSize);
        m_freeList = block;
    }
    m_freeCount += count;
    return true;
}

void* FixedAllocatorBase::AllocBlock(uint32 size, uint32 tag, bool mayGrow)
{
    KIV_ASSERT(size <= m_allocSize);
    if (size > m_allocSize)
        return nullptr;

    if (!m_freeList)
    {
        if (!mayGrow || m_growCount == 0 || !AddChunk(m_growCount, false))
            return nullptr;
    }

    uint8* block = static_cast<uint8*>(m_freeList);
    m_freeList = LoadLink(block);
    --m_freeCount;
    KIV_ALLOC_UNPOISON(block, m_allocSize);

    if (m_instrumented)
    {
        const uint32 head = Alloc::GetDebugInfoHeadSize();
        reinterpret_cast<uint32*>(block - head)[-1] = kSlotAllocated;
        block = static_cast<uint8*>(Alloc::WriteDebugHeader(block - head, m_allocSize, tag));
    }
    else if (s_sitesAreRead || g_traceFile)
    {
        // The block consumed the caller's allocation site: forget it so a later
        // untracked allocation does not record it. Only debug headers and the
        // allocation trace read the site, so without them the thread-local
        // writes (a good part of an allocation's cost) are skipped.
        SetAllocationSite(nullptr, 0);
    }

    KIV_ASSERT_MSG(((size_t)block & (m_align - 1)) == 0, "((size_t)ptr & (m_align-1)) == 0");
    return block;
}

const FixedAllocatorBase::Chunk* FixedAllocatorBase::FindChunk(const void* ptr) const
{
    const uint8* p = static_cast<const uint8*>(ptr);
    for (const Chunk* c = m_chunks; c; c = c->m_next)
    {
        if (p >= c->m_firstBlock && p < c->m_firstBlock + c->m_blockBytes)
            return c;
    }
    return nullptr;
}

void FixedAllocatorBase::FreeBlock(void* ptr)
{
    KIV_ASSERT(ptr != 0);
    if (!ptr)
        return;
    uint8* block = static_cast<uint8*>(ptr);
#if KIV_DEVELOPMENT
    // A pointer outside the pool, or between slots, would corrupt the free list.
    // The search costs a walk over the chunks and a division, so the shipping
    // build trusts its callers here as it does everywhere else in the pool.
    const Chunk* chunk = FindChunk(ptr);
    KIV_ASSERT_MSG(chunk != nullptr, "InAddressSpace(ptr)");
    if (!chunk)
        return;
    KIV_ASSERT_MSG((uint32)(block - chunk->m_firstBlock) % GetStride() == 0, "Freed pointer is not a block start");
    if ((uint32)(block - chunk->m_firstBlock) % GetStride() != 0)
        return;
#endif

    if (m_instrumented)
    {
        const uint32 head = Alloc::GetDebugInfoHeadSize();
        uint32* state = reinterpret_cast<uint32*>(block - head) - 1;
        // Freeing a free block twice would hand it out twice later.
        KIV_ASSERT_MSG(*state == kSlotAllocated, "Block freed twice");
        if (*state != kSlotAllocated)
            return;
        if (!ReportCorruptedBlock(block))
            return; // reported; the block stays allocated
        Alloc::ClearDebugHeader(block, m_allocSize);
        *state = kSlotFree;
    }

    StoreLink(block, m_freeList);
    KIV_ALLOC_POISON(block, m_allocSize);
    m_freeList = block;
    ++m_freeCount;
}

bool FixedAllocatorBase::InAddressSpace(const void* ptr) const
{
    return FindChunk(ptr) != nullptr;
}

bool FixedAllocatorBase::IsValidBlock(const void* ptr) const
{
    if (((size_t)ptr & (m_align - 1)) != 0)
        return false;
    const Chunk* chunk = FindChunk(ptr);
    if (!chunk)
        return false;
    const uint8* block = static_cast<const uint8*>(ptr);
    if ((uint32)(block - chunk->m_firstBlock) % GetStride() != 0)
        return false;
    if (m_instrumented)
        return reinterpret_cast<const uint32*>(block - Alloc::GetDebugInfoHeadSize())[-1] == kSlotAllocated;
    for (const void* f = m_freeList; f; f = LoadLink(f))
    {
        if (f == ptr)
            return false;
    }
    return true;
}

uint32 FixedAllocatorBase::GetBytesAllocated() const
{
    Allocator* def = Alloc::GetDefaultAllocator();
    AllocatorInfo info;
    def->GetInfo(info);
    uint32 total = 0;
    for (const Chunk* c = m_chunks; c; c = c->m_next)
        total += def->GetSize(c) + info.m_blockOverhead + info.m_blockDebugOverhead;
    return total;
}

void FixedAllocatorBase::GetInfo(AllocatorInfo& out) const
{
    Allocator* def = Alloc::GetDefaultAllocator();
    const uint32 stride = GetStride();
    out.m_blockOverhead = 0;
    out.m_blockDebugOverhead = m_instrumented ? Alloc::GetDebugInfoHeadSize() + 4 : 0;
    out.m_total0 = 0;
    out.m_total1 = 0;
    for (const Chunk* c = m_chunks; c; c = c->m_next)
    {
        const uint32 blocks = GetChunkBlockCount(c);
        out.m_total0 += def->GetSize(c) - blocks * stride;
        out.m_total1 += blocks * (stride - m_allocSize);
    }
}

void* FixedAllocatorBase::GetNextBlock(void* iterator) const
{
    if (!m_instrumented || !m_chunks)
        return nullptr;
    const uint32 head = Alloc::GetDebugInfoHeadSize();
    const uint32 stride = GetStride();
    // The iterator is a slot's state word.
    uint8* slot = iterator ? static_cast<uint8*>(iterator) + stride : m_chunks->m_firstBlock - head - 4;
    for (;;)
    {
        const uint32* words = reinterpret_cast<const uint32*>(slot);
        if (words[0] == kSlotAllocated)
            return slot;
        if (words[0] == kSlotFree)
        {
            slot += stride;
            continue;
        }
        const Chunk* next = reinterpret_cast<const Chunk*>((size_t)words[1]);
        if (!next)
            return nullptr;
        slot = next->m_firstBlock - head - 4;
    }
}

void* FixedAllocatorBase::GetBlockAddress(void* iterator) const
{
    return iterator ? static_cast<uint8*>(iterator) + 4 + Alloc::GetDebugInfoHeadSize() : nullptr;
}

void FixedAllocatorBase::ReleaseFreeChunksImpl()
{
    uint32 numChunks = 0;
    for (const Chunk* c = m_chunks; c; c = c->m_next)
        ++numChunks;
    if (numChunks == 0)
        return;

    ChunkRecord stackRecords[kMaxStackRecords];
    ChunkRecord* records = stackRecords;
    Allocator* def = Alloc::GetDefaultAllocator();
    if (numChunks > kMaxStackRecords)
    {
        records = static_cast<ChunkRecord*>(KIV_ALLOC(def, numChunks * sizeof(ChunkRecord), kMemTagAlloc));
        if (!records)
            return; // nothing released; the pool stays as it was
    }
    uint32 n = 0;
    for (Chunk* c = m_chunks; c; c = c->m_next)
        records[n++] = ChunkRecord{c, 0};
    std::sort(records, records + n,
              [](const ChunkRecord& a, const ChunkRecord& b) { return a.m_chunk->m_firstBlock < b.m_chunk->m_firstBlock; });

    // The record whose chunk holds `block`, or -1.
    auto findRecord = [records, n](const void* block) -> int {
        const uint8* p = static_cast<const uint8*>(block);
        int lo = 0, hi = (int)n - 1;
        while (lo <= hi)
        {
            const int mid = (lo + hi) / 2;
            const Chunk* c = records[mid].m_chunk;
            if (p < c->m_firstBlock)
                hi = mid - 1;
            else if (p >= c->m_firstBlock + c->m_blockBytes)
                lo = mid + 1;
            else
                return mid;
        }
        return -1;
    };

    for (void* f = m_freeList; f; f = LoadLink(f))
    {
        const int idx = findRecord(f);
        KIV_ASSERT_MSG(idx >= 0, "bValidPointer");
        if (idx < 0)
            continue;
        ++records[idx].m_numFree;
        KIV_ASSERT_MSG((records[idx].m_chunk->m_count == 0) || (records[idx].m_numFree <= records[idx].m_chunk->m_count),
                       "(tryBlock->m_count==0) || (pRecords[recordIdx].numFree<=tryBlock->m_count)");
    }

    uint32 released = 0;
    for (uint32 i = 0; i < n; ++i)
    {
        Chunk* c = records[i].m_chunk;
        if (c->m_count != 0 && records[i].m_numFree == c->m_count)
        {
            c->m_count = kChunkReleasing;
            ++released;
        }
    }

    if (released)
    {
        // Drop the released chunks' blocks from the free list, keeping the order of the rest.
        void* head = nullptr;
        void* tail = nullptr;
        for (void* f = m_freeList; f;)
        {
            void* next = LoadLink(f);
            const int idx = findRecord(f);
            if (idx >= 0 && records[idx].m_chunk->m_count == kChunkReleasing)
            {
                --m_freeCount;
            }
            else
            {
                if (tail)
                    StoreLink(tail, f);
                else
                    head = f;
                tail = f;
            }
            f = next;
        }
        if (tail)
            StoreLink(tail, nullptr);
        m_freeList = head;

        // Unlink and free, mending the newer neighbour's end-of-chunk link.
        Chunk* prev = nullptr;
        for (Chunk* c = m_chunks; c;)
        {
            Chunk* next = c->m_next;
            if (c->m_count == kChunkReleasing)
            {
                if (prev)
                {
                    prev->m_next = next;
                    if (m_instrumented)
                        reinterpret_cast<uint32*>(prev->m_firstBlock + prev->m_blockBytes)[1] = (uint32)(size_t)next;
                }
                else
                {
                    m_chunks = next;
                }
                FreeChunkMemory(c);
            }
            else
            {
                prev = c;
            }
            c = next;
        }
    }

    if (records != stackRecords)
        def->Free(records);
}
} // namespace kiv
