#pragma once
// kiv::SpawnComponent: the spawn data's first word of an instance that
// spawns others ("SpawnComponentArray", 300; position 23 of the component
// table). The spawning itself is the game's.

#include "kivObjects/ISavableComponent.h"

class Instance;

namespace kiv
{
class SpawnComponent : public ISavableComponent
{
public:
    SpawnComponent() : m_value(0) {}
    ~SpawnComponent() override { m_value = 0; }
    uint32 m_value;
};

class SpawnComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 300
    };
    static void Build();
    static void Shutdown();
    // Null for a value of 0 or a full array.
    static SpawnComponent* CreateComponent(Instance* instance, uint32 value);
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);
    static SpawnComponent* Get(const Instance* instance);
};
} // namespace kiv
