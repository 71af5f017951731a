#pragma once
// kiv::MemHeapAllocator: a game heap over one memory block handed in by the
// owner, who keeps the block and frees it after destroying the allocator.

#include "kivSys/GameHeapAllocator.h"
#include "kivSys/MemBlockHeap.h"

namespace kiv
{
class MemHeapAllocator : public GameHeapAllocator
{
public:
    // `block` of `size` bytes outlives the allocator; `alignment` a power of two >= 8.
    MemHeapAllocator(void* block, uint32 size, uint32 alignment, const char* name);
    ~MemHeapAllocator() override;

    const MemBlockHeap& GetBlockHeap() const { return m_blockHeap; }

protected:
    // For the untracked variant: no header, so the heap aligns the user pointer itself.
    MemHeapAllocator(void* block, uint32 size, uint32 alignment, const char* name, bool untracked);

    MemBlockHeap m_blockHeap;
};

static_assert(sizeof(MemHeapAllocator) == 1164, "the globals' buffer is sized for this allocator");
} // namespace kiv
