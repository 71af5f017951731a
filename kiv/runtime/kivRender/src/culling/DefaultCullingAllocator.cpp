#include "kivRender/culling/DefaultCullingAllocator.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/HeapAllocator.h"

namespace kiv
{
namespace
{
uint32 DefaultCullingAllocatorTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivRender/DefaultCullingAllocator");
    return s_tag;
}
} // namespace

DefaultCullingAllocator::DefaultCullingAllocator(HeapAllocator* heap) : m_heap(heap)
{
}

void* DefaultCullingAllocator::Alloc(CullingAllocation& allocation, uint32 elementSize, uint32 count, int32 category)
{
    (void)category;
    const uint64 bytes = uint64(elementSize) * count;
    if (!m_heap || bytes == 0 || bytes > 0x7FFFFFFFu)
        return nullptr;
    SetAllocationSite(__FILE__, __LINE__);
    void* buffer = m_heap->AllocAligned(16, uint32(bytes), DefaultCullingAllocatorTag());
    if (!buffer)
        return nullptr;
    allocation.m_pBuffer = buffer;
    allocation.m_count = count;
    return buffer;
}

void DefaultCullingAllocator::Free(const CullingAllocation& allocation, uint32 elementSize, int32 category)
{
    (void)elementSize;
    (void)category;
    if (allocation.m_pBuffer && m_heap)
        m_heap->Free(allocation.m_pBuffer);
}

DefaultCullingAllocator* DefaultCullingAllocator::Get()
{
    static DefaultCullingAllocator s_instance([] {
        Allocator* heap = Alloc::GetDefaultHeapAllocator();
        KIV_ASSERT_MSG(heap && heap->GetType() == Allocator::kTypeHeap, "the default heap is a heap allocator");
        return heap && heap->GetType() == Allocator::kTypeHeap ? static_cast<HeapAllocator*>(heap) : nullptr;
    }());
    return &s_instance;
}
} // namespace kiv
