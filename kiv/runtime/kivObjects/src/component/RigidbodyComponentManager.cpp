#include "kivObjects/RigidbodyComponentManager.h"

#include "kivObjects/SparseComponentStore.h"

#include "kivPhysics/RigidbodyComponent.h"

namespace kiv
{
namespace
{
SparseComponentStore<RigidbodyComponent, RigidbodyComponentManager::kCapacity, Instance::kPosRigidbody> s_rigidbodies;
} // namespace

void RigidbodyComponentManager::Build()
{
    s_rigidbodies.Build("kivObjects/RigidbodyComponentManager.h", "RigidbodyComponentArray");
}

void RigidbodyComponentManager::Shutdown()
{
    s_rigidbodies.Shutdown();
}

RigidbodyComponent* RigidbodyComponentManager::Create(Instance* instance)
{
    RigidbodyComponent* c = s_rigidbodies.Create(instance);
    if (c)
        c->m_body.m_position = instance->position;
    return c;
}

void RigidbodyComponentManager::Destroy(Instance* instance)
{
    s_rigidbodies.Destroy(instance);
}

RigidbodyComponent* RigidbodyComponentManager::GetComponent(const Instance* instance)
{
    return s_rigidbodies.Get(instance);
}
} // namespace kiv
