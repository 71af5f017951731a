#include "kivSys/MemBlockHeap.h"

#include "AllocInternal.h"

namespace kiv
{
MemBlockHeap::MemBlockHeap(void* block, uint32 size, uint32 alignment, uint32 alignOffset)
    : Heap(alignment, alignOffset)
    , m_blockStart(static_cast<char*>(block))
    , m_blockEnd(static_cast<char*>(block))
    , m_blockSize(block ? size : 0)
{
    // Nothing of the block is the user's until the heap hands it out.
    if (m_blockStart)
        KIV_ALLOC_POISON(m_blockStart, m_blockSize);
    // The virtual MoreCore is ours only from here on.
    Init();
}

MemBlockHeap::~MemBlockHeap()
{
    // The owner frees the block through its own allocator, which reads it.
    if (m_blockStart)
        KIV_ALLOC_UNPOISON(m_blockStart, m_blockSize);
}

char* MemBlockHeap::MoreCore(int32 delta)
{
    char* old = m_blockEnd;
    uint32 used = uint32(m_blockEnd - m_blockStart);
    if (delta > 0 && uint32(delta) > m_blockSize - used)
        return MoreCoreFailed();
    if (delta < 0 && uint32(-int64(delta)) > used)
        return MoreCoreFailed();
    m_blockEnd += delta;
    return old;
}
} // namespace kiv
