#include "kivSys/StackAllocator.h"

#include "AllocInternal.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"

// Chunk layout: [Chunk header][padding][blocks ...][terminator] ... end.
// `start` and `top` are user pointers: a block's bytes begin at `top`. In debug
// mode each block is [size word][debug header][bytes][tail guard] and `top` sits
// behind the header of the next (not yet made) block, so the word at
// top - head - 4 is where the next block's size word goes: it holds the chunk's
// terminator (0, or 1 followed by the address of the next newer chunk). `free`
// keeps 8 bytes in reserve for that terminator.

namespace kiv
{
namespace
{
const uint32 kNotOwnedBit = 1;
const uint32 kLinkMask = ~3u;
const uint32 kTerminatorEnd = 0;
const uint32 kTerminatorLink = 1;

inline uint32 StackRoundUp(uint32 value, uint32 align)
{
    return (value + align - 1) & ~(align - 1);
}

inline bool StackIsPowerOfTwo(uint32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

uint32 StackDefaultAlignment()
{
    Allocator* def = Alloc::GetDefaultAllocator();
    return def ? def->GetAlignment() : 16;
}
} // namespace

struct StackAllocator::Chunk
{
    uint32 m_prev;  // older chunk; bit 0: memory not owned by the allocator
    uint8* m_top;   // next block's user pointer
    uint32 m_free;  // bytes left for blocks
    uint8* m_start; // first block's user pointer
};
static_assert(sizeof(void*) == 4, "chunk header is four 32-bit words");

struct StackAllocator::Mark
{
    Chunk* m_chunk;  // newest chunk when the mark was made (null: none)
    uint32 m_free;   // its free bytes then
    Mark* m_prev;
};
static_assert(sizeof(void*) == 4, "a mark is 12 bytes");

StackAllocator::StackAllocator(uint32 firstSize, uint32 chunkSize, uint32 alignment)
    : Allocator("Stack")
    , m_align(0)
    , m_initialSize(0)
    , m_chunkSize(chunkSize)
    , m_headerSize(0)
    , m_current(nullptr)
    , m_marks(nullptr)
{
    KIV_UNUSED(firstSize); // every chunk has chunkSize bytes (see the header)
    Init(alignment);
}

StackAllocator::StackAllocator(void* buffer, uint32 size, uint32 alignment)
    : Allocator("Stack")
    , m_align(0)
    , m_initialSize(size)
    , m_chunkSize(0)
    , m_headerSize(0)
    , m_current(nullptr)
    , m_marks(nullptr)
{
    Init(alignment);
    const uint32 defaultAlign = StackDefaultAlignment();
    KIV_ASSERT_MSG(((uint32)(size_t)buffer & (defaultAlign - 1)) == 0,
                   "((uint32)buffer & (Alloc::Get()->GetAlignment()-1)) == 0");
    KIV_ASSERT_MSG(size > m_headerSize + 8, "initSize > m_headerSize+8");
    if (!buffer || ((uint32)(size_t)buffer & (defaultAlign - 1)) != 0 || size <= m_headerSize + 8 + TerminatorRoom())
    {
        m_initialSize = 0; // unusable buffer: every Alloc fails
        return;
    }
    Chunk* chunk = static_cast<Chunk*>(buffer);
    chunk->m_prev = kNotOwnedBit;
    chunk->m_start = FirstBlockOf(chunk);
    m_current = chunk;
    ResetChunk(chunk, size);
}

uint8* StackAllocator::FirstBlockOf(Chunk* chunk) const
{
    // Chunks come aligned to the default allocator; the first block is rounded up
    // to m_align inside the header room (m_headerSize allows for that rounding).
    const uint32 rawHeader = Alloc::IsDebug() ? Alloc::GetDebugInfoHeadSize() + 20 : 16;
    return reinterpret_cast<uint8*>(StackRoundUp((uint32)(size_t)chunk + rawHeader, m_align));
}

void StackAllocator::ResetChunk(Chunk* chunk, uint32 chunkBytes)
{
    const uint32 offset = (uint32)(chunk->m_start - reinterpret_cast<uint8*>(chunk));
    chunk->m_top = chunk->m_start;
    chunk->m_free = chunkBytes - offset - TerminatorRoom();
    if (Alloc::IsDebug())
        reinterpret_cast<uint32*>(chunk->m_start - Alloc::GetDebugInfoHeadSize())[-1] = kTerminatorEnd;
    PoisonFreeTail(chunk);
}

void StackAllocator::Init(uint32 alignment)
{
    const uint32 defaultAlign = StackDefaultAlignment();
    m_align = alignment ? alignment : defaultAlign;
    KIV_ASSERT(StackIsPowerOfTwo(m_align));
    // Block starts hold 32-bit words in debug mode and marks hold pointers.
    if (!StackIsPowerOfTwo(m_align) || m_align < 4)
        m_align = StackIsPowerOfTwo(m_align) ? 4 : defaultAlign;

    // Offset from a chunk start to its first block, computed like a pool's
    // first-block offset: room for the header (and in debug mode the first size
    // word and debug header), placed so the first block meets m_align given
    // chunks that come aligned to the default allocator.
    const uint32 headerBytes = Alloc::IsDebug() ? Alloc::GetDebugInfoHeadSize() + 20 : 16;
    if (m_align > defaultAlign)
        m_headerSize = StackRoundUp(headerBytes, defaultAlign) - defaultAlign + m_align;
    else
        m_headerSize = StackRoundUp(headerBytes, m_align);
}

StackAllocator::~StackAllocator()
{
    while (m_current)
    {
        Chunk* chunk = m_current;
        m_current = PrevOf(chunk);
        ReleaseChunk(chunk);
    }
    m_marks = nullptr;
}

StackAllocator::Chunk* StackAllocator::PrevOf(const Chunk* chunk)
{
    return reinterpret_cast<Chunk*>((size_t)(chunk->m_prev & kLinkMask));
}

bool StackAllocator::IsOwned(const Chunk* chunk)
{
    return (chunk->m_prev & kNotOwnedBit) == 0;
}

uint32 StackAllocator::TerminatorRoom() const
{
    return Alloc::IsDebug() ? 8 : 0;
}

const StackAllocator::Chunk* StackAllocator::OldestChunk() const
{
    const Chunk* chunk = m_current;
    while (chunk && PrevOf(chunk))
        chunk = PrevOf(chunk);
    return chunk;
}

void StackAllocator::PoisonFreeTail(Chunk* chunk) const
{
    // Everything from `top` on is unused. The terminator lies below `top`, where
    // a popped block's debug header (poisoned while it lived) may have been.
    if (Alloc::IsDebug())
    {
        const uint32 room = Alloc::GetDebugInfoHeadSize() + 4;
        KIV_ALLOC_UNPOISON(chunk->m_top - room, room);
        KIV_UNUSED(room);
    }
    KIV_ALLOC_POISON(chunk->m_top, chunk->m_free + TerminatorRoom());
    KIV_UNUSED(chunk);
}

void StackAllocator::ReleaseChunk(Chunk* chunk)
{
    uint8* end = chunk->m_top + chunk->m_free + TerminatorRoom();
    // Owned chunks go back to the heap readable; the caller's buffer is handed back readable too.
    KIV_ALLOC_UNPOISON(chunk, (uint32)(end - reinterpret_cast<uint8*>(chunk)));
    KIV_UNUSED(end);
    if (IsOwned(chunk))
        Alloc::GetDefaultAllocator()->Free(chunk);
}

StackAllocator::Chunk* StackAllocator::OpenChunk(uint32 stride)
{
    const uint32 blockBytes = stride > m_chunkSize ? stride : m_chunkSize;
    const uint64 total = (uint64)blockBytes + m_headerSize + TerminatorRoom();
    if (total > 0x7FFFFFFFu)
        return nullptr;
    Allocator* def = Alloc::GetDefaultAllocator();
    uint8* mem = static_cast<uint8*>(KIV_ALLOC(def, (uint32)total, kMemTagAlloc));
    if (!mem)
        return nullptr;

    const bool debug = Alloc::IsDebug();
    const uint32 head = Alloc::GetDebugInfoHeadSize();
    Chunk* chunk = reinterpret_cast<Chunk*>(mem);
    chunk->m_start = FirstBlockOf(chunk);
    KIV_ASSERT_MSG((uint32)(chunk->m_start - mem) >= sizeof(Chunk) + (debug ? head + 4 : 0),
                   "offset >= sizeof(Block) + (Alloc::IsDebug() ? Alloc::GetDebugInfoHeadSize() + 4 : 0)");
    chunk->m_prev = (uint32)(size_t)m_current;
    ResetChunk(chunk, (uint32)total);

    if (debug && m_current)
    {
        uint32* link = reinterpret_cast<uint32*>(m_current->m_top - head) - 1;
        link[0] = kTerminatorLink;
        link[1] = (uint32)(size_t)chunk;
    }
    m_current = chunk;
    return chunk;
}

void* StackAllocator::Alloc(uint32 size, uint32 tag)
{
    if (size == 0)
        size = 1;
    if (size > 0x7FFFFFFFu)
        return nullptr;
    const bool debug = Alloc::IsDebug();
    const uint32 overhead = debug ? Alloc::GetDebugOverhead() : 0;
    const uint32 head = debug ? Alloc::GetDebugInfoHeadSize() : 0;
    const uint32 stride = debug ? StackRoundUp(size + overhead + 4, m_align) : StackRoundUp(size, m_align);
    const uint32 usable = debug ? stride - overhead - 4 : size;

    if (!m_current || m_current->m_free < stride)
    {
        if (m_chunkSize == 0 || !OpenChunk(stride))
            return nullptr;
        if (m_current->m_free < stride)
            return nullptr;
    }

    Chunk* chunk = m_current;
    uint8* block = chunk->m_top;
    chunk->m_top += stride;
    chunk->m_free -= stride;
    KIV_ALLOC_UNPOISON(block, stride);

    if (debug)
    {
        reinterpret_cast<uint32*>(block - head)[-1] = usable;
        reinterpret_cast<uint32*>(chunk->m_top - head)[-1] = kTerminatorEnd;
        block = static_cast<uint8*>(Alloc::WriteDebugHeader(block - head, usable, tag));
    }
    else
    {
        // Untracked: forget the site so it does not stick to a later traced
        // allocation (outside debug mode only the allocation trace reads it).
        if (g_traceFile)
            SetAllocationSite(nullptr, 0);
        // Bytes past the request up to the next block are off limits too.
        KIV_ALLOC_POISON(block + size, stride - size);
    }

    KIV_ASSERT_MSG(((uint32)(size_t)block & (m_align - 1)) == 0, "((uint32)mem & (m_align-1)) == 0");
    return block;
}

bool StackAllocator::PushMark()
{
    Chunk* chunk = m_current;
    const uint32 free = chunk ? chunk->m_free : 0;
    Mark* mark = static_cast<Mark*>(Alloc(sizeof(Mark), kMemTagAlloc));
    if (!mark)
        return false;
    mark->m_chunk = chunk;
    mark->m_free = free;
    mark->m_prev = m_marks;
    m_marks = mark;
    return true;
}

void StackAllocator::PopMark()
{
    if (!m_marks)
    {
        // Everything goes: all chunks but the oldest, then the oldest itself (chunked
        // form) or its contents (buffer form).
        while (m_current && PrevOf(m_current))
        {
            Chunk* chunk = m_current;
            m_current = PrevOf(chunk);
            ReleaseChunk(chunk);
        }
        if (!m_current)
            return;
        if (IsOwned(m_current))
        {
            ReleaseChunk(m_current);
            m_current = nullptr;
            return;
        }
        ResetChunk(m_current, m_initialSize);
        return;
    }

    Mark* mark = m_marks;
    Chunk* marked = mark->m_chunk;
    const uint32 markFree = mark->m_free;
    m_marks = mark->m_prev;

    while (m_current && m_current != marked)
    {
        Chunk* chunk = m_current;
        m_current = PrevOf(chunk);
        ReleaseChunk(chunk);
    }
    if (!m_current)
        return;

    Chunk* chunk = m_current;
    KIV_ASSERT(markFree >= chunk->m_free);
    chunk->m_top -= markFree - chunk->m_free;
    chunk->m_free = markFree;
    if (Alloc::IsDebug())
        reinterpret_cast<uint32*>(chunk->m_top - Alloc::GetDebugInfoHeadSize())[-1] = kTerminatorEnd;
    PoisonFreeTail(chunk);
}

uint32 StackAllocator::GetMaxAllocSize() const
{
    Allocator* def = Alloc::GetDefaultAllocator();
    const uint32 max = def ? def->GetMaxAllocSize() : 0;
    const uint32 cost = m_headerSize + (Alloc::IsDebug() ? Alloc::GetDebugOverhead() + 12 : 0);
    return cost > max ? 0 : max - cost;
}

uint32 StackAllocator::GetBytesAllocated() const
{
    Allocator* def = Alloc::GetDefaultAllocator();
    AllocatorInfo info;
    def->GetInfo(info);
    uint32 total = 0;
    for (const Chunk* c = m_current; c; c = PrevOf(c))
        total += IsOwned(c) ? def->GetSize(c) + info.m_blockOverhead + info.m_blockDebugOverhead : m_initialSize;
    return total;
}

void StackAllocator::GetInfo(AllocatorInfo& out) const
{
    out.m_blockOverhead = 0;
    out.m_blockDebugOverhead = Alloc::IsDebug() ? Alloc::GetDebugOverhead() + 4 : 0;
    out.m_total0 = 0; // chunk header bytes
    out.m_total1 = 0; // bytes left unused at the end of older chunks
    for (const Chunk* c = m_current; c; c = PrevOf(c))
    {
        out.m_total0 += (uint32)(c->m_start - reinterpret_cast<const uint8*>(c));
        if (c != m_current)
            out.m_total1 += c->m_free;
    }
}

bool StackAllocator::InAddressSpace(const void* ptr) const
{
    const uint8* p = static_cast<const uint8*>(ptr);
    for (const Chunk* c = m_current; c; c = PrevOf(c))
    {
        if (p >= c->m_start && p < c->m_top)
            return true;
    }
    return false;
}

bool StackAllocator::IsValidBlock(const void* ptr) const
{
    if (!Alloc::IsDebug())
        return InAddressSpace(ptr);
    for (void* it = GetNextBlock(nullptr); it; it = GetNextBlock(it))
    {
        if (it == ptr)
            return true;
    }
    return false;
}

uint32 StackAllocator::GetSize(const void* ptr) const
{
    if (!Alloc::IsDebug() || !ptr)
        return 0;
    return reinterpret_cast<const uint32*>(static_cast<const uint8*>(ptr) - Alloc::GetDebugInfoHeadSize())[-1];
}

uint32 StackAllocator::RoundUpSize(uint32 size) const
{
    return StackRoundUp(size ? size : 1, m_align);
}

bool StackAllocator::IsEmpty() const
{
    return !m_current || m_current->m_top == m_current->m_start;
}

void* StackAllocator::GetNextBlock(void* iterator) const
{
    if (!Alloc::IsDebug())
        return nullptr;
    const uint32 head = Alloc::GetDebugInfoHeadSize();
    const uint8* next;
    if (iterator)
    {
        const uint8* block = static_cast<const uint8*>(iterator);
        next = block + GetSize(block) + Alloc::GetDebugOverhead() + 4;
    }
    else
    {
        const Chunk* oldest = OldestChunk();
        if (!oldest)
            return nullptr;
        next = oldest->m_start;
    }
    for (;;)
    {
        const uint32* word = reinterpret_cast<const uint32*>(next - head) - 1;
        if (word[0] == kTerminatorEnd)
            return nullptr;
        if (word[0] != kTerminatorLink)
            return const_cast<uint8*>(next);
        next = reinterpret_cast<const Chunk*>((size_t)word[1])->m_start;
    }
}

uint32 StackAllocator::GetChunkCount() const
{
    uint32 n = 0;
    for (const Chunk* c = m_current; c; c = PrevOf(c))
        ++n;
    return n;
}

uint32 StackAllocator::GetCurrentFree() const
{
    return m_current ? m_current->m_free : 0;
}
} // namespace kiv
