#pragma once
// kiv::Heap: a boundary-tag heap engine over one contiguous source of memory that
// grows at its end (MoreCore). Chunks carry a size word (and the previous chunk's
// size while that one is free); free chunks sit in 128 size bins, small sizes in
// exact bins and larger ones in size-ordered bins, with a bitmap of bin groups
// that may hold chunks. Small requests and frees are constant time.
//
// User pointers are chunk + 8. Every chunk size is a multiple of the heap's
// alignment and every user pointer p satisfies (p + alignOffset) % alignment == 0,
// so an owner that puts alignOffset bytes of header in front of its blocks hands
// out aligned pointers. Not thread-safe: the owning allocator locks.

#include "kivSys/Types.h"

namespace kiv
{
// One record of the heap statistics: chunks whose size lies in [m_minSize, m_maxSize].
struct HeapStatRecord
{
    uint32 m_count;
    uint32 m_totalBytes;
    uint32 m_minSize;
    uint32 m_maxSize;
    const void* m_lowestAddress;
    const void* m_highestAddress;
};

struct HeapStatistics
{
    static constexpr uint32 kMaxRecords = 200;
    uint32 m_inUseCount;  // records used in m_inUse
    uint32 m_freeCount;   // records used in m_free
    uint32 m_topSize;     // bytes of the top chunk
    HeapStatRecord m_inUse[kMaxRecords];
    HeapStatRecord m_free[kMaxRecords];
};

class Heap
{
public:
    static constexpr uint32 kMinChunk = 16;
    static constexpr uint32 kTrimThreshold = 128 * 1024;
    static constexpr uint32 kNumBins = 128;
    // MoreCore's failure result.
    static char* MoreCoreFailed() { return reinterpret_cast<char*>(~uintptr_t(0)); }

    // `alignment`: power of two >= 8; `alignOffset`: bytes the owner puts in front
    // of each user pointer. The heap is usable only after Init (which needs the
    // source's virtual MoreCore, so derived constructors call it last).
    Heap(uint32 alignment, uint32 alignOffset);
    virtual ~Heap();                          // 0
    // Total bytes the source can ever provide.
    virtual uint32 GetSize() const = 0;       // 1
    // Grows (delta > 0) or shrinks (delta < 0) the source's end by delta bytes and
    // returns the previous end; delta 0 returns the end. MoreCoreFailed() when the
    // source cannot.
    virtual char* MoreCore(int32 delta) = 0;  // 2

    // Allocates the heap's first (sentinel) block. False when the source failed.
    bool Init();

    // Null for size > 0x7FFFFFFF or when the source is exhausted; 0 gives 12 usable bytes.
    void* Malloc(uint32 size);
    // Null is ignored.
    void Free(void* mem);
    // Null mem is Malloc; null result leaves the old block untouched.
    void* Realloc(void* mem, uint32 size);
    // (mem + alignOffset) is a multiple of `alignment` (a power of two).
    void* Memalign(uint32 alignment, uint32 size);
    void* Valloc(uint32 size);
    void* Pvalloc(uint32 size);
    // Zero-filled; null when count * size overflows.
    void* Calloc(uint32 count, uint32 size);
    // Returns whole pages above the top chunk, keeping `pad` bytes; true when any went.
    bool Trim(uint32 pad);

    // True when mem is the user pointer of an in-use chunk (bounds-checked, so
    // any pointer into the heap's range may be asked). Inline: every free asks
    // it. Its reads of chunk words are the heap's own (the sanitizer build
    // poisons them).
#if KIV_SANITIZE
    __attribute__((no_sanitize_address))
#endif
    bool IsInUse(const void* mem) const
    {
        const char* top = GetTop();
        const char* c = static_cast<const char*>(mem) - 8;
        if (m_sbrkBase == MoreCoreFailed() || c < m_sbrkBase || c >= top ||
            ((reinterpret_cast<uintptr_t>(mem) + m_alignOffset) & (m_alignment - 1)) != 0)
            return false;
        // The chunk's size word, then the in-use bit in the next chunk's.
        const uint32 size = reinterpret_cast<const uint32*>(c)[1] & ~3u;
        if (size < kMinChunk || size > uint32(top - c))
            return false;
        return (reinterpret_cast<const uint32*>(c + size)[1] & 1u) != 0;
    }
    // The next in-use chunk's user pointer after `mem` (null: the first after the
    // sentinel block); null at the top chunk.
    void* NextInUse(const void* mem) const;
    // Usable bytes of an in-use chunk (chunk size - 4); 0 for a free chunk.
    uint32 GetUsableSize(const void* mem) const;
    // Chunk size of an in-use chunk (the word in front of mem, less its flag bits).
#if KIV_SANITIZE
    uint32 GetChunkSize(const void* mem) const; // reads a poisoned word: out of line
    bool IsUserBitSet(const void* mem) const;
    void SetUserBit(void* mem, bool set);
#else
    uint32 GetChunkSize(const void* mem) const { return static_cast<const uint32*>(mem)[-1] & ~3u; }
    // The spare bit of the chunk's size word (bit 1).
    bool IsUserBitSet(const void* mem) const { return (static_cast<const uint32*>(mem)[-1] & 2u) != 0; }
    void SetUserBit(void* mem, bool set)
    {
        uint32& word = static_cast<uint32*>(mem)[-1];
        word = set ? (word | 2u) : (word & ~2u);
    }
#endif
    void GetStatistics(HeapStatistics& out) const;

    uint32 GetAlignment() const { return m_alignment; }
    uint32 GetAlignOffset() const { return m_alignOffset; }
    uint32 GetPageSize() const { return m_pageSize; }
    const char* GetSbrkBase() const { return m_sbrkBase; }
    uint32 GetSbrked() const { return m_sbrked; }
    uint32 GetMaxSbrked() const { return m_maxSbrked; }
    const char* GetFirstBlock() const { return m_firstBlock; }
    const char* GetHeapBase() const { return m_heapBase; }
    // Address of the top chunk (the end of the chunks handed out so far): the
    // forward link of bin 0.
    const char* GetTop() const { return reinterpret_cast<const char*>(m_bins[2]); }
    uint32 GetTopSize() const;
    // Bytes a request of `size` really takes (chunk size).
    uint32 RequestToChunkSize(uint32 size) const;

    // The chunk header (private to the engine's implementation).
    struct Chunk;

protected:
    Chunk* Bin(uint32 i) const;
    Chunk* Top() const;
    void SetTop(Chunk* c);
    Chunk* LastRemainder() const;
    void MarkBinBlock(uint32 index);
    void FrontLink(Chunk* p, uint32 size);
    void LinkLastRemainder(Chunk* p);
    void ClearLastRemainder();
    void ExtendTop(uint32 nb);
    void FreeChunk(Chunk* p);
    void* SplitAndReturn(Chunk* p, uint32 size, uint32 nb);

    // Bin array: a zero word, the bin-group bitmap, then 128 headers of forward
    // and backward links. Each header doubles as a fake chunk whose links are its
    // fd/bk; bin 0's forward link is the top chunk, bin 1 is the last remainder.
    Chunk* m_bins[2 + 2 * kNumBins];
    uint32 m_pageSize;
    uint32 m_alignment;
    uint32 m_alignOffset;
    char* m_sbrkBase;   // first byte obtained; MoreCoreFailed() before that
    uint32 m_maxSbrked;
    uint32 m_sbrked;
    char* m_firstBlock; // the sentinel block allocated by Init
    char* m_heapBase;   // user address of the chunk behind the sentinel (trace offsets)
    uint8 m_trimEnabled;
};

static_assert(sizeof(Heap) == 1072, "heap allocators in the globals' buffer rely on this size");
} // namespace kiv
