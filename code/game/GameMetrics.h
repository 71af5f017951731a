#pragma once
// GameMetrics: the gameplay metrics records the game hands to the online
// metrics service. The service does not exist yet: each record is counted and
// logged as not sent ("No metric system available"). Main thread only.

#include "kivSys/Types.h"

class GameMetrics
{
public:
    // A unit-statistics record: the unit, the played microseconds, the counts.
    struct UnitStats
    {
        kiv::int32 unitId; // -1 no unit
        kiv::uint64 time;
        kiv::int32 salvage;
        kiv::int32 secondCount;
        kiv::int32 rewardTotal;
    };

    static GameMetrics& Get();

    void SendUnitStats(const UnitStats& record);
    // Sends one "WeaponUsage" record per entry (owner object, weapon object,
    // shots, hits, headshots).
    void SendWeaponUsage(kiv::uint32 ownerObject, kiv::uint32 weaponObject, kiv::int32 shots, kiv::int32 hits,
                         kiv::int32 headshots);
    // An "AmmoUsage" record.
    void SendAmmoUsage(kiv::int32 itemType, kiv::int32 given, kiv::int32 used);
    // A named record ("PlayerDamage", "NpcDamage", "Checkpoint", ...).
    void SendNamed(const char* name);

    // What was sent (tests).
    kiv::uint32 GetNumUnitStatsSent() const { return m_unitStatsSent; }
    const UnitStats& GetLastUnitStats() const { return m_lastUnitStats; }
    kiv::uint32 GetNumWeaponUsageSent() const { return m_weaponUsageSent; }
    kiv::uint32 GetNumAmmoUsageSent() const { return m_ammoUsageSent; }
    kiv::uint32 GetNumNamedSent() const { return m_namedSent; }
    void ResetCounts();

private:
    GameMetrics() : m_unitStatsSent(0), m_lastUnitStats(), m_weaponUsageSent(0), m_ammoUsageSent(0), m_namedSent(0) {}

    kiv::uint32 m_unitStatsSent;
    UnitStats m_lastUnitStats;
    kiv::uint32 m_weaponUsageSent;
    kiv::uint32 m_ammoUsageSent;
    kiv::uint32 m_namedSent;
};
