// Signal crossings and stream portals.
#include "kivWorld/Signal.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/InstanceSave.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamComponentOps.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivCollide/CollisionMesh.h"
#include "kivFile/FileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/StreamComponent.h"
#include "kivResource/GameNotifier.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
SignalPlayerQuery s_remotePlayer = nullptr;
SignalPlayerQuery s_deadPlayer = nullptr;

Option<bool>& ShowSignalCross()
{
    return WorldOptions::ShowSignalCross();
}

Option<bool>& PrintSignalChecks()
{
    return WorldOptions::PrintStreamSignalChecks();
}

bool IsPlayer(const Instance* i)
{
    return i && (i->flags & Instance::kFlagPlayer);
}

Instance* ParentOf(const Instance* i)
{
    const HierarchyComponent* hc = i ? i->GetHierarchyComponent() : nullptr;
    return hc ? hc->GetParent() : nullptr;
}

int32 UnitIdOf(const Instance* i)
{
    const StreamComponent* sc = i ? i->GetStreamComponent() : nullptr;
    return sc ? sc->m_currentUnit : -1;
}

const char* ObjectNameOf(const Instance* i)
{
    return i && i->object ? objdata::NameOf(i->object) : "?";
}

const SignalRecord* FindSignalRecord(const LevelData* level, int16 id)
{
    const WorldData* w = level->worldData;
    for (uint32 i = 0; w && i < w->numSignals; ++i)
        if (w->signals[i].signalID == id)
            return &w->signals[i];
    return nullptr;
}

const StreamPortal* PortalOf(const LevelData* level, const SignalRecord* signal)
{
    const Terrain* t = level ? level->terrain : nullptr;
    if (!t || signal->portalIndex < 0 || uint32(signal->portalIndex) >= t->numStreamPortals)
        return nullptr;
    return &t->streamPortals[signal->portalIndex];
}

void MoveTo(Instance* instance, int32 to, int32 from)
{
    SetStreamUnit(instance, to);
    IGameNotifier::GetInstance()->OnStreamPortalHit(uint32(uintptr_t(instance)), uint32(to), uint32(from));
}
} // namespace

void SIGNAL_SetPlayerQueries(SignalPlayerQuery remote, SignalPlayerQuery dead)
{
    s_remotePlayer = remote;
    s_deadPlayer = dead;
}

uint32 SIGNAL_FindSignals(SignalHit* hits, const Vector3& start, const Vector3& end)
{
    uint32 n = 0;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits && n < MAX_SIGNALS_CHECKED; ++s)
    {
        StreamUnit& u = table[s];
        const Terrain* t = u.IsLoaded() && u.level ? u.level->terrain : nullptr;
        const TerrainGroup* g = t ? t->signalTerrainGroup : nullptr;
        if (!g)
            continue;
        for (uint32 m = 0; m < g->numCollisionMeshes && n < MAX_SIGNALS_CHECKED; ++m)
        {
            const CollisionMeshInstance* mi = g->collisionMeshes[m];
            if (!mi || !mi->mesh)
                continue;
            const float a[3] = {start.x - mi->position[0], start.y - mi->position[1], start.z - mi->position[2]};
            const float b[3] = {end.x - mi->position[0], end.y - mi->position[1], end.z - mi->position[2]};
            CollisionMesh::Hit faces[MAX_SIGNALS_CHECKED];
            const uint32 found = mi->mesh->QuerySegment(a, b, 0xFF, faces, MAX_SIGNALS_CHECKED);
            KIV_ASSERT_MSG(found <= MAX_SIGNALS_CHECKED, "numFaces <= MAX_SIGNALS_CHECKED");
            const uint32 count = found < MAX_SIGNALS_CHECKED ? found : uint32(MAX_SIGNALS_CHECKED);
            for (uint32 f = 0; f < count && n < MAX_SIGNALS_CHECKED; ++f)
            {
                const uint16 index = faces[f].face->signalIndex;
                if (index == CollisionMesh::kNoSignal)
                    continue;
                const int16 id = index < t->numSignalIds && t->signalIds ? t->signalIds[index] : int16(-1);
                hits[n].t = faces[f].t;
                hits[n].signal = FindSignalRecord(u.level, id);
                hits[n].level = u.level;
                ++n;
            }
        }
    }
    KIV_ASSERT_MSG(n <= MAX_SIGNALS_CHECKED, "numSignals <= MAX_SIGNALS_CHECKED");
    return n;
}

void SIGNAL_CheckInstance(Instance* instance)
{
    if (!instance)
        return;
    const Vector3& p = instance->position;
    const Vector3& o = instance->oldPosition;
    if (p.x == o.x && p.y == o.y && p.z == o.z)
        return;
    if (ParentOf(instance) && !IsPlayer(instance))
        return;
    if (PrintSignalChecks().Get())
        std::printf("Signal Collision Check: %s\n", instance->GetName());
    SignalHit hits[MAX_SIGNALS_CHECKED];
    const uint32 n = SIGNAL_FindSignals(hits, o, p);
    if (n >= MAX_SIGNALS_CHECKED)
        KIV_ASSERTF(false, "ERROR: Tell a programmer: the %s%d hit %d signals\n", ObjectNameOf(instance),
                    int(instance->introUniqueID), int(n));
    // The unit the instance stood in when it moved: the portal faces of the
    // unit it passes into (which lie on the same plane) do not send it back.
    const StreamUnit* own = StreamUnit::FindLoaded(UnitIdOf(instance));
    for (uint32 i = 0; i < n; ++i)
    {
        if (!own || hits[i].level != own->level || !hits[i].signal)
            continue;
        const SignalRecord* s = hits[i].signal;
        if (ShowSignalCross().Get())
        {
            if (IsPlayer(instance))
                TraceLogPrintf(g_defaultLog.GetIndex(), "SIGNAL: Player crossed %s\n", s->name ? s->name : "?");
            else
                TraceLogPrintf(g_defaultLog.GetIndex(), "SIGNAL: %s crossed %s\n", ObjectNameOf(instance),
                               s->name ? s->name : "?");
        }
        SIGNAL_SignalCrossed(instance, hits[i].level, s, s->signalID);
    }
}

void SIGNAL_SignalCrossed(Instance* instance, LevelData* level, const SignalRecord* signal, int32 signalId)
{
    if (!instance || !signal)
        return;
    if (signal->streamSignalIndex != -1)
        SIGNAL_HandleStreamPortal(instance, signal);
    IGameNotifier::GetInstance()->OnSignalHit(uint32(uintptr_t(instance)), uint32(uintptr_t(level)),
                                              uint32(uintptr_t(signal)), uint32(signalId));
}

uint32 SIGNAL_HandleStreamPortal(Instance* instance, const SignalRecord* signal)
{
    const int32 from = UnitIdOf(instance);
    StreamUnit* fromUnit = StreamUnit::FindLoaded(from);
    const StreamPortal* portal = fromUnit ? PortalOf(fromUnit->level, signal) : nullptr;
    if (!portal)
        return 1;
    const int32 to = portal->streamID;
    if (to == from)
        return 1;
    const bool player = IsPlayer(instance);
    const int log = StreamLog().GetIndex();
    if (player && s_remotePlayer && s_remotePlayer(instance))
    {
        TraceLogPrintf(log, "A remote player hit stream portal in %s to %s. Disregard.\n", fromUnit->name, portal->name);
        return 1;
    }
    Instance* parent = ParentOf(instance);
    if (parent && IsPlayer(parent) && s_remotePlayer && s_remotePlayer(parent))
    {
        TraceLogPrintf(log, "A remote player's child hit stream portal in %s to %s. Disregard.\n", fromUnit->name,
                       portal->name);
        return 1;
    }
    if ((parent && !player) || (player && s_deadPlayer && s_deadPlayer(instance)))
        return 1;
    if (player)
        TraceLogPrintf(log, "Hit stream portal in %s to %s\n", fromUnit->name, portal->name);
    if (StreamUnit::FindLoaded(to))
    {
        MoveTo(instance, to, from);
        return 1;
    }
    if (!player)
    {
        DebugPrintf("removing instance %s\n", ObjectNameOf(instance));
        LevelData* level = fromUnit->level;
        for (Instance* i = instance; i;)
        {
            // Its removal keeps the block just written: it lives on in the save area.
            if (SAVE_SaveInstance(i, level))
                KeepSaveBlockOnRelease(i);
            Instance::QueueForRemoval(i);
            const HierarchyComponent* hc = i->GetHierarchyComponent();
            i = hc ? hc->GetFirstChild() : nullptr;
        }
        return 1;
    }
    if (!STREAM_GetStreamUnitWithName(portal->name))
    {
        if ((signal->flagByte & SignalRecord::kIgnoreWhileUnloadedMask) == SignalRecord::kIgnoreWhileUnloaded)
        {
            TraceLogPrintf(log, "Ignoring signal \"%s\" because unit \"%s\" is not loaded\n",
                           signal->name ? signal->name : "?", portal->name);
            return 1;
        }
        // Wait for the unit's record; the wait ends when the loader has nothing
        // more in hand or the program quits.
        while (!STREAM_GetStreamUnitWithName(portal->name))
        {
            STREAM_PollLoadQueue();
            if (g_pFS)
                g_pFS->Update();
            if (STREAM_GetStreamUnitWithName(portal->name))
                break;
            if (!STREAM_IsLoadQueueBusy() || !STREAM_WaitStep())
            {
                TraceLogPrintf(log, "Unit %s never came: the player stays in %s\n", portal->name, fromUnit->name);
                return 1;
            }
        }
    }
    StreamUnit* dest = STREAM_GetStreamUnitWithName(portal->name);
    if (!dest || !STREAM_WaitForUnit(dest) || !dest->IsLoaded())
    {
        TraceLogPrintf(log, "Unit %s was not loaded: the player stays in %s\n", portal->name, fromUnit->name);
        return 1;
    }
    MoveTo(instance, dest->StreamUnitID, from);
    return 1;
}

StreamUnit* SIGNAL_GetCameraStreamUnit(Instance* focus, const Vector3& cameraPosition)
{
    KIV_ASSERT_MSG(focus, "instance");
    if (!focus)
        return nullptr;
    KIV_ASSERT_MSG(focus->GetStreamComponent(), "0 != instance->GetStreamComponent()");
    StreamUnit* own = StreamUnit::FindLoaded(UnitIdOf(focus));
    KIV_ASSERT_MSG(own, "0 != instanceStreamUnit");
    if (!own)
        return nullptr;
    const Instance* parent = ParentOf(focus);
    const Vector3 start = parent ? parent->position : focus->position;
    SignalHit hits[MAX_SIGNALS_CHECKED];
    const uint32 n = SIGNAL_FindSignals(hits, start, cameraPosition);
    StreamUnit* seen[MAX_SIGNALS_CHECKED];
    uint32 count = 0;
    for (uint32 i = 0; i < n; ++i)
    {
        const SignalRecord* s = hits[i].signal;
        if (hits[i].level != own->level || !s || s->streamSignalIndex == -1)
            continue;
        const StreamPortal* portal = PortalOf(own->level, s);
        if (!portal || portal->streamID == 0)
            continue;
        if (StreamUnit* u = StreamUnit::FindLoaded(portal->streamID))
            seen[count++] = u;
    }
    if (count > 7)
    {
        KIV_ASSERTF(false, "The camera hit %d signals\n", int(count));
        if (count == 8)
            DebugPrintf("ERROR: Tell a programmer: the camera hit %d signals\n", int(count));
    }
    if (count == 1)
        return seen[0];
    for (uint32 i = 0; i < count; ++i)
        if (seen[i]->StreamUnitID != own->StreamUnitID)
            return seen[i];
    return nullptr;
}
} // namespace kiv
