#include "kivSys/NamedValueComponent.h"

#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>
#include <new>

namespace kiv
{
INamedValueWorld* INamedValueWorld::s_instance = nullptr;

NamedValueComponent::NamedValueComponent()
    : m_networkObjectId(0), m_table(kMemTagContainerHashMap, true, 0u), m_instance{0, 0}
{
    m_table.Init(NamedValue::kTableCapacity, NamedValue::kTableBuckets);
}

NamedValueComponent::~NamedValueComponent()
{
    NamedValue::ReleaseTable(m_table);
}

namespace
{
const char* const kStoreName = "NamedValueComponentArray";
const char* const kPackedName = "NamedValueComponentArray Packed Array";

// The component store: packed slots of components keyed by the instance's
// unique id, and a sparse table from instance index to slot (+1; 0 = none).
// Free slots chain through m_nextFree; slots never used come after m_used.
struct Store
{
    alignas(NamedValueComponent) unsigned char m_storage[NamedValueComponentManager::kMaxComponents]
                                                       [sizeof(NamedValueComponent)];
    uint32 m_keys[NamedValueComponentManager::kMaxComponents];
    bool m_live[NamedValueComponentManager::kMaxComponents];
    uint16 m_nextFree[NamedValueComponentManager::kMaxComponents];
    uint16 m_sparse[NamedValueComponentManager::kMaxInstances];
    uint16 m_freeHead; // slot + 1, 0 = none
    uint16 m_used;     // slots ever used
    uint32 m_count;
    uint32 m_peak;
};
Store s_store; // zero-initialised: empty

NamedValueComponent* SlotComponent(uint32 slot)
{
    return reinterpret_cast<NamedValueComponent*>(s_store.m_storage[slot]);
}

void ReleaseSlot(uint32 slot)
{
    SlotComponent(slot)->~NamedValueComponent();
    std::memset(s_store.m_storage[slot], 0xFD, sizeof(s_store.m_storage[slot]));
    s_store.m_live[slot] = false;
    s_store.m_keys[slot] = 0;
    s_store.m_nextFree[slot] = s_store.m_freeHead;
    s_store.m_freeHead = uint16(slot + 1u);
    --s_store.m_count;
}
} // namespace

NamedValueComponent* NamedValueComponentManager::GetComponent(const InstanceHandle& instance)
{
    if (instance.m_index >= kMaxInstances)
        return nullptr;
    const uint32 entry = s_store.m_sparse[instance.m_index];
    if (entry == 0)
        return nullptr;
    const uint32 slot = entry - 1u;
    if (!s_store.m_live[slot] || s_store.m_keys[slot] != instance.m_uniqueId)
        return nullptr; // a stale handle of an earlier instance at this index
    return SlotComponent(slot);
}

NamedValueComponent* NamedValueComponentManager::CreateComponent(const InstanceHandle& instance)
{
    if (instance.m_uniqueId == 0)
        DebugPrintf("Data Array %s:  Tried to create an element with an invalid key!\n", kPackedName);

    // The packed slot first: the free list's head, else the next never-used one.
    uint32 slot;
    if (s_store.m_freeHead != 0)
    {
        slot = s_store.m_freeHead - 1u;
        s_store.m_freeHead = s_store.m_nextFree[slot];
    }
    else if (s_store.m_used < kMaxComponents)
    {
        slot = s_store.m_used++;
    }
    else
    {
        DebugPrintf("Data Array %s: I'm full, increase my Max size from when you created me!\n", kPackedName);
        KIV_ASSERT_MSG(false, "pNewElement");
        DebugPrintf("ComponentSparseArray %s: Failed to create Packed element\n", kStoreName);
        return nullptr;
    }
    NamedValueComponent* component = new (s_store.m_storage[slot]) NamedValueComponent();
    component->m_instance = instance;
    s_store.m_keys[slot] = instance.m_uniqueId;
    s_store.m_live[slot] = true;
    ++s_store.m_count;

    // Then the sparse entry of the instance index.
    if (instance.m_index >= kMaxInstances || s_store.m_sparse[instance.m_index] != 0)
    {
        DebugPrintf("ComponentSparseArray %s: Failed to create Sparse element\n", kStoreName);
        ReleaseSlot(slot);
        return nullptr;
    }
    s_store.m_sparse[instance.m_index] = uint16(slot + 1u);
    if (s_store.m_count > s_store.m_peak)
        s_store.m_peak = s_store.m_count;

    INamedValueWorld* world = INamedValueWorld::Get();
    if (world && world->GetInstanceName(instance) != nullptr)
        world->LinkNamedValueComponent(instance, component);
    return component;
}

void NamedValueComponentManager::DestroyComponent(const InstanceHandle& instance)
{
    NamedValueComponent* component = GetComponent(instance);
    if (component == nullptr)
        return;
    INamedValueWorld* world = INamedValueWorld::Get();
    if (world && world->GetInstanceName(instance) != nullptr)
        world->LinkNamedValueComponent(instance, nullptr);
    const uint32 slot = s_store.m_sparse[instance.m_index] - 1u;
    s_store.m_sparse[instance.m_index] = 0;
    ReleaseSlot(slot);
}

void NamedValueComponentManager::DestroyAll()
{
    for (uint32 index = 0; index < kMaxInstances; ++index)
    {
        const uint32 entry = s_store.m_sparse[index];
        if (entry == 0)
            continue;
        const uint32 slot = entry - 1u;
        const InstanceHandle handle = {index, s_store.m_keys[slot]};
        DestroyComponent(handle);
    }
    s_store.m_freeHead = 0;
    s_store.m_used = 0;
    s_store.m_peak = 0;
}

uint32 NamedValueComponentManager::GetCount()
{
    return s_store.m_count;
}

uint32 NamedValueComponentManager::GetPeak()
{
    return s_store.m_peak;
}
} // namespace kiv
