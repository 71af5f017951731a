#pragma once
// kiv::OSHeapWithSmallPoolAllocator: an OS heap that serves small requests from
// four fixed-size pools (16, 32, 48 and 64-byte blocks) and a 12 MiB small-block
// heap ("smallHeap1k", requests up to 1024 bytes), falling back to the OS heap
// for everything else and for every failure. Frees, sizes and block checks route
// by address. The pools start on the first allocation, not at construction.
//
// One instance per process: the pools and the small heap live in a class-wide
// table, constructed in the allocation globals' buffer.

#include "kivSys/OSHeapAllocator.h"

namespace kiv
{
class FixedAllocatorBase;
class MemHeapAllocator;

class OSHeapWithSmallPoolAllocator : public OSHeapAllocator
{
public:
    static constexpr uint32 kPoolCount = 4;
    static constexpr uint32 kSmallHeapSize = 0xC00000;
    static constexpr uint32 kSmallHeapMaxRequest = 1024;

    // Builds the pools (empty) and the small heap over a block of this heap.
    OSHeapWithSmallPoolAllocator(uint32 sizeHint, const char* name);
    ~OSHeapWithSmallPoolAllocator() override;

    bool IsValidBlock(const void* ptr) const override;
    uint32 GetSize(const void* ptr) const override;
    void Free(void* ptr) override;
    void* AllocEx(uint32 size, uint32 tag) override;
    void* AllocAligned(uint32 alignment, uint32 size, uint32 tag) override;
    void* Realloc(void* ptr, uint32 size) override;

    // Draws "FIXED<size>: Free <blocks>" for each pool and the small heap's free
    // bytes as debug text on screen.
    void DrawReport() const;

    // For reports and tests: pool `index` (< kPoolCount) and the small heap.
    static FixedAllocatorBase* GetPool(uint32 index);
    static MemHeapAllocator* GetSmallHeap();
    static const uint32 k_smallBlockSize[kPoolCount];
    static const uint32 k_smallBlockCount[kPoolCount];

private:
    void StartPools();
    // The pool holding ptr, or -1.
    int FindPool(const void* ptr) const;
    bool InSmallHeap(const void* ptr) const;
    void* AllocSmall(uint32 size, uint32 tag);
    void* AllocFromSmallHeap(uint32 size, uint32 tag);

    uint8 m_poolsStarted;
    uint8 m_poolsReady;
    uint8 m_poolReported[kPoolCount];
    uint8 m_smallHeapReported;
};
} // namespace kiv
