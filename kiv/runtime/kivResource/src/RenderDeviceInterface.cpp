#include "kivResource/RenderDeviceInterface.h"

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

RenderDevice* RenderDevice::Get()
{
    return s_pDevice;
}

void RenderDevice::Set(RenderDevice* device)
{
    s_pDevice = device;
}
} // namespace kiv
