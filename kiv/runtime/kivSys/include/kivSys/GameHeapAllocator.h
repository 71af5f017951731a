#pragma once
// kiv::GameHeapAllocator: a heap allocator over a kiv::Heap embedded by the
// derived class. It serialises every change of the heap with its own critical
// section, writes the debug header of tracked blocks (see kivSys/Alloc.h),
// counts blocks and bytes, and applies the out-of-memory policy: the default
// heap calls its handler and, when nothing helps, ends the program with a fatal
// report; every other heap returns null.
//
// Reads (GetSize, statistics, iteration) take no lock.
//
// Tracked heaps without debug headers (the shipping build) keep, while no
// allocation trace is open, small freed blocks whole, two per chunk size, for
// the next request of the same size (see GameHeapFreeCache.h): one size
// allocated and freed over and over then costs a list pop and push under the
// lock. More would keep chunks from merging in mixed use. Such a
// block is freed in every respect the allocator shows (block and byte counts,
// validity, iteration, a second free of it asserts); only the heap engine
// below still holds it, until the allocator runs short of memory or its
// statistics are taken.

#include "kivSys/HeapAllocator.h"
#include "platform/SpinLock.h"

namespace kiv
{
struct HeapStatistics;

// The operating system heaps' figures of GameHeapAllocator::GetProcessHeapsUsage.
struct ProcessHeapsUsage
{
    uint32 m_busyBytes;
    uint32 m_freeBytes;
};

class GameHeapAllocator : public HeapAllocator
{
public:
    uint32 GetAlignment() const override;
    // Bytes the source can still add.
    uint32 GetMaxAllocSize() const override;
    uint32 GetBytesAllocated() const override;
    // {4, head + tail bytes, 0, 0}.
    void GetInfo(AllocatorInfo& out) const override;
    // Between the first byte obtained and the top chunk.
    bool InAddressSpace(const void* ptr) const override;
    bool IsValidBlock(const void* ptr) const override;
    // Usable bytes behind ptr (the whole chunk minus the debug overhead).
    uint32 GetSize(const void* ptr) const override;
    uint32 GetSizeWithOverhead(const void* ptr) const override;
    uint32 RoundUpSize(uint32 size) const override;
    void* Alloc(uint32 size, uint32 tag) override;
    // A corrupt block is reported and stays allocated; a pointer that is not a
    // live block of this heap asserts and is ignored.
    void Free(void* ptr) override;
    bool IsEmpty() const override;
    void* GetNextBlock(void* iterator) const override;
    void* GetBlockAddress(void* iterator) const override;

    uint32 GetHeapSize() const override;
    int32 GetBytesAvailable() const override;
    uint32 GetPageSize() const override;
    const char* GetHeapEnd() const override;
    void SetReserve(uint32 bytes) override;
    uint32 GetBytesInUse() const override;
    void* AllocEx(uint32 size, uint32 tag) override;
    void* AllocAligned(uint32 alignment, uint32 size, uint32 tag) override;
    void* Realloc(void* ptr, uint32 size) override;
    void SetOutOfMemoryHandler(IOutOfMemoryHandler* handler) override;
    Heap* GetHeap() const override;

    uint32 GetBlockCount() const { return m_blockCount; }
    bool IsTracked() const { return !m_untracked; }
    // True for a live block allocated under the tag "Alloc" (the allocators'
    // own book-keeping). The heap marks such chunks itself, so the answer holds
    // without debug headers too (the shipping build's leak report relies on it).
    bool IsOwnBlock(const void* ptr) const;
    // Size records of the in-use and free chunks (no lock: call when quiet).
    void GetStatistics(HeapStatistics& out) const;
    // Diagnostic over the operating system's heaps (the C runtime's heap):
    // bytes in busy and in free blocks. Zeros when the figures cannot be read.
    static void GetProcessHeapsUsage(ProcessHeapsUsage& out);

protected:
    // `untracked`: blocks carry no debug header and never reach the allocation trace.
    GameHeapAllocator(const char* name, bool untracked);
    ~GameHeapAllocator() override;

    bool IsDefaultHeap() const;
    bool UsesDebugHeader() const { return m_debugHeader != 0; }
    void* AllocLocked(uint32 size, uint32 tag, uint32 alignment);
    // Calls the handler while `retry` says the request still needs memory and the
    // handler keeps freeing some; returns the last result.
    void* RetryOutOfMemory(void* result, uint32 size, uint32 tag, uint32 alignment, bool lockedAligned);
    void ReportOutOfMemory(uint32 size, uint32 tag, bool aligned) const;
    // Freed-block cache (with the lock held): a block of chunk size `nb`, or null.
    void* TakeCached(uint32 nb, uint32 tag);
    // True when the chunk of `mem` is one the cache holds.
    bool IsCachedChunk(const void* mem) const;
    // Hands every cached chunk back to the heap engine (lock held or quiet).
    void FlushFreeCache();
    // For a derived allocator that routes small requests elsewhere: keeps no
    // freed blocks from here on.
    void DropFreeCache();

    uint32 m_headSize;
    uint32 m_overhead;
    uint32 m_blockCount;
    uint32 m_bytesInUse;
    uint32 m_reserve;
    Heap* m_heap;
    uint8 m_untracked;
    // Blocks carry the debug header: tracked, and a debug mode was set when the
    // allocator was built (the mode cannot change once an allocator exists).
    uint8 m_debugHeader;
    // Slot of this allocator's freed-block cache; kNoFreeCache when it has none.
    // (Fits the padding in front of the next member: the layout's size holds.)
    uint8 m_freeCacheSlot;
    IOutOfMemoryHandler* m_outOfMemoryHandler;
    platform::SpinLock m_criticalSection; // see platform/SpinLock.h: heap operations are short
};
} // namespace kiv
