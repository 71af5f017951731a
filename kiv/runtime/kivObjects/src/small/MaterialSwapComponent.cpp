#include "kivObjects/MaterialSwapComponent.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/Object.h"
#include "kivObjects/SparseComponentStore.h"

#include "kivRender/RenderModelInstance.h"

namespace kiv
{
using objdata::Read;
using objdata::ReadPtr;

namespace
{
SparseComponentStore<MaterialSwapComponent, MaterialSwapComponentManager::kCapacity, Instance::kPosMaterialSwap>
    s_swaps;
} // namespace

uint32 MaterialSwapComponent::GetNumEntries() const
{
    const uint32 n = m_data ? Read<uint32>(m_data, 4) : 0;
    return m_data && ReadPtr(m_data, 0) && n <= kMaxEntries ? n : 0;
}

void MaterialSwapComponent::RestoreMaterials()
{
    InstanceDrawable* drawable = m_instance ? m_instance->GetDrawableComponent() : nullptr;
    if (!drawable)
        return;
    for (uint32 e = 0; e < GetNumEntries(); ++e)
        RestoreSwap(e);
}

void MaterialSwapComponent::ApplySwap(uint32 entry)
{
    InstanceDrawable* drawable = m_instance ? m_instance->GetDrawableComponent() : nullptr;
    RenderModelInstance* model = drawable ? drawable->GetCurrentModel() : nullptr;
    if (entry >= GetNumEntries() || !model)
        return;
    const uint8* e = ReadPtr(m_data, 0) + kEntryBytes * entry;
    const uint32 node = Read<uint32>(e, 8);
    if (node >= model->GetNumNodes())
        return;
    const uint8* pairs = ReadPtr(e, 0);
    const uint32 count = Read<uint32>(e, 4) <= kMaxEntries ? Read<uint32>(e, 4) : 0;
    for (uint32 p = 0; pairs && p < count; ++p)
        model->SetMaterialOverride(node, Read<int32>(pairs, 8 * p), Read<uint32>(pairs, 8 * p + 4));
    // The stand-in model has no material slots whose render bits could change.
}

void MaterialSwapComponent::RestoreSwap(uint32 entry)
{
    InstanceDrawable* drawable = m_instance ? m_instance->GetDrawableComponent() : nullptr;
    RenderModelInstance* model = drawable ? drawable->GetCurrentModel() : nullptr;
    if (entry >= GetNumEntries() || !model)
        return;
    const uint32 node = Read<uint32>(ReadPtr(m_data, 0) + kEntryBytes * entry, 8);
    if (node < model->GetNumNodes())
        model->SetMaterialOverride(node, RenderModelInstance::kNoOverride, 0);
}

void MaterialSwapComponentManager::Build()
{
    s_swaps.Build("kivObjects/MaterialSwapComponentManager.h", "MaterialSwapComponentArray");
}

void MaterialSwapComponentManager::Shutdown()
{
    s_swaps.Shutdown();
}

MaterialSwapComponent* MaterialSwapComponentManager::CreateComponent(Instance* instance, const void* swapData)
{
    MaterialSwapComponent* c = s_swaps.Create(instance);
    if (c)
    {
        c->m_instance = instance;
        c->m_data = swapData;
    }
    return c;
}

void* MaterialSwapComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return data ? CreateComponent(instance, data) : nullptr;
}

void MaterialSwapComponentManager::Destroy(Instance* instance)
{
    s_swaps.Destroy(instance);
}

MaterialSwapComponent* MaterialSwapComponentManager::Get(const Instance* instance)
{
    return s_swaps.Get(instance);
}

void MaterialSwapComponentManager::UpdateAll()
{
    // The components' per-frame update does nothing; the walk stays for the
    // order of the main loop's component step.
    for (MaterialSwapComponent* c = s_swaps.Array().GetFirst(); c; c = s_swaps.Array().GetNext(c))
    {
    }
}
} // namespace kiv
