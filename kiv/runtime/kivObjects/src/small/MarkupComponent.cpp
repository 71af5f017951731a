#include "kivObjects/MarkupComponent.h"

#include "kivObjects/Instance.h"
#include "kivObjects/MarkupManager.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/SparseComponentStore.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
SparseComponentStore<MarkupComponent, MarkupComponentManager::kCapacity, Instance::kPosMarkup> s_markups;
IMarkupManager s_defaultMarkup;
IMarkupManager* s_markupManager = &s_defaultMarkup;
// The shared empty entry array of components that reserved nothing.
void* s_noEntries[1];

uint32 MarkupTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/MarkupComponentManager.h");
    return s_tag;
}

bool HasMarkupData(const Instance* instance, const MeshComponent* mesh)
{
    const uint8* model = objdata::ModelOf(instance->object, mesh ? mesh->GetCurrentModel() : 0);
    return model && objdata::ReadPtr(model, objdata::kModelMarkup);
}
} // namespace

IMarkupManager* IMarkupManager::Get()
{
    return s_markupManager;
}

void IMarkupManager::Set(IMarkupManager* manager)
{
    s_markupManager = manager ? manager : &s_defaultMarkup;
}

MarkupComponent::MarkupComponent() : m_instance(nullptr), m_count(0), m_capacity(0), m_entries(s_noEntries)
{
}

MarkupComponent::~MarkupComponent()
{
    if (m_capacity && m_entries)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_entries);
    m_entries = s_noEntries;
    m_capacity = 0;
}

bool MarkupComponent::Reserve(uint32 count)
{
    if (count <= m_capacity)
        return true;
    void** grown = static_cast<void**>(KIV_ALLOC(Alloc::GetDefaultAllocator(), count * uint32(sizeof(void*)), MarkupTag()));
    if (!grown)
        return false;
    std::memset(grown, 0, count * sizeof(void*));
    if (m_count)
        std::memcpy(grown, m_entries, m_count * sizeof(void*));
    if (m_capacity)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_entries);
    m_entries = grown;
    m_capacity = count;
    return true;
}

void MarkupComponentManager::Build()
{
    s_markups.Build("kivObjects/MarkupComponentManager.h", "MarkupComponentArray");
}

void MarkupComponentManager::Shutdown()
{
    s_markups.Shutdown();
}

MarkupComponent* MarkupComponentManager::CreateComponent(Instance* instance, uint32 entries)
{
    MarkupComponent* c = s_markups.Create(instance);
    if (!c)
        return nullptr;
    c->Reserve(entries);
    c->m_instance = instance;
    IMarkupManager::Get()->AddInstance(instance, -1);
    return c;
}

void MarkupComponentManager::DestroyComponent(Instance* instance)
{
    if (!s_markups.Get(instance))
        return;
    const MeshComponent* mesh = instance->GetMeshComponent();
    if (!mesh)
        KIV_ASSERT_MSG(false, "Remove Markup before Mesh Component!");
    else if (HasMarkupData(instance, mesh))
        IMarkupManager::Get()->RemoveInstance(instance);
    s_markups.Destroy(instance);
}

MarkupComponent* MarkupComponentManager::Get(const Instance* instance)
{
    return s_markups.Get(instance);
}
} // namespace kiv
