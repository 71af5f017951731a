// Light groups: the 17 global groups and the light groups of each loaded unit.
#include "kivWorld/light/WorldLightManager.h"

#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"

#include "kivSys/Assert.h"

#include "LightOptions.h"

namespace kiv
{
namespace
{
bool ValidGlobalIndex(uint32 index)
{
    return index >= 1 && index < WorldLightManager::kNumGlobalGroups;
}

const UnitData* LoadedUnitData(uint32 unitId)
{
    StreamUnit* u = StreamUnit::FindLoaded(int32(unitId));
    return u && u->level ? u->level->unitData : nullptr;
}

bool LayerGroupActive(const UnitLightGroup& g)
{
    const bool layerOn = (g.flags & UnitLightGroup::kLayerOn) != 0;
    if (g.layerMode == 0)
        return layerOn;
    if (g.layerMode == 1)
        return !layerOn;
    return true;
}
} // namespace

void WorldLightManager::UpdateGlobalLightGroups(float dt)
{
    for (GlobalLightGroup& g : m_globalGroups)
    {
        g.range.Advance(dt);
        g.intensity.Advance(dt);
        g.enable.Advance(dt);
        g.enabled = g.enable.Current() > 0.0f;
    }
}

void WorldLightManager::SetGlobalLightGroupEnabled(uint32 index, bool enabled, float time)
{
    if (!ValidGlobalIndex(index))
        return;
    GlobalLightGroup& g = m_globalGroups[index];
    if (time == 0.0f)
    {
        g.enabled = enabled;
        g.enable.Set(enabled ? 1.0f : 0.0f, 0.0f);
    }
    else
        g.enable.Set(enabled ? 1.0f : 0.0f, time);
}

void WorldLightManager::SetGlobalLightGroupIntensity(uint32 index, float value, float time)
{
    if (ValidGlobalIndex(index))
        m_globalGroups[index].intensity.Set(value, time);
}

void WorldLightManager::SetGlobalLightGroupRange(uint32 index, float value, float time)
{
    if (ValidGlobalIndex(index))
        m_globalGroups[index].range.Set(value, time);
}

void WorldLightManager::ResetGlobalLightGroup(uint32 index, float time)
{
    if (!ValidGlobalIndex(index))
        return;
    SetGlobalLightGroupEnabled(index, true, time);
    SetGlobalLightGroupIntensity(index, 1.0f, time);
    SetGlobalLightGroupRange(index, 1.0f, time);
}

void WorldLightManager::ResetAllGlobalLightGroups(float time)
{
    for (uint32 i = 0; i < kNumGlobalGroups; ++i)
        ResetGlobalLightGroup(i, time);
}

bool WorldLightManager::IsGlobalLightGroupEnabled(uint32 index) const
{
    return !ValidGlobalIndex(index) || m_globalGroups[index].enabled;
}

bool WorldLightManager::IsGlobalLightGroupFadingOut(uint32 index) const
{
    if (!ValidGlobalIndex(index))
        return false;
    const LightBlend& e = m_globalGroups[index].enable;
    return e.target == 0.0f && !e.Finished();
}

float WorldLightManager::GetGlobalLightGroupIntensity(uint32 index) const
{
    return ValidGlobalIndex(index) ? m_globalGroups[index].intensity.Current() : 1.0f;
}

float WorldLightManager::GetGlobalLightGroupRange(uint32 index) const
{
    return ValidGlobalIndex(index) ? m_globalGroups[index].range.Current() : 1.0f;
}

float WorldLightManager::GetGlobalLightGroupFade(uint32 index) const
{
    return ValidGlobalIndex(index) ? m_globalGroups[index].enable.Current() : 1.0f;
}

void WorldLightManager::AddUnitLightGroups(StreamUnit* unit)
{
    const UnitData* d = unit && unit->level ? unit->level->unitData : nullptr;
    if (!d)
        return;
    const uint32 id = uint32(unit->StreamUnitID);
    for (const UnitGroupState& s : m_unitGroups)
    {
        if (s.unitId == id)
        {
            KIV_ASSERT_MSG(false, "LightManager: Streamed-in UnitLightGroups are already in the lightGroup array.");
            return;
        }
    }
    UnitLightGroup* groups = unit->level->unitData->lightGroups;
    for (uint32 i = 0; i < d->numLightGroups; ++i)
    {
        UnitLightGroup& e = groups[i];
        // The table's current values start at the defaults too, before the first update.
        e.intensity = e.defaultIntensity;
        e.rangeScale = e.defaultRangeScale;
        e.enableFade = e.defaultEnabled ? 1.0f : 0.0f;
        e.flags = e.defaultEnabled ? uint8(e.flags | UnitLightGroup::kActive) : uint8(e.flags & ~UnitLightGroup::kActive);
        UnitGroupState s;
        s.intensity.Set(e.defaultIntensity, 0.0f);
        s.range.Set(e.defaultRangeScale, 0.0f);
        s.enable.Set(e.defaultEnabled ? 1.0f : 0.0f, 0.0f);
        s.unitId = id;
        s.index = uint8(i);
        m_unitGroups.push_back(s);
    }
}

void WorldLightManager::RemoveUnitLightGroups(StreamUnit* unit)
{
    if (!unit)
        return;
    const uint32 id = uint32(unit->StreamUnitID);
    for (uint32 i = 0; i < m_unitGroups.size();)
    {
        if (m_unitGroups[i].unitId == id)
            m_unitGroups.erase(m_unitGroups.begin() + i);
        else
            ++i;
    }
}

void WorldLightManager::UpdateUnitLightGroups(float dt)
{
    for (UnitGroupState& s : m_unitGroups)
    {
        s.range.Advance(dt);
        s.intensity.Advance(dt);
        s.enable.Advance(dt);
        StreamUnit* u = StreamUnit::FindLoaded(int32(s.unitId));
        UnitData* d = u && u->level ? u->level->unitData : nullptr;
        if (!d)
            continue;
        KIV_ASSERT_MSG(s.index < d->numLightGroups, "Cached LightGroup Index out-of-bounds with it's actual unit light group");
        if (s.index >= d->numLightGroups)
            continue;
        UnitLightGroup& e = d->lightGroups[s.index];
        e.intensity = s.intensity.Current();
        e.rangeScale = s.range.Current();
        e.enableFade = s.enable.Current();
        e.flags = e.enableFade > 0.0f ? uint8(e.flags | UnitLightGroup::kActive) : uint8(e.flags & ~UnitLightGroup::kActive);
    }
}

const UnitLightGroup* WorldLightManager::FindUnitGroupEntry(UnitLightGroupRef ref) const
{
    if (ref.unitId == 0)
        return nullptr;
    const UnitData* d = LoadedUnitData(ref.unitId);
    return d && ref.index < d->numLightGroups ? &d->lightGroups[ref.index] : nullptr;
}

WorldLightManager::UnitGroupState* WorldLightManager::FirstUnitGroupState(UnitLightGroupRef ref)
{
    // The newest state first.
    for (uint32 i = m_unitGroups.size(); i-- > 0;)
        if (m_unitGroups[i].unitId == ref.unitId && m_unitGroups[i].index == ref.index)
            return &m_unitGroups[i];
    return nullptr;
}

const WorldLightManager::UnitGroupState* WorldLightManager::FirstUnitGroupState(UnitLightGroupRef ref) const
{
    return const_cast<WorldLightManager*>(this)->FirstUnitGroupState(ref);
}

void WorldLightManager::EnableUnitLightGroup(UnitLightGroupRef ref, bool enabled, float time)
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    if (e && (e->flags & UnitLightGroup::kLayerDriven))
    {
        TraceLogPrintf(LightManagerLog().GetIndex(),
                       "Warning: Trying to enable/disable UnitLightGroup '%s' that's associated with (i.e. driven by) a "
                       "stream layer.  This won't work.  Rerun with the [kivScene/Lights and Entities/Debug Light "
                       "Groups...] option on to see offending light group call in the target log.\n",
                       e->name ? e->name : "n/a");
        return;
    }
    for (UnitGroupState& s : m_unitGroups)
        if (s.unitId == ref.unitId && s.index == ref.index)
            s.enable.Set(enabled ? 1.0f : 0.0f, time);
}

void WorldLightManager::SetLightGroupIntensity(UnitLightGroupRef ref, float value, float time)
{
    for (UnitGroupState& s : m_unitGroups)
        if (s.unitId == ref.unitId && s.index == ref.index)
            s.intensity.Set(value, time);
}

void WorldLightManager::SetLightGroupRange(UnitLightGroupRef ref, float value, float time)
{
    for (UnitGroupState& s : m_unitGroups)
        if (s.unitId == ref.unitId && s.index == ref.index)
            s.range.Set(value, time);
}

void WorldLightManager::ResetUnitLightGroup(UnitLightGroupRef ref, float time)
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    if (!e)
        return;
    EnableUnitLightGroup(ref, e->defaultEnabled != 0, time);
    SetLightGroupIntensity(ref, e->defaultIntensity, time);
    SetLightGroupRange(ref, e->defaultRangeScale, time);
}

void WorldLightManager::ResetAllUnitLightGroups(float time)
{
    KIV_UNUSED(time);
    KIV_ASSERT_MSG(false, "WorldLightManager::ResetAllUnitLightGroups is not supported yet");
}

bool WorldLightManager::IsUnitLightGroupFadingOut(UnitLightGroupRef ref) const
{
    const UnitGroupState* s = FirstUnitGroupState(ref);
    return s && s->enable.target == 0.0f && !s->enable.Finished();
}

void WorldLightManager::ResetLightGroups()
{
    for (uint32 i = 0; i < kNumGlobalGroups; ++i)
        ResetGlobalLightGroup(i, 0.0f);
    for (UnitGroupState& s : m_unitGroups)
    {
        const UnitData* d = LoadedUnitData(s.unitId);
        if (!d)
        {
            KIV_ASSERTF(false,
                        "WorldLightManager::ResetLightGroups error.  Trying to reset the unit light groups for unitID %d, but "
                        "unit isn't loaded.",
                        int(s.unitId));
            continue;
        }
        if (s.index >= d->numLightGroups)
            continue;
        const UnitLightGroup& e = d->lightGroups[s.index];
        s.enable.Set(e.defaultEnabled ? 1.0f : 0.0f, 0.0f);
        s.intensity.Set(e.defaultIntensity, 0.0f);
        s.range.Set(e.defaultRangeScale, 0.0f);
    }
}

bool WorldLightManager::IsUnitLightGroupActive(UnitLightGroupRef ref) const
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    if (!e)
        return true;
    if (!(e->flags & UnitLightGroup::kLayerDriven))
        return (e->flags & UnitLightGroup::kActive) != 0;
    return LayerGroupActive(*e);
}

float WorldLightManager::GetUnitLightGroupIntensity(UnitLightGroupRef ref) const
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    return e ? e->intensity : 1.0f;
}

float WorldLightManager::GetUnitLightGroupRange(UnitLightGroupRef ref) const
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    return e ? e->rangeScale : 1.0f;
}

float WorldLightManager::GetUnitLightGroupFade(UnitLightGroupRef ref) const
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    if (!e)
        return 1.0f;
    if (!(e->flags & UnitLightGroup::kLayerDriven))
        return e->enableFade;
    return LayerGroupActive(*e) ? 1.0f : 0.0f;
}

bool WorldLightManager::IsUnitLightGroupStreamDriven(UnitLightGroupRef ref) const
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    return e && (e->flags & UnitLightGroup::kLightsByLayer);
}

bool WorldLightManager::IsUnitLightGroupDrivenByLayer(UnitLightGroupRef ref, int32 layerIndex, const StreamUnit* unit) const
{
    if (!unit || int32(ref.unitId) != unit->StreamUnitID || ref.unitId == 0)
        return false;
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    return e && (e->flags & UnitLightGroup::kLightsByLayer) && int32(e->lightsLayer) == layerIndex;
}

const char* WorldLightManager::GetUnitLightGroupName(UnitLightGroupRef ref) const
{
    const UnitLightGroup* e = FindUnitGroupEntry(ref);
    return e && e->name ? e->name : "n/a";
}
} // namespace kiv
