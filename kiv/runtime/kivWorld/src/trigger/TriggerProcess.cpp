// The per-frame trigger processing: planes raise their events at once,
// volume events are queued and raised after every volume was evaluated.
#include "kivWorld/trigger/TriggerManager.h"

#include "kivWorld/trigger/TriggerObjects.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivSys/Assert.h"

#include "TriggerState.h"

#include <cmath>

namespace kiv
{
using namespace trigger;

namespace
{
struct PlayerState
{
    Instance* instance;
    Vector3 mid, previous, current;
    float halfLength;
    bool skip;
    bool dead;
    bool remote;
};

Vector3 Mid(const Vector3& a, const Vector3& b)
{
    return Vector3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 0.0f);
}

float Distance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The trigger's midpoint and radius over the frame.
void TriggerSphere(const Instance* carrier, float boundingRadius, Vector3* mid, float* radius)
{
    *mid = Mid(carrier->position, carrier->oldPosition);
    *radius = Distance(carrier->position, carrier->oldPosition) * 0.5f + boundingRadius;
}

bool QuickPass(const Vector3& subjectMid, float subjectHalf, const Vector3& mid, float radius)
{
    const float r = subjectHalf + radius;
    const float dx = subjectMid.x - mid.x, dy = subjectMid.y - mid.y, dz = subjectMid.z - mid.z;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

bool Same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool IsStale(const InstanceHandle& h)
{
    return h.IsNull() || h.m_index >= 3000 || h.GetInstance() == nullptr;
}

bool SkewBlocked()
{
    return SkewMode() && !SkewTrips().Get();
}

const char* NameOf(const Instance* i)
{
    return i ? i->GetName() : "?";
}

enum PlaneEventPair
{
    kPlayerInstanceEvents,
    kTrackedInstanceEvents,
    kPlayerEvents,
};

// Logs a crossing (when asked) and raises the plane event of its side.
void RaisePlaneCrossing(TriggerPlane* plane, Instance* subject, int32 side, PlaneEventPair pair, bool log,
                        bool prefixed, const char* subjectText)
{
    const bool blue = side == TriggerManager::kBlue;
    if (log)
    {
        const char* format = prefixed ? (blue ? "TRIGGER: %s through blue side of trigger plane %s\n"
                                              : "TRIGGER: %s through orange side of trigger plane %s\n")
                                      : (blue ? "%s through blue side of trigger plane %s\n"
                                              : "%s through orange side of trigger plane %s\n");
        LogTrigger(format, subjectText, plane->GetInstance());
    }
    switch (pair)
    {
    case kPlayerInstanceEvents:
        blue ? plane->OnPlayerInstanceBlue(subject) : plane->OnPlayerInstanceOrange(subject);
        break;
    case kTrackedInstanceEvents:
        blue ? plane->OnTrackedInstanceBlue(subject) : plane->OnTrackedInstanceOrange(subject);
        break;
    case kPlayerEvents:
        blue ? plane->OnPlayerBlue(subject) : plane->OnPlayerOrange(subject);
        break;
    }
}

void PostVolumeEvent(int32 kind, TriggerVolume* volume, Instance* subject, int32 state,
                     const Array<ITriggerListenerNode*>* nodes)
{
    if (LogInstances().Get())
        LogTrigger((kind == 5 || kind == 7 || kind == 9) ? "%s exited volume %s\n" : "%s entered volume %s\n",
                   NameOf(subject), volume->GetInstance());
    Get().volumeEvents.push_back(
        VolumeEvent{kind, volume, subject ? subject->GetHandle() : InstanceHandle(), state, nodes});
}

void Queue(int32 kind, TriggerVolume* volume, Instance* subject, int32 state)
{
    Get().volumeEvents.push_back(VolumeEvent{kind, volume, subject ? subject->GetHandle() : InstanceHandle(), state,
                                             nullptr});
}

void NoteGroupState(Instance* instance, TriggerVolume* volume, uint8 note)
{
    if (volume->GetGroupNumber() == TriggerVolume::kNoGroup)
        return;
    State& s = Get();
    Array<GroupFlags>* entries = s.groupStates.FindValue(instance->introUniqueID);
    if (!entries)
        entries = &s.groupStates.insert(instance->introUniqueID, Array<GroupFlags>()).value();
    for (GroupFlags& g : *entries)
        if (g.key == volume->m_groupKey)
        {
            g.flags |= note;
            return;
        }
    entries->push_back(GroupFlags{volume->m_groupKey, note});
}

bool VolumeRefreshed(const TriggerVolume* volume)
{
    return TriggerManager::IsRefreshed(volume->GetInstance()->introUniqueID);
}

void ProcessTrackedSubject(TriggerVolume* volume, Instance* instance, const Vector3* previous, const Vector3* current)
{
    const uint32 f = volume->m_flags;
    bool a = (f & TriggerVolume::kInstances) != 0;
    bool b = (f & TriggerVolume::kInstancesBefore) != 0;
    if (IsRemote(instance))
    {
        a = a && (f & TriggerVolume::kRemote);
        b = b && (f & TriggerVolume::kRemoteBefore);
    }
    const int32 result = TriggerManager::TestVolume(instance, volume, a, b, previous, current);
    if (result == TriggerManager::kOutside)
        return;
    const int32 state = TriggerManager::GetSubjectState(instance);
    const bool log = LogInstances().Get();
    if (result == TriggerManager::kEnter)
    {
        if (log)
            LogTrigger("TRIGGER: %s entered volume %s\n", NameOf(instance), volume->GetInstance());
        Queue(2, volume, instance, state);
    }
    else if (result == TriggerManager::kExit)
    {
        if (log)
            LogTrigger("TRIGGER: %s exited volume %s\n", NameOf(instance), volume->GetInstance());
        Queue(3, volume, instance, state);
    }
    else if (state == 1 || VolumeRefreshed(volume))
    {
        if (log)
            LogTrigger("TRIGGER: %s inside volume %s\n", NameOf(instance), volume->GetInstance());
        Queue(2, volume, instance, state);
    }
}

void ProcessTypedSubject(TriggerVolume* volume, Instance* instance, const Array<ITriggerListenerNode*>* nodes,
                         bool groupMode)
{
    const bool a = (volume->m_flags & TriggerVolume::kInstances) != 0;
    const bool b = (volume->m_flags & TriggerVolume::kInstancesBefore) != 0;
    const int32 result = TriggerManager::TestVolume(instance, volume, a, b, nullptr, nullptr);
    const int32 state = TriggerManager::GetSubjectState(instance);
    const bool reannounce = result == TriggerManager::kStay && (state == 1 || VolumeRefreshed(volume));
    if (result == TriggerManager::kEnter || reannounce)
    {
        if (groupMode)
            NoteGroupState(instance, volume, kNoteEntered);
        else
            PostVolumeEvent(8, volume, instance, state, nodes);
    }
    else if (result == TriggerManager::kExit)
    {
        if (groupMode)
            NoteGroupState(instance, volume, kNoteExited);
        else
            PostVolumeEvent(9, volume, instance, state, nodes);
    }
    else if (result == TriggerManager::kStay && groupMode)
        NoteGroupState(instance, volume, kNoteInside);
}

void ProcessTeams(TriggerVolume* volume, const bool* inside, uint32 numPlayers)
{
    ITriggerPlayers* players = Get().players;
    if (numPlayers > TriggerManager::kMaxPlayers)
    {
        KIV_ASSERT_MSG(false, "nPlayers <= kMaxPlayers");
        return;
    }
    bool allInside[TriggerManager::kNumTeams];
    bool present[TriggerManager::kNumTeams];
    for (uint32 t = 0; t < TriggerManager::kNumTeams; ++t)
    {
        allInside[t] = true;
        present[t] = false;
    }
    for (uint32 i = 0; i < numPlayers; ++i)
    {
        KIV_ASSERT_MSG(players && players->GetInstance(i), "pPlayer");
        if (!players)
            continue;
        const int32 team = players->GetTeam(i);
        if (team < 1)
            continue;
        if (team >= int32(TriggerManager::kNumTeams))
        {
            KIV_ASSERT_MSG(false, "pPlayer->GetTeam() < vuv::GameTeam_Max");
            continue;
        }
        present[team] = true;
        if (!inside[i])
            allInside[team] = false;
    }
    for (uint32 t = 0; t < TriggerManager::kNumTeams; ++t)
        Get().teamEvents.push_back(TeamEvent{volume, int32(t), allInside[t] && present[t]});
}

// Walks a tracked type's handles, dropping stale ones (the last moves in).
template <class F>
void ForEachLiveHandle(TrackedType& type, F visit)
{
    Array<InstanceHandle>& handles = type.handles;
    for (uint32 i = 0; i < handles.size();)
    {
        if (IsStale(handles[i]))
        {
            handles[i] = handles[handles.size() - 1];
            handles.pop_back();
            continue;
        }
        visit(handles[i].GetInstance());
        ++i;
    }
}

// The live instances of one tracked type against a volume: those that did
// not move near a volume that did not move are skipped.
void ProcessTypedList(TriggerVolume* volume, uint32 typeId, const Vector3& mid, float radius, bool moved,
                      const Array<ITriggerListenerNode*>* nodes, bool groupMode)
{
    TrackedType* type = Get().types.FindValue(typeId);
    KIV_ASSERT_MSG(type, "oit != s_trackedObjectTypes.end()");
    if (!type)
        return;
    ForEachLiveHandle(*type, [&](Instance* i) {
        if (!moved && Same(i->position, i->oldPosition) && !TriggerManager::IsRefreshed(i->introUniqueID))
            return;
        if (!TriggerManager::VolumeQuickReject(i, mid, radius))
            return;
        ProcessTypedSubject(volume, i, nodes, groupMode);
    });
}

void RaiseVolumeEvent(const VolumeEvent& e)
{
    TriggerVolume* v = e.volume;
    Instance* subject = e.subject.IsNull() ? nullptr : e.subject.GetInstance();
    if ((e.kind == 8 || e.kind == 9) && e.nodes && subject)
        for (ITriggerListenerNode* node : *e.nodes)
            node->SetInputInt(e.kind == 8 ? "OnInstanceIn" : "OnInstanceOut", int32(subject->introUniqueID));
    switch (e.kind)
    {
    case 0: v->OnPlayerInstanceEnter(subject, e.state); break;
    case 1: v->OnPlayerInstanceExit(subject, e.state); break;
    case 2: v->OnTrackedInstanceEnter(subject, e.state); break;
    case 3: v->OnTrackedInstanceExit(subject, e.state); break;
    case 4: v->OnPlayerEnter(subject, e.state); break;
    case 5: v->OnPlayerExit(subject, e.state); break;
    case 6: v->OnDeadPlayerEnter(subject, e.state); break;
    case 7: v->OnDeadPlayerExit(subject, e.state); break;
    case 8: v->OnTypedInstanceEnter(subject, e.state); break;
    case 9: v->OnTypedInstanceExit(subject, e.state); break;
    default: KIV_ASSERT_MSG(false, "0"); break;
    }
}
} // namespace

void TriggerManager::RefreshInstance(Instance* instance)
{
    if (instance && !IsRefreshed(instance->introUniqueID))
        Get().refreshed.insert(instance->introUniqueID, true);
}

bool TriggerManager::IsRefreshed(uint32 introUniqueId)
{
    return Get().refreshed.FindValue(introUniqueId) != nullptr;
}

int32 TriggerManager::GetSubjectState(Instance* instance)
{
    if (IsRefreshed(instance->introUniqueID))
        return 1;
    return IsTeleported(instance->introUniqueID) ? 2 : 0;
}

void TriggerManager::ReserveTeamEvents()
{
    if (Get().teamCompositionChanged)
        Get().teamEvents.reserve(kTeamEventReserve);
}

void TriggerManager::SetTeamCompositionChanged()
{
    Get().teamCompositionChanged = true;
}

void TriggerManager::Process()
{
    State& s = Get();
    ITriggerPlayers* players = s.players;
    const bool logPlayers = LogPlayers().Get();
    const bool logInstances = LogInstances().Get();

    // 1. Players.
    PlayerState ps[kMaxPlayers];
    uint32 numPlayers = players ? players->GetCount() : 0;
    const uint32 walked = numPlayers < kMaxPlayers ? numPlayers : kMaxPlayers;
    const bool networked = s.networked && s.networked();
    for (uint32 i = 0; i < walked; ++i)
    {
        PlayerState& p = ps[i];
        p.instance = players->GetInstance(i);
        p.dead = players->IsDead(i);
        p.remote = players->IsRemote(i);
        p.skip = p.dead || (networked && players->IsHidden(i));
        if (p.instance)
            ComputeSweptPoints(p.instance, &p.mid, &p.halfLength, &p.previous, &p.current);
    }

    // 2. Tracked instances.
    for (TrackedEntry& e : s.tracked)
        ComputeSweptPoints(e.instance, &e.mid, &e.halfLength, &e.previous, &e.current);

    // 3. Typed-instance discovery.
    bool unprocessed = false;
    for (auto it = s.types.begin(); it != s.types.end(); ++it)
        unprocessed = unprocessed || !it.value().processed;
    if (unprocessed)
    {
        InstanceManager& im = InstanceManager::Get();
        for (Instance* i = im.GetFirst(); i; i = im.GetNext(i))
            for (auto it = s.types.begin(); it != s.types.end(); ++it)
                if (!it.value().processed && s.scriptType && s.scriptType(i, it.key()))
                    it.value().handles.push_back(i->GetHandle());
        for (auto it = s.types.begin(); it != s.types.end(); ++it)
            it.value().processed = true;
    }

    // 4. Planes.
    for (uint32 pi = 0; pi < s.planes.size(); ++pi)
    {
        TriggerPlane* plane = s.planes[pi];
        if (!(plane->m_flags & TriggerPlane::kEnabled) || !plane->GetInstance())
            continue;
        Vector3 mid;
        float radius;
        TriggerSphere(plane->GetInstance(), plane->m_radius, &mid, &radius);
        int32 side = kBlue;
        for (TrackedEntry& e : s.tracked)
        {
            if (!QuickPass(e.mid, e.halfLength, mid, radius))
                continue;
            Instance* i = e.instance;
            if (IsPlayerType(i))
            {
                const int32 pidx = players ? players->FindPlayer(i) : -1;
                if (SkewBlocked() || (pidx >= 0 && players->IsDead(uint32(pidx))) ||
                    !(plane->m_flags & TriggerPlane::kPlayers))
                    continue;
                if (IsRemote(i) && !(plane->m_flags & TriggerPlane::kRemotePlayers))
                    continue;
                if (TestPlaneCrossing(i, plane, &side, mid, radius, true))
                    RaisePlaneCrossing(plane, i, side, kPlayerInstanceEvents, logPlayers, true, "Player");
            }
            else
            {
                if (TestPlaneCrossing(i, plane, &side, mid, radius, true))
                    RaisePlaneCrossing(plane, i, side, kTrackedInstanceEvents, logInstances, true, NameOf(i));
            }
        }
        if (!SkewBlocked())
        {
            for (uint32 i = 0; i < walked; ++i)
            {
                PlayerState& p = ps[i];
                if (!p.instance || p.skip || !(plane->m_flags & TriggerPlane::kPlayers) ||
                    !QuickPass(p.mid, p.halfLength, mid, radius))
                    continue;
                if (p.remote && !(plane->m_flags & TriggerPlane::kRemotePlayers))
                    continue;
                if (TestPlaneCrossing(p.instance, plane, &side, mid, radius, true))
                    RaisePlaneCrossing(plane, p.instance, side, kPlayerEvents, logPlayers, false, NameOf(p.instance));
            }
        }
        for (const TriggerObject::ListenerEntry& entry : plane->GetListeners())
        {
            TrackedType* type = s.types.FindValue(entry.typeId);
            KIV_ASSERT_MSG(type, "oit != s_trackedObjectTypes.end()");
            if (!type)
                continue;
            ForEachLiveHandle(*type, [&](Instance* i) {
                if (!TestPlaneCrossing(i, plane, &side, mid, radius, false))
                    return;
                RaisePlaneCrossing(plane, i, side, kTrackedInstanceEvents, logInstances, false, NameOf(i));
                for (ITriggerListenerNode* node : entry.nodes)
                    node->SetInputInt(side == kBlue ? "OnInstanceBlue" : "OnInstanceOrange", int32(i->introUniqueID));
            });
        }
    }

    // 5. Volumes.
    for (uint32 vi = 0; vi < s.volumes.size(); ++vi)
    {
        TriggerVolume* volume = s.volumes[vi];
        Instance* carrier = volume->GetInstance();
        if (!carrier)
            continue;
        Vector3 mid;
        float radius;
        TriggerSphere(carrier, volume->m_radius, &mid, &radius);
        const bool moved = !Same(carrier->position, carrier->oldPosition) || !Same(carrier->rotation, carrier->oldRotation);
        if (!Same(carrier->rotation, volume->m_rotationCopy))
            volume->m_flags &= ~uint32(TriggerVolume::kOrientationsCached);
        const uint32 f = volume->m_flags;

        for (TriggerTracker* t = volume->m_trackers; t; t = t->next)
            if (Instance* i = t->subject.GetInstance())
                ProcessTrackedSubject(volume, i, nullptr, nullptr);

        for (TrackedEntry& e : s.tracked)
        {
            Instance* i = e.instance;
            if (IsRemote(i) && !(f & (TriggerVolume::kRemote | TriggerVolume::kRemoteBefore)))
                continue;
            if (!QuickPass(e.mid, e.halfLength, mid, radius))
                continue;
            if (IsPlayerType(i))
            {
                const int32 pidx = players ? players->FindPlayer(i) : -1;
                const bool dead = pidx >= 0 && players->IsDead(uint32(pidx));
                if (SkewBlocked() || (dead && !(f & TriggerVolume::kDeadPlayers)) ||
                    (!(f & (TriggerVolume::kPlayers | TriggerVolume::kPlayersBefore)) && !dead))
                    continue;
                bool a = (f & TriggerVolume::kPlayers) != 0, b = (f & TriggerVolume::kPlayersBefore) != 0;
                if (IsRemote(i))
                {
                    a = a && (f & TriggerVolume::kRemote);
                    b = b && (f & TriggerVolume::kRemoteBefore);
                }
                const int32 result = TestVolume(i, volume, a, b, &e.previous, &e.current);
                const int32 state = GetSubjectState(i);
                if (result == kEnter)
                    Queue(0, volume, i, state);
                else if (result == kExit)
                    Queue(1, volume, i, state);
                else if (result == kStay && (state == 1 || VolumeRefreshed(volume)))
                    Queue(0, volume, i, state);
            }
            else if (f & (TriggerVolume::kInstances | TriggerVolume::kInstancesBefore))
                ProcessTrackedSubject(volume, i, &e.previous, &e.current);
        }

        if ((f & (TriggerVolume::kPlayers | TriggerVolume::kPlayersBefore)) && !SkewBlocked())
        {
            bool changed = false;
            bool inside[kMaxPlayers] = {};
            for (uint32 pi = 0; pi < walked; ++pi)
            {
                PlayerState& p = ps[pi];
                if (!p.instance || !QuickPass(p.mid, p.halfLength, mid, radius) ||
                    (p.skip && !(f & TriggerVolume::kDeadPlayers)) ||
                    (p.remote && !(f & (TriggerVolume::kRemote | TriggerVolume::kRemoteBefore))))
                    continue;
                bool a = (f & TriggerVolume::kPlayers) != 0, b = (f & TriggerVolume::kPlayersBefore) != 0;
                if (p.remote)
                {
                    a = a && (f & TriggerVolume::kRemote);
                    b = b && (f & TriggerVolume::kRemoteBefore);
                }
                const int32 result = TestVolume(p.instance, volume, a, b, &p.previous, &p.current);
                const int32 state = GetSubjectState(p.instance);
                const bool deadKind = p.dead && (f & TriggerVolume::kDeadPlayers);
                if (result == kEnter || (result == kStay && (state == 1 || VolumeRefreshed(volume))))
                {
                    if (logPlayers)
                        LogTrigger(result == kEnter ? "TRIGGER: %s entered volume %s\n" : "TRIGGER: %s inside volume %s\n",
                                   "Player", carrier);
                    if (deadKind)
                    {
                        if (logInstances)
                            LogTrigger("%s entered volume %s\n", NameOf(p.instance), carrier);
                        Queue(6, volume, p.instance, state);
                    }
                    else
                        PostVolumeEvent(4, volume, p.instance, state, nullptr);
                    NoteGroupState(p.instance, volume, kNoteEntered);
                    changed = changed || result == kEnter;
                    inside[pi] = true;
                }
                else if (result == kExit)
                {
                    if (logPlayers)
                        LogTrigger("TRIGGER: %s exited volume %s\n", "Player", carrier);
                    PostVolumeEvent(deadKind ? 7 : 5, volume, p.instance, state, nullptr);
                    NoteGroupState(p.instance, volume, kNoteExited);
                    changed = true;
                }
                else if (result == kStay)
                {
                    NoteGroupState(p.instance, volume, kNoteInside);
                    inside[pi] = true;
                }
            }
            if (changed || s.teamCompositionChanged)
                ProcessTeams(volume, inside, numPlayers);
        }

        if (f & (TriggerVolume::kInstances | TriggerVolume::kInstancesBefore))
        {
            for (const TriggerObject::ListenerEntry& entry : volume->GetListeners())
                ProcessTypedList(volume, entry.typeId, mid, radius, moved, &entry.nodes, false);
        }

        if (volume->GetGroupNumber() != TriggerVolume::kNoGroup)
        {
            if (Array<GroupMember>* members = s.groups.FindValue(volume->m_groupKey))
            {
                for (const GroupMember& m : *members)
                    if (m.typeId != 0)
                        ProcessTypedList(volume, m.typeId, mid, radius, moved, nullptr, true);
            }
        }

        uint32& flags = volume->m_flags;
        flags = (flags & ~uint32(TriggerVolume::kPlayersBefore | TriggerVolume::kInstancesBefore |
                                 TriggerVolume::kRemoteBefore)) |
                ((flags & TriggerVolume::kPlayers) ? uint32(TriggerVolume::kPlayersBefore) : 0u) |
                ((flags & TriggerVolume::kInstances) ? uint32(TriggerVolume::kInstancesBefore) : 0u) |
                ((flags & TriggerVolume::kRemote) ? uint32(TriggerVolume::kRemoteBefore) : 0u);
    }

    // 6. The frame's notes.
    s.teleports.clear();
    s.teamCompositionChanged = false;
    s.refreshed.clear();

    // 7-9. The queues.
    for (uint32 i = 0; i < s.volumeEvents.size(); ++i)
    {
        const VolumeEvent e = s.volumeEvents[i];
        if (e.volume)
            RaiseVolumeEvent(e);
    }
    for (uint32 i = 0; i < s.teamEvents.size(); ++i)
    {
        const TeamEvent e = s.teamEvents[i];
        if (e.volume)
            e.volume->OnTeamPresence(e.team, e.allInside);
    }
    s.volumeEvents.clear();
    s.teamEvents.clear();

    // 10-11. Group transitions.
    for (auto it = s.groupStates.begin(); it != s.groupStates.end(); ++it)
    {
        Instance* instance = InstanceManager::Get().FindByIntroUniqueID(it.key());
        if (!instance)
            continue;
        const bool playerType = IsPlayerType(instance);
        for (const GroupFlags& g : it.value())
        {
            const bool entered = g.flags & kNoteEntered, exited = g.flags & kNoteExited, inside = g.flags & kNoteInside;
            int32 kind = 0;
            if (entered && !exited && !inside)
                kind = playerType ? 4 : 8;
            else if (exited && !entered && !inside)
                kind = playerType ? 5 : 9;
            if (!kind)
                continue;
            if (Array<GroupMember>* members = s.groups.FindValue(g.key))
                for (const GroupMember& m : *members)
                    if (playerType || (s.scriptType && s.scriptType(instance, m.typeId)))
                        m.node->OnTriggerGroupEvent(instance, kind);
        }
    }
    s.groupStates.clear();
}
} // namespace kiv
