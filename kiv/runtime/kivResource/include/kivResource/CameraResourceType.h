#pragma once
// The camera module's resource type handlers (design-data resource types 41
// and 42). The camera module sits above the resource module and does not set
// up cameras from their design data yet, so these hooks do nothing; the
// resolve start-up registers them so that the camera module can give them
// their behaviour in place.

#include "kivResource/ResourceTypeHandler.h"

namespace kiv
{
class CameraResourceType : public ResourceTypeHandler
{
public:
    void HandleResourceLoaded(uint32 id) override;
    void HandleResourceUnloaded(uint32 id) override;
};

class CameraShakeResourceType : public ResourceTypeHandler
{
public:
    void HandleResourceLoaded(uint32 id) override;
    void HandleResourceUnloaded(uint32 id) override;
};
} // namespace kiv
