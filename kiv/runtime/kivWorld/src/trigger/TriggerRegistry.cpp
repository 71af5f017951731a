// The trigger registries: planes, volumes and regions, explicit tracking,
// tracked instances and script types, trigger groups.
#include "kivWorld/trigger/TriggerManager.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/trigger/TriggerObjects.h"

#include "kivMath/Matrix.h"
#include "kivAnim/TransformComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include "TriggerState.h"

#include <cmath>

namespace kiv
{
namespace trigger
{
State& Get()
{
    static State s_state;
    return s_state;
}

TraceLog& Log()
{
    static TraceLog s_log("TriggerLog", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

Option<bool>& LogPlayers()
{
    return WorldOptions::LogPlayerTriggers();
}

Option<bool>& LogInstances()
{
    return WorldOptions::LogInstanceTriggers();
}

Option<bool>& SkewTrips()
{
    return WorldOptions::SkewCheatingPlayerTrips();
}

float HeightOf(const Instance* instance)
{
    return Get().height ? Get().height(instance) : 0.0f;
}

bool IsRemote(const Instance* instance)
{
    return Get().remote && Get().remote(instance);
}

bool SkewMode()
{
    return Get().skew && Get().skew();
}

bool IsPlayerType(const Instance* instance)
{
    return instance && instance->object && (objdata::Flags1Of(instance->object) & 0x8u);
}

Vector3 MatrixPoint(Instance* instance, bool previous)
{
    const float h = HeightOf(instance);
    const Vector3 local(0.0f, 0.0f, h, 1.0f);
    const TransformComponent* tc = instance->GetTransformComponent();
    if (tc && tc->HasMatrices())
    {
        const Matrix* m = previous ? tc->GetPreviousPool() : tc->GetCurrentPool();
        if (m)
            return m->TransformPoint(local);
    }
    // Without matrices: the instance's own position and rotation.
    Matrix m;
    m.BuildRotationZYX(previous ? instance->oldRotation : instance->rotation);
    const Vector3& p = previous ? instance->oldPosition : instance->position;
    m.Row(3) = Vector3(p.x, p.y, p.z, 1.0f);
    return m.TransformPoint(local);
}

void LogTrigger(const char* format, const char* subject, Instance* trigger)
{
    TraceLogPrintf(Log().GetIndex(), format, subject, trigger ? trigger->GetName() : "?");
}
} // namespace trigger

using namespace trigger;

namespace
{
uint64 TriggerQuery(Instance* instance, uint32 queryId)
{
    if (queryId == TriggerManager::kQueryTriggerSave)
        return 1;
    return Instance::DefaultQuery(instance, queryId);
}

void InstallTriggerQuery(Instance* instance)
{
    if (ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr)
        oc->m_family.m_query = &TriggerQuery;
}

template <class T>
int32 IndexIn(const Array<T*>& list, const T* item)
{
    for (uint32 i = 0; i < list.size(); ++i)
        if (list[i] == item)
            return int32(i);
    return -1;
}

template <class T>
void RemoveAtMovingLast(Array<T>& list, uint32 index)
{
    list[index] = list[list.size() - 1];
    list.pop_back();
}

void ThreadPool()
{
    State& s = Get();
    s.freeTrackers = nullptr;
    for (uint32 i = TriggerManager::kTrackerPoolSize; i-- > 0;)
    {
        s.pool[i] = TriggerTracker{s.freeTrackers, nullptr, nullptr, InstanceHandle()};
        s.freeTrackers = &s.pool[i];
    }
    s.poolThreaded = true;
}

void FreeTracker(TriggerTracker* t)
{
    State& s = Get();
    *t = TriggerTracker{s.freeTrackers, nullptr, nullptr, InstanceHandle()};
    s.freeTrackers = t;
}

// Unlinks `t` from the list at `head`; false when it is not there.
bool UnlinkFromVolume(TriggerTracker** head, TriggerTracker* t)
{
    for (TriggerTracker** p = head; *p; p = &(*p)->next)
        if (*p == t)
        {
            *p = t->next;
            return true;
        }
    return false;
}

bool UnlinkFromComponent(TriggerComponent* tc, TriggerTracker* t)
{
    for (TriggerTracker** p = &tc->m_trackers; *p; p = &(*p)->nextOfInstance)
        if (*p == t)
        {
            *p = t->nextOfInstance;
            return true;
        }
    return false;
}

void StopOne(TriggerTracker** head, TriggerTracker* t)
{
    UnlinkFromVolume(head, t);
    Instance* subject = t->subject.GetInstance();
    TriggerComponent* tc =
        subject ? static_cast<TriggerComponent*>(subject->GetComponent(Instance::kTriggerComponent)) : nullptr;
    KIV_ASSERT_MSG(tc, "tc");
    if (tc)
    {
        const bool found = UnlinkFromComponent(tc, t);
        KIV_ASSERT_MSG(found, "*ppTracker");
        KIV_UNUSED(found);
    }
    FreeTracker(t);
}
} // namespace

// --- Trigger objects

void TriggerObject::AddListener(uint32 typeId, ITriggerListenerNode* node)
{
    for (ListenerEntry& e : m_listeners)
        if (e.typeId == typeId)
        {
            e.nodes.push_back(node);
            TriggerManager::AddTrackedObjectType(typeId);
            return;
        }
    ListenerEntry e;
    e.typeId = typeId;
    e.nodes.push_back(node);
    m_listeners.push_back(e);
    TriggerManager::AddTrackedObjectType(typeId);
}

void TriggerObject::RemoveListener(uint32 typeId, ITriggerListenerNode* node)
{
    for (uint32 i = 0; i < m_listeners.size(); ++i)
    {
        ListenerEntry& e = m_listeners[i];
        if (e.typeId != typeId)
            continue;
        for (uint32 k = 0; k < e.nodes.size(); ++k)
            if (e.nodes[k] == node)
            {
                e.nodes.erase(e.nodes.begin() + k);
                TriggerManager::RemoveTrackedObjectType(typeId);
                break;
            }
        if (e.nodes.empty())
            m_listeners.erase(m_listeners.begin() + i);
        return;
    }
}

TriggerPlane::TriggerPlane(Instance* carrier, float halfWidth, float halfHeight)
    : TriggerObject(carrier),
      m_flags(kEnabled | kPlayers),
      m_halfWidth(halfWidth),
      m_halfHeight(halfHeight),
      m_radius(std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight))
{
}

TriggerPlane::~TriggerPlane()
{
    if (IndexIn(Get().planes, static_cast<TriggerPlane*>(this)) >= 0)
        TriggerManager::UnregisterPlane(this);
    for (const ListenerEntry& e : m_listeners)
        for (uint32 k = 0; k < e.nodes.size(); ++k)
            TriggerManager::RemoveTrackedObjectType(e.typeId);
}

TriggerVolume::TriggerVolume(Instance* carrier, int32 shape, const Vector3& halfExtents, float sphereRadius)
    : TriggerObject(carrier),
      m_flags(kPlayers | kInstances),
      m_shape(shape),
      m_radius(shape == kSphere ? sphereRadius
                                : std::sqrt(halfExtents.x * halfExtents.x + halfExtents.y * halfExtents.y +
                                            halfExtents.z * halfExtents.z)),
      m_halfExtents(halfExtents),
      m_sphereRadius(sphereRadius),
      m_rotationCopy(),
      m_previousOrientation(),
      m_currentOrientation(),
      m_groupKey(uint32(kNoGroup) << 16),
      m_regionHash(0),
      m_trackers(nullptr)
{
}

TriggerVolume::~TriggerVolume()
{
    TriggerManager::StopTrackingAll(&m_trackers);
    if (IndexIn(Get().volumes, static_cast<TriggerVolume*>(this)) >= 0)
        TriggerManager::UnregisterVolume(this);
    TriggerManager::ForgetTrigger(this);
    for (const ListenerEntry& e : m_listeners)
        for (uint32 k = 0; k < e.nodes.size(); ++k)
            TriggerManager::RemoveTrackedObjectType(e.typeId);
}

// --- Registration

void TriggerManager::RegisterPlane(TriggerPlane* plane)
{
    KIV_ASSERT_MSG(plane && plane->GetInstance(), "instance");
    if (!plane)
        return;
    InstallTriggerQuery(plane->GetInstance());
    State& s = Get();
    if (s.planes.size() >= kMaxPlanes)
        return;
    if (IndexIn(s.planes, plane) >= 0)
    {
        KIV_ASSERT_MSG(false, "false");
        return;
    }
    s.planes.push_back(plane);
}

void TriggerManager::UnregisterPlane(TriggerPlane* plane)
{
    State& s = Get();
    const int32 i = IndexIn(s.planes, plane);
    if (i < 0)
    {
        KIV_ASSERT_MSG(false, "false");
        return;
    }
    RemoveAtMovingLast(s.planes, uint32(i));
}

void TriggerManager::RegisterVolume(TriggerVolume* volume)
{
    KIV_ASSERT_MSG(volume && volume->GetInstance(), "instance");
    if (!volume)
        return;
    InstallTriggerQuery(volume->GetInstance());
    State& s = Get();
    bool inRegions = false;
    for (const Region& r : s.regions)
        inRegions = inRegions || r.volume == volume;
    if (IndexIn(s.volumes, volume) >= 0 || inRegions)
    {
        KIV_ASSERT_MSG(false, "false");
        return;
    }
    if (s.volumes.size() >= kMaxVolumes)
    {
        KIV_ASSERT_MSG(false, "s_numVolumes < e_maxVolumes");
        return;
    }
    s.volumes.push_back(volume);
    if (volume->GetRegion() != 0)
    {
        if (s.regions.size() >= kMaxRegions)
        {
            KIV_ASSERT_MSG(false, "s_numRegions < e_maxRegions");
            return;
        }
        s.regions.push_back(Region{volume->GetRegion(), volume});
    }
}

void TriggerManager::UnregisterVolume(TriggerVolume* volume)
{
    State& s = Get();
    for (uint32 i = 0; i < s.regions.size(); ++i)
        if (s.regions[i].volume == volume)
        {
            RemoveAtMovingLast(s.regions, i);
            break;
        }
    const int32 i = IndexIn(s.volumes, volume);
    if (i < 0)
    {
        KIV_ASSERT_MSG(false, "false");
        return;
    }
    RemoveAtMovingLast(s.volumes, uint32(i));
}

uint32 TriggerManager::GetNumPlanes()
{
    return Get().planes.size();
}

uint32 TriggerManager::GetNumVolumes()
{
    return Get().volumes.size();
}

uint32 TriggerManager::GetNumRegions()
{
    return Get().regions.size();
}

void TriggerManager::ForgetTrigger(const void* trigger)
{
    State& s = Get();
    for (VolumeEvent& e : s.volumeEvents)
        if (e.volume == trigger)
            e.volume = nullptr;
    for (TeamEvent& e : s.teamEvents)
        if (e.volume == trigger)
            e.volume = nullptr;
}

// --- Explicit tracking

void TriggerManager::InitTrackerPool()
{
    ThreadPool();
}

uint32 TriggerManager::GetFreeTrackers()
{
    uint32 n = 0;
    for (TriggerTracker* t = Get().freeTrackers; t; t = t->next)
        ++n;
    return n;
}

TriggerComponent* TriggerManager::GetTriggerComponent(Instance* instance)
{
    if (!instance)
        return nullptr;
    TriggerComponent* tc = static_cast<TriggerComponent*>(instance->GetComponent(Instance::kTriggerComponent));
    if (!tc)
    {
        tc = KIV_NEW(TriggerComponent, kMemTagMisc, instance);
        if (tc)
            instance->AddComponent(Instance::kTriggerComponent, tc);
    }
    return tc;
}

bool TriggerManager::StartTracking(TriggerTracker** head, Instance* subject)
{
    State& s = Get();
    if (!head || !subject)
        return false;
    if (!s.poolThreaded)
        ThreadPool();
    for (TriggerTracker* t = *head; t; t = t->next)
        if (t->subject.GetInstance() == subject)
            return true;
    TriggerTracker* t = s.freeTrackers;
    if (!t)
        return false;
    TriggerComponent* tc = GetTriggerComponent(subject);
    if (!tc)
        return false;
    s.freeTrackers = t->next;
    t->subject = subject->GetHandle();
    t->ownerHead = head;
    t->nextOfInstance = tc->m_trackers;
    tc->m_trackers = t;
    t->next = *head;
    *head = t;
    return true;
}

void TriggerManager::StopTracking(TriggerTracker** head, Instance* subject)
{
    if (!head || !subject)
        return;
    for (TriggerTracker* t = *head; t; t = t->next)
        if (t->subject.GetInstance() == subject)
        {
            StopOne(head, t);
            return;
        }
}

void TriggerManager::StopTrackingAll(TriggerTracker** head)
{
    while (head && *head)
        StopOne(head, *head);
}

void TriggerComponent::ReleaseTrackers()
{
    while (TriggerTracker* t = m_trackers)
    {
        m_trackers = t->nextOfInstance;
        const bool found = t->ownerHead && UnlinkFromVolume(t->ownerHead, t);
        KIV_ASSERT_MSG(found, "*ppTriggerTracker");
        KIV_UNUSED(found);
        FreeTracker(t);
    }
}

void TriggerManager::OnInstanceReleased(Instance* instance)
{
    if (!instance)
        return;
    UntrackInstance(instance);
    if (TriggerComponent* tc =
            static_cast<TriggerComponent*>(instance->RemoveComponent(Instance::kTriggerComponent)))
    {
        tc->ReleaseTrackers();
        KIV_DELETE(tc);
    }
}

// --- Tracked instances and types

void TriggerManager::TrackInstance(Instance* instance)
{
    if (!instance)
        return;
    TrackedEntry e;
    e.instance = instance;
    e.halfLength = 0.0f;
    ComputeSweptPoints(instance, &e.mid, &e.halfLength, &e.previous, &e.current);
    Get().tracked.push_back(e);
    GetTriggerComponent(instance);
}

void TriggerManager::UntrackInstance(Instance* instance)
{
    Array<TrackedEntry>& list = Get().tracked;
    for (uint32 i = 0; i < list.size(); ++i)
        if (list[i].instance == instance)
        {
            list.erase(list.begin() + i);
            return;
        }
}

uint32 TriggerManager::GetNumTrackedInstances()
{
    return Get().tracked.size();
}

void TriggerManager::AddTrackedObjectType(uint32 typeId)
{
    State& s = Get();
    if (TrackedType* t = s.types.FindValue(typeId))
    {
        ++t->refCount;
        return;
    }
    TrackedType t;
    t.refCount = 1;
    s.types.insert(typeId, t);
}

void TriggerManager::RemoveTrackedObjectType(uint32 typeId)
{
    State& s = Get();
    auto it = s.types.find(typeId);
    KIV_ASSERT_MSG(it != s.types.end(), "it != s_trackedObjectTypes.end()");
    if (it == s.types.end())
        return;
    if (--it.value().refCount == 0)
        s.types.erase(it);
}

bool TriggerManager::IsTrackedObjectType(uint32 typeId)
{
    return Get().types.FindValue(typeId) != nullptr;
}

void TriggerManager::AddInstanceToTrackedTypes(Instance* instance)
{
    State& s = Get();
    if (!instance || !s.scriptType)
        return;
    for (auto it = s.types.begin(); it != s.types.end(); ++it)
        if (it.value().processed && s.scriptType(instance, it.key()))
            it.value().handles.push_back(instance->GetHandle());
}

void TriggerManager::AddTriggerGroupNode(ITriggerGroupNode* node, uint16 unitId, uint16 group, uint32 typeId)
{
    State& s = Get();
    const uint32 key = (uint32(group) << 16) | unitId;
    Array<GroupMember>* members = s.groups.FindValue(key);
    if (!members)
        members = &s.groups.insert(key, Array<GroupMember>()).value();
    members->push_back(GroupMember{node, typeId});
    AddTrackedObjectType(typeId);
}

void TriggerManager::RemoveTriggerGroupNode(ITriggerGroupNode* node, uint16 unitId, uint16 group, uint32 typeId)
{
    State& s = Get();
    const uint32 key = (uint32(group) << 16) | unitId;
    auto it = s.groups.find(key);
    if (it == s.groups.end())
    {
        KIV_ASSERTF(false, "TriggerManager::RemoveTriggerGroupNode could not find TriggerGroup for stream %d and group %d!",
                    int(unitId), int(group));
        return;
    }
    RemoveTrackedObjectType(typeId);
    Array<GroupMember>& members = it.value();
    if (members.size() == 1)
    {
        KIV_ASSERT_MSG(members[0].node == node, "TriggerManager::RemoveTriggerGroupNode could not find the requested node!");
        s.groups.erase(it);
        return;
    }
    for (uint32 i = 0; i < members.size(); ++i)
        if (members[i].node == node)
        {
            RemoveAtMovingLast(members, i);
            return;
        }
    KIV_ASSERT_MSG(false, "TriggerManager::RemoveTriggerGroupNode could not find the requested node!");
}

uint32 TriggerManager::GetTriggerGroupSize(uint16 unitId, uint16 group)
{
    const Array<GroupMember>* members = Get().groups.FindValue((uint32(group) << 16) | unitId);
    return members ? members->size() : 0;
}

// --- Queries

bool TriggerManager::GetRegion(uint32* regionHash, Instance* instance)
{
    for (const Region& r : Get().regions)
    {
        const int32 result = TestVolume(instance, r.volume, true, true, nullptr, nullptr);
        if (result == kStay || result == kEnter)
        {
            if (regionHash)
                *regionHash = r.hash;
            return true;
        }
    }
    return false;
}

// --- The game's side

void TriggerManager::SetPlayers(ITriggerPlayers* players)
{
    Get().players = players;
}

ITriggerPlayers* TriggerManager::GetPlayers()
{
    return Get().players;
}

void TriggerManager::SetScriptTypeQuery(ScriptTypeQuery query)
{
    Get().scriptType = query;
}

void TriggerManager::SetWorldQueries(HeightQuery height, InstanceQuery remote, StateQuery skew, StateQuery networked)
{
    State& s = Get();
    s.height = height;
    s.remote = remote;
    s.skew = skew;
    s.networked = networked;
}

void TriggerManager::Reset()
{
    State& s = Get();
    s.planes.clear();
    s.volumes.clear();
    s.regions.clear();
    s.tracked.clear();
    s.types.clear();
    s.groups.clear();
    s.teleports.clear();
    s.refreshed.clear();
    s.groupStates.clear();
    s.volumeEvents.clear();
    s.teamEvents.clear();
    s.teamCompositionChanged = true;
    ThreadPool();
}
} // namespace kiv
