#pragma once
// kiv::MemBlockHeap: a heap over one block of memory handed in by its owner. The
// break starts at the block start and never leaves the block; the owner keeps
// the block and frees it after the heap is gone.

#include "kivSys/Heap.h"

namespace kiv
{
class MemBlockHeap : public Heap
{
public:
    // `block` of `size` bytes must outlive the heap. On a block too small for the
    // heap's first chunk every allocation returns null.
    MemBlockHeap(void* block, uint32 size, uint32 alignment, uint32 alignOffset);
    ~MemBlockHeap() override;

    uint32 GetSize() const override { return m_blockSize; }
    char* MoreCore(int32 delta) override;

    const char* GetBlockStart() const { return m_blockStart; }
    bool InBlock(const void* ptr) const
    {
        return static_cast<const char*>(ptr) >= m_blockStart && static_cast<const char*>(ptr) < m_blockStart + m_blockSize;
    }

private:
    char* m_blockStart;
    char* m_blockEnd; // current break
    uint32 m_blockSize;
};

static_assert(sizeof(MemBlockHeap) == 1084, "heap allocators in the globals' buffer rely on this size");
} // namespace kiv
