#include "kivWorld/drawable/IMFRef.h"

#include "kivWorld/IMFInstanceHelper.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/drawable/IMFObjectDrawable.h"
#include "kivWorld/scene/ImfStreamingManager.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstddef>

namespace kiv
{
namespace
{
// Whether the edit [start, start + length) touches the field at [at, at + size).
bool EditTouches(uint32 start, uint32 length, uint32 at, uint32 size)
{
    return start < at + size && at < start + length;
}

bool EditTouchesTransform(uint32 start, uint32 length)
{
    return EditTouches(start, length, 0, 64) ||
           EditTouches(start, length, uint32(offsetof(ImfRef, secondTransform)), 4);
}

WorldData* RefWorldOf(const StreamUnit* unit)
{
    return unit && unit->level ? unit->level->worldData : nullptr;
}
} // namespace

IMFRefRuntimeInstanceBase* IMFRef::CreateRuntimeInstance(ImfRef* ref, StreamUnit* unit)
{
    if (!ref)
        return nullptr;
    if (ImfStreamingManager::IsImfStreamed(ref))
    {
        if (ImfStreamingManager* manager = ImfStreamingManager::Get())
            manager->StreamInImf(ref, unit);
        return static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime);
    }
    if (ref->flags & IMFInstanceHelper::kNoImfData)
        return nullptr;
    if (ref->flags & IMFInstanceHelper::kNoCollision)
        KIV_ASSERT_MSG(ref->meshInstances == nullptr, "pInstanceData->m_pMeshInstances == 0");
    // A reference that names a model is a model instance: an object drawable.
    if (ImfStreamingManager::IsModelInstance(ref) || IMFInstanceHelper::GetStaticImfType(ref) == IMFType_ModelInstance)
    {
        if (!ref->runtime)
            ImfStreamingManager::AddModelInstanceImf(ref, unit);
        return static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime);
    }
    // Terrain instances belong to the unit's scene side; other kinds have none.
    return nullptr;
}

void IMFRef::DestroyRuntimeInstance(ImfRef* ref, StreamUnit* unit)
{
    if (!ref)
        return;
    if (ImfStreamingManager::IsImfStreamed(ref))
    {
        if (ImfStreamingManager* manager = ImfStreamingManager::Get())
            manager->StreamOutImf(ref, unit);
        return;
    }
    if (!(ref->flags & IMFInstanceHelper::kNoCollision))
        ImfStreamingManager::ReleaseMeshInstances(ref);
    IMFRefRuntimeInstanceBase* base = static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime);
    if (!base)
        return;
    if (base->m_type == IMFType_ModelInstance)
        ImfStreamingManager::RemoveModelInstanceImf(ref);
    else if (base->m_type == IMFType_HierarchyTreeInstance)
    {
        IMFInstanceBasic* basic = static_cast<IMFInstanceBasic*>(base);
        KIV_DELETE(basic);
        ref->runtime = nullptr;
    }
}

void IMFRef::RelinkRuntimeInstances(StreamUnit* unit)
{
    WorldData* w = RefWorldOf(unit);
    for (uint32 i = 0; w && w->imfRefs && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        if (!ref || !ref->runtime || (ref->flags & IMFInstanceHelper::kNoImfData))
            continue;
        if (IMFObjectDrawable* d = IMFObjectDrawable::FromRuntime(ref->runtime))
            d->Relink(ref);
    }
}

void IMFRef::NotifyNestedChanged(StreamUnit* unit, const ImfRef* parent)
{
    WorldData* w = RefWorldOf(unit);
    for (uint32 i = 0; parent && w && w->imfRefs && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        uint32 depth = 0;
        const ImfRef* up = ref ? ref->parent : nullptr;
        while (up && up != parent && ++depth < IMFInstanceHelper::kMaxNesting)
            up = up->parent;
        if (up != parent)
            continue;
        if (IMFObjectDrawable* d = IMFObjectDrawable::FromRuntime(ref->runtime))
            d->OnReferenceChanged(0, uint32(sizeof(ImfRef)));
    }
}

void IMFRef::ApplyEdit(ImfRef* ref, uint32 start, uint32 length, StreamUnit* unit)
{
    if (!ref)
        return;
    const bool transform = EditTouchesTransform(start, length);
    // A new IMF: the runtime instance is made again.
    if (EditTouches(start, length, uint32(offsetof(ImfRef, modelId)), 4) && !ImfStreamingManager::IsImfStreamed(ref))
    {
        DestroyRuntimeInstance(ref, unit);
        CreateRuntimeInstance(ref, unit);
        return;
    }
    if (ImfStreamingManager::IsImfStreamed(ref))
    {
        if (transform)
            if (ImfStreamingManager* manager = ImfStreamingManager::Get())
                manager->UpdateImfStreaming(ref, unit);
        return;
    }
    // The LOD values and the placement reach the object drawable through its notification.
    if (ref->runtime && !(ref->flags & IMFInstanceHelper::kNoImfData))
    {
        if (IMFObjectDrawable* d = IMFObjectDrawable::FromRuntime(ref->runtime))
            d->OnReferenceChanged(start, length);
        if (ref->meshInstances && transform)
        {
            ImfStreamingManager::ReleaseMeshInstances(ref);
            ImfStreamingManager::CreateMeshInstances(ref);
        }
    }
    // Collision follows its flag.
    if ((ref->flags & IMFInstanceHelper::kNoCollision) && ref->meshInstances)
        ImfStreamingManager::ReleaseMeshInstances(ref);
    else if (!(ref->flags & IMFInstanceHelper::kNoCollision) && !ref->meshInstances && !ImfStreamingManager::IsModelInstance(ref))
        ImfStreamingManager::CreateMeshInstances(ref);
}
} // namespace kiv
