#include "kivRender/common/RenderDeviceGlobal.h"

namespace kiv
{
namespace
{
CommonRenderDevice* s_renderDevice = nullptr;
int32 s_backEnd = kRenderBackEndNewer;
} // namespace

CommonRenderDevice* GetRenderDevice()
{
    return s_renderDevice;
}

void SetRenderDevice(CommonRenderDevice* device)
{
    s_renderDevice = device;
}

int32 GetRenderBackEnd()
{
    return s_backEnd;
}

void SetRenderBackEnd(int32 backEnd)
{
    s_backEnd = backEnd;
}
} // namespace kiv
