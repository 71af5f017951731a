#pragma once
// The global render device: set by the back-end's device creation (null
// while there is none, or when creation failed), and the back-end in use
// (0 the older back-end, 1 the newer one). Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class CommonRenderDevice;

CommonRenderDevice* GetRenderDevice();
void SetRenderDevice(CommonRenderDevice* device);

enum RenderBackEnd : int32
{
    kRenderBackEndOlder = 0,
    kRenderBackEndNewer = 1,
};
int32 GetRenderBackEnd();
void SetRenderBackEnd(int32 backEnd);
} // namespace kiv
