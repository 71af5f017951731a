#include "kivObjects/ComponentKinds.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/DamageComponent.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/CoreComponents.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/SpawnComponent.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivCollide/CollideComponent.h"
#include "kivSys/NamedValueComponent.h"

namespace kiv
{
namespace
{
// The instance side of the named values (their components live in kivSys).
class InstanceNamedValueWorld : public INamedValueWorld
{
public:
    const char* GetInstanceName(const InstanceHandle& instance) override
    {
        const Instance* i = instance.GetInstance();
        return i ? i->GetName() : nullptr;
    }
    void LinkNamedValueComponent(const InstanceHandle& instance, NamedValueComponent* component) override
    {
        if (Instance* i = instance.GetInstance())
            i->SetTableEntry(Instance::kPosNamedValue, component);
    }
    void RequestNamedValueRefresh() override {}
};
InstanceNamedValueWorld s_namedValueWorld;

// The physical step: the collide component (also without physical data).
void* CreatePhysical(Instance* instance, const void* data)
{
    KIV_UNUSED(data);
    CollideComponent* cc = CoreComponents::Collides().TryToGet(instance->handle);
    if (!cc)
        cc = CoreComponents::Collides().Create(instance->handle);
    instance->SetTableEntry(Instance::kPosCollide, cc);
    // Physical data ask for a rigid body with bit 1 of their flag byte.
    if (data && (*static_cast<const uint8*>(data) & RigidbodyComponentManager::kPhysicalRigidBody) &&
        !RigidbodyComponentManager::GetComponent(instance))
        RigidbodyComponentManager::Create(instance);
    // The hit primitives of the model the instance shows.
    const uint8* model = objdata::ModelOf(instance->object, 0);
    if (cc && model && objdata::ReadPtr(model, objdata::kModelHitPrims))
        cc->SetHitPrimList(reinterpret_cast<HitPrim*>(objdata::ReadPtr(model, objdata::kModelHitPrims)),
                           objdata::Read<uint32>(model, objdata::kModelHitPrimCount));
    return cc;
}
} // namespace

void ComponentKinds::BuildArrays()
{
    ComponentObjectSys::SetCreator(ComponentObjectSys::kPhysical, &CreatePhysical);
    INamedValueWorld::Set(&s_namedValueWorld);
    ComponentObjectSys::SetCreator(ComponentObjectSys::kHealth, &HealthComponentManager::CreateFromData);
    HealthComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kDamage, &DamageComponentManager::CreateFromData);
    DamageComponentManager::Build();
    RigidbodyComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kSpawn, &SpawnComponentManager::CreateFromData);
    SpawnComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kDrawable, &DrawableComponentManager::CreateFromData);
}

void ComponentKinds::ShutdownArrays()
{
    DamageComponentManager::Shutdown();
    HealthComponentManager::Shutdown();
    RigidbodyComponentManager::Shutdown();
    SpawnComponentManager::Shutdown();
}

void ComponentKinds::DestroyComponents(Instance* instance)
{
    if (instance->GetTableEntry(Instance::kPosNamedValue))
        NamedValueComponentManager::DestroyComponent(instance->GetHandle());
    instance->SetTableEntry(Instance::kPosNamedValue, nullptr);
    HealthComponentManager::Destroy(instance);
    DamageComponentManager::Destroy(instance);
    RigidbodyComponentManager::Destroy(instance);
    SpawnComponentManager::Destroy(instance);
}

void ComponentKinds::DeleteOwnedMembers(Instance* instance)
{
    KIV_UNUSED(instance);
}
} // namespace kiv
