// The scene layer's stream portals: a portal in the unit's cell at each stream
// signal (a cell connection for a cross-unit signal), joined to the cell of
// the neighbour unit once the unit hook-up knows the neighbour, and opened
// once both units have streamed in.

#include "kivWorld/SceneLayer.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/scene/CellGroupUserData.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "scene/SceneLayerInternal.h"

#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/ScenePortal.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cmath>

namespace kiv
{
namespace
{
struct PendingPair
{
    SceneCell* own;
    SceneCell* other;
};

// One cross-unit stream portal of a loaded unit.
struct StreamPortalRecord
{
    enum : uint32
    {
        kIndexMask = 0xFFFF,
        kEnabled = 1u << 16,
    };
    StreamUnit* unit;
    uint32 word;
    SceneCell* own;
    SceneCell* other;
};

Array<SceneDynamicPortal*>& PendingPortals()
{
    static Array<SceneDynamicPortal*> s_pending;
    return s_pending;
}

Array<PendingPair>& PendingPairs()
{
    static Array<PendingPair> s_pairs;
    return s_pairs;
}

Array<StreamPortalRecord>& PortalRecords()
{
    static Array<StreamPortalRecord> s_records;
    return s_records;
}

const float kDegenerate = 0.000061035156f; // 2^-14

int32 PortalModeOf(const SignalRecord* s)
{
    switch ((s->flags >> 2) & 3u)
    {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

float Distance(const Float4& a, const Float4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The cell at a stream portal: the first cell containing the mean of its quad
// within a quarter of the shorter of the quad's first two edges (at most 5000).
SceneCell* CellAtPortal(SceneCellGroup* group, const StreamPortal& p)
{
    Vector3 mean;
    for (const Float4& q : p.quad)
        mean = mean + Vector3(q.x, q.y, q.z, 0.0f);
    mean = mean * 0.25f;
    float radius = std::fmin(Distance(p.quad[0], p.quad[1]), Distance(p.quad[1], p.quad[2])) * 0.25f;
    if (radius > 5000.0f)
        radius = 5000.0f;
    return SceneLayer::FindCellInRadius(group, mean, radius);
}

StreamPortalRecord* FindRecord(StreamUnit* unit, uint32 index)
{
    for (StreamPortalRecord& r : PortalRecords())
        if (r.unit == unit && (r.word & StreamPortalRecord::kIndexMask) == index)
            return &r;
    return nullptr;
}

bool PairQueued(SceneCell* own, SceneCell* other)
{
    for (const PendingPair& p : PendingPairs())
        if (p.own == own && p.other == other)
            return true;
    return false;
}

bool PortalQueued(SceneDynamicPortal* portal)
{
    for (SceneDynamicPortal* p : PendingPortals())
        if (p == portal)
            return true;
    return false;
}

bool GroupBound(const SceneCellGroup* group)
{
    const CellGroupUserData* d = scenelayer::UserDataOfGroup(group);
    return d && d->IsBound();
}

const char* UnitNameOfGroup(const SceneCellGroup* group)
{
    const CellGroupUserData* d = scenelayer::UserDataOfGroup(group);
    return d && d->GetOwner() ? d->GetOwner()->name : "?";
}

// Finds the signal's slot: asserted when the unit's data has none.
bool CheckSignalSlot(StreamUnit* unit, const SignalRecord* signal)
{
    CellGroupUserData* d = SceneLayer::GetUserData(unit);
    const bool known = d && signal->portalIndex >= 0 && uint32(signal->portalIndex) < d->m_portals.size();
    KIV_ASSERTF(known, "No stream signal \"%s\" found in unit %s", signal->name ? signal->name : "",
                unit ? unit->name : "");
    return known;
}
} // namespace

CellGroupUserData* scenelayer::UserDataOfGroup(const SceneCellGroup* group)
{
    if (!group)
        return nullptr;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].pCellGroup == group && !table[s].pCoreUnit)
            return table[s].pCellGroupUserData;
    return nullptr;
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

void scenelayer::CreateStreamPortals(StreamUnit* unit, CellGroupUserData* data)
{
    const Terrain* t = unit->level ? unit->level->terrain : nullptr;
    const uint32 n = t ? t->numStreamPortals : 0;
    data->m_portals.clear();
    data->m_portals.resize(n, nullptr);
    for (uint32 i = 0; i < n; ++i)
    {
        const SignalRecord* signal = SceneLayer::FindPortalSignal(unit, i);
        if (!signal || (signal->flags & SignalRecord::kFlagDisabled))
            continue;
        const StreamPortal& p = t->streamPortals[i];
        const bool degenerate = std::fabs(p.facing.x) < kDegenerate && std::fabs(p.facing.y) < kDegenerate &&
                                std::fabs(p.facing.z) < kDegenerate;
        KIV_ASSERT_MSG(!degenerate, "Bad Stream Signal!");
        SceneCell* cell = CellAtPortal(unit->pCellGroup, p);
        if (!cell)
        {
            TraceLogPrintf(StreamLog().GetIndex(), "WARNING: no cell found for streamsignal (id=%d) in %s\n",
                           int(signal->signalID), unit->name);
            continue;
        }
        if (signal->flags & SignalRecord::kFlagCrossUnit)
        {
            PortalRecords().push_back({unit, i | StreamPortalRecord::kEnabled, cell, nullptr});
            continue;
        }
        Vector3 quad[4];
        for (uint32 k = 0; k < 4; ++k)
            quad[k] = Vector3(p.quad[k].x, p.quad[k].y, p.quad[k].z, 0.0f);
        SceneDynamicPortal* portal = cell->CreateDynamicPortal(nullptr, quad, 4, PortalModeOf(signal));
        if (portal)
        {
            portal->SetOpen(false);
            portal->SetUserValue(int32(i));
        }
        data->m_portals[i] = portal;
    }
}

void SceneLayer::BindPortal(StreamUnit* fromUnit, uint32 portalIndex, StreamUnit* toUnit)
{
    TraceLogPrintf(StreamLog().GetIndex(), "Binding portal %s/%u to %s\n", fromUnit->name, portalIndex, toUnit->name);
    const SignalRecord* signal = FindPortalSignal(fromUnit, portalIndex);
    if (!signal || (signal->flags & SignalRecord::kFlagDisabled))
        return;
    KIV_ASSERT_MSG(fromUnit->pCellGroup && toUnit->pCellGroup, "pFromUnit->pCellGroup && pToUnit->pCellGroup");
    CellGroupUserData* data = fromUnit->pCellGroupUserData;
    if (!fromUnit->pCellGroup || !toUnit->pCellGroup || !data || portalIndex >= data->m_portals.size())
        return;
    const bool crossUnit = (signal->flags & SignalRecord::kFlagCrossUnit) != 0;
    SceneDynamicPortal* portal = data->m_portals[portalIndex];
    if (!crossUnit && !portal)
        return;
    const StreamPortal& p = fromUnit->level->terrain->streamPortals[portalIndex];
    SceneCell* other = CellAtPortal(toUnit->pCellGroup, p);
    if (!other)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "WARNING: no cell found for streamsignal (id=%d) in %s\n",
                       int(signal->signalID), toUnit->name);
        return;
    }
    if (crossUnit)
    {
        StreamPortalRecord* r = FindRecord(fromUnit, portalIndex);
        if (!r)
        {
            PortalRecords().push_back({fromUnit, portalIndex, CellAtPortal(fromUnit->pCellGroup, p), nullptr});
            r = &PortalRecords().back();
        }
        if (r->other || !r->own)
            return;
        r->other = other;
        if (!PairQueued(r->own, other))
            PendingPairs().push_back({r->own, other});
        return;
    }
    portal->SetTarget(other);
    if (!PortalQueued(portal))
        PendingPortals().push_back(portal);
}

void SceneLayer::ResolvePendingBindings()
{
    Array<SceneDynamicPortal*>& portals = PendingPortals();
    for (uint32 i = 0; i < portals.size();)
    {
        SceneDynamicPortal* p = portals[i];
        SceneCell* target = p->GetTarget();
        if (target && GroupBound(p->GetOwner()->GetCellGroup()) && GroupBound(target->GetCellGroup()))
        {
            TraceLogPrintf(StreamLog().GetIndex(), "Binding %s to %s\n", UnitNameOfGroup(p->GetOwner()->GetCellGroup()),
                           UnitNameOfGroup(target->GetCellGroup()));
            p->SetOpen(true);
            portals[i] = portals.back();
            portals.pop_back();
            continue;
        }
        ++i;
    }
    Array<PendingPair>& pairs = PendingPairs();
    for (uint32 i = 0; i < pairs.size();)
    {
        const PendingPair pair = pairs[i];
        if (GroupBound(pair.own->GetCellGroup()) && GroupBound(pair.other->GetCellGroup()))
        {
            TraceLogPrintf(StreamLog().GetIndex(), "Binding omni %s to %s\n", UnitNameOfGroup(pair.own->GetCellGroup()),
                           UnitNameOfGroup(pair.other->GetCellGroup()));
            pair.own->AddOmniConnection(pair.other);
            pairs[i] = pairs.back();
            pairs.pop_back();
            continue;
        }
        ++i;
    }
}

uint32 SceneLayer::GetNumPendingBindings()
{
    return PendingPortals().size();
}

uint32 SceneLayer::GetNumPendingConnections()
{
    return PendingPairs().size();
}

void scenelayer::DropPortalStateOf(StreamUnit* unit)
{
    SceneCellGroup* group = unit->pCellGroup;
    Array<SceneDynamicPortal*>& portals = PendingPortals();
    for (uint32 i = 0; i < portals.size();)
    {
        SceneCell* target = portals[i]->GetTarget();
        if (portals[i]->GetOwner()->GetCellGroup() == group || (target && target->GetCellGroup() == group))
        {
            portals[i] = portals.back();
            portals.pop_back();
            continue;
        }
        ++i;
    }
    Array<PendingPair>& pairs = PendingPairs();
    for (uint32 i = 0; i < pairs.size();)
    {
        if (pairs[i].own->GetCellGroup() == group || pairs[i].other->GetCellGroup() == group)
        {
            pairs[i] = pairs.back();
            pairs.pop_back();
            continue;
        }
        ++i;
    }
    // Portals of other units into this unit lose their far side.
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        CellGroupUserData* d = table[s].pCellGroupUserData;
        if (!d || &table[s] == unit)
            continue;
        for (SceneDynamicPortal* p : d->m_portals)
            if (p && p->GetTarget() && p->GetTarget()->GetCellGroup() == group)
            {
                p->SetOpen(false);
                p->SetTarget(nullptr);
            }
    }
    Array<StreamPortalRecord>& records = PortalRecords();
    for (uint32 i = 0; i < records.size();)
    {
        StreamPortalRecord& r = records[i];
        if (r.other && (r.unit == unit || r.other->GetCellGroup() == group))
        {
            r.own->RemoveOmniConnection(r.other);
            r.other = nullptr;
        }
        if (r.unit == unit)
        {
            records[i] = records.back();
            records.pop_back();
            continue;
        }
        ++i;
    }
}

void scenelayer::ReleaseUnitPortals(StreamUnit* unit)
{
    CellGroupUserData* d = unit->pCellGroupUserData;
    if (!d)
        return;
    for (SceneDynamicPortal*& p : d->m_portals)
        if (p)
        {
            p->Release();
            p = nullptr;
        }
    d->m_portals.clear();
}

void scenelayer::ClearPortalState()
{
    PendingPortals().clear();
    PendingPairs().clear();
    PortalRecords().clear();
}

void SceneLayer::SetStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal, bool enable)
{
    if (!signal || (signal->flags & SignalRecord::kFlagDisabled) || !CheckSignalSlot(unit, signal))
        return;
    const uint32 index = uint32(signal->portalIndex);
    if (!(signal->flags & SignalRecord::kFlagCrossUnit))
    {
        if (SceneDynamicPortal* p = unit->pCellGroupUserData->m_portals[index])
            p->SetOpen(enable && p->GetTarget() != nullptr);
        return;
    }
    StreamPortalRecord* r = FindRecord(unit, index);
    if (!r)
    {
        const StreamPortal& p = unit->level->terrain->streamPortals[index];
        PortalRecords().push_back({unit, index, CellAtPortal(unit->pCellGroup, p), nullptr});
        r = &PortalRecords().back();
    }
    const bool was = (r->word & StreamPortalRecord::kEnabled) != 0;
    if (was == enable)
        return;
    r->word = enable ? (r->word | StreamPortalRecord::kEnabled) : (r->word & ~uint32(StreamPortalRecord::kEnabled));
    if (r->other && r->own)
    {
        if (enable)
            r->own->AddOmniConnection(r->other);
        else
            r->own->RemoveOmniConnection(r->other);
    }
}

bool SceneLayer::IsStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal)
{
    if (!signal || (signal->flags & SignalRecord::kFlagDisabled) || !CheckSignalSlot(unit, signal))
        return false;
    const uint32 index = uint32(signal->portalIndex);
    if (signal->flags & SignalRecord::kFlagCrossUnit)
    {
        const StreamPortalRecord* r = FindRecord(unit, index);
        return r && r->other != nullptr;
    }
    const SceneDynamicPortal* p = unit->pCellGroupUserData->m_portals[index];
    return p && p->IsOpen();
}
} // namespace kiv
