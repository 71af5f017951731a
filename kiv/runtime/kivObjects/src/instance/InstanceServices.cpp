// The small services many subsystems call on an instance: type tests,
// broadcasts, the query argument, animation halting, the hide message,
// matrices, velocity, segments and markers, network object access and the
// removal of hierarchy children.
#include "kivObjects/Instance.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceAnimation.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/UserDataComponent.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GameFrame.h"

using namespace kiv;

namespace
{
uint32 s_queryArg = 0;
Instance::PositionSetter s_positionSetter = nullptr;

void SetPositionThrough(Instance* instance, const Vector3& position, bool update)
{
    if (!instance)
        return;
    if (s_positionSetter)
        s_positionSetter(instance, position, update);
    else
        instance->position = position;
}

uint32 UserDataTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/UserDataComponent.h");
    return s_tag;
}
Instance::ScriptTypeTest s_scriptTypeTest = nullptr;

// The model the instance shows now: its mesh component's, else model 0.
const uint8* CurrentModelOf(const Instance* instance)
{
    const MeshComponent* mesh = instance->GetMeshComponent();
    const uint32 index = mesh ? mesh->GetCurrentModel() : 0u;
    return objdata::ModelOf(instance->object, index);
}
} // namespace

void Instance::SetPositionSetter(PositionSetter setter)
{
    s_positionSetter = setter;
}

void Instance::SetPosition(Instance* instance, const Vector3& position)
{
    SetPositionThrough(instance, position, true);
}

void Instance::SetPositionNoUpdate(Instance* instance, const Vector3& position)
{
    SetPositionThrough(instance, position, false);
}

uint64 Instance::QueryWithArg(Instance* instance, uint32 queryId, uint32 argument)
{
    s_queryArg = argument;
    const uint64 answer = Query(instance, queryId);
    s_queryArg = 0;
    return answer;
}

uint32 Instance::GetQueryArg()
{
    return s_queryArg;
}

void Instance::SetScriptTypeTest(ScriptTypeTest test)
{
    s_scriptTypeTest = test;
}

bool Instance::IsOfType(const Instance* instance, uint32 objectId, int32 scriptType, bool useScript)
{
    if (!instance)
        return false;
    if (objdata::ObjectIdOf(instance->object) == objectId)
        return true;
    return useScript && instance->m_scriptObject && s_scriptTypeTest &&
           s_scriptTypeTest(instance->m_scriptObject, scriptType);
}

bool Instance::IsOfAnyType(const Instance* instance, const TypeFilter* filters, uint32 count)
{
    for (uint32 i = 0; filters && i < count; ++i)
    {
        const TypeFilter& f = filters[i];
        if (instance ? IsOfType(instance, f.m_objectId, f.m_scriptType, f.m_useScript) : f.m_objectId == 0)
            return true;
    }
    return false;
}

void Instance::Broadcast(Instance* excluded, uint32 classMask, uint32 messageId, uint32 data)
{
    InstanceManager& manager = InstanceManager::Get();
    // The next link is read after the post: a message may request removals,
    // which only mark instances.
    for (Instance* i = manager.GetFirst(); i;)
    {
        Instance* next = manager.GetNext(i);
        if (i != excluded && (Query(i, kQueryClassMask) & classMask) != 0)
            Post(i, messageId, data);
        i = next;
    }
}

void Instance::BroadcastSpecial(uint32 messageId, uint32 data)
{
    if (messageId != kMsgActionPuppetMode)
        return;
    InstanceManager& manager = InstanceManager::Get();
    for (Instance* i = manager.GetFirst(); i;)
    {
        Instance* next = manager.GetNext(i);
        if (objdata::Flags1Of(i->object) & ((1u << 4) | (1u << 22)))
            Post(i, messageId, data);
        i = next;
    }
}

void Instance::HaltAnimation(Instance* instance, int32 mode)
{
    if (!instance || (instance->flags & kFlagAnimationHalted))
        return;
    uint32 animatedFlags = 0;
    if (IInstanceAnimation::Get()->GetAnimatedComponent(instance, animatedFlags))
        IInstanceAnimation::Get()->HaltAnimated(instance, mode);
    instance->flags |= kFlagAnimationHalted;
}

void Instance::ResumeAnimation(Instance* instance, int32 mode)
{
    if (!instance || !(instance->flags & kFlagAnimationHalted))
        return;
    uint32 animatedFlags = 0;
    if (IInstanceAnimation::Get()->GetAnimatedComponent(instance, animatedFlags))
        IInstanceAnimation::Get()->ResumeAnimated(instance, mode);
    instance->flags &= uint16(~kFlagAnimationHalted);
}

UserDataComponent* Instance::GetOrCreateUserDataComponent(Instance* instance)
{
    KIV_ASSERT_MSG(instance, "instance");
    if (!instance)
        return nullptr;
    if (!instance->m_userDataComponent)
        instance->m_userDataComponent = KIV_NEW(UserDataComponent, UserDataTag(), instance);
    return instance->m_userDataComponent;
}

void Instance::SetRotation(Instance* instance, const Vector3& rotation)
{
    if (instance)
        instance->rotation = rotation;
}

void Instance::ComputeMatrix(const Instance* instance, Matrix& out)
{
    // The same rotation order the transform build gives the root.
    const float w = out.GetRow(3).w;
    out.BuildRotationZYX(Vector3(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
    out.Row(3) = Vector3(instance->position.x, instance->position.y, instance->position.z, w);
}

bool Instance::IsHidden(const Instance* instance)
{
    const InstanceDrawable* drawable = instance ? instance->GetDrawableComponent() : nullptr;
    const CollideComponent* collide = instance ? instance->GetCollideComponent() : nullptr;
    if (!drawable || !collide || !(drawable->GetFlags() & InstanceDrawable::kHidden) ||
        !(collide->m_flags & CollideComponent::kDirtyHidden))
        return false;
    return (objdata::Flags1Of(instance->object) & (1u << 4)) || (collide->m_flags & CollideComponent::kSuppressed);
}

uint32 Instance::HandleVisibilityMessage(Instance* instance, uint32 messageId, uint32 data)
{
    if (!instance || messageId != kMsgActionHide)
        return kPostRemoved;
    const bool hide = data != 0;
    if (InstanceDrawable* drawable = instance->GetDrawableComponent())
        drawable->SetHidden(hide); // marks the appearance dirty only on a change
    if (CollideComponent* collide = instance->GetCollideComponent())
    {
        if (hide)
        {
            collide->MarkDirty();
            collide->m_flags |= CollideComponent::kSuppressed;
        }
        else
        {
            collide->ClearDirty();
            collide->m_flags &= ~uint32(CollideComponent::kSuppressed);
        }
    }
    return 0;
}

uint32 Instance::GetNetObject(const Instance* instance)
{
    if (!instance || instance->netHandle == 0 || !INetManager::Get()->IsValid(instance->netHandle))
        return 0;
    return instance->netHandle;
}

void Instance::DestroyNetObject(Instance* instance)
{
    if (!instance || instance->netHandle == 0)
        return;
    INetManager::Log("Instance::DestroyNetObject", __LINE__, "Instance %s is destroying it's NetObject", instance->name);
    if (INetManager::Get()->IsValid(instance->netHandle))
        INetManager::Get()->DestroyNetObject(instance->netHandle);
    instance->netHandle = 0;
}

bool Instance::IsBodyAwake(Instance* instance, int32 mode)
{
    KIV_UNUSED(mode);
    if (!instance || (instance->netHandle != 0 && !INetManager::Get()->IsValid(instance->netHandle)))
        return false;
    RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(instance);
    return rb && !rb->GetBody()->m_sleeping;
}

void Instance::GetLinearVelocity(Instance* instance, Vector3& out)
{
    out = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (!instance)
        return;
    if (RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(instance))
    {
        out = rb->GetBody()->m_velocity;
        return;
    }
    const TransformComponent* tc = instance->GetTransformComponent();
    const float seconds = float(g_gameLastFrameTime) * 0.001f;
    if (!tc || !tc->HasMatrices() || !tc->GetPreviousRootSlot() || seconds <= 0.0f)
        return;
    const Vector3 d = tc->GetRootSlot()->GetTranslation() - tc->GetPreviousRootSlot()->GetTranslation();
    out = Vector3(d.x / seconds, d.y / seconds, d.z / seconds, 0.0f);
}

int32 Instance::FindNearestSegment(Instance* instance, const Vector3& point, bool useSkinCount)
{
    // The model data carry no skinned-segment count: the segment count serves both.
    KIV_UNUSED(useSkinCount);
    const uint8* model = instance ? CurrentModelOf(instance) : nullptr;
    const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    if (!model || !tc || !tc->HasMatrices())
        return -1;
    uint32 segments = objdata::Read<uint32>(model, objdata::kModelSegmentCount);
    if (segments > tc->GetMatrixCount())
        segments = tc->GetMatrixCount();
    int32 best = -1;
    float bestDistance = 0.0f;
    const Matrix* pool = tc->GetCurrentPool();
    for (uint32 i = 0; i < segments; ++i)
    {
        const Vector3 d = pool[i].GetTranslation() - point;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (best < 0 || distance < bestDistance)
        {
            best = int32(i);
            bestDistance = distance;
        }
    }
    return best;
}

bool Instance::GetMarkerPosition(Instance* instance, Vector3& out, int32 markerId)
{
    const uint32 models = instance ? objdata::ModelCountOf(instance->object) : 0u;
    for (uint32 m = 0; m < models; ++m)
    {
        const uint8* model = objdata::ModelOf(instance->object, m);
        const uint8* markers = model ? objdata::ReadPtr(model, objdata::kModelMarkers) : nullptr;
        uint32 count = model ? objdata::Read<uint32>(model, objdata::kModelMarkerCount) : 0u;
        if (!markers || count > objdata::kMaxMarkers)
            count = 0;
        for (uint32 k = 0; k < count; ++k)
        {
            const uint8* marker = markers + k * objdata::kMarkerBytes;
            if (objdata::Read<int32>(marker, objdata::kMarkerId) != markerId)
                continue;
            // Its segment's matrix carries the offset into the world; without
            // one the marker has no place to give.
            Matrix segment;
            if (!InstanceMarkers::GetSegmentMatrix(instance, objdata::Read<int32>(marker, objdata::kMarkerSegment),
                                                   segment))
                return false;
            Vector3 offset = objdata::Read<Vector3>(marker, objdata::kMarkerPosition);
            offset.w = 1.0f;
            out = segment.TransformPoint(offset);
            out.w = 0.0f;
            return true;
        }
    }
    return false;
}

void Instance::RemoveChildren(Instance* instance, bool clearFlag)
{
    HierarchyComponent* hc = instance ? instance->GetHierarchyComponent() : nullptr;
    uint32 guard = 0;
    while (Instance* child = hc ? hc->GetFirstChild() : nullptr)
    {
        HierarchyComponent* chc = child->GetHierarchyComponent();
        if (!chc || ++guard > kMaxInstances)
            break;
        chc->Detach();
        if (clearFlag)
        {
            if (ObjectComponent* oc = child->GetObjectComponent())
                oc->m_flags &= ~uint32(ObjectComponent::kKilledClear);
        }
        QueueForRemoval(child); // nothing when it or its parent is already on its way
    }
}
