#include "kivObjects/SpawnComponent.h"

#include "kivObjects/Object.h"
#include "kivObjects/SparseComponentStore.h"

namespace kiv
{
namespace
{
SparseComponentStore<SpawnComponent, SpawnComponentManager::kCapacity, Instance::kPosSpawn> s_spawns;
} // namespace

void SpawnComponentManager::Build()
{
    s_spawns.Build("kivObjects/SpawnComponentManager.h", "SpawnComponentArray");
}

void SpawnComponentManager::Shutdown()
{
    s_spawns.Shutdown();
}

SpawnComponent* SpawnComponentManager::CreateComponent(Instance* instance, uint32 value)
{
    if (value == 0)
        return nullptr;
    SpawnComponent* c = s_spawns.Create(instance);
    if (c)
        c->m_value = value;
    return c;
}

void* SpawnComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return data ? CreateComponent(instance, objdata::Read<uint32>(data, 0)) : nullptr;
}

void SpawnComponentManager::Destroy(Instance* instance)
{
    s_spawns.Destroy(instance);
}

SpawnComponent* SpawnComponentManager::Get(const Instance* instance)
{
    return s_spawns.Get(instance);
}
} // namespace kiv
