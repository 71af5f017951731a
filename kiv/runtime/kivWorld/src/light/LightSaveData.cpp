// The per-unit light save data: what scripts changed of a unit's lights, its
// light groups and (for the level's own unit) the global light groups.
#include "kivWorld/light/WorldLightManager.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivSave/SaveInfo.h"
#include "kivSave/SavedBlock.h"

#include "LightOptions.h"

#include <cstring>

namespace kiv
{
namespace
{
bool IsLevelUnit(const StreamUnit* unit)
{
    const char* level = STREAM_GetLastLevelName();
    const StreamUnit* own = level && level[0] ? StreamUnit::FindByName(level) : nullptr;
    return own && unit && own->StreamUnitID == unit->StreamUnitID;
}

const char* StateWord(bool enabled)
{
    return enabled ? "enabled" : "disabled";
}

void Put(LightSaveEntry* entries, uint32 n, uint32 kind, uint32 index, bool enabled, float intensity, float range)
{
    if (!entries)
        return;
    LightSaveEntry& e = entries[n];
    e.kind = kind;
    e.index = uint16(index);
    e.enabled = enabled ? 1 : 0;
    e.reserved = 0;
    e.intensity = intensity;
    e.rangeScale = range;
}

struct LightDataHead
{
    uint32 header;
    uint32 word4;
    uint32 unitId;
    int32 count;
};
static_assert(sizeof(LightDataHead) == 16, "light data head");
} // namespace

uint32 WorldLightManager::GetUnitLightDataForSave(int32 unitId, LightSaveEntry* entries)
{
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    if (!LightSaveAllowedOption().Get() || !unit || !unit->level)
        return 0;
    const bool debug = LightSaveDebugOption().Get();
    const int log = LightManagerLog().GetIndex();
    uint32 n = 0;
    const WorldData* w = unit->level->worldData;
    for (uint32 i = 0; w && i < w->numLights; ++i)
    {
        const LightInstance& l = w->lights[i];
        if (l.id == -1 || uint32(l.id) >= m_lights.size() || m_lights[uint32(l.id)].instance != &l)
            continue;
        if (!l.disabled && l.intensity == l.defaultIntensity && l.rangeScale == l.defaultRangeScale)
            continue;
        if (entries && debug)
            TraceLogPrintf(log,
                           "WorldLightManager::GetUnitLightDataForSave [%s : %03u] Unit Light %s saving -> %s, intensity "
                           "%.2f, range %.2f\n",
                           unit->name, n, l.name ? l.name : "no name", StateWord(!l.disabled), double(l.intensity),
                           double(l.rangeScale));
        Put(entries, n++, LightSaveEntry::kUnitLight, i, !l.disabled, l.intensity, l.rangeScale);
    }
    const UnitData* d = unit->level->unitData;
    for (const UnitGroupState& s : m_unitGroups)
    {
        if (int32(s.unitId) != unitId || !d || s.index >= d->numLightGroups)
            continue;
        const UnitLightGroup& e = d->lightGroups[s.index];
        const bool layerDriven = (e.flags & UnitLightGroup::kLayerDriven) != 0;
        const bool differs = s.range.Current() != e.defaultRangeScale || s.intensity.Current() != e.defaultIntensity ||
                             (!layerDriven && s.enable.target != (e.defaultEnabled ? 1.0f : 0.0f));
        if (!differs)
            continue;
        if (entries && debug)
            TraceLogPrintf(log,
                           "WorldLightManager::GetUnitLightDataForSave [%s : %03u] Unit LightGroup %s saving -> %s, "
                           "intensity %.2f, range %.2f\n",
                           unit->name, n, e.name ? e.name : "n/a",
                           layerDriven ? "stream-driven" : StateWord(s.enable.target > 0.0f), double(s.intensity.target),
                           double(s.range.target));
        Put(entries, n++, LightSaveEntry::kUnitLightGroup, s.index, s.enable.target > 0.0f, s.intensity.target,
            s.range.target);
    }
    if (IsLevelUnit(unit))
    {
        for (uint32 i = 0; i < kNumGlobalGroups; ++i)
        {
            const GlobalLightGroup& g = m_globalGroups[i];
            if (g.range.Current() == 1.0f && g.intensity.Current() == 1.0f && g.enable.target == 1.0f)
                continue;
            if (entries && debug)
                TraceLogPrintf(log,
                               "WorldLightManager::GetUnitLightDataForSave [%s : %03u] GlobalScriptedLightGroup %d saving -> "
                               "%s, intensity %.2f, range %.2f\n",
                               unit->name, n, int(i), StateWord(g.enable.target > 0.0f), double(g.intensity.target),
                               double(g.range.target));
            Put(entries, n++, LightSaveEntry::kGlobalLightGroup, i, g.enable.target > 0.0f, g.intensity.target,
                g.range.target);
        }
    }
    if (entries && debug && n)
        TraceLogPrintf(log, "WorldLightManager::GetUnitLightDataForSave [%s : Saved %03u entries of light data stuff]\n",
                       unit->name, n);
    return n;
}

uint32 WorldLightManager::GetUnitLightDataSaveSize(int32 unitId)
{
    return (GetUnitLightDataForSave(unitId, nullptr) + 1) * 16;
}

void WorldLightManager::FillUnitLightSaveBlock(SavedBlock* block, int32 unitId)
{
    if (!block)
        return;
    LightDataHead* head = reinterpret_cast<LightDataHead*>(block);
    head->unitId = uint32(unitId);
    // The block was sized for the same state: the entries fit.
    const uint32 room = block->GetSize() / 16 - 1;
    LightSaveEntry* entries = reinterpret_cast<LightSaveEntry*>(head + 1);
    const uint32 n = GetUnitLightDataForSave(unitId, nullptr);
    head->count = int32(n <= room ? GetUnitLightDataForSave(unitId, entries) : 0);
}

void WorldLightManager::RestoreSavedUnitLightData(const SavedBlock* block)
{
    if (!block || !LightSaveAllowedOption().Get())
        return;
    const LightDataHead* head = reinterpret_cast<const LightDataHead*>(block);
    StreamUnit* unit = StreamUnit::FindLoaded(int32(head->unitId));
    if (!unit || !unit->level)
        return;
    // The count is bounded by the block that holds the entries.
    const uint32 room = block->GetSize() >= 16 ? block->GetSize() / 16 - 1 : 0;
    const uint32 count = head->count < 0 ? 0u : (uint32(head->count) < room ? uint32(head->count) : room);
    const LightSaveEntry* entries = reinterpret_cast<const LightSaveEntry*>(head + 1);
    const bool debug = LightSaveDebugOption().Get();
    const int log = LightManagerLog().GetIndex();
    WorldData* w = unit->level->worldData;
    const UnitData* d = unit->level->unitData;
    const bool levelUnit = IsLevelUnit(unit);
    uint32 applied = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        const LightSaveEntry& e = entries[i];
        if (e.kind == LightSaveEntry::kUnitLight && w && e.index < w->numLights)
        {
            LightInstance& l = w->lights[e.index];
            l.disabled = e.enabled ? 0 : 1;
            l.intensity = e.intensity;
            l.rangeScale = e.rangeScale;
            if (debug)
                TraceLogPrintf(log,
                               "WorldLightManager::RestoreSavedUnitLightData [%s : %03u] Unit Light %s restoring -> %s, "
                               "intensity %.2f, range %.2f\n",
                               unit->name, i, l.name ? l.name : "no name", StateWord(e.enabled != 0),
                               double(e.intensity), double(e.rangeScale));
        }
        else if (e.kind == LightSaveEntry::kUnitLightGroup && d && e.index < d->numLightGroups)
        {
            UnitLightGroupRef ref;
            ref.unitId = uint16(unit->StreamUnitID);
            ref.index = uint8(e.index);
            if (!(d->lightGroups[e.index].flags & UnitLightGroup::kLayerDriven))
                EnableUnitLightGroup(ref, e.enabled != 0, 0.0f);
            SetLightGroupIntensity(ref, e.intensity, 0.0f);
            SetLightGroupRange(ref, e.rangeScale, 0.0f);
            if (debug)
                TraceLogPrintf(log,
                               "WorldLightManager::RestoreSavedUnitLightData [%s : %03u] Unit LightGroup %s restoring -> "
                               "%s, intensity %.2f, range %.2f\n",
                               unit->name, i, d->lightGroups[e.index].name ? d->lightGroups[e.index].name : "n/a",
                               StateWord(e.enabled != 0), double(e.intensity), double(e.rangeScale));
        }
        else if (e.kind == LightSaveEntry::kGlobalLightGroup && levelUnit && e.index < kNumGlobalGroups)
        {
            SetGlobalLightGroupEnabled(e.index, e.enabled != 0, 0.0f);
            SetGlobalLightGroupIntensity(e.index, e.intensity, 0.0f);
            SetGlobalLightGroupRange(e.index, e.rangeScale, 0.0f);
            if (debug)
                TraceLogPrintf(log,
                               "WorldLightManager::RestoreSavedUnitLightData [%s : %03u] GlobalScriptedLightGroup %d "
                               "restoring -> %s, intensity %.2f, range %.2f\n",
                               unit->name, i, int(e.index), StateWord(e.enabled != 0), double(e.intensity),
                               double(e.rangeScale));
        }
        else
            continue;
        ++applied;
    }
    if (debug && count)
        TraceLogPrintf(log, "WorldLightManager::RestoreSavedUnitLightData [%s : Restored %03u entries of light data stuff]\n",
                       unit->name, applied);
}

void WorldLightManager::SaveAllUnitLightData()
{
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info)
        return;
    if (LightCinematicPlaying())
    {
        if (LightSaveDebugOption().Get())
            TraceLogPrintf(LightManagerLog().GetIndex(),
                           "LightManager is skipping saving unit lighting information, since we're in a cinematic.  "
                           "Existing data (if it exists) will be used instead.\n");
        return;
    }
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        if (!table[s].IsLoaded())
            continue;
        const int32 unitId = table[s].StreamUnitID;
        for (SavedBlock* b = info->First(); b; b = info->Next(b))
            if (b->GetKind() == SAVED_ID_LIGHTDATA && reinterpret_cast<const LightDataHead*>(b)->unitId == uint32(unitId))
            {
                info->DeleteBlock(b);
                break;
            }
        if (SavedBlock* b = info->AllocBlock(SAVED_ID_LIGHTDATA, GetUnitLightDataSaveSize(unitId)))
            FillUnitLightSaveBlock(b, unitId);
    }
}
} // namespace kiv
