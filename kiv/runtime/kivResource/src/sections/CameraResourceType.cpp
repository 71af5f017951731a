// The camera module's design-data hooks, until cameras read their definitions.

#include "kivResource/CameraResourceType.h"

namespace kiv
{
void CameraResourceType::HandleResourceLoaded(uint32 id)
{
    KIV_UNUSED(id);
}

void CameraResourceType::HandleResourceUnloaded(uint32 id)
{
    KIV_UNUSED(id);
}

void CameraShakeResourceType::HandleResourceLoaded(uint32 id)
{
    KIV_UNUSED(id);
}

void CameraShakeResourceType::HandleResourceUnloaded(uint32 id)
{
    KIV_UNUSED(id);
}
} // namespace kiv
