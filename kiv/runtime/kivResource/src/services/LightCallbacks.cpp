// The runtime callbacks through which live edits of light design data reach the
// renderer's lights and the light manager. They are registered by name from
// this file's static initialiser and run only for loaded resources.

#include "kivResource/BinaryObject.h"
#include "kivResource/GameNotifier.h"
#include "kivResource/LightManager.h"
#include "kivResource/LightResourceType.h"
#include "kivResource/RenderDeviceInterface.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/VUVDataSection.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// The instance records being deleted between their pre- and post-delete
// callbacks (one list each), so that edits of them in between are ignored.
void* s_pDeletedLightInstance;
void* s_pDeletedOldLightInstance;

// The properties record of the edited light, or null when it is not a whole one.
const void* Properties(const void* message)
{
    const uint32 id = BinaryObjectCallbacks::GetMessageResourceId(message);
    ResolveSection* vuv = GetSectionHandler(SECTION_VUV_DATA);
    const void* props = VUVDataSection::GetData(id);
    if (!props || !vuv || vuv->GetResourceSize(int32(id)) < LightPropertiesLayout::kSize)
        return nullptr;
    return props;
}

ILightResource* LightOf(const void* message)
{
    LightResourceType* lights = dynamic_cast<LightResourceType*>(GetResourceTypeHandler(RESOURCE_TYPE_LIGHT));
    return lights ? lights->GetLight(BinaryObjectCallbacks::GetMessageResourceId(message)) : nullptr;
}

void LightResourceUpdate(const char*, uint32, uint32, const void* message, uint32 state, void*, uint32, uint32,
                         void*, uint32)
{
    if (state != kResourceStateLoaded)
        return;
    const void* props = Properties(message);
    ILightResource* light = props ? LightOf(message) : nullptr;
    KIV_ASSERT_MSG(light, "props.pLightResource");
    if (!light)
        return;
    light->BeginUpdate();
    light->Init(props);
    light->EndUpdate();
    if (LightManager* manager = LightManager::Get())
        manager->LightResourceChanged(light);
    IGameNotifier::GetInstance()->OnLightResourceChanged(light);
}

// The list callbacks of both instance lists: add on post-insert, remember and
// remove on pre-delete, forget on post-delete.
void ListUpdate(void*& deleted, const char* noneDeleted, const char* oneDeleted, uint32 change, const void* message,
                void* item)
{
    KIV_UNUSED(noneDeleted); // read by the assertions only
    KIV_UNUSED(oneDeleted);
    LightManager* manager = LightManager::Get();
    switch (change)
    {
    case kChangePostInsert:
        if (manager)
            manager->AddLight(item, Properties(message));
        break;
    case kChangePreDelete:
        KIV_ASSERT_MSG(deleted == nullptr, noneDeleted);
        deleted = item;
        if (manager)
            manager->RemoveLight(item);
        break;
    case kChangePostDelete:
        KIV_ASSERT_MSG(deleted != nullptr, oneDeleted);
        deleted = nullptr;
        break;
    default:
        break;
    }
}

void LightInstanceListUpdate(const char*, uint32 change, uint32, const void* message, uint32 state, void*, uint32,
                             uint32, void* item, uint32)
{
    if (state == kResourceStateLoaded)
        ListUpdate(s_pDeletedLightInstance, "s_pDeletedLightInstance == 0", "s_pDeletedLightInstance", change, message, item);
}

void OldLightInstanceListUpdate(const char*, uint32 change, uint32, const void* message, uint32 state, void*,
                                uint32, uint32, void* item, uint32)
{
    if (state == kResourceStateLoaded)
        ListUpdate(s_pDeletedOldLightInstance, "s_pDeletedOldLightInstance == 0", "s_pDeletedOldLightInstance",
                   change, message, item);
}

void LightInstanceUpdate(const char*, uint32, uint32, const void*, uint32 state, void*, uint32, uint32, void* item,
                         uint32)
{
    if (state != kResourceStateLoaded || item == s_pDeletedLightInstance)
        return;
    if (LightManager* manager = LightManager::Get())
        manager->LightInstanceChanged(item);
}

void OldLightInstanceUpdate(const char*, uint32, uint32, const void* message, uint32 state, void* changed, uint32,
                            uint32, void* item, uint32)
{
    if (state != kResourceStateLoaded || item == s_pDeletedOldLightInstance)
        return;
    LightManager* manager = LightManager::Get();
    if (!manager)
        return;
    // The older records keep at byte 80 what decides how the manager files the
    // light: a change there needs the light filed again.
    if (changed == static_cast<uint8*>(item) + 80)
    {
        manager->RemoveLight(item);
        manager->AddLight(item, Properties(message));
    }
    else
    {
        manager->LightInstanceChanged(item);
    }
}

BinaryObjectCallback s_callbacks[] = {
    // Registered in this order (design data name them; lookups go by name).
    {"LightResourceUpdate", LightResourceUpdate, nullptr},
    {"OldLightInstanceListUpdate", OldLightInstanceListUpdate, nullptr},
    {"OldLightInstanceUpdate", OldLightInstanceUpdate, nullptr},
    {"LightInstanceListUpdate", LightInstanceListUpdate, nullptr},
    {"LightInstanceUpdate", LightInstanceUpdate, nullptr},
};
} // namespace

void RegisterLightCallbacks()
{
    static bool s_registered;
    if (s_registered)
        return;
    s_registered = true;
    for (BinaryObjectCallback& c : s_callbacks)
        BinaryObjectCallbacks::Get().Register(&c);
}
} // namespace kiv
