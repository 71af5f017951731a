#include "kivResource/ResourceTypeHandler.h"

#include "kivResource/CameraResourceType.h"
#include "kivResource/LightResourceType.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/Sound.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
ResourceTypeHandler* s_typeHandlers[MAX_RESOURCE_TYPES];
} // namespace

void RegisterResourceTypeHandler(uint32 index, ResourceTypeHandler* handler)
{
    KIV_ASSERT_MSG(index < MAX_RESOURCE_TYPES, "index < MAX_RESOURCE_TYPES");
    if (index < MAX_RESOURCE_TYPES)
        s_typeHandlers[index] = handler;
}

ResourceTypeHandler* GetResourceTypeHandler(uint32 index)
{
    KIV_ASSERT_MSG(index < MAX_RESOURCE_TYPES, "index < MAX_RESOURCE_TYPES");
    return index < MAX_RESOURCE_TYPES ? s_typeHandlers[index] : nullptr;
}

void CreateResourceTypeHandlers()
{
    RegisterResourceTypeHandler(RESOURCE_TYPE_SOUND, KIV_NEW(SoundResourceType, GetResolveMemTag()));
    RegisterResourceTypeHandler(RESOURCE_TYPE_LIGHT, KIV_NEW(LightResourceType, GetResolveMemTag()));
    RegisterResourceTypeHandler(RESOURCE_TYPE_CAMERA, KIV_NEW(CameraResourceType, GetResolveMemTag()));
    RegisterResourceTypeHandler(RESOURCE_TYPE_CAMERA_SHAKE, KIV_NEW(CameraShakeResourceType, GetResolveMemTag()));
    RegisterLightCallbacks();
}

void DestroyResourceTypeHandlers()
{
    for (uint32 i = 0; i < MAX_RESOURCE_TYPES; ++i)
    {
        if (s_typeHandlers[i])
        {
            KIV_DELETE(s_typeHandlers[i]);
            s_typeHandlers[i] = nullptr;
        }
    }
}
} // namespace kiv
