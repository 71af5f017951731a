#include "kivObjects/HealthComponentManager.h"

#include "kivObjects/HealthComponent.h"
#include "kivObjects/SparseComponentStore.h"

#include "health/HealthOptions.h"

namespace kiv
{
namespace
{
SparseComponentStore<HealthComponent, HealthComponentManager::kCapacity, Instance::kPosHealth> s_health;
uint32 s_now;
int32 s_difficulty = HealthComponentManager::kNormal;
} // namespace

void HealthComponentManager::Build()
{
    s_health.Build("kivObjects/HealthComponentManager.h", "HealthComponentArray");
}

void HealthComponentManager::Shutdown()
{
    s_health.Shutdown();
}

HealthComponent* HealthComponentManager::Create(Instance* instance, const void* data)
{
    HealthComponent* c = s_health.Create(instance);
    if (c)
        c->Init(instance, data);
    return c;
}

void* HealthComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return Create(instance, data);
}

void HealthComponentManager::Destroy(Instance* instance)
{
    s_health.Destroy(instance);
}

HealthComponent* HealthComponentManager::Get(const Instance* instance)
{
    return s_health.Get(instance);
}

uint32 HealthComponentManager::GetCount()
{
    return s_health.Array().GetCount();
}

void HealthComponentManager::Update()
{
    for (HealthComponent* c = s_health.Array().GetFirst(); c; c = s_health.Array().GetNext(c))
        c->Update();
}

void HealthComponentManager::FlushQueuedDamage()
{
    for (HealthComponent* c = s_health.Array().GetFirst(); c; c = s_health.Array().GetNext(c))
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
    HealthOptions::SetDisableHealth(disabled);
}

bool HealthComponentManager::IsHealthDisabled()
{
    return HealthOptions::DisableHealth();
}

void HealthComponentManager::DrawDebug()
{
    for (HealthComponent* c = s_health.Array().GetFirst(); c; c = s_health.Array().GetNext(c))
        c->DrawDebug();
}

HealthComponent* HealthComponentManager::First()
{
    return s_health.Array().GetFirst();
}

HealthComponent* HealthComponentManager::Next(HealthComponent* component)
{
    return s_health.Array().GetNext(component);
}
} // namespace kiv
