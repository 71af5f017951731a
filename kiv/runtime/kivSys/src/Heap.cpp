// The heap engine. Chunk layout (all words 32 bits):
//
//   chunk+0  size of the previous chunk (valid only while that chunk is free)
//   chunk+4  size of this chunk | bit 0: previous chunk in use | bit 1: user bit
//   chunk+8  user bytes (in use) or forward / backward bin links (free)
//
// A chunk's in-use state is the bit 0 of the chunk behind it, so an in-use chunk
// may use the first word of its successor too: usable bytes = size - 4. Free
// chunks never touch each other (they are merged), and the top chunk, the free
// space at the end of the source, is never in a bin.
//
// Every function here reads and writes chunk words that the sanitizer build keeps
// poisoned for users, so each one opts out of address checking.

#include "kivSys/Heap.h"

#include "AllocInternal.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
struct __attribute__((may_alias)) Heap::Chunk
{
    uint32 prevSize;
    uint32 size;
    Chunk* fd;
    Chunk* bk;
};

namespace
{
constexpr uint32 kPrevInUse = 1;
constexpr uint32 kUserBit = 2;
constexpr uint32 kSizeBits = kPrevInUse | kUserBit;
constexpr uint32 kSmallLimit = 512;       // sizes below go to exact bins of 8 bytes
constexpr uint32 kSmallRequest = 512 - 8; // requests served from the exact bins
constexpr uint32 kBinGroup = 4;           // bins per bit of the bin-group bitmap
constexpr uint32 kMaxRequest = 0x7FFF0000;

typedef Heap::Chunk Chunk;

KIV_ALLOC_NO_ASAN inline uint32 ChunkSize(const Chunk* c)
{
    return c->size & ~kSizeBits;
}

KIV_ALLOC_NO_ASAN inline Chunk* At(const void* base, uint32 offset)
{
    return reinterpret_cast<Chunk*>(const_cast<char*>(static_cast<const char*>(base)) + offset);
}

KIV_ALLOC_NO_ASAN inline Chunk* Back(const void* base, uint32 offset)
{
    return reinterpret_cast<Chunk*>(const_cast<char*>(static_cast<const char*>(base)) - offset);
}

KIV_ALLOC_NO_ASAN inline Chunk* MemToChunk(const void* mem)
{
    return Back(mem, 8);
}

KIV_ALLOC_NO_ASAN inline char* ChunkToMem(Chunk* c)
{
    return reinterpret_cast<char*>(c) + 8;
}

KIV_ALLOC_NO_ASAN inline bool InUseBitAt(const Chunk* c, uint32 offset)
{
    return (At(c, offset)->size & kPrevInUse) != 0;
}

KIV_ALLOC_NO_ASAN inline void SetInUseBitAt(Chunk* c, uint32 offset)
{
    At(c, offset)->size |= kPrevInUse;
}

KIV_ALLOC_NO_ASAN inline void SetHeadSize(Chunk* c, uint32 size)
{
    c->size = (c->size & kSizeBits) | size;
}

KIV_ALLOC_NO_ASAN inline void SetFoot(Chunk* c, uint32 size)
{
    At(c, size)->prevSize = size;
}

KIV_ALLOC_NO_ASAN inline void Unlink(Chunk* p)
{
    Chunk* b = p->bk;
    Chunk* f = p->fd;
    f->bk = b;
    b->fd = f;
}

inline uint32 BinIndex(uint32 size)
{
    uint32 s9 = size >> 9;
    if (s9 == 0)
        return size >> 3;
    if (s9 <= 4)
        return 56 + (size >> 6);
    if (s9 <= 20)
        return 91 + (size >> 9);
    if (s9 <= 84)
        return 110 + (size >> 12);
    if (s9 <= 340)
        return 119 + (size >> 15);
    if (s9 <= 1364)
        return 124 + (size >> 18);
    return 126;
}

// The chunk becomes the caller's: its usable bytes lose their poison.
inline void* Hand(Chunk* c)
{
    char* mem = ChunkToMem(c);
    KIV_ALLOC_UNPOISON(mem, ChunkSize(c) - 4);
    return mem;
}
} // namespace

Heap::Heap(uint32 alignment, uint32 alignOffset)
    : m_pageSize(4096)
    , m_alignment(alignment)
    , m_alignOffset(alignOffset)
    , m_sbrkBase(MoreCoreFailed())
    , m_maxSbrked(0)
    , m_sbrked(0)
    , m_firstBlock(nullptr)
    , m_heapBase(nullptr)
    , m_trimEnabled(1)
{
    KIV_ASSERT_MSG(alignment >= 8 && (alignment & (alignment - 1)) == 0, "align>=8");
    if (m_alignment < 8 || (m_alignment & (m_alignment - 1)) != 0)
        m_alignment = 8;
    m_bins[0] = nullptr;
    m_bins[1] = nullptr; // bin-group bitmap
    for (uint32 i = 0; i < kNumBins; ++i)
    {
        Chunk* b = Bin(i);
        b->fd = b;
        b->bk = b;
    }
}

Heap::~Heap()
{
}

KIV_ALLOC_NO_ASAN bool Heap::Init()
{
    void* first = Malloc(4);
    if (!first)
        return false;
    m_firstBlock = static_cast<char*>(first);
    m_heapBase = m_firstBlock + ChunkSize(MemToChunk(first));
    return true;
}

KIV_ALLOC_NO_ASAN Chunk* Heap::Bin(uint32 i) const
{
    return reinterpret_cast<Chunk*>(const_cast<Chunk**>(&m_bins[2 * i]));
}

KIV_ALLOC_NO_ASAN Chunk* Heap::Top() const
{
    return Bin(0)->fd;
}

KIV_ALLOC_NO_ASAN void Heap::SetTop(Chunk* c)
{
    Bin(0)->fd = c;
}

KIV_ALLOC_NO_ASAN Chunk* Heap::LastRemainder() const
{
    return Bin(1);
}

KIV_ALLOC_NO_ASAN uint32 Heap::GetTopSize() const
{
    return Top() == Bin(0) ? 0 : ChunkSize(Top());
}

uint32 Heap::RequestToChunkSize(uint32 size) const
{
    uint32 nb = (size + 4 + m_alignment - 1) & ~(m_alignment - 1);
    uint32 minChunk = m_alignment > kMinChunk ? m_alignment : kMinChunk;
    return nb < minChunk ? minChunk : nb;
}

KIV_ALLOC_NO_ASAN void Heap::MarkBinBlock(uint32 index)
{
    Bin(0)->size |= 1u << (index / kBinGroup);
}

// Small sizes go to the front of their exact bin; large ones to their place in a
// bin kept largest first, so scanning from the back finds the best fit.
KIV_ALLOC_NO_ASAN void Heap::FrontLink(Chunk* p, uint32 size)
{
    uint32 index;
    Chunk* b;
    Chunk* f;
    if (size < kSmallLimit)
    {
        index = size >> 3;
        MarkBinBlock(index);
        b = Bin(index);
        f = b->fd;
    }
    else
    {
        index = BinIndex(size);
        b = Bin(index);
        f = b->fd;
        if (f == b)
            MarkBinBlock(index);
        else
        {
            while (f != b && size < ChunkSize(f))
                f = f->fd;
            b = f->bk;
        }
    }
    p->bk = b;
    p->fd = f;
    f->bk = p;
    b->fd = p;
}

KIV_ALLOC_NO_ASAN void Heap::LinkLastRemainder(Chunk* p)
{
    Chunk* lr = LastRemainder();
    lr->fd = lr->bk = p;
    p->fd = p->bk = lr;
}

KIV_ALLOC_NO_ASAN void Heap::ClearLastRemainder()
{
    Chunk* lr = LastRemainder();
    lr->fd = lr->bk = lr;
}

// Splits `nb` bytes off the front of the free chunk `victim` (already unlinked)
// and keeps the rest as the last remainder, which serves runs of small requests
// from one place.
KIV_ALLOC_NO_ASAN void* Heap::SplitAndReturn(Chunk* victim, uint32 victimSize, uint32 nb)
{
    uint32 rest = victimSize - nb;
    Chunk* remainder = At(victim, nb);
    victim->size = nb | kPrevInUse;
    LinkLastRemainder(remainder);
    remainder->size = rest | kPrevInUse;
    SetFoot(remainder, rest);
    return Hand(victim);
}

KIV_ALLOC_NO_ASAN void* Heap::Malloc(uint32 size)
{
    if (size >= kMaxRequest)
        return nullptr;
    const uint32 nb = RequestToChunkSize(size);
    uint32& binBlocks = Bin(0)->size;
    uint32 index;
    Chunk* victim;

    if (nb < kSmallRequest)
    {
        // Exact bin, or the next one (a chunk 8 bytes larger cannot be split).
        index = nb >> 3;
        Chunk* q = Bin(index);
        victim = q->bk;
        if (victim == q)
        {
            q = Bin(index + 1);
            victim = q->bk;
        }
        if (victim != q)
        {
            SetInUseBitAt(victim, ChunkSize(victim));
            Unlink(victim);
            return Hand(victim);
        }
        index += 2;
    }
    else
    {
        index = BinIndex(nb);
        Chunk* b = Bin(index);
        for (victim = b->bk; victim != b; victim = victim->bk)
        {
            uint32 victimSize = ChunkSize(victim);
            int32 rest = int32(victimSize - nb);
            if (rest >= int32(kMinChunk))
            {
                --index; // too large here: the scan below splits it
                break;
            }
            if (rest >= 0)
            {
                SetInUseBitAt(victim, victimSize);
                Unlink(victim);
                return Hand(victim);
            }
        }
        ++index;
    }

    // The last remainder: take it when it fits, else put it into its bin.
    victim = LastRemainder()->fd;
    if (victim != LastRemainder())
    {
        uint32 victimSize = ChunkSize(victim);
        int32 rest = int32(victimSize - nb);
        if (rest >= int32(kMinChunk))
            return SplitAndReturn(victim, victimSize, nb);
        ClearLastRemainder();
        if (rest >= 0)
        {
            SetInUseBitAt(victim, victimSize);
            return Hand(victim);
        }
        FrontLink(victim, victimSize);
    }

    // Scan the bin groups upward for the smallest chunk that fits.
    uint32 block = index < kNumBins ? 1u << (index / kBinGroup) : 0;
    if (block != 0 && block <= binBlocks)
    {
        if ((block & binBlocks) == 0)
        {
            index = (index & ~(kBinGroup - 1)) + kBinGroup;
            block <<= 1;
            while ((block & binBlocks) == 0)
            {
                index += kBinGroup;
                block <<= 1;
            }
        }
        for (;;)
        {
            uint32 startIndex = index;
            Chunk* q = Bin(index);
            Chunk* b = q;
            do
            {
                for (victim = b->bk; victim != b; victim = victim->bk)
                {
                    uint32 victimSize = ChunkSize(victim);
                    int32 rest = int32(victimSize - nb);
                    if (rest >= int32(kMinChunk))
                    {
                        Unlink(victim);
                        return SplitAndReturn(victim, victimSize, nb);
                    }
                    if (rest >= 0)
                    {
                        SetInUseBitAt(victim, victimSize);
                        Unlink(victim);
                        return Hand(victim);
                    }
                }
                b = Bin(++index & (kNumBins - 1));
            } while ((index & (kBinGroup - 1)) != 0);

            // The group held nothing large enough: clear its bit when every bin
            // of it is empty.
            do
            {
                if ((startIndex & (kBinGroup - 1)) == 0)
                {
                    binBlocks &= ~block;
                    break;
                }
                --startIndex;
                q = Bin(startIndex);
            } while (q->fd == q);

            block <<= 1;
            if (block == 0 || block > binBlocks)
                break;
            while ((block & binBlocks) == 0)
            {
                index += kBinGroup;
                block <<= 1;
            }
        }
    }

    // Carve from the top chunk, growing the source when it is too small.
    Chunk* top = Top();
    int32 rest = int32(GetTopSize() - nb);
    if (rest < int32(kMinChunk))
    {
        ExtendTop(nb);
        top = Top();
        rest = int32(GetTopSize() - nb);
        if (rest < int32(kMinChunk))
            return nullptr;
    }
    victim = top;
    victim->size = nb | kPrevInUse;
    top = At(victim, nb);
    SetTop(top);
    top->size = uint32(rest) | kPrevInUse;
    return Hand(victim);
}

KIV_ALLOC_NO_ASAN void Heap::ExtendTop(uint32 nb)
{
    Chunk* oldTop = Top();
    const bool initialTop = oldTop == Bin(0);
    uint32 oldTopSize = GetTopSize();
    char* oldEnd = reinterpret_cast<char*>(oldTop) + oldTopSize;

    uint32 request = nb + kMinChunk;
    if (m_sbrkBase != MoreCoreFailed())
        request = (request + m_pageSize - 1) & ~(m_pageSize - 1);
    if (request >= kMaxRequest)
        return;
    char* brk = MoreCore(int32(request));
    if (brk == MoreCoreFailed())
        return;
    if (brk < oldEnd && !initialTop)
    {
        MoreCore(-int32(request)); // the source moved backwards: not ours to use
        return;
    }
    KIV_ALLOC_POISON(brk, request);
    m_sbrked += request;

    if (brk == oldEnd && !initialTop)
    {
        oldTop->size = (request + oldTopSize) | kPrevInUse;
    }
    else
    {
        if (m_sbrkBase == MoreCoreFailed())
            m_sbrkBase = brk;
        else
            m_sbrked += uint32(brk - oldEnd);

        // Place the new top so that its user pointers land aligned, and ask for
        // enough more that the next growth starts on a page boundary.
        uintptr_t misalign = (reinterpret_cast<uintptr_t>(brk) + 8 + m_alignOffset) & (m_alignment - 1);
        uint32 frontCorrection = misalign ? m_alignment - uint32(misalign) : 0;
        brk += frontCorrection;
        uint32 pageCorrection =
            (m_pageSize - ((reinterpret_cast<uintptr_t>(brk) + request) & (m_pageSize - 1))) & (m_pageSize - 1);
        uint32 correction = frontCorrection + pageCorrection;
        char* newBrk = MoreCore(int32(correction));
        if (newBrk == MoreCoreFailed())
        {
            // A tight memory block may not reach the next page: align only.
            correction = frontCorrection;
            newBrk = MoreCore(int32(correction));
            if (newBrk == MoreCoreFailed())
                return;
        }
        KIV_ALLOC_POISON(newBrk, correction);
        m_sbrked += correction;
        Chunk* top = reinterpret_cast<Chunk*>(brk);
        SetTop(top);
        uint32 topSize = uint32(newBrk - brk) + correction;
        top->size = topSize | kPrevInUse;

        if (!initialTop)
        {
            // The old top is cut off from the new space: close it with two fence
            // words that read as in-use chunks and free what is left of it.
            if (oldTopSize >= 12 + kMinChunk)
            {
                oldTopSize = (oldTopSize - 12) & ~(m_alignment - 1);
                SetHeadSize(oldTop, oldTopSize);
                At(oldTop, oldTopSize)->size = 4 | kPrevInUse;
                At(oldTop, oldTopSize + 4)->size = 4 | kPrevInUse;
                if (oldTopSize >= kMinChunk)
                    FreeChunk(oldTop);
            }
        }
    }
    if (m_sbrked > m_maxSbrked)
        m_maxSbrked = m_sbrked;
}

KIV_ALLOC_NO_ASAN void Heap::Free(void* mem)
{
    if (!mem)
        return;
    Chunk* p = MemToChunk(mem);
    KIV_ALLOC_POISON(mem, ChunkSize(p) - 4);
    FreeChunk(p);
}

KIV_ALLOC_NO_ASAN void Heap::FreeChunk(Chunk* p)
{
    uint32 head = p->size;
    uint32 size = head & ~kSizeBits;
    Chunk* next = At(p, size);
    uint32 nextSize = ChunkSize(next);

    if (next == Top())
    {
        size += nextSize;
        if (!(head & kPrevInUse))
        {
            uint32 prevSize = p->prevSize;
            p = Back(p, prevSize);
            size += prevSize;
            Unlink(p);
        }
        p->size = size | kPrevInUse;
        SetTop(p);
        if (size >= kTrimThreshold)
            Trim(0);
        return;
    }

    next->size &= ~kPrevInUse;
    bool inLastRemainder = false;
    if (!(head & kPrevInUse))
    {
        uint32 prevSize = p->prevSize;
        p = Back(p, prevSize);
        size += prevSize;
        if (p->fd == LastRemainder())
            inLastRemainder = true;
        else
            Unlink(p);
    }
    if (!InUseBitAt(next, nextSize))
    {
        size += nextSize;
        if (!inLastRemainder && next->fd == LastRemainder())
        {
            inLastRemainder = true;
            LinkLastRemainder(p);
        }
        else
            Unlink(next);
    }
    p->size = size | kPrevInUse;
    SetFoot(p, size);
    if (!inLastRemainder)
        FrontLink(p, size);
}

KIV_ALLOC_NO_ASAN bool Heap::Trim(uint32 pad)
{
    if (!m_trimEnabled || Top() == Bin(0))
        return false;
    uint32 topSize = ChunkSize(Top());
    if (topSize < pad + kMinChunk)
        return false;
    int32 pages = int32((topSize - pad - kMinChunk + m_pageSize - 1) / m_pageSize) - 1;
    if (pages < 1)
        return false;
    uint32 extra = uint32(pages) * m_pageSize;
    char* end = MoreCore(0);
    if (end != reinterpret_cast<char*>(Top()) + topSize)
        return false;
    if (MoreCore(-int32(extra)) == MoreCoreFailed())
        return false;
    m_sbrked -= extra;
    Top()->size = (topSize - extra) | kPrevInUse;
    return true;
}

KIV_ALLOC_NO_ASAN void* Heap::Realloc(void* mem, uint32 size)
{
    if (!mem)
        return Malloc(size);
    if (size >= kMaxRequest)
        return nullptr;
    const uint32 nb = RequestToChunkSize(size);
    Chunk* oldp = MemToChunk(mem);
    const uint32 oldSize = ChunkSize(oldp);
    Chunk* newp = oldp;
    uint32 newSize = oldSize;

    if (oldSize < nb)
    {
        // Grow forward into a free neighbour or the top.
        Chunk* next = At(oldp, oldSize);
        uint32 nextSize = 0;
        if (next == Top() || !InUseBitAt(next, ChunkSize(next)))
        {
            nextSize = ChunkSize(next);
            if (next == Top())
            {
                if (nextSize + newSize >= nb + kMinChunk)
                {
                    newSize += nextSize;
                    Chunk* top = At(oldp, nb);
                    SetTop(top);
                    top->size = (newSize - nb) | kPrevInUse;
                    SetHeadSize(oldp, nb);
                    return Hand(oldp);
                }
            }
            else if (nextSize + newSize >= nb)
            {
                Unlink(next);
                newSize += nextSize;
                goto split;
            }
        }
        else
        {
            next = nullptr;
        }

        // Grow backward into a free predecessor, moving the data down.
        if (!(oldp->size & kPrevInUse))
        {
            Chunk* prev = Back(oldp, oldp->prevSize);
            uint32 prevSize = ChunkSize(prev);
            if (next)
            {
                if (next == Top())
                {
                    if (nextSize + prevSize + newSize >= nb + kMinChunk)
                    {
                        Unlink(prev);
                        newp = prev;
                        newSize += prevSize + nextSize;
                        KIV_ALLOC_UNPOISON(ChunkToMem(newp), newSize - 4);
                        std::memmove(ChunkToMem(newp), mem, oldSize - 4);
                        Chunk* top = At(newp, nb);
                        SetTop(top);
                        top->size = (newSize - nb) | kPrevInUse;
                        SetHeadSize(newp, nb);
                        KIV_ALLOC_POISON(top, newSize - nb);
                        return Hand(newp);
                    }
                }
                else if (nextSize + prevSize + newSize >= nb)
                {
                    Unlink(next);
                    Unlink(prev);
                    newp = prev;
                    newSize += nextSize + prevSize;
                    KIV_ALLOC_UNPOISON(ChunkToMem(newp), newSize - 4);
                    std::memmove(ChunkToMem(newp), mem, oldSize - 4);
                    goto split;
                }
            }
            if (prevSize + newSize >= nb)
            {
                Unlink(prev);
                newp = prev;
                newSize += prevSize;
                KIV_ALLOC_UNPOISON(ChunkToMem(newp), newSize - 4);
                std::memmove(ChunkToMem(newp), mem, oldSize - 4);
                goto split;
            }
        }

        // Move to a new chunk.
        void* newMem = Malloc(size);
        if (!newMem)
            return nullptr;
        newp = MemToChunk(newMem);
        if (newp == next)
        {
            // Malloc took the chunk right behind: extend in place instead.
            newSize += ChunkSize(newp);
            newp = oldp;
            goto split;
        }
        std::memcpy(newMem, mem, oldSize - 4);
        Free(mem);
        return newMem;
    }

split:
    if (newSize - nb >= kMinChunk)
    {
        Chunk* remainder = At(newp, nb);
        SetHeadSize(newp, nb);
        remainder->size = (newSize - nb) | kPrevInUse;
        SetInUseBitAt(remainder, newSize - nb);
        KIV_ALLOC_UNPOISON(ChunkToMem(remainder), newSize - nb - 4);
        Free(ChunkToMem(remainder));
    }
    else
    {
        SetHeadSize(newp, newSize);
        SetInUseBitAt(newp, newSize);
    }
    return Hand(newp);
}

KIV_ALLOC_NO_ASAN void* Heap::Memalign(uint32 alignment, uint32 size)
{
    if (alignment <= m_alignment)
        return Malloc(size);
    if ((alignment & (alignment - 1)) != 0 || size >= kMaxRequest || alignment >= kMaxRequest - size)
        return nullptr;
    const uint32 nb = RequestToChunkSize(size);
    char* m = static_cast<char*>(Malloc(nb + alignment + kMinChunk));
    if (!m)
        return nullptr;
    Chunk* p = MemToChunk(m);
    uintptr_t user = reinterpret_cast<uintptr_t>(m) + m_alignOffset;
    if ((user & (alignment - 1)) != 0)
    {
        // Move the chunk start forward to the next aligned place, at least a
        // minimum chunk away, and give the leading bytes back.
        uintptr_t alignedUser = (user + alignment - 1) & ~uintptr_t(alignment - 1);
        Chunk* brk = MemToChunk(reinterpret_cast<char*>(alignedUser - m_alignOffset));
        if (reinterpret_cast<char*>(brk) - reinterpret_cast<char*>(p) < int32(kMinChunk))
            brk = At(brk, alignment);
        uint32 leadSize = uint32(reinterpret_cast<char*>(brk) - reinterpret_cast<char*>(p));
        uint32 newSize = ChunkSize(p) - leadSize;
        brk->size = newSize | kPrevInUse;
        SetInUseBitAt(brk, newSize);
        SetHeadSize(p, leadSize);
        Free(ChunkToMem(p));
        p = brk;
    }
    uint32 rest = ChunkSize(p) - nb;
    if (rest >= kMinChunk)
    {
        Chunk* remainder = At(p, nb);
        remainder->size = rest | kPrevInUse;
        SetHeadSize(p, nb);
        KIV_ALLOC_UNPOISON(ChunkToMem(remainder), rest - 4);
        Free(ChunkToMem(remainder));
    }
    return Hand(p);
}

void* Heap::Valloc(uint32 size)
{
    return Memalign(m_pageSize, size);
}

void* Heap::Pvalloc(uint32 size)
{
    if (size >= kMaxRequest)
        return nullptr;
    return Memalign(m_pageSize, (size + m_pageSize - 1) & ~(m_pageSize - 1));
}

void* Heap::Calloc(uint32 count, uint32 size)
{
    uint64 total = uint64(count) * size;
    if (total >= kMaxRequest)
        return nullptr;
    void* mem = Malloc(uint32(total));
    if (mem)
        std::memset(mem, 0, uint32(total));
    return mem;
}

KIV_ALLOC_NO_ASAN void* Heap::NextInUse(const void* mem) const
{
    if (!m_firstBlock)
        return nullptr;
    const Chunk* top = Top();
    const Chunk* p = MemToChunk(mem ? mem : m_firstBlock);
    for (;;)
    {
        p = At(p, ChunkSize(p));
        if (p == top)
            return nullptr;
        if (InUseBitAt(p, ChunkSize(p)))
            return ChunkToMem(const_cast<Chunk*>(p));
    }
}

KIV_ALLOC_NO_ASAN uint32 Heap::GetUsableSize(const void* mem) const
{
    const Chunk* p = MemToChunk(mem);
    uint32 size = ChunkSize(p);
    return InUseBitAt(p, size) ? size - 4 : 0;
}

#if KIV_SANITIZE
KIV_ALLOC_NO_ASAN uint32 Heap::GetChunkSize(const void* mem) const
{
    return ChunkSize(MemToChunk(mem));
}

KIV_ALLOC_NO_ASAN bool Heap::IsUserBitSet(const void* mem) const
{
    return (MemToChunk(mem)->size & kUserBit) != 0;
}

KIV_ALLOC_NO_ASAN void Heap::SetUserBit(void* mem, bool set)
{
    Chunk* p = MemToChunk(mem);
    p->size = set ? (p->size | kUserBit) : (p->size & ~kUserBit);
}
#endif
} // namespace kiv
