#pragma once
// kiv::MarkupComponent: an instance's registration with the world markup
// ("MarkupComponentArray", 200; position 13 of the component table), made at
// introduction when the current model has markup data. Its entry array is a
// shared empty one until entries are reserved.

#include "kivObjects/ISavableComponent.h"

class Instance;

namespace kiv
{
class MarkupComponent : public ISavableComponent
{
public:
    MarkupComponent();
    ~MarkupComponent() override;

    // Grows the entry array to exactly `count` when it is smaller, keeping the
    // old entries; false when out of memory.
    bool Reserve(uint32 count);
    uint32 GetCapacity() const { return m_capacity; }
    bool OwnsEntries() const { return m_capacity != 0; }

    Instance* m_instance;
    uint32 m_count;

private:
    uint32 m_capacity;
    void** m_entries;
};

class MarkupComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 200
    };
    static void Build();
    static void Shutdown();
    // Null when the array is full.
    static MarkupComponent* CreateComponent(Instance* instance, uint32 entries);
    // "Remove Markup before Mesh Component!" when the mesh component went first.
    static void DestroyComponent(Instance* instance);
    static MarkupComponent* Get(const Instance* instance);
};
} // namespace kiv
