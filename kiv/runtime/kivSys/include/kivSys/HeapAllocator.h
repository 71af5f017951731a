#pragma once
// kiv::HeapAllocator: the interface of the heap allocators (the allocator slots
// plus heap slots 21-31), and the out-of-memory handler a heap may call.

#include "kivSys/Allocator.h"

namespace kiv
{
class Heap;

// Installed on the default heap by whichever subsystem can give memory back.
class IOutOfMemoryHandler
{
public:
    virtual ~IOutOfMemoryHandler() {}
    // Asked to release memory because a request of `size` bytes with `tag` failed
    // (or ate into the heap's reserve).
    virtual void HandleOutOfMemory(uint32 size, uint32 tag) = 0;
    // Called after every Alloc of an allocator that has a handler.
    virtual void AllocationDone() = 0;
};

class HeapAllocator : public Allocator
{
public:
    explicit HeapAllocator(const char* name) : Allocator(name) {}

    int GetType() const override { return kTypeHeap; }

    // 21: total bytes the heap's source can provide.
    virtual uint32 GetHeapSize() const = 0;
    // 22: GetHeapSize - reserve - GetBytesInUse; negative when the reserve is eaten into.
    virtual int32 GetBytesAvailable() const = 0;
    // 23
    virtual uint32 GetPageSize() const = 0;
    // 24: the heap's first block address plus the bytes obtained from the source.
    virtual const char* GetHeapEnd() const = 0;
    // 25: bytes kept back from GetBytesAvailable.
    virtual void SetReserve(uint32 bytes) = 0;
    // 26: sum of the chunk sizes of the live blocks.
    virtual uint32 GetBytesInUse() const = 0;
    // 27: allocation without the out-of-memory policy; null on failure.
    virtual void* AllocEx(uint32 size, uint32 tag) { return Alloc(size, tag); }
    // 28: user pointer a multiple of `alignment` (a power of two).
    virtual void* AllocAligned(uint32 alignment, uint32 size, uint32 tag) = 0;
    // 29: null ptr allocates (tag 0); null result leaves the old block as it was.
    virtual void* Realloc(void* ptr, uint32 size) = 0;
    // 30: `handler` may be null; not owned.
    virtual void SetOutOfMemoryHandler(IOutOfMemoryHandler* handler) { (void)handler; }
    // 31
    virtual Heap* GetHeap() const { return nullptr; }
};
} // namespace kiv
