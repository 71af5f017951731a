#pragma once
// kiv::Scenario: a named variant of the world that scripts switch on and off,
// a list of overlay units each tied to a parent unit. Applying a scenario
// requests the overlay units of every parent unit that is loaded; activating
// it turns its overlay units into ordinary units; deactivating it hands its
// units back to the scenario manager. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct StreamUnit;

// The scenario's definition (from the script side).
struct ScenarioData
{
    struct Entry
    {
        const char* overlayName;
        uint16 overlayUnitId;
        uint16 parentUnitId;
    };
    uint32 reserved0;
    uint32 count; // +4
    const Entry* entries; // +8
};

// What the scenarios need of the script side's scenario manager.
class IScenarioManager
{
public:
    virtual ~IScenarioManager() {}
    // The unit whose overlays no scenario requests (-1: none).
    virtual int32 GetExcludedUnit() { return -1; }
    virtual void ReleaseUnitRecord(StreamUnit* unit, uint32 argument)
    {
        KIV_UNUSED(unit);
        KIV_UNUSED(argument);
    }
    virtual void ReleaseOverlayUnit(uint16 unitId, uint32 argument)
    {
        KIV_UNUSED(unitId);
        KIV_UNUSED(argument);
    }
    static IScenarioManager* Get();
    static void Set(IScenarioManager* manager);
};

class Scenario
{
public:
    Scenario(const ScenarioData* data, uint32 id)
        : m_scenarioData(data), m_id(id), m_active(0), m_applied(0), m_updated(0), m_requested(0)
    {
    }

    void Apply();
    bool Activate();
    void Release(uint32 argument);
    bool Deactivate(uint32 argument);
    void Reset();
    void MarkUpdated() { m_updated = 1; }
    void MarkRequested() { m_requested = 1; }

    bool IsActive() const { return m_active != 0; }
    bool IsApplied() const { return m_applied != 0; }
    uint32 GetId() const { return m_id; }

    const ScenarioData* m_scenarioData;

private:
    uint32 m_id;
    uint8 m_active;
    uint8 m_applied;
    uint8 m_updated;
    uint8 m_requested;
};
} // namespace kiv
