#include "kivObjects/ObjectComponent.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/TransformBuild.h"
#include "kivObjects/UserDataComponent.h"

#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
ObjectComponent::ObjectComponent() : m_instance(nullptr), m_familyId(0), m_flags(0)
{
    std::memset(&m_family, 0, sizeof(m_family));
    std::memset(&m_componentData, 0, sizeof(m_componentData));
}

bool ObjectComponent::Save(SaveWriter& writer)
{
    return writer.Write<uint32>(m_flags);
}

bool ObjectComponent::Restore(SaveReader& reader)
{
    if (reader.GetRemaining() < 4)
        return false;
    return reader.Read(m_flags);
}

void ObjectComponent::InstallFamily()
{
    InstallFamilyById(m_instance ? objdata::FamilyOfRecord(m_instance->data) : 0);
}

void ObjectComponent::InstallFamilyById(uint32 family)
{
    if (const ObjectFamily* f = ObjectManager::GetFamily(family))
    {
        // The component-object query and message stay when the family has none.
        const ObjectQueryFunc query = m_family.m_query;
        const ObjectMessageFunc message = m_family.m_message;
        m_family = *f;
        if (!m_family.m_query)
            m_family.m_query = query;
        if (!m_family.m_message)
            m_family.m_message = message;
    }
    m_familyId = family;
}

bool ObjectComponent::Init()
{
    const MessageParams none = {0.0f, 0};
    ObjectManager* om = ObjectManager::GetManager();
    if (om && om->m_preInitHook)
        om->m_preInitHook(m_instance, &none);
    TransformBuild::BuildInitialMatrices(m_instance);
    if (m_family.m_init)
        m_family.m_init(m_instance, &none);
    Instance::ApplySplineAfterInit(m_instance);
    const IntroComponent* ic = m_instance ? m_instance->GetIntroComponent() : nullptr;
    if (ic && ic->m_intro && (ic->m_intro->flagsB & Intro::kB_ClearObjectFlags))
        m_flags &= ~uint32(kFlag8 | kKeepSavedPosition);
    if (om && om->m_postInitHook)
        om->m_postInitHook(m_instance, &none);
    const uint32 f1 = m_instance ? objdata::Flags1Of(m_instance->object) : 0;
    if (f1 & objdata::kF1KeepLinkFlag)
        m_flags |= kLinkFlag;
    if (f1 & objdata::kF1ObjCompFlag11)
        m_flags |= kFlag11;
    m_flags |= kInitCalled;
    return true;
}

bool ObjectComponent::Uninit()
{
    const MessageParams none = {0.0f, 0};
    if (m_family.m_uninit)
        m_family.m_uninit(m_instance, &none);
    ObjectManager* om = ObjectManager::GetManager();
    if (om && om->m_uninitHook)
        om->m_uninitHook(m_instance, &none);
    return true;
}

void ObjectComponent::ClearLinkFlag()
{
    const uint32 f1 = m_instance ? objdata::Flags1Of(m_instance->object) : 0;
    if (!(f1 & objdata::kF1KeepLinkFlag))
        m_flags &= ~uint32(kLinkFlag);
}
} // namespace kiv
