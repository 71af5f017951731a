#include "kivObjects/SpawnComponent.h"

#include "kivObjects/ComponentSparseArray.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"

#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
ComponentSparseArray<SpawnComponent, SpawnComponentManager::kCapacity> s_spawns;
} // namespace

void SpawnComponentManager::Build()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/SpawnComponentManager.h");
    s_spawns.Init(s_tag, "SpawnComponentArray");
}

void SpawnComponentManager::Shutdown()
{
    s_spawns.Shutdown();
}

SpawnComponent* SpawnComponentManager::CreateComponent(Instance* instance, uint32 value)
{
    if (value == 0)
        return nullptr;
    SpawnComponent* c = s_spawns.Create(instance->GetHandle());
    if (!c)
        return nullptr;
    c->m_value = value;
    instance->SetTableEntry(Instance::kPosSpawn, c);
    return c;
}

void* SpawnComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return data ? CreateComponent(instance, objdata::Read<uint32>(data, 0)) : nullptr;
}

void SpawnComponentManager::Destroy(Instance* instance)
{
    if (SpawnComponent* c = s_spawns.TryToGet(instance->GetHandle()))
        s_spawns.Destroy(c);
    instance->SetTableEntry(Instance::kPosSpawn, nullptr);
}

SpawnComponent* SpawnComponentManager::Get(const Instance* instance)
{
    return instance ? s_spawns.TryToGet(instance->GetHandle()) : nullptr;
}
} // namespace kiv
