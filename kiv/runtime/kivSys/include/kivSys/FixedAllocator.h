#pragma once
// Fixed-size pools: equal-sized blocks carved out of chunks taken from the
// default allocator, with a free list threaded through the free blocks.
//
//   kiv::FixedAllocator        grows by `growCount` blocks whenever it runs dry.
//   kiv::FixedAllocatorNoGrow  never grows after construction and remembers the
//                              address range of its single chunk, so an owner
//                              can route frees by address (GetRangeStart/End).
//
// Neither locks: the caller serialises access (Policy_NoThreadSafety).
//
// Instrumented pools (alloc debug mode non-zero, and either requested at
// construction or debug bit 16 set) give every block a state word, the debug
// header and the tail guard, so they take part in corruption checks, leak
// reports and block iteration. Uninstrumented blocks carry no overhead and
// cannot be iterated.

#include "kivSys/Allocator.h"

namespace kiv
{
class AllocTraceOutputFile;
extern AllocTraceOutputFile* g_traceFile; // kivSys/AllocTrace.h

// Serialisation policy of a pool: none.
struct Policy_NoThreadSafety
{
    void Lock() {}
    void Unlock() {}
};

struct DefaultFixedAllocatorConfig
{
    typedef Policy_NoThreadSafety ThreadPolicy;
    static constexpr bool kGrows = true;
};

struct FixedAllocatorConfig_NoGrow
{
    typedef Policy_NoThreadSafety ThreadPolicy;
    static constexpr bool kGrows = false;
};

// The pool's state and algorithms; FixedAllocatorByPolicy adds the policy.
class FixedAllocatorBase : public Allocator
{
public:
    ~FixedAllocatorBase() override; // frees every chunk

    int GetType() const override { return kTypeFixed; }
    uint32 GetAlignment() const override { return m_align; }
    uint32 GetMaxAllocSize() const override { return m_allocSize; }
    // Sum over the chunks of what the default allocator spends on each.
    uint32 GetBytesAllocated() const override;
    // {0, per-block debug bytes, chunk bytes not used by blocks, debug bytes of the chunks}.
    void GetInfo(AllocatorInfo& out) const override;
    // True inside the blocks of any chunk.
    bool InAddressSpace(const void* ptr) const override;
    // True for a block start of some chunk that is not on the free list.
    bool IsValidBlock(const void* ptr) const override;
    uint32 GetSize(const void*) const override { return m_allocSize; }
    uint32 GetSizeWithOverhead(const void*) const override { return m_allocSize; }
    uint32 RoundUpSize(uint32) const override { return m_allocSize; }
    // True while the pool has no chunk.
    bool IsEmpty() const override { return m_chunks == nullptr; }
    // Live blocks of an instrumented pool; an uninstrumented pool has none to show.
    void* GetNextBlock(void* iterator) const override;
    void* GetBlockAddress(void* iterator) const override;

    // Bytes of the free blocks: free block count times the block size.
    uint32 GetFreeBytes() const { return m_freeCount * m_allocSize; }
    uint32 GetFreeCount() const { return m_freeCount; }
    bool IsFreeListEmpty() const { return m_freeList == nullptr; }
    bool IsInstrumented() const { return m_instrumented != 0; }
    uint32 GetGrowCount() const { return m_growCount; }
    // No-grow pools: first block and last byte (inclusive) of the single chunk;
    // null for pools that grow or that were made without blocks.
    const void* GetRangeStart() const { return m_rangeStart; }
    const void* GetRangeEnd() const { return m_rangeEnd; }

protected:
    // size: bytes per block (at least 8 are used); alignment 0 takes the default
    // allocator's. initCount blocks are made now and kept until destruction.
    FixedAllocatorBase(uint32 size, uint32 initCount, uint32 growCount, uint32 alignment, uint32 tag,
                       bool instrumented, bool recordRange);

    // Pops a block; grows when allowed and needed. Null when none is left.
    void* AllocBlock(uint32 size, uint32 tag, bool mayGrow);
    // Pushes a block back; a corrupt instrumented block is reported and kept.
    void FreeBlock(void* ptr);
    // Returns every chunk but the construction chunk whose blocks are all free.
    void ReleaseFreeChunksImpl();

    // Fast paths of Alloc and Free, inline for the common case: an uninstrumented
    // pool, a block at hand, no allocation site to clear (see AllocBlock) and, for
    // Free, a shipping build (the development build checks the pointer). They
    // return null / false when the full path must run.
    void* PopFast(uint32 size)
    {
#if KIV_SANITIZE
        (void)size;
        return nullptr;
#else
        void* p = m_freeList;
        if (!p || m_instrumented || size > m_allocSize || s_sitesAreRead || g_traceFile)
            return nullptr;
        m_freeList = *static_cast<void**>(p);
        --m_freeCount;
        return p;
#endif
    }
    bool PushFast(void* ptr)
    {
#if KIV_SANITIZE || KIV_DEVELOPMENT
        (void)ptr;
        return false;
#else
        if (!ptr || m_instrumented)
            return false;
        *static_cast<void**>(ptr) = m_freeList;
        m_freeList = ptr;
        ++m_freeCount;
        return true;
#endif
    }

private:
    struct Chunk;
    struct ChunkRecord;

    bool AddChunk(uint32 count, bool recordRange);
    uint32 GetStride() const;
    uint32 GetChunkBlockCount(const Chunk* chunk) const;
    uint8* SlotOfBlock(const void* block) const;
    const Chunk* FindChunk(const void* ptr) const;
    void FreeChunkMemory(Chunk* chunk);

    uint32 m_firstBlockOffset;
    uint32 m_align;
    uint32 m_allocSize;
    uint32 m_growCount;
    Chunk* m_chunks;
    void* m_freeList;
    uint32 m_freeCount;
    void* m_rangeStart;
    void* m_rangeEnd;
    uint32 m_tag;
    uint8 m_instrumented;
    uint8 m_reserved;

    // Whether anything reads the allocation-site slots (alloc debug mode on).
    static bool s_sitesAreRead;
};

template <class Config>
class FixedAllocatorByPolicy : public FixedAllocatorBase, private Config::ThreadPolicy
{
public:
    typedef typename Config::ThreadPolicy ThreadPolicy;

    FixedAllocatorByPolicy(uint32 size, uint32 initCount, uint32 growCount, uint32 alignment, uint32 tag,
                           bool instrumented = false)
        : FixedAllocatorBase(size, initCount, growCount, alignment, tag, instrumented, !Config::kGrows)
    {
    }
    // A pool without chunks; a growing one adds kDefaultGrowCount blocks on its first Alloc.
    explicit FixedAllocatorByPolicy(uint32 blockSize)
        : FixedAllocatorBase(blockSize, 0, Config::kGrows ? kDefaultGrowCount : 0, 0, 0, false, false)
    {
    }

    // Asserts size <= block size; `tag` goes into an instrumented block's header
    // (the chunks carry the pool's own tag). Null when the pool is exhausted and
    // may not (or could not) grow.
    void* Alloc(uint32 size, uint32 tag) override
    {
        ThreadPolicy::Lock();
        void* p = PopFast(size);
        if (!p)
            p = AllocBlock(size, tag, Config::kGrows);
        ThreadPolicy::Unlock();
        return p;
    }
    // ptr must be a live block of this pool. Null is refused in every build; the
    // development build also asserts on and refuses pointers outside the pool or
    // between blocks (the shipping build does not search for them).
    void Free(void* ptr) override
    {
        ThreadPolicy::Lock();
        if (!PushFast(ptr))
            FreeBlock(ptr);
        ThreadPolicy::Unlock();
    }
    // Returns to the default allocator every chunk, except the one made at
    // construction, whose blocks are all free.
    void ReleaseFreeChunks()
    {
        ThreadPolicy::Lock();
        ReleaseFreeChunksImpl();
        ThreadPolicy::Unlock();
    }

    static constexpr uint32 kDefaultGrowCount = 32;
};

typedef FixedAllocatorByPolicy<DefaultFixedAllocatorConfig> FixedAllocator;
typedef FixedAllocatorByPolicy<FixedAllocatorConfig_NoGrow> FixedAllocatorNoGrow;

// The allocation globals build pools in a fixed buffer that counts on this size.
static_assert(sizeof(FixedAllocator) == 68, "pool object size is part of the allocation globals' buffer budget");
static_assert(sizeof(FixedAllocatorNoGrow) == 68, "pool object size is part of the allocation globals' buffer budget");
} // namespace kiv
