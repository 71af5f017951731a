#include "kivObjects/ComponentKinds.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/DamageComponent.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/CoreComponents.h"
#include "kivObjects/Instance.h"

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
    ComponentObjectSys::SetCreator(ComponentObjectSys::kDrawable, &DrawableComponentManager::CreateFromData);
}

void ComponentKinds::ShutdownArrays()
{
    DamageComponentManager::Shutdown();
    HealthComponentManager::Shutdown();
}

void ComponentKinds::DestroyComponents(Instance* instance)
{
    HealthComponentManager::Destroy(instance);
    DamageComponentManager::Destroy(instance);
}

void ComponentKinds::DeleteOwnedMembers(Instance* instance)
{
    KIV_UNUSED(instance);
}
} // namespace kiv
