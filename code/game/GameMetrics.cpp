#include "GameMetrics.h"

#include "GameTraceLogs.h"

#include "kivSys/DebugPrintf.h"

GameMetrics& GameMetrics::Get()
{
    static GameMetrics s_metrics;
    return s_metrics;
}

void GameMetrics::ResetCounts()
{
    *this = GameMetrics();
}

void GameMetrics::SendUnitStats(const UnitStats& record)
{
    ++m_unitStatsSent;
    m_lastUnitStats = record;
    GameTrace(GameMetricsLog(), "UnitStats unit %d time %llu salvage %d reward %d", int(record.unitId),
              (unsigned long long)record.time, int(record.salvage), int(record.rewardTotal));
    kiv::DebugPrintf("No metric system available\n");
}

void GameMetrics::SendWeaponUsage(kiv::uint32 ownerObject, kiv::uint32 weaponObject, kiv::int32 shots,
                                  kiv::int32 hits, kiv::int32 headshots)
{
    ++m_weaponUsageSent;
    GameTrace(GameMetricsLog(), "WeaponUsage owner %u weapon %u shots %d hits %d headshots %d", ownerObject,
              weaponObject, int(shots), int(hits), int(headshots));
}

void GameMetrics::SendAmmoUsage(kiv::int32 itemType, kiv::int32 given, kiv::int32 used)
{
    ++m_ammoUsageSent;
    GameTrace(GameMetricsLog(), "AmmoUsage type %d given %d used %d", int(itemType), int(given), int(used));
}

void GameMetrics::SendNamed(const char* name)
{
    ++m_namedSent;
    GameTrace(GameMetricsLog(), "%s", name ? name : "");
    kiv::DebugPrintf("No metric system available\n");
}
