#pragma once
// kiv::DefaultCullingAllocator: culling geometry on an engine heap, tracked under
// the memory tag "kivRender/DefaultCullingAllocator". Used on the main thread.

#include "kivRender/culling/CullingAllocator.h"

namespace kiv
{
class HeapAllocator;

class DefaultCullingAllocator : public CullingAllocator
{
public:
    // `heap` is not owned and must outlive this allocator.
    explicit DefaultCullingAllocator(HeapAllocator* heap);

    // elementSize x count bytes, 16-byte aligned; null (allocation unchanged)
    // when the heap cannot provide them or the size does not fit 32 bits.
    void* Alloc(CullingAllocation& allocation, uint32 elementSize, uint32 count, int32 category) override;
    void Free(const CullingAllocation& allocation, uint32 elementSize, int32 category) override;

    // The shared instance over the engine's default heap, created on first request.
    static DefaultCullingAllocator* Get();

private:
    HeapAllocator* m_heap;
};
} // namespace kiv
