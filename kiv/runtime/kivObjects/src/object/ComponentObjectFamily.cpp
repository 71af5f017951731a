// The component object family (3): its query and message functions, and the
// registration of the families this module drives.
#include "kivObjects/ComponentObjectSys.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivCollide/CollideComponent.h"

#include <cstring>

namespace kiv
{
namespace
{
// Component answers, asked in order until one is non-zero. Components of
// subsystems not built here answer through the queries they register.
ComponentObjectSys::CreateFunc s_unusedCreateFunc;
} // namespace

uint64 ComponentObjectSys::Query(Instance* instance, uint32 queryId)
{
    KIV_UNUSED(s_unusedCreateFunc);
    return Instance::DefaultQuery(instance, queryId);
}

uint32 ComponentObjectSys::Message(Instance* instance, uint32 messageId, uint32 data)
{
    if (!instance)
        return 0;
    if (messageId == Instance::kMsgActionHide)
    {
        InstanceDrawable* drawable = instance->GetDrawableComponent();
        CollideComponent* collide = instance->GetCollideComponent();
        ObjectComponent* oc = instance->GetObjectComponent();
        if (data)
        {
            if (drawable)
                drawable->SetHidden(true);
            if (collide)
            {
                collide->MarkDirty();
                collide->m_flags |= CollideComponent::kSuppressed;
            }
            if (oc)
                oc->m_flags |= ObjectComponent::kSuspended;
        }
        else
        {
            if (drawable)
                drawable->SetHidden(false);
            if (collide)
            {
                collide->ClearDirty();
                collide->m_flags &= ~uint32(CollideComponent::kSuppressed);
            }
            if (oc)
                oc->m_flags &= ~uint32(ObjectComponent::kSuspended);
        }
    }
    return 0;
}

void ComponentObjectSys::RegisterFamilies()
{
    ObjectFamily component;
    std::memset(&component, 0, sizeof(component));
    component.m_query = &ComponentObjectSys::Query;
    component.m_message = &ComponentObjectSys::Message;
    ObjectManager::RegisterFamily(kFamilyComponentObject, component);
    UberObjectComposite::RegisterFamily();
}
} // namespace kiv
