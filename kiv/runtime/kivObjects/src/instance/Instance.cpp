#include "kivObjects/Instance.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/FlammableComponent.h"
#include "kivObjects/FlammableComponentManager.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"

#include "kivObjects/GameEvents.h"
#include "kivObjects/InstanceAnimation.h"

#include "kivCollide/CollideComponent.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
InstanceHandle::InstanceHandle(const Instance* instance)
    : m_index(instance ? instance->handle.m_index : 0), m_uniqueId(instance ? instance->handle.m_uniqueId : 0)
{
}

Instance* InstanceHandle::GetInstance() const
{
    return InstanceManager::Resolve(m_index, m_uniqueId);
}
} // namespace kiv

using namespace kiv;

namespace
{
// The member of a member kind, or null for list kinds.
void** MemberOf(Instance* instance, int32 kind)
{
    switch (kind)
    {
    case Instance::kSplineComponent:
        return &instance->m_splineComponent;
    case Instance::kModifiableComponent:
        return &instance->m_modifiableComponent;
    case Instance::kBallisticComponent:
        return reinterpret_cast<void**>(&instance->m_ballisticComponent);
    case Instance::kUserDataComponent:
        return reinterpret_cast<void**>(&instance->m_userDataComponent);
    case Instance::kMarkupComponent:
        return &instance->m_markupComponent;
    case Instance::kSoftBodyComponent:
        return &instance->m_softBodyComponent;
    case Instance::kGameComponent:
        return &instance->m_gameComponent;
    case Instance::kGameFlagComponent:
        return &instance->m_gameFlagComponent;
    default:
        return nullptr;
    }
}

// Binary search of the sorted list: the entry's position, or the insertion
// point with `found` false.
uint32 FindKind(const Array<Instance::ComponentEntry>& list, int32 kind, bool& found)
{
    uint32 low = 0, high = list.size();
    while (low < high)
    {
        const uint32 mid = low + (high - low) / 2;
        if (list[mid].m_kind < kind)
            low = mid + 1;
        else if (list[mid].m_kind > kind)
            high = mid;
        else
        {
            found = true;
            return mid;
        }
    }
    found = false;
    return low;
}

const Instance* FlagOwner(const Instance* instance)
{
    return (instance->flags & Instance::kFlagUberSection) && instance->parent ? instance->parent : instance;
}
} // namespace

void Instance::SetName()
{
    const IntroComponent* ic = GetIntroComponent();
    const char* objectName = objdata::NameOf(object);
    if (ic && ic->m_intro)
        std::snprintf(name, sizeof(name), "%s|%s", ic->m_intro->GetName(""), objectName);
    else
        std::snprintf(name, sizeof(name), "%s:%d", objectName, int(birthSerial));
}

void Instance::SetName(const char* text)
{
    std::snprintf(name, sizeof(name), "%s", text ? text : "");
}

bool Instance::IsBeingRemoved() const
{
    const bool requested = (flags & kFlagRemovalRequested) || (parent && (parent->flags & kFlagRemovalRequested));
    return requested && !IsHeld();
}

bool Instance::IsHeld() const
{
    return (FlagOwner(this)->flags & kFlagHeld) != 0;
}

void Instance::ToggleHeld()
{
    const_cast<Instance*>(FlagOwner(this))->flags ^= kFlagHeld;
}

void Instance::ClearHeld()
{
    const_cast<Instance*>(FlagOwner(this))->flags &= uint16(~kFlagHeld);
}

void Instance::AddComponent(int32 kind, void* component)
{
    if (void** member = MemberOf(this, kind))
    {
        KIV_ASSERTF(*member == nullptr, "ComponentType %d already added", int(kind));
        *member = component;
        return;
    }
    bool found;
    const uint32 at = FindKind(m_components, kind, found);
    if (found)
    {
        KIV_ASSERTF(false, "ComponentType %d already added", int(kind));
        m_components[at].m_component = component;
        return;
    }
    m_components.insert(m_components.begin() + at, ComponentEntry{kind, component});
}

void* Instance::GetComponent(int32 kind) const
{
    if (void** member = MemberOf(const_cast<Instance*>(this), kind))
        return *member;
    bool found;
    const uint32 at = FindKind(m_components, kind, found);
    return found ? m_components[at].m_component : nullptr;
}

void* Instance::RemoveComponent(int32 kind)
{
    if (void** member = MemberOf(this, kind))
    {
        void* c = *member;
        *member = nullptr;
        return c;
    }
    bool found;
    const uint32 at = FindKind(m_components, kind, found);
    if (!found)
        return nullptr;
    void* c = m_components[at].m_component;
    m_components.erase(m_components.begin() + at, m_components.begin() + at + 1);
    return c;
}

ObjectComponent* Instance::GetObjectComponent() const
{
    return CoreComponents::Objects().TryToGet(handle);
}
TransformComponent* Instance::GetTransformComponent() const
{
    return CoreComponents::Transforms().TryToGet(handle);
}
StreamComponent* Instance::GetStreamComponent() const
{
    return CoreComponents::Streams().TryToGet(handle);
}
IntroComponent* Instance::GetIntroComponent() const
{
    return CoreComponents::Intros().TryToGet(handle);
}
HierarchyComponent* Instance::GetHierarchyComponent() const
{
    return CoreComponents::Hierarchies().TryToGet(handle);
}
InstanceDrawable* Instance::GetDrawableComponent() const
{
    return CoreComponents::Drawables().TryToGet(handle);
}
MeshComponent* Instance::GetMeshComponent() const
{
    return CoreComponents::Meshes().TryToGet(handle);
}
CollideComponent* Instance::GetCollideComponent() const
{
    return CoreComponents::Collides().TryToGet(handle);
}

uint64 Instance::Query(Instance* instance, uint32 queryId)
{
    const ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
    return oc && oc->m_family.m_query ? oc->m_family.m_query(instance, queryId) : 0;
}

uint32 Instance::Post(Instance* instance, uint32 messageId, uint32 data)
{
    if (!instance)
        return 0;
    if (instance->IsBeingRemoved())
        return kPostRemoved;
    const ObjectComponent* oc = instance->GetObjectComponent();
    if (!oc || !oc->m_family.m_message)
        return 0;
    Activate(instance, true);
    return oc->m_family.m_message(instance, messageId, data);
}

namespace
{
Instance::MessageDataAllocator s_messageData = nullptr;

// A record of `size` bytes in the world's message data holding `bytes`, as a
// query answer (0 when the world has none to give).
uint64 AnswerRecord(const void* bytes, uint32 size)
{
    void* record = s_messageData ? s_messageData(size) : nullptr;
    if (!record)
        return 0;
    std::memcpy(record, bytes, size);
    return uint64(uintptr_t(record));
}
} // namespace

void Instance::SetMessageDataAllocator(MessageDataAllocator allocator)
{
    s_messageData = allocator;
}

uint64 Instance::DefaultQuery(Instance* instance, uint32 queryId)
{
    switch (queryId)
    {
    case kQueryClassMask:
        return 0x80000000u;
    case kQueryPosition:
    case kQueryRotation:
    {
        if (!instance)
            return 0;
        const Vector3& v = queryId == kQueryPosition ? instance->position : instance->rotation;
        const float xyz[3] = {v.x, v.y, v.z};
        return AnswerRecord(xyz, sizeof(xyz));
    }
    case kQueryWorldMatrix:
    {
        const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
        const Matrix* matrix = tc && tc->HasMatrices() ? tc->GetRootSlot() : nullptr;
        KIV_ASSERT_MSG(matrix, "pMatrix");
        return matrix ? AnswerRecord(matrix, sizeof(Matrix)) : 0;
    }
    case kQueryAnimation:
        return instance ? IInstanceAnimation::Get()->GetSectionAnimation(instance, 0) : 0;
    case kQueryAnimationFrame:
        return instance ? IInstanceAnimation::Get()->GetSectionFrame(instance, 0) : 0;
    case kQuerySave:
    {
        // Objects flagged to keep a small state save 8 bytes; the others nothing.
        const ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
        if (!oc || !(oc->m_flags & ObjectComponent::kFlag8))
            return 0;
        SaveInfo::ScratchRecord* record = SaveInfo::ReserveScratch(8);
        TraceLogPrintf(SaveLog().GetIndex(), "Small saving for instance %s%d\n", objdata::NameOf(instance->object),
                       int(instance->objectSubID));
        return uint64(uintptr_t(record));
    }
    case 120:
    case 383:
        return 0xFFFFFFFFu;
    case kQueryZeroVector:
    {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        return AnswerRecord(zero, sizeof(zero));
    }
    default:
        return 0;
    }
}

void Instance::Activate(Instance* instance, bool sendEvent)
{
    if (!instance || !(instance->flags & kFlagDeactivated))
        return;
    instance->flags &= uint16(~kFlagDeactivated);
    if (sendEvent)
        IGameEvents::Get()->SendInstanceEventById(instance, kMsgReactivate, 0);
    if (FlammableComponent* fc = FlammableComponentManager::GetComponent(instance))
        fc->m_enabled = 1;
    if (CollideComponent* cc = instance->GetCollideComponent())
    {
        const bool suppressed = (cc->m_flags & CollideComponent::kSuppressed) != 0;
        cc->m_flags &= ~uint32(CollideComponent::kSuppressed);
        cc->Update(suppressed);
    }
}

void Instance::Deactivate(Instance* instance, bool sendEvent)
{
    if (!instance || (instance->flags & kFlagDeactivated))
        return;
    if (sendEvent)
        IGameEvents::Get()->SendInstanceEventById(instance, kMsgDeactivate, 0);
    instance->flags |= kFlagDeactivated;
    if (FlammableComponent* fc = FlammableComponentManager::GetComponent(instance))
        fc->m_enabled = 0;
    if (CollideComponent* cc = instance->GetCollideComponent())
    {
        if (cc->m_flags & CollideComponent::kDirtyHidden)
            cc->m_flags |= CollideComponent::kSuppressed;
        else
        {
            cc->m_flags &= ~uint32(CollideComponent::kSuppressed);
            cc->MarkDirty();
        }
        cc->Update(false);
    }
}

bool Instance::IsNetMaster(const Instance* instance)
{
    return !instance || instance->netHandle == 0 || !kiv::INetManager::Get()->IsDuplica(instance->netHandle);
}

bool Instance::HasExemptAncestor(const Instance* instance)
{
    uint32 guard = 0;
    for (const Instance* up = instance; up && guard < kiv::kMaxInstances; ++guard)
    {
        if (kiv::objdata::Flags1Of(up->object) & (1u << 3))
            return true;
        const kiv::HierarchyComponent* hc = up->GetHierarchyComponent();
        const kiv::InstanceHandle link = hc ? hc->m_parent : kiv::InstanceHandle();
        up = link.GetInstance(); // a stale link reads as none
    }
    return false;
}

bool Instance::QueueForRemoval(Instance* instance)
{
    if (!instance || (instance->flags & kFlagRemovalRequested))
        return false;
    if (instance->parent && (instance->parent->flags & kFlagRemovalRequested))
        return false;
    instance->flags |= kFlagRemovalRequested;
    return InstanceManager::Get().InsertRemoval(instance);
}

void Instance::Kill(Instance* instance)
{
    if (!instance)
        return;
    if (ObjectComponent* oc = instance->GetObjectComponent())
    {
        oc->m_flags &= ~uint32(ObjectComponent::kKilledClear);
        oc->m_flags |= ObjectComponent::kKilled;
    }
    // The instance it was attached to need not stay active for it any more,
    // unless that object keeps the flag itself.
    const HierarchyComponent* hc = instance->GetHierarchyComponent();
    if (Instance* attachedTo = hc ? InstanceManager::Get().FindByIntroUniqueID(hc->m_attachedIntroId) : nullptr)
    {
        ObjectComponent* aoc = attachedTo->GetObjectComponent();
        if (aoc && !(objdata::Flags1Of(attachedTo->object) & objdata::kF1KeepLinkFlag))
            aoc->m_flags &= ~uint32(ObjectComponent::kLinkFlag);
    }
    QueueForRemoval(instance);
}

bool Instance::IsObjectFamily(const Instance* instance, uint32 family)
{
    KIV_ASSERT(instance);
    if (!instance || !instance->data)
        return false;
    return objdata::Read<uint16>(instance->data, 4) == objdata::kFamilyMagic &&
           objdata::Read<uint16>(instance->data, 2) == family;
}

bool Instance::HasValidFamilyRecord(const Instance* instance)
{
    KIV_ASSERT(instance);
    return !instance || !instance->data || objdata::Read<uint16>(instance->data, 4) == objdata::kFamilyMagic;
}

uint32 Instance::GetFamily(const Instance* instance)
{
    return instance ? objdata::FamilyOfRecord(instance->data) : 0;
}
