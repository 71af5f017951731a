#include "kivResource/RenderDeviceInterface.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
RenderDevice* s_pDevice;
} // namespace

RenderResource* RenderDevice::CreateExtraRenderResource(uint32 size)
{
    KIV_UNUSED(size);
    KIV_ASSERT_MSG(false, "false");
    return nullptr;
}

void* RenderDevice::AllocAligned(uint32 size, uint32 alignment)
{
    Allocator* heap = Alloc::GetDefaultAllocator();
    const bool fits = alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= heap->GetAlignment();
    KIV_ASSERT_MSG(fits, "alignment <= heap alignment");
    if (!fits)
        return nullptr;
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/RenderDevice/Aligned");
    return KIV_ALLOC(heap, size ? size : 1, s_tag);
}

void RenderDevice::FreeAligned(void* block)
{
    if (block)
        KIV_FREE(Alloc::GetDefaultAllocator(), block);
}

RenderDevice* RenderDevice::Get()
{
    return s_pDevice;
}

void RenderDevice::Set(RenderDevice* device)
{
    s_pDevice = device;
}
} // namespace kiv
