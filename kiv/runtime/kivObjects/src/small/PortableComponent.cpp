#include "kivObjects/PortableComponent.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/SparseComponentStore.h"

namespace kiv
{
namespace
{
SparseComponentStore<PortableComponent, PortableComponentManager::kCapacity, Instance::kPosPortable> s_portables;
PortableComponent::Hooks s_portableHooks;

// The geometry of physical data: behind a pointer with flag bit 3, else inline.
const void* GeometryOf(const void* physical)
{
    if (!physical)
        return nullptr;
    const uint8 flags = objdata::Read<uint8>(physical, 0);
    return (flags & (1u << 3)) ? objdata::ReadPtr(physical, 4) : static_cast<const uint8*>(physical) + 4;
}
} // namespace

PortableComponent::~PortableComponent()
{
    if (s_portableHooks.m_unregister)
        s_portableHooks.m_unregister(this);
}

void PortableComponent::CreateDM()
{
    if (s_portableHooks.m_createDM)
        s_portableHooks.m_createDM(this);
}

void PortableComponent::SetHooks(const Hooks& hooks)
{
    s_portableHooks = hooks;
}

void PortableComponentManager::Build()
{
    s_portables.Build("kivObjects/PortableComponentManager.h", "PortableComponentArray");
}

void PortableComponentManager::Shutdown()
{
    s_portables.Shutdown();
}

PortableComponent* PortableComponentManager::CreateComponent(Instance* instance, const void* portableData)
{
    PortableComponent* c = s_portables.Create(instance);
    if (!c)
        return nullptr;
    const ObjectComponent* oc = instance->GetObjectComponent();
    const void* physical = oc ? oc->m_componentData.m_data[ComponentObjectSys::kPhysical] : nullptr;
    c->m_instance = instance;
    c->m_data = portableData;
    c->m_geometry = GeometryOf(physical);
    if (s_portableHooks.m_register)
        s_portableHooks.m_register(c);
    return c;
}

void* PortableComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return CreateComponent(instance, data);
}

void PortableComponentManager::Destroy(Instance* instance)
{
    s_portables.Destroy(instance);
}

PortableComponent* PortableComponentManager::Get(const Instance* instance)
{
    return s_portables.Get(instance);
}
} // namespace kiv
