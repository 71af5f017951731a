#pragma once
// kiv::LightManager: the light manager of the loaded world units, as the light
// live-edit callbacks (LightResourceType.h) see it. The world's unit lighting
// sits above the resource module: it derives its manager from this class and
// registers it with Set. Until then there is none and the callbacks only edit
// the data. The base's operations do nothing.

#include "kivSys/Types.h"

namespace kiv
{
class ILightResource;

class LightManager
{
public:
    virtual ~LightManager() {}
    // A light instance record was added; `properties` is its light resource's
    // properties record.
    virtual void AddLight(void* instance, const void* properties)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(properties);
    }
    // A light instance record is going away.
    virtual void RemoveLight(void* instance) { KIV_UNUSED(instance); }
    // A light instance record changed.
    virtual void LightInstanceChanged(void* instance) { KIV_UNUSED(instance); }
    // A light resource was re-initialised from edited properties.
    virtual void LightResourceChanged(ILightResource* light) { KIV_UNUSED(light); }

    // The registered manager, or null.
    static LightManager* Get();
    // Registers `manager` (null unregisters); the caller keeps ownership.
    static void Set(LightManager* manager);
};
} // namespace kiv
