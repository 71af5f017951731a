#include "kivObjects/InstanceManager.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/DataArray.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceAnimation.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/ComponentKinds.h"
#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/TransformBuild.h"
#include "kivObjects/UserDataComponent.h"

#include "kivAnim/SplineComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivResource/GameNotifier.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/GUIComm.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <strings.h>
#include <utility>

using namespace kiv;

namespace
{
TraceLog s_instanceLog("Instance", &g_defaultLog, TraceLog::kOn);

DataArray<Instance, kMaxInstances> s_instanceArray;
void* s_componentTable[kMaxInstances][kComponentTableSize];

uint32 InstanceMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/InstanceManager.h");
    return s_tag;
}

bool IsAlwaysActive(const Instance* instance, const ObjectComponent* oc, const HierarchyComponent* hc)
{
    return instance->netHandle != 0 || (oc && (oc->m_flags & ObjectComponent::kLinkFlag)) ||
           (hc && !hc->m_parent.IsNull() && hc->GetParent() != nullptr);
}
} // namespace

InstanceManager& InstanceManager::Get()
{
    static InstanceManager s_manager;
    return s_manager;
}

InstanceManager::InstanceManager()
    : m_uniqueIds(InstanceMemTag(), true, 3001), m_removalSet(InstanceMemTag()), m_removalBatch(InstanceMemTag()), m_birthSerial(1),
      m_highWater(0), m_nextUniqueId(1), m_focus(), m_world(nullptr), m_releaseHook(nullptr), m_deactivation(nullptr), m_npcStep(nullptr), m_componentFallOut(0.0f), m_mainState2(false),
      m_suppressed(false), m_numAdditionalCollide(0), m_numAdditionalAnim(0)
{
}

void InstanceManager::Init()
{
    s_instanceArray.Init(InstanceMemTag(), "InstanceArray");
    std::memset(s_componentTable, 0, sizeof(s_componentTable));
    m_birthSerial = 1;
    m_highWater = 0;
    m_uniqueIds.clear();
    m_removalSet.clear();
    m_numAdditionalCollide = 0;
    m_numAdditionalAnim = 0;
    CoreComponents::BuildAll();
    ComponentKinds::BuildArrays();
}

void InstanceManager::Shutdown()
{
    // Every live instance is released the regular way, so components free
    // what they own; then the arrays are torn down.
    while (Instance* instance = GetFirst())
        ReleaseComponents(instance, true, true);
    m_removalSet.clear();
    m_uniqueIds.clear();
    ComponentKinds::ShutdownArrays();
    CoreComponents::ShutdownAll();
    s_instanceArray.Shutdown();
}

bool InstanceManager::IsInitialised() const
{
    return s_instanceArray.IsInitialised();
}

Instance* InstanceManager::TakeRecord()
{
    if (s_instanceArray.GetCount() >= kMaxInstances)
    {
        DumpInstances();
        TraceLogPrintf(s_instanceLog.GetIndex(),
                       "ERROR: Out of instances.  Please try and reduce your instance count in content.\n");
        return nullptr;
    }
    Instance* instance = s_instanceArray.Create();
    if (!instance)
        return nullptr;
    if (s_instanceArray.GetCount() > m_highWater)
        m_highWater = s_instanceArray.GetCount();
    const DataArrayId id = s_instanceArray.GetID(instance);
    instance->handle = InstanceHandle(id.m_index, id.m_key);
    instance->birthSerial = m_birthSerial++;
    instance->scale = Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    instance->componentTable = s_componentTable[id.m_index];
    std::memset(instance->componentTable, 0, sizeof(s_componentTable[0]));
    return instance;
}

Instance* InstanceManager::Resolve(uint32 slot, uint32 uniqueId)
{
    return s_instanceArray.TryToGet(slot, uniqueId);
}

Instance* InstanceManager::FindByIntroUniqueID(uint32 uniqueId) const
{
    if (uniqueId == 0)
        return nullptr;
    Instance** found = m_uniqueIds.FindValue(uniqueId);
    if (!found || (*found)->IsBeingRemoved())
        return nullptr;
    return *found;
}

Instance* InstanceManager::FindByObjectName(int32 unitId, const char* name, Instance* previous) const
{
    for (Instance* i = previous ? GetNext(previous) : GetFirst(); i; i = GetNext(i))
    {
        if (!name || strcasecmp(objdata::NameOf(i->object), name) != 0)
            continue;
        const StreamComponent* sc = i->GetStreamComponent();
        if (unitId == 0 || (sc && sc->m_introUnit == unitId))
            return i;
    }
    return nullptr;
}

void InstanceManager::EnterUniqueId(Instance* instance)
{
    if (Instance** found = m_uniqueIds.FindValue(instance->introUniqueID))
        *found = instance;
    else
        m_uniqueIds.insert(instance->introUniqueID, instance);
}

void InstanceManager::EraseUniqueId(uint32 uniqueId)
{
    auto it = m_uniqueIds.find(uniqueId);
    if (it != m_uniqueIds.end())
        m_uniqueIds.erase(it);
}

Instance* InstanceManager::GetFirst() const
{
    return s_instanceArray.GetFirst();
}

Instance* InstanceManager::GetNext(const Instance* instance) const
{
    return s_instanceArray.GetNext(instance);
}

uint32 InstanceManager::GetCount() const
{
    return s_instanceArray.GetCount();
}

void InstanceManager::DumpInstances() const
{
    int n = 1;
    for (const Instance* i = GetFirst(); i; i = GetNext(i), ++n)
        TraceLogPrintf(s_instanceLog.GetIndex(),
                       "%4d: %-48s %8x\t[pos %8.2f %8.2f %8.2f] [rot %2.2f %2.2f %2.2f]\n", n, i->name,
                       i->introUniqueID, double(i->position.x), double(i->position.y), double(i->position.z),
                       double(i->rotation.x), double(i->rotation.y), double(i->rotation.z));
}

uint32 InstanceManager::TakeUniqueId()
{
    uint32 id = m_nextUniqueId++;
    if (id == 0)
        id = m_nextUniqueId++;
    return id;
}

bool InstanceManager::InsertRemoval(Instance* instance)
{
    // Callers set the removal flag first and insert only once.
    m_removalSet.push_back(instance->GetHandle());
    return true;
}

void InstanceManager::UnqueueRemoval(Instance* instance)
{
    // Newest requests are the likeliest to leave again: search from the end.
    for (uint32 i = m_removalSet.size(); i-- > 0;)
    {
        if (m_removalSet[i] == instance->GetHandle())
        {
            m_removalSet[i] = m_removalSet[m_removalSet.size() - 1];
            m_removalSet.erase(m_removalSet.end() - 1, m_removalSet.end());
            return;
        }
    }
}

bool InstanceManager::IsQueuedForRemoval(const Instance* instance) const
{
    for (uint32 i = 0; i < m_removalSet.size(); ++i)
    {
        if (m_removalSet[i] == instance->GetHandle())
            return true;
    }
    return false;
}

void InstanceManager::RemoveQueuedInstances()
{
    // Releasing one instance may queue others (children, sections) or take
    // queued ones along: release in batches, each instance only while it is
    // still queued, until the set is empty.
    while (m_removalSet.size())
    {
        // The batch owns the requests; the set collects those made meanwhile.
        m_removalBatch.clear();
        kiv::Array<kiv::InstanceHandle> requests(std::move(m_removalSet));
        m_removalSet = std::move(m_removalBatch);
        m_removalBatch = std::move(requests);
        for (uint32 i = 0; i < m_removalBatch.size(); ++i)
        {
            // Taken along by an earlier release (sections with their main
            // instance): the handle no longer resolves.
            Instance* instance = m_removalBatch[i].GetInstance();
            if (instance && (instance->flags & Instance::kFlagRemovalRequested))
                ReleaseComponents(instance, false, false);
        }
    }
}

void InstanceManager::ReleaseComponents(Instance* instance, bool keepSaveRecord, bool leaveRemovalSet)
{
    if (!instance || !instance->handle.GetInstance())
        return;
    if (m_releaseHook)
        m_releaseHook(instance, keepSaveRecord);
    ObjectComponent* oc = instance->GetObjectComponent();
    if (oc)
        oc->m_flags |= ObjectComponent::kBeingReleased;
    IGameNotifier::GetInstance()->OnInstanceReleasing(instance);

    if (HierarchyComponent* hc = instance->GetHierarchyComponent())
    {
        hc->Detach();
        while (Instance* child = hc->GetFirstChild())
        {
            Instance::Post(instance, 0x4952177Cu, child->handle.m_index);
            if (HierarchyComponent* chc = child->GetHierarchyComponent())
                chc->Detach();
            else
                break;
        }
    }
    instance->windCell[0] = instance->windCell[1] = 0;
    if (oc)
        oc->Uninit();
    if (Instance** found = m_uniqueIds.FindValue(instance->introUniqueID))
    {
        if (*found == instance)
            EraseUniqueId(instance->introUniqueID);
    }

    // Components of the other subsystems first, then the core ones.
    ComponentKinds::DestroyComponents(instance);
    CoreComponents::DestroyAllOf(instance);

    if (instance->m_userDataComponent)
        KIV_DELETE(instance->m_userDataComponent);
    if (instance->m_ballisticComponent)
        KIV_DELETE(instance->m_ballisticComponent);
    instance->m_userDataComponent = nullptr;
    instance->m_ballisticComponent = nullptr;
    ComponentKinds::DeleteOwnedMembers(instance);

    if (instance->object)
        ObjectManager::RemoveReference(instance->object);
    instance->object = nullptr;
    Instance::DestroyNetObject(instance);
    if (leaveRemovalSet)
        UnqueueRemoval(instance);
    RemoveInstance(instance->handle);
}

void InstanceManager::RemoveInstance(InstanceHandle handle)
{
    Instance* instance = handle.GetInstance();
    if (!instance)
    {
        // The slot may hold another instance now: freeing it would remove an
        // unrelated instance.
        KIV_ASSERTF(false, "InstanceManager::RemoveInstance(): Instance with id %i doesn't exist!", int(handle.m_index));
        return;
    }
    INetManager::Log("InstanceManager::RemoveInstance", __LINE__, "Remove Instance %s", instance->name);
#if KIV_DEVELOPMENT
    // The level editor forgets the instance (sub-kind 1: gone).
    if (GUIComm* link = GUIComm::GetConnected())
    {
        const uint32 body[2] = {handle.m_index, handle.m_uniqueId};
        link->SendMessage(InstanceToolLink::kMsgInstance, 1, uint16(sizeof(body)), body);
    }
#endif
    UnqueueRemoval(instance);
    instance->birthSerial = 0;
    instance->handle = InstanceHandle();
    std::memset(instance->componentTable, 0, sizeof(s_componentTable[0]));
    s_instanceArray.Destroy(instance);
}

namespace
{
Option<bool> s_noProcessFunction("Instance/No Process Function", false);
Option<bool> s_fastRebuild("Experimental/Optimizations/Fast Instance Rebuild", false);
Option<bool> s_multicoreBuild("Experimental/Optimizations/kivAnim: Multicore Segment Transform Build", false);

#if !KIV_FINAL
DebugTimeRecord s_fastRebuildTimer("Animation", "Fast Instance Rebuild");
#endif

bool XyzDiffer(const Vector3& a, const Vector3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// The work lists of one fast-rebuild pass.
struct FastRebuild
{
    enum
    {
        kMaxRoots = 256,
        kMaxHeldPlayers = 8,
    };
    struct Entry
    {
        InstanceHandle m_instance;
        bool m_withChildren;
    };
    Instance* m_roots[kMaxRoots];
    uint32 m_numRoots = 0;
    Instance* m_held[kMaxHeldPlayers];
    uint32 m_numHeld = 0;
    Entry m_queue[kMaxInstances];
    uint32 m_head = 0;
    uint32 m_tail = 0;

    // Instances whose animation has a graph wait in the queue; the others are built at once.
    void QueueOrBuild(Instance* instance, bool withChildren)
    {
        if (IInstanceAnimation::Get()->HasGraph(instance) && m_tail < kMaxInstances)
            m_queue[m_tail++] = {instance->GetHandle(), withChildren};
        else
            TransformBuild::IG2BuildTransforms(instance, withChildren);
    }
    // Entries at the head whose animation has no graph any more.
    void BuildReadyHead()
    {
        while (m_head < m_tail)
        {
            const Entry& e = m_queue[m_head];
            Instance* instance = e.m_instance.GetInstance();
            if (instance && IInstanceAnimation::Get()->HasGraph(instance))
                break;
            if (instance)
                TransformBuild::IG2BuildTransforms(instance, e.m_withChildren);
            ++m_head;
        }
    }
    void Step(Instance* instance, const HierarchyComponent* hc)
    {
        const Instance* parent = hc ? hc->GetParent() : nullptr;
        const bool hasChildren = hc && hc->GetFirstChild();
        if (!parent && !hasChildren)
            QueueOrBuild(instance, true);
        else if (!parent)
        {
            KIV_ASSERT_MSG(m_numRoots < kMaxRoots - 1, "parents < (256-1)");
            if (m_numRoots < kMaxRoots)
            {
                m_roots[m_numRoots++] = instance;
                QueueOrBuild(instance, false);
            }
        }
        else if ((instance->flags & Instance::kFlagPlayer) && IGameNotifier::GetInstance()->OnFastRebuild(instance, 0))
        {
            KIV_ASSERT_MSG(m_numHeld < kMaxHeldPlayers, "held players");
            if (m_numHeld < kMaxHeldPlayers)
                m_held[m_numHeld++] = instance;
            QueueOrBuild(instance, true);
        }
        BuildReadyHead();
    }
    void Finish()
    {
        for (uint32 i = m_head; i < m_tail; ++i)
            if (Instance* instance = m_queue[i].m_instance.GetInstance())
                TransformBuild::IG2BuildTransforms(instance, m_queue[i].m_withChildren);
        m_head = m_tail = 0;
        for (uint32 r = m_numRoots; r-- > 0;)
        {
            const HierarchyComponent* hc = m_roots[r]->GetHierarchyComponent();
            uint32 guard = 0;
            for (Instance* child = hc ? hc->GetFirstChild() : nullptr; child && guard < kMaxInstances; ++guard)
            {
                TransformBuild::IG2BuildTransforms(child, true);
                const HierarchyComponent* chc = child->GetHierarchyComponent();
                child = chc ? chc->GetNextSibling() : nullptr;
            }
        }
        IInstanceAnimation::Get()->StartJobChain();
        TransformBuild::RunDeferred();
        TransformBuild::SetHierarchyOrder(false);
        for (uint32 i = 0; i < m_numHeld; ++i)
            IGameNotifier::GetInstance()->OnFastRebuild(m_held[i], 1);
    }
};
FastRebuild s_fastRebuildLists;
} // namespace

bool InstanceManager::IsFastRebuild()
{
    return s_fastRebuild.Get();
}

void InstanceManager::ProcessInstances(const MessageParams& frame)
{
    if (s_noProcessFunction.Get())
    {
        if (m_world && !m_suppressed)
            m_world->OnStreamFrameTime();
        return;
    }
    const bool processAll = !m_mainState2 && !m_suppressed;
    const bool fastRebuild = s_fastRebuild.Get();
    m_componentFallOut = ComponentObjectSys::GetFallOutHeight();
    if (m_world)
        m_world->OnStreamFrameTime();
    if (s_multicoreBuild.Get())
        TransformBuild::SetHierarchyOrder(true);
    FastRebuild* lists = fastRebuild ? &s_fastRebuildLists : nullptr;
    if (lists)
        lists->m_numRoots = lists->m_numHeld = lists->m_head = lists->m_tail = 0;
    for (Instance* instance = GetFirst(); instance;)
    {
        instance->flags &= uint16(~Instance::kFlagTransformsBuilt);
        if ((instance->flags & Instance::kFlagIntroSaved) && !instance->IsHeld())
        {
            instance = GetNext(instance);
            continue;
        }
        // The slot's component table reaches the core components without a look-up.
        ObjectComponent* oc = static_cast<ObjectComponent*>(instance->GetTableEntry(Instance::kPosObject));
        HierarchyComponent* hc = static_cast<HierarchyComponent*>(instance->GetTableEntry(Instance::kPosHierarchy));
        TransformComponent* tc = static_cast<TransformComponent*>(instance->GetTableEntry(Instance::kPosTransform));
        const bool alwaysActive = IsAlwaysActive(instance, oc, hc);
        const Vector3 d = instance->position - m_focus;
        const float d1 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (alwaysActive)
        {
            if (instance->flags & Instance::kFlagDeactivated)
                Instance::Activate(instance, true);
        }
        else if (tc)
        {
            // Outside only beyond the activation distance from both the
            // position and the root matrix; the root and the drawable's
            // choice of distance are read only when the position is beyond
            // one of the two distances.
            const float a0 = tc->m_paramFloat[0];
            const float a1 = tc->m_paramFloat[1];
            bool outside = false;
            if ((a0 > 0.0f && a0 * a0 < d1) || (a1 > 0.0f && a1 * a1 < d1))
            {
                const InstanceDrawable* drawable =
                    static_cast<const InstanceDrawable*>(instance->GetTableEntry(Instance::kPosDrawable));
                const uint8 both = InstanceDrawable::kRequested | InstanceDrawable::kDrawn;
                const bool first = (instance->flags & Instance::kFlagUberMain) ||
                                   (drawable && (drawable->GetFlags() & both) == both);
                const float act = first ? a0 : a1;
                if (act > 0.0f && act * act < d1)
                {
                    float d2 = d1;
                    if (tc->HasMatrices() && !(tc->m_flags & TransformComponent::kRebuild))
                    {
                        const Vector3 r = tc->GetCurrentPool()[0].GetTranslation() - m_focus;
                        d2 = r.x * r.x + r.y * r.y + r.z * r.z;
                    }
                    outside = act * act < d2;
                }
            }
            if (!outside || (tc->m_flags & TransformComponent::kMoved))
            {
                if (instance->flags & Instance::kFlagDeactivated)
                    Instance::Activate(instance, true);
            }
            else if (m_deactivation)
            {
                if (m_deactivation(instance))
                    Instance::Deactivate(instance, true);
                else
                    Instance::Activate(instance, true);
            }
            else
                Instance::Deactivate(instance, true);

            const float r = tc->m_radialRemoval;
            if (!(instance->flags & Instance::kFlagUberSection) && r != 0.0f && d1 > r * r)
            {
                Instance* next = GetNext(instance);
                Instance::QueueForRemoval(instance);
                IntroComponent* ic = instance->GetIntroComponent();
                const StreamComponent* sc = instance->GetStreamComponent();
                if (m_world && ic && ic->m_intro)
                    m_world->OnRadialRemoval(instance, ic->m_intro, sc ? sc->m_introUnit : 0);
                instance = next;
                continue;
            }
        }
        const bool deactivated = (instance->flags & Instance::kFlagDeactivated) != 0;
        if (fastRebuild && deactivated)
        {
            instance = GetNext(instance);
            continue;
        }

        const uint32 family = objdata::FamilyOfRecord(instance->data);
        const uint32 f1 = objdata::Flags1Of(instance->object);
        const bool process = processAll || (((f1 & objdata::kF1ProcessInState2) || !m_mainState2) &&
                                            ((instance->flags & Instance::kFlagAlwaysProcess) || !m_suppressed));
        if (process)
            ProcessOne(instance, oc, tc, family, f1, deactivated, frame);
        if (lists && !(instance->flags & Instance::kFlagDeactivated) && !instance->IsBeingRemoved())
        {
#if !KIV_FINAL
            DebugTimeScope timer(s_fastRebuildTimer);
#endif
            lists->Step(instance, hc);
        }
        // The next link is read after the step: the step may have removed
        // instances (only marked, never unlinked during the walk).
        instance = GetNext(instance);
    }
    if (lists)
        lists->Finish();
    else
        TransformBuild::SetHierarchyOrder(false);
    if (m_world && !m_suppressed)
        m_world->OnStreamFrameTime();
}

void InstanceManager::ProcessOne(Instance* instance, ObjectComponent* oc, TransformComponent* tc, uint32 family,
                                 uint32 f1, bool deactivated, const MessageParams& frame)
{
    if (tc && (XyzDiffer(instance->position, instance->oldPosition) ||
               XyzDiffer(instance->rotation, instance->oldRotation)))
        tc->m_flags |= TransformComponent::kMoved;
    // A copy of another station's object keeps its previous place.
    if (instance->netHandle == 0 || Instance::IsNetMaster(instance))
    {
        instance->oldPosition = instance->position;
        instance->oldRotation = instance->rotation;
    }
    if ((instance->flags & Instance::kFlagNpc) && m_npcStep)
        m_npcStep(instance, frame);
    const bool componentBuilt = family == kFamilyUberObject || family == kFamilyComponentObject;
    if (oc && !(oc->m_flags & ObjectComponent::kSuspended))
    {
        if (componentBuilt)
        {
            // The component object step runs the process function and the
            // fall-out check; without either there is nothing to call.
            if (!deactivated && (oc->m_family.m_process || instance->position.z < m_componentFallOut))
                ComponentObjectSys::ProcessInstance(instance, frame);
        }
        else
        {
            SplineComponent* spline = static_cast<SplineComponent*>(instance->m_splineComponent);
            if (spline && spline->HasMultiSpline())
            {
                if (spline->IsUpdating())
                    spline->Update();
            }
            else if (spline && spline->IsActive())
                spline->Advance(frame.m_frameTime);
            if (oc->m_family.m_process && !(instance->flags & Instance::kFlagAnimationHalted))
            {
                KIV_ASSERT_MSG(oc->QueryInitFunctionCalled(), "objComp->QueryInitFunctionCalled()");
                if (!deactivated)
                    oc->m_family.m_process(instance, &frame);
            }
        }
        if (oc->m_family.m_collide && m_numAdditionalCollide < kAdditionalListSize)
        {
            const CollideComponent* cc =
                static_cast<const CollideComponent*>(instance->GetTableEntry(Instance::kPosCollide));
            const bool collideHeld = cc && (cc->m_flags & CollideComponent::kDirtyHidden) &&
                                     !(oc->m_flags & ObjectComponent::kFlag13);
            if (!collideHeld)
                m_additionalCollide[m_numAdditionalCollide++] = instance->handle;
        }
        if (oc->m_family.m_additionalAnim && m_numAdditionalAnim < kAdditionalListSize)
            m_additionalAnim[m_numAdditionalAnim++] = instance->handle;
    }
    // Fall-out check for plain families (component objects do their own).
    if (!componentBuilt && m_world && !(instance->flags & Instance::kFlagAnimationHalted) &&
        !(f1 & ((1u << 3) | (1u << 5))) && instance->position.z < m_world->GetFallOutHeight() &&
        !Instance::HasExemptAncestor(instance))
    {
        KIV_ASSERTF(false, "\"%s\" instance fell below %7.2f and was removed.", instance->name,
                    double(m_world->GetFallOutHeight()));
        Instance::QueueForRemoval(instance);
    }
}

void InstanceManager::ProcessAdditionalCollide(const MessageParams& frame)
{
    for (uint32 i = 0; i < m_numAdditionalCollide; ++i)
    {
        Instance* instance = m_additionalCollide[i].GetInstance();
        const ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
        if (oc && oc->m_family.m_collide)
            oc->m_family.m_collide(instance, &frame);
    }
    m_numAdditionalCollide = 0;
}

void InstanceManager::ProcessAdditionalAnim(const MessageParams& frame)
{
    for (uint32 i = 0; i < m_numAdditionalAnim; ++i)
    {
        Instance* instance = m_additionalAnim[i].GetInstance();
        const ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
        if (oc && oc->m_family.m_additionalAnim)
            oc->m_family.m_additionalAnim(instance, &frame);
    }
    m_numAdditionalAnim = 0;
}

void InstanceManager::DisplayInstances(const MessageParams& frame)
{
    for (Instance* instance = GetFirst(); instance; instance = GetNext(instance))
    {
        const ObjectComponent* oc = instance->GetObjectComponent();
        if (!oc || !oc->m_family.m_display || (instance->flags & Instance::kFlagAnimationHalted))
            continue;
        KIV_ASSERT_MSG(oc->QueryInitFunctionCalled(), "objComp->QueryInitFunctionCalled()");
        if (!(instance->flags & Instance::kFlagDeactivated))
            oc->m_family.m_display(instance, &frame);
    }
}
