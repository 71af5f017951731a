#include "kivObjects/RigidbodyComponentManager.h"

#include "kivObjects/ComponentSparseArray.h"
#include "kivObjects/Instance.h"

#include "kivPhysics/RigidbodyComponent.h"
#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
ComponentSparseArray<RigidbodyComponent, RigidbodyComponentManager::kCapacity> s_rigidbodies;
} // namespace

void RigidbodyComponentManager::Build()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/RigidbodyComponentManager.h");
    s_rigidbodies.Init(s_tag, "RigidbodyComponentArray");
}

void RigidbodyComponentManager::Shutdown()
{
    s_rigidbodies.Shutdown();
}

RigidbodyComponent* RigidbodyComponentManager::Create(Instance* instance)
{
    RigidbodyComponent* c = s_rigidbodies.Create(instance->GetHandle());
    if (!c)
        return nullptr;
    c->m_body.m_position = instance->position;
    instance->SetTableEntry(Instance::kPosRigidbody, c);
    return c;
}

void RigidbodyComponentManager::Destroy(Instance* instance)
{
    if (RigidbodyComponent* c = s_rigidbodies.TryToGet(instance->GetHandle()))
        s_rigidbodies.Destroy(c);
    instance->SetTableEntry(Instance::kPosRigidbody, nullptr);
}

RigidbodyComponent* RigidbodyComponentManager::GetComponent(const Instance* instance)
{
    return instance ? s_rigidbodies.TryToGet(instance->GetHandle()) : nullptr;
}
} // namespace kiv
