#include "kivObjects/HealthComponentManager.h"

#include "kivObjects/ComponentSparseArray.h"
#include "kivObjects/HealthComponent.h"
#include "kivObjects/Instance.h"

#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
ComponentSparseArray<HealthComponent, HealthComponentManager::kCapacity> s_healthArray;
uint32 s_now;
int32 s_difficulty = HealthComponentManager::kNormal;
bool s_healthDisabled;
} // namespace

void HealthComponentManager::Build()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/HealthComponentManager.h");
    s_healthArray.Init(s_tag, "HealthComponentArray");
}

void HealthComponentManager::Shutdown()
{
    s_healthArray.Shutdown();
}

HealthComponent* HealthComponentManager::Create(Instance* instance, const void* data)
{
    HealthComponent* c = s_healthArray.Create(instance->GetHandle());
    if (!c)
        return nullptr;
    instance->SetTableEntry(Instance::kPosHealth, c);
    c->Init(instance, data);
    return c;
}

void* HealthComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return Create(instance, data);
}

void HealthComponentManager::Destroy(Instance* instance)
{
    if (HealthComponent* c = s_healthArray.TryToGet(instance->GetHandle()))
        s_healthArray.Destroy(c);
    instance->SetTableEntry(Instance::kPosHealth, nullptr);
}

HealthComponent* HealthComponentManager::Get(const Instance* instance)
{
    return instance ? s_healthArray.TryToGet(instance->GetHandle()) : nullptr;
}

uint32 HealthComponentManager::GetCount()
{
    return s_healthArray.GetCount();
}

void HealthComponentManager::Update()
{
    for (HealthComponent* c = s_healthArray.GetFirst(); c; c = s_healthArray.GetNext(c))
        c->Update();
}

void HealthComponentManager::FlushQueuedDamage()
{
    for (HealthComponent* c = s_healthArray.GetFirst(); c; c = s_healthArray.GetNext(c))
        c->FlushQueue();
}

uint32 HealthComponentManager::GetNow()
{
    return s_now;
}

void HealthComponentManager::SetNow(uint32 ms)
{
    s_now = ms;
}

int32 HealthComponentManager::GetDifficulty()
{
    return s_difficulty;
}

void HealthComponentManager::SetDifficulty(int32 difficulty)
{
    s_difficulty = difficulty;
}

void HealthComponentManager::SetHealthDisabled(bool disabled)
{
    s_healthDisabled = disabled;
}

bool HealthComponentManager::IsHealthDisabled()
{
    return s_healthDisabled;
}
} // namespace kiv
