// Scenarios: overlay units requested, made ordinary and handed back.
#include "kivScenario/Scenario.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
IScenarioManager s_defaultManager;
IScenarioManager* s_manager = &s_defaultManager;

bool OwnedPresent(const StreamUnit& u, uint32 id)
{
    return uint32(u.overlayOwner) == id && (u.GetState() == StreamUnit::kLoading || u.GetState() == StreamUnit::kLoaded);
}
} // namespace

IScenarioManager* IScenarioManager::Get()
{
    return s_manager;
}

void IScenarioManager::Set(IScenarioManager* manager)
{
    s_manager = manager ? manager : &s_defaultManager;
}

void Scenario::Apply()
{
    if (m_active)
        return;
    m_applied = 1;
    KIV_ASSERT_MSG(m_scenarioData, "m_scenarioData");
    if (!m_scenarioData)
        return;
    const int32 excluded = IScenarioManager::Get()->GetExcludedUnit();
    StreamUnit* table = StreamUnit::Table();
    for (uint32 e = 0; e < m_scenarioData->count; ++e)
    {
        const ScenarioData::Entry& entry = m_scenarioData->entries[e];
        for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        {
            StreamUnit& u = table[s];
            if (u.GetState() != StreamUnit::kLoaded || u.pCoreUnit || u.StreamUnitID == excluded ||
                u.StreamUnitID != int32(entry.parentUnitId))
                continue;
            STREAM_LoadOverlayUnit(entry.overlayName, &u, int32(m_id));
        }
    }
}

bool Scenario::Activate()
{
    if (m_active)
        return false;
    if (!m_applied)
        Apply();
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (OwnedPresent(table[s], m_id))
            table[s].isOverlay = 0;
    m_active = 1;
    return true;
}

void Scenario::Release(uint32 argument)
{
    KIV_ASSERT_MSG(m_scenarioData, "m_scenarioData");
    IScenarioManager* manager = IScenarioManager::Get();
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (OwnedPresent(table[s], m_id))
            manager->ReleaseUnitRecord(&table[s], argument);
    for (uint32 e = 0; m_scenarioData && e < m_scenarioData->count; ++e)
        manager->ReleaseOverlayUnit(m_scenarioData->entries[e].overlayUnitId, argument);
}

bool Scenario::Deactivate(uint32 argument)
{
    if (!m_active)
        return false;
    Release(argument);
    m_active = 0;
    m_applied = 0;
    return true;
}

void Scenario::Reset()
{
    Release(0);
    m_active = 0;
    m_applied = 0;
}
} // namespace kiv
