#pragma once
// The culling allocator of a view's culling geometry (the view frustum, the
// lights' shadow hulls): storage from the scene heap, given back all at once
// when the heap is rewound for the next render, so a free only counts.

#include "kivRender/culling/CullingAllocator.h"
#include "kivSys/TransientHeapAllocator.h"

namespace kiv
{
class SceneCullingAllocator : public CullingAllocator
{
public:
    explicit SceneCullingAllocator(TransientHeapAllocator* heap) : m_heap(heap), m_frees(0) {}
    void* Alloc(CullingAllocation& allocation, uint32 elementSize, uint32 count, int32) override
    {
        const uint64 bytes = uint64(elementSize) * count;
        if (bytes == 0 || bytes > m_heap->GetFree())
            return nullptr;
        void* buffer = m_heap->Alloc(uint32(bytes), 0);
        if (!buffer)
            return nullptr;
        allocation.m_pBuffer = buffer;
        allocation.m_count = count;
        return buffer;
    }
    void Free(const CullingAllocation&, uint32, int32) override { ++m_frees; }
    uint32 GetFreeCount() const { return m_frees; }

private:
    TransientHeapAllocator* m_heap;
    uint32 m_frees;
};
} // namespace kiv
