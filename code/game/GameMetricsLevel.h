#pragma once
// Level gameplay metrics: while a level runs the game loop keeps counters for
// the metrics service: the time spent in each stream unit with what was
// collected there ("UnitStats"), per-weapon shots and hits, ammunition use,
// damage and checkpoints. Every counting operation does nothing while
// "GameMetrics/Record Game Metrics" is off. Main thread only.

#include "kivSys/Types.h"

class Instance;

// A local player's instance moved from one unit into another.
void GAMELOOP_RecordUnitChange(Instance* instance, kiv::int32 fromUnit, kiv::int32 toUnit);
void GAMELOOP_CloseUnitStatsPeriod();
void GAMELOOP_SendUnitStatsNow(kiv::int32 salvage, kiv::int32 reward);
// Once per frame: sends the pending record on the fifth frame after its last merge.
void GAMELOOP_UpdateUnitStatsCountdown();
// Kind 0 items received, 1 ammunition used (not recorded); `item` is the
// item's type (its global enum hash); salvage also counts for the unit.
void GAMELOOP_AddAmmoPickup(kiv::int32 kind, kiv::uint32 item, kiv::int32 count, bool sendNow);
void GAMELOOP_AddRewardTotal(kiv::int32 amount, bool sendNow);
// A shot of `weapon` by `owner` (counted for players only).
void GAMELOOP_CountWeaponShot(Instance* owner, Instance* weapon);
// A hit by `shooter` with `weapon`: counted at most once per 250 ms of play time.
void GAMELOOP_CountWeaponHit(Instance* shooter, Instance* weapon, bool headshot);
// Damage taken by `victim` from `source` (either may be null).
void GAMELOOP_RecordDamage(Instance* victim, Instance* source, bool headshot);
void GAMELOOP_RecordCheckpoint(Instance* player, const char* previousName, const char* name, bool first);
void GAMELOOP_FlushWeaponUsageMetrics();
void GAMELOOP_FlushAmmoUsageMetrics();

// The counters' view for tests.
struct UnitStatsState
{
    kiv::int32 periodUnit;
    kiv::uint64 periodStart;
    kiv::int32 periodSalvage;
    kiv::int32 periodReward;
    kiv::int32 pendingUnit;
    kiv::uint64 pendingTime;
    kiv::int32 countdown;
};
UnitStatsState GAMELOOP_GetUnitStatsState();
// The weapon counters of (owner object, weapon object); false when none.
bool GAMELOOP_GetWeaponUsage(kiv::uint32 ownerObject, kiv::uint32 weaponObject, kiv::int32* shots, kiv::int32* hits,
                             kiv::int32* headshots);
// Everything back to the start state.
void GAMELOOP_ResetLevelMetrics();
