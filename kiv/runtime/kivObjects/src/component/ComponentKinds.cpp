#include "kivObjects/ComponentKinds.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/DamageComponent.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/FlammableComponentManager.h"
#include "kivObjects/GameFlagComponent.h"
#include "kivObjects/MarkupComponent.h"
#include "kivObjects/MaterialSwapComponent.h"
#include "kivObjects/PortableComponent.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/CoreComponents.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/SpawnComponent.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivAnim/SplineComponent.h"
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

// Physical data ask for a rigid body with bit 1 of their flag byte; an
// instance that has one keeps it (a fixed body has none to make).
void EnablePhysicalWith(Instance* instance, const uint8* physical, bool allowRigidBody)
{
    if ((*physical & RigidbodyComponentManager::kPhysicalRigidBody) && allowRigidBody &&
        !RigidbodyComponentManager::GetComponent(instance))
        RigidbodyComponentManager::Create(instance);
}

// The physical step: the collide component (also without physical data).
void* CreatePhysical(Instance* instance, const void* data)
{
    KIV_UNUSED(data);
    CollideComponent* cc = CoreComponents::Collides().TryToGet(instance->handle);
    if (!cc)
        cc = CoreComponents::Collides().Create(instance->handle);
    instance->SetTableEntry(Instance::kPosCollide, cc);
    if (data)
        EnablePhysicalWith(instance, static_cast<const uint8*>(data),
                           (*static_cast<const uint8*>(data) & RigidbodyComponentManager::kPhysicalRigidBody) != 0);
    // The hit primitives of the model the instance shows.
    const uint8* model = objdata::ModelOf(instance->object, 0);
    if (cc && model && objdata::ReadPtr(model, objdata::kModelHitPrims))
        cc->SetHitPrimList(reinterpret_cast<HitPrim*>(objdata::ReadPtr(model, objdata::kModelHitPrims)),
                           objdata::Read<uint32>(model, objdata::kModelHitPrimCount));
    return cc;
}

// Portables are rigid bodies: physical data with bit 1 of their flag byte.
void* CreatePortable(Instance* instance, const void* data)
{
    const ObjectComponent* oc = instance->GetObjectComponent();
    const void* physical = oc ? oc->m_componentData.m_data[ComponentObjectSys::kPhysical] : nullptr;
    if (!physical || !(*static_cast<const uint8*>(physical) & RigidbodyComponentManager::kPhysicalRigidBody))
        return nullptr;
    return PortableComponentManager::CreateFromData(instance, data);
}
} // namespace

namespace
{
const uint8* PhysicalDataOf(const Instance* instance)
{
    const ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
    return oc ? static_cast<const uint8*>(oc->m_componentData.m_data[ComponentObjectSys::kPhysical]) : nullptr;
}
} // namespace

void ComponentObjectSys::EnablePhysicalComponent(Instance* instance, bool allowRigidBody)
{
    if (const uint8* physical = PhysicalDataOf(instance))
        EnablePhysicalWith(instance, physical, allowRigidBody);
}

void ComponentObjectSys::DisablePhysicalComponent(Instance* instance)
{
    if (instance && RigidbodyComponentManager::GetComponent(instance))
        RigidbodyComponentManager::Destroy(instance);
}

void ComponentObjectSys::RefreshPhysicalComponent(Instance* instance)
{
    const uint8* physical = PhysicalDataOf(instance);
    if (physical)
        EnablePhysicalComponent(instance, (*physical & RigidbodyComponentManager::kPhysicalRigidBody) != 0);
}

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
    ComponentObjectSys::SetCreator(ComponentObjectSys::kFlammable, &FlammableComponentManager::CreateFromData);
    FlammableComponentManager::Init();
    MarkupComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kMaterialSwap, &MaterialSwapComponentManager::CreateFromData);
    MaterialSwapComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kPortable, &CreatePortable);
    PortableComponentManager::Build();
}

void ComponentKinds::ShutdownArrays()
{
    DamageComponentManager::Shutdown();
    HealthComponentManager::Shutdown();
    RigidbodyComponentManager::Shutdown();
    SpawnComponentManager::Shutdown();
    FlammableComponentManager::Shutdown();
    MarkupComponentManager::Shutdown();
    MaterialSwapComponentManager::Shutdown();
    PortableComponentManager::Shutdown();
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
    FlammableComponentManager::Destroy(instance);
    MarkupComponentManager::DestroyComponent(instance);
    PortableComponentManager::Destroy(instance);
    MaterialSwapComponentManager::Destroy(instance);
}

void ComponentKinds::DeleteOwnedMembers(Instance* instance)
{
    if (GameFlagComponent* gf = static_cast<GameFlagComponent*>(instance->m_gameFlagComponent))
        KIV_DELETE(gf);
    instance->m_gameFlagComponent = nullptr;
    if (SplineComponent* spline = static_cast<SplineComponent*>(instance->m_splineComponent))
        KIV_DELETE(spline);
    instance->m_splineComponent = nullptr;
}
} // namespace kiv
