#pragma once
// The game heap allocators' caches of freed small chunks (GameHeapAllocator.h
// says when they are used). The allocator objects' sizes are fixed by the
// globals' buffer, so the caches live in a small table of their own and an
// allocator keeps only its slot number.
//
// A cached chunk stays in use for the heap engine. Its first user word links
// the next cached chunk of the same size, its second holds the chunk's address
// mixed with a mark; a block whose data happen to look the same is told apart
// by looking for it in its size's list, which is short.

#include "kivSys/Types.h"

#include <atomic>

namespace kiv
{
struct GameHeapFreeCache
{
    // Chunk sizes up to this are cached, in classes of 8 bytes.
    static constexpr uint32 kMaxChunk = 256;
    static constexpr uint32 kClasses = kMaxChunk / 8 + 1;
    // Chunks kept per class: enough for one size allocated and freed in turns;
    // the rest go back to the heap engine at once (kept chunks do not merge,
    // which slows mixed use: 8 cost a tenth on a batch of mixed sizes).
    static constexpr uint32 kDepth = 2;
    static constexpr uint32 kSlots = 4;
    static constexpr uint32 kMark = 0xF4EEC4C8u;

    std::atomic<const void*> m_owner{nullptr};
    uint32 m_cachedChunks = 0; // all classes
    void* m_heads[kClasses] = {};
    uint8 m_counts[kClasses] = {};

    static uint32 Mark(const void* mem) { return uint32(reinterpret_cast<uintptr_t>(mem)) ^ kMark; }
    static void*& Link(void* mem) { return *static_cast<void**>(mem); }
    static uint32& MarkWord(void* mem) { return static_cast<uint32*>(mem)[1]; }
    static uint32 MarkWord(const void* mem) { return static_cast<const uint32*>(mem)[1]; }

    bool Holds(const void* mem, uint32 chunkSize) const
    {
        if (chunkSize > kMaxChunk || MarkWord(mem) != Mark(mem))
            return false;
        for (void* c = m_heads[chunkSize >> 3]; c; c = Link(c))
            if (c == mem)
                return true;
        return false;
    }
    // False when the class is full.
    // `chunkSize` <= kMaxChunk in Push and Pop.
    bool Push(void* mem, uint32 chunkSize)
    {
        const uint32 c = chunkSize >> 3;
        if (m_counts[c] >= kDepth)
            return false;
        Link(mem) = m_heads[c];
        MarkWord(mem) = Mark(mem);
        m_heads[c] = mem;
        ++m_counts[c];
        ++m_cachedChunks;
        return true;
    }
    void* Pop(uint32 chunkSize)
    {
        const uint32 c = chunkSize >> 3;
        void* mem = m_heads[c];
        if (!mem)
            return nullptr;
        m_heads[c] = Link(mem);
        MarkWord(mem) = 0;
        --m_counts[c];
        --m_cachedChunks;
        return mem;
    }

    // A free slot for `owner`, or kSlots when none is left.
    static uint32 Claim(const void* owner);
    static void Release(uint32 slot);
    static GameHeapFreeCache& At(uint32 slot);
};
} // namespace kiv
