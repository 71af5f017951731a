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
    // Counts per category 0..10 (any other category under 0).
    void Free(const CullingAllocation& allocation, uint32 elementSize, int32 category) override
    {
        ++m_frees;
        const uint32 c = (category < 0 || category > 10) ? 0u : uint32(category);
        ++m_categoryFrees[c];
        m_categoryBytes[c] += elementSize * allocation.m_count;
    }
    uint32 GetFreeCount() const { return m_frees; }
    uint32 GetCategoryFrees(uint32 c) const { return c <= 10 ? m_categoryFrees[c] : 0; }
    uint32 GetCategoryBytes(uint32 c) const { return c <= 10 ? m_categoryBytes[c] : 0; }
    void ClearStatistics()
    {
        for (uint32 c = 0; c <= 10; ++c)
            m_categoryFrees[c] = m_categoryBytes[c] = 0;
    }

private:
    TransientHeapAllocator* m_heap;
    uint32 m_frees;
    uint32 m_categoryFrees[11] = {};
    uint32 m_categoryBytes[11] = {};
};
} // namespace kiv
