#include "kivObjects/ComponentKinds.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/DamageComponent.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/CoreComponents.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivCollide/CollideComponent.h"

namespace kiv
{
namespace
{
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
    ComponentObjectSys::SetCreator(ComponentObjectSys::kHealth, &HealthComponentManager::CreateFromData);
    HealthComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kDamage, &DamageComponentManager::CreateFromData);
    DamageComponentManager::Build();
    RigidbodyComponentManager::Build();
    ComponentObjectSys::SetCreator(ComponentObjectSys::kDrawable, &DrawableComponentManager::CreateFromData);
}

void ComponentKinds::ShutdownArrays()
{
    DamageComponentManager::Shutdown();
    HealthComponentManager::Shutdown();
    RigidbodyComponentManager::Shutdown();
}

void ComponentKinds::DestroyComponents(Instance* instance)
{
    HealthComponentManager::Destroy(instance);
    DamageComponentManager::Destroy(instance);
    RigidbodyComponentManager::Destroy(instance);
}

void ComponentKinds::DeleteOwnedMembers(Instance* instance)
{
    KIV_UNUSED(instance);
}
} // namespace kiv
