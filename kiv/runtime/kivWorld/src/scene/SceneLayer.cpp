#include "kivWorld/SceneLayer.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/UnitCellGroup.h"
#include "kivWorld/light/WorldLightManager.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
struct PendingPortal
{
    StreamUnit* from;
    uint32 portal;
};

bool s_scene = false;
StreamingCallback* s_callbacks[SceneLayer::kMaxStreamingCallbacks];
uint32 s_numCallbacks = 0;
ISceneRefreshNotifier* s_pFirstSceneNotifier = nullptr;
ISceneRefreshNotifier* s_pLastSceneNotifier = nullptr;
bool s_staticLightDirty = false;
Vector3 s_worldOffset;
// Portals whose far side is known, waiting for both units to stream in.
Array<PendingPortal>& PendingPortals()
{
    static Array<PendingPortal> s_pending;
    return s_pending;
}

uint32 SceneLayerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/SceneLayer");
    return s_tag;
}

void DropPendingOf(StreamUnit* unit)
{
    for (uint32 i = 0; i < PendingPortals().size();)
    {
        if (PendingPortals()[i].from == unit)
        {
            PendingPortals()[i] = PendingPortals().back();
            PendingPortals().pop_back();
        }
        else
            ++i;
    }
}
} // namespace

ISceneRefreshNotifier::~ISceneRefreshNotifier()
{
    KIV_ASSERT_MSG(!m_pPrev && !m_pNext && s_pFirstSceneNotifier != this,
                   "!m_pPrev && !m_pNext && s_pFirstSceneNotifier != this");
}

namespace
{
void ForwardStreamLayerLights(StreamUnit* unit, int32 layer, bool activate)
{
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->OnStreamLayerLights(unit, layer, activate);
}
} // namespace

void SceneLayer::CreateScene(int32 imfStreamingMode)
{
    KIV_UNUSED(imfStreamingMode);
    s_scene = true;
    WorldLightManager::Create();
    StreamLayerManager::SetUnitLightHook(&ForwardStreamLayerLights);
    s_staticLightDirty = false;
    s_worldOffset = Vector3();
}

void SceneLayer::DestroyScene()
{
    StreamLayerManager::SetUnitLightHook(nullptr);
    WorldLightManager::Destroy();
    KIV_ASSERT_MSG(s_scene, "s_pGlobalScene != 0");
    s_scene = false;
    s_numCallbacks = 0;
    PendingPortals().clear();
}

bool SceneLayer::HasScene()
{
    return s_scene;
}

void SceneLayer::RegisterStreamingCallback(StreamingCallback* callback)
{
    KIV_ASSERT_MSG(s_numCallbacks < kMaxStreamingCallbacks, "s_numStreamingCallbacks < kMaxStreamingCallbacks");
    if (!callback || s_numCallbacks >= kMaxStreamingCallbacks)
        return;
    s_callbacks[s_numCallbacks++] = callback;
}

void SceneLayer::UnregisterStreamingCallback(StreamingCallback* callback)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
    {
        if (s_callbacks[i] == callback)
        {
            s_callbacks[i] = s_callbacks[--s_numCallbacks];
            return;
        }
    }
}

uint32 SceneLayer::GetNumStreamingCallbacks()
{
    return s_numCallbacks;
}

void SceneLayer::AddSceneRefreshNotifier(ISceneRefreshNotifier* n)
{
    KIV_ASSERT_MSG(!n->m_pNext && s_pLastSceneNotifier != n, "!pNotifier->m_pNext && s_pLastSceneNotifier != pNotifier");
    if (n->m_pNext || s_pLastSceneNotifier == n)
        return;
    n->m_pPrev = nullptr;
    n->m_pNext = s_pFirstSceneNotifier;
    if (s_pFirstSceneNotifier)
        s_pFirstSceneNotifier->m_pPrev = n;
    else
        s_pLastSceneNotifier = n;
    s_pFirstSceneNotifier = n;
}

void SceneLayer::RemoveSceneRefreshNotifier(ISceneRefreshNotifier* n)
{
    KIV_ASSERT_MSG(n->m_pNext || s_pLastSceneNotifier == n, "pNotifier->m_pNext || s_pLastSceneNotifier == pNotifier");
    if (!n->m_pNext && s_pLastSceneNotifier != n)
        return;
    if (n->m_pPrev)
        n->m_pPrev->m_pNext = n->m_pNext;
    else
        s_pFirstSceneNotifier = n->m_pNext;
    if (n->m_pNext)
        n->m_pNext->m_pPrev = n->m_pPrev;
    else
        s_pLastSceneNotifier = n->m_pPrev;
    n->m_pNext = n->m_pPrev = nullptr;
}

void SceneLayer::RemoveSceneRefreshNotifierIfLinked(ISceneRefreshNotifier* n)
{
    if (n && (n->m_pNext || n->m_pPrev || s_pFirstSceneNotifier == n))
        RemoveSceneRefreshNotifier(n);
}

void SceneLayer::NotifyStreamGroupDumped(void* group)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnStreamGroupDumped(group);
}

const SignalRecord* SceneLayer::FindPortalSignal(const StreamUnit* unit, uint32 portalIndex)
{
    if (!unit || !unit->level || !unit->level->terrain || !unit->level->worldData)
        return nullptr;
    const Terrain* t = unit->level->terrain;
    if (portalIndex >= t->numStreamPortals)
        return nullptr;
    const int16 id = t->streamPortals[portalIndex].signalID;
    const WorldData* w = unit->level->worldData;
    for (uint32 i = 0; i < w->numSignals; ++i)
        if (w->signals[i].signalID == id)
            return &w->signals[i];
    return nullptr;
}

void SceneLayer::PreStreamIn(StreamUnit* unit)
{
    if (!unit || unit->pCellGroup)
        return;
    s_staticLightDirty = true;
    TraceLogPrintf(StreamLog().GetIndex(), "PreStreamIn(%s)\n", unit->name);
    if (!unit->pCoreUnit)
    {
        UnitCellGroup* group = KIV_NEW(UnitCellGroup, SceneLayerTag(), unit);
        if (group)
        {
            const Float4& o = unit->level->worldOffset;
            group->SetTranslation(Vector3(-o.x, -o.y, -o.z, 0.0f));
            group->SetName(unit->name);
            const uint32 n = unit->level->terrain ? unit->level->terrain->numStreamPortals : 0;
            for (uint32 i = 0; i < n; ++i)
            {
                const SignalRecord* s = FindPortalSignal(unit, i);
                UnitCellGroup::PortalSlot slot = {s && !(s->flags & SignalRecord::kFlagDisabled), false,
                                                  s && (s->flags & SignalRecord::kFlagCrossUnit), nullptr};
                group->m_portals.push_back(slot);
            }
        }
        unit->pCellGroup = group;
    }
    s_worldOffset = Vector3();
    if (WorldLightManager* lights = WorldLightManager::Get())
        if (unit->pCellGroup)
            lights->OnUnitStreamIn(unit);
}

void SceneLayer::PostStreamIn(StreamUnit* unit)
{
    TraceLogPrintf(StreamLog().GetIndex(), "PostStreamIn(%s)\n", unit->name);
    if (unit->pCellGroup && !unit->pCoreUnit)
    {
        unit->pCellGroup->SetBound();
        ResolvePendingBindings();
    }
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnUnitLoaded(unit);
    if (unit->pCellGroup && !unit->pCoreUnit)
        unit->pCellGroup->SetComplete();
}

void SceneLayer::StreamOut(StreamUnit* unit)
{
    TraceLogPrintf(StreamLog().GetIndex(), "StreamOut(%s)\n", unit->name);
    if (!unit->level)
        return;
    if (unit->pCellGroup && !unit->pCoreUnit)
    {
        DropPendingOf(unit);
        // Portals of other units into this one lose their far side.
        StreamUnit* table = StreamUnit::Table();
        for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        {
            UnitCellGroup* g = table[s].pCellGroup;
            if (!g || &table[s] == unit || table[s].pCoreUnit)
                continue;
            for (UnitCellGroup::PortalSlot& slot : g->m_portals)
                if (slot.other == unit)
                {
                    slot.other = nullptr;
                    slot.enabled = false;
                }
        }
    }
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->OnUnitStreamOut(unit);
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnUnitDumped(unit);
    if (unit->pCellGroup && !unit->pCoreUnit)
        KIV_DELETE(unit->pCellGroup);
    unit->pCellGroup = nullptr;
    if (unit->pSOA)
    {
        unit->pSOA->ReleaseArrays();
        KIV_DELETE(unit->pSOA);
        unit->pSOA = nullptr;
    }
}

StreamUnit* SceneLayer::StreamUnitDataDumped(StreamUnit* unit)
{
    if (unit && unit->pCellGroup)
        return unit;
    TraceLogPrintf(StreamLog().GetIndex(), "StreamUnitDataDumped: No cellgroup for streamunit!\n");
    return nullptr;
}

void SceneLayer::RelocateUnit(StreamUnit* unit, const Vector3& requested)
{
    UnitCellGroup* group = unit->pCoreUnit ? unit->pCoreUnit->pCellGroup : unit->pCellGroup;
    KIV_ASSERT_MSG(group, "pCellGroup");
    if (!group)
        return;
    Vector3 offset = requested;
    if (group->IsBound())
    {
        // A bound group already moved with the whole scene by the world offset.
        if (offset.x == s_worldOffset.x && offset.y == s_worldOffset.y && offset.z == s_worldOffset.z)
            return;
        offset = Vector3(offset.x - s_worldOffset.x, offset.y - s_worldOffset.y, offset.z - s_worldOffset.z, 0.0f);
        s_staticLightDirty = true;
    }
    if (!unit->pCoreUnit)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "RelocateUnit (%s, (%g, %g, %g))\n", unit->name, double(offset.x),
                       double(offset.y), double(offset.z));
        const Vector3 origin = group->Move(offset);
        TraceLogPrintf(StreamLog().GetIndex(), "New location: (%g, %g, %g)\n", double(origin.x), double(origin.y),
                       double(origin.z));
    }
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->MoveUnitLights(unit, offset);
}

void SceneLayer::RelocateWorld(const Vector3& offset)
{
    TraceLogPrintf(StreamLog().GetIndex(), "RelocateWorld (%g, %g, %g)\n", double(offset.x), double(offset.y),
                   double(offset.z));
    // The whole scene moves: every unit's cell group and every light in it.
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].pCellGroup && !table[s].pCoreUnit)
            table[s].pCellGroup->Move(offset);
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->MoveAllLights(offset);
    s_worldOffset = offset;
    s_staticLightDirty = true;
}

void SceneLayer::BindPortal(StreamUnit* fromUnit, uint32 portalIndex, StreamUnit* toUnit)
{
    TraceLogPrintf(StreamLog().GetIndex(), "Binding portal %s/%u to %s\n", fromUnit->name, portalIndex, toUnit->name);
    const SignalRecord* signal = FindPortalSignal(fromUnit, portalIndex);
    if (signal && (signal->flags & SignalRecord::kFlagDisabled))
        return;
    KIV_ASSERT_MSG(fromUnit->pCellGroup && toUnit->pCellGroup, "pFromUnit->pCellGroup && pToUnit->pCellGroup");
    if (!fromUnit->pCellGroup || !toUnit->pCellGroup || portalIndex >= fromUnit->pCellGroup->m_portals.size())
        return;
    UnitCellGroup::PortalSlot& slot = fromUnit->pCellGroup->m_portals[portalIndex];
    if (!slot.exists)
        return;
    if (slot.other == toUnit && slot.enabled)
        return;
    slot.other = toUnit;
    for (const PendingPortal& p : PendingPortals())
        if (p.from == fromUnit && p.portal == portalIndex)
            return;
    PendingPortals().push_back({fromUnit, portalIndex});
}

void SceneLayer::ResolvePendingBindings()
{
    for (uint32 i = 0; i < PendingPortals().size();)
    {
        const PendingPortal p = PendingPortals()[i];
        UnitCellGroup* from = p.from->pCellGroup;
        UnitCellGroup::PortalSlot* slot = from && p.portal < from->m_portals.size() ? &from->m_portals[p.portal] : nullptr;
        StreamUnit* to = slot ? slot->other : nullptr;
        if (slot && to && to->pCellGroup && from->IsBound() && to->pCellGroup->IsBound())
        {
            TraceLogPrintf(StreamLog().GetIndex(), "Binding %s to %s\n", p.from->name, to->name);
            slot->enabled = true;
            PendingPortals()[i] = PendingPortals().back();
            PendingPortals().pop_back();
            continue;
        }
        ++i;
    }
}

uint32 SceneLayer::GetNumPendingBindings()
{
    return PendingPortals().size();
}

void SceneLayer::SetStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal, bool enable)
{
    if (!signal || (signal->flags & SignalRecord::kFlagDisabled))
        return;
    UnitCellGroup* g = unit ? unit->pCellGroup : nullptr;
    const bool known = g && signal->portalIndex >= 0 && uint32(signal->portalIndex) < g->m_portals.size();
    KIV_ASSERTF(known, "No stream signal \"%s\" found in unit %s", signal->name ? signal->name : "",
                unit ? unit->name : "");
    if (!known)
        return;
    UnitCellGroup::PortalSlot& slot = g->m_portals[uint32(signal->portalIndex)];
    slot.enabled = enable && slot.other != nullptr;
}

bool SceneLayer::IsStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal)
{
    if (!signal || (signal->flags & SignalRecord::kFlagDisabled))
        return false;
    UnitCellGroup* g = unit ? unit->pCellGroup : nullptr;
    const bool known = g && signal->portalIndex >= 0 && uint32(signal->portalIndex) < g->m_portals.size();
    KIV_ASSERTF(known, "No stream signal \"%s\" found in unit %s", signal->name ? signal->name : "",
                unit ? unit->name : "");
    if (!known)
        return false;
    return g->m_portals[uint32(signal->portalIndex)].enabled;
}

Vector3 SceneLayer::GetWorldOffset()
{
    return s_worldOffset;
}

bool SceneLayer::IsStaticLightDirty()
{
    return s_staticLightDirty;
}

void SceneLayer::Process()
{
    if (s_staticLightDirty)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Flush Static Light Data\n");
        s_staticLightDirty = false;
    }
}
} // namespace kiv
