// The component object family (3): its query and message functions, and the
// registration of the families this module drives.
#include "kivObjects/ComponentObjectSys.h"

#include "kivObjects/Flammable.h"
#include "kivObjects/FlammableComponent.h"
#include "kivObjects/FlammableComponentManager.h"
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
// Components of subsystems not built here answer and listen through the
// hooks they register, at their places in the order.
ComponentObjectSys::QueryHook s_queryHooks[ComponentObjectSys::kNumQueryHooks];
ComponentObjectSys::MessageHook s_messageHooks[ComponentObjectSys::kNumMessageHooks];

uint64 FlammableQuery(Instance* instance, uint32 queryId)
{
    FlammableComponent* fc = FlammableComponentManager::GetComponent(instance);
    return fc && fc->GetFlammable() ? fc->GetFlammable()->Query(queryId) : 0;
}
} // namespace

void ComponentObjectSys::SetQueryHook(QueryPlace place, QueryHook hook)
{
    if (place < kNumQueryHooks)
        s_queryHooks[place] = hook;
}

void ComponentObjectSys::SetMessageHook(MessagePlace place, MessageHook hook)
{
    if (place < kNumMessageHooks)
        s_messageHooks[place] = hook;
}

uint64 ComponentObjectSys::Query(Instance* instance, uint32 queryId)
{
    // Asked in order until one answers; the flammable component sits between
    // the health component (which answers nothing) and the projectile.
    for (uint32 i = 0; i < kNumQueryHooks; ++i)
    {
        if (i == kQueryProjectile)
        {
            if (const uint64 answer = FlammableQuery(instance, queryId))
                return answer;
        }
        if (s_queryHooks[i])
        {
            if (const uint64 answer = s_queryHooks[i](instance, queryId))
                return answer;
        }
    }
    return Instance::DefaultQuery(instance, queryId);
}

uint32 ComponentObjectSys::Message(Instance* instance, uint32 messageId, uint32 data)
{
    if (!instance)
        return 0;
    if (FlammableComponent* fc = FlammableComponentManager::GetComponent(instance))
    {
        if (fc->GetFlammable())
            fc->GetFlammable()->Message(messageId, data);
    }
    for (uint32 i = 0; i < kNumMessageHooks; ++i)
    {
        if (s_messageHooks[i])
            s_messageHooks[i](instance, messageId, data);
    }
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
