#pragma once
// kiv::MaterialSwapComponent: the material swaps of an instance's models
// ("MaterialSwapComponentArray", 500; position 33): entries of the object's
// swap data put material overrides on a model node of the instance's drawable
// (animation-graph nodes apply and undo them); the destructor undoes them all.

#include "kivObjects/ISavableComponent.h"

class Instance;

namespace kiv
{
class MaterialSwapComponent : public ISavableComponent
{
public:
    enum : uint32
    {
        kEntryBytes = 16, // {pointer to 8-byte pairs, u32 pair count, u32 node index, u32}
        kMaxEntries = 1024,
    };

    MaterialSwapComponent() : m_instance(nullptr), m_data(nullptr) {}
    ~MaterialSwapComponent() override { RestoreMaterials(); }

    // Undoes every entry's override (nothing without a drawable).
    void RestoreMaterials();
    // Applies / undoes one entry (nothing for an index beyond the data or
    // without a drawable; a node beyond the model's is skipped).
    void ApplySwap(uint32 entry);
    void RestoreSwap(uint32 entry);
    uint32 GetNumEntries() const;

    Instance* m_instance;
    const void* m_data; // {pointer to entries, u32 count}
};

class MaterialSwapComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 500
    };
    static void Build();
    static void Shutdown();
    static MaterialSwapComponent* CreateComponent(Instance* instance, const void* swapData);
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);
    static MaterialSwapComponent* Get(const Instance* instance);
    // The main loop's per-frame walk (the components' update does nothing).
    static void UpdateAll();
};
} // namespace kiv
