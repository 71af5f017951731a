#include "GameMetricsLevel.h"

#include "GameMetrics.h"
#include "GameOptions.h"
#include "GameTraceLogs.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "network/NetManager.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivScript/GlobalEnum.h"
#include "kivSys/Assert.h"
#include "kivSys/HashMap.h"

namespace
{
struct WeaponUsage
{
    kiv::int32 shots;
    kiv::int32 hits;
    kiv::int32 headshots;
    kiv::uint32 lastHitPlayTime;
};
struct AmmoUsage
{
    kiv::int32 given;
    kiv::int32 used;
};

struct LevelMetrics
{
    GameMetrics::UnitStats period = {-1, 0, 0, 0, 0};
    GameMetrics::UnitStats pending = {-1, 0, 0, 0, 0};
    kiv::int32 countdown = 0;
    kiv::HashMap<kiv::uint32, WeaponUsage> weapons;
    kiv::HashMap<kiv::uint32, AmmoUsage> ammo;
};

LevelMetrics& Metrics()
{
    static LevelMetrics s_metrics;
    return s_metrics;
}

bool MetricsOn()
{
    return GameOptions::RecordGameMetrics().Get();
}

kiv::uint64 PlayedMicroseconds()
{
    return gameTrackerX.playMicrosecondsTotal;
}

bool IsPlayer(const Instance* instance)
{
    return instance && (instance->flags & Instance::kFlagPlayer) != 0;
}

kiv::uint32 ObjectIdOf(const Instance* instance)
{
    return instance ? kiv::objdata::ObjectIdOf(instance->object) : 0;
}

kiv::uint32 WeaponKey(kiv::uint32 owner, kiv::uint32 weapon)
{
    KIV_ASSERT_MSG(owner <= 0x7FFF, "playerID >= 0 && playerID <= MAX_INT16");
    KIV_ASSERT_MSG(weapon <= 0x7FFF, "weaponID >= 0 && weaponID <= MAX_INT16");
    return (owner & 0x7FFF) * 65536u + (weapon & 0x7FFF);
}

WeaponUsage* WeaponCounters(kiv::uint32 owner, kiv::uint32 weapon)
{
    const kiv::uint32 key = WeaponKey(owner, weapon);
    WeaponUsage* usage = Metrics().weapons.FindValue(key);
    if (!usage)
    {
        kiv::HashMap<kiv::uint32, WeaponUsage>::iterator it = Metrics().weapons.insert(key, WeaponUsage{0, 0, 0, 0});
        usage = it == Metrics().weapons.end() ? nullptr : &it.value();
    }
    return usage;
}

kiv::uint32 SalvageType()
{
    static kiv::GlobalEnum s_salvage;
    static bool s_made = false;
    if (!s_made)
    {
        s_salvage.InitFromNames("Ammo", "Salvage");
        s_made = true;
    }
    return s_salvage.GetHash();
}

bool CountsOnThisStation()
{
    return NetManager::IsHost() || NetManager::IsStandalone();
}
} // namespace

void GAMELOOP_ResetLevelMetrics()
{
    LevelMetrics& m = Metrics();
    m.period = GameMetrics::UnitStats{-1, 0, 0, 0, 0};
    m.pending = GameMetrics::UnitStats{-1, 0, 0, 0, 0};
    m.countdown = 0;
    m.weapons.clear();
    m.ammo.clear();
}

UnitStatsState GAMELOOP_GetUnitStatsState()
{
    const LevelMetrics& m = Metrics();
    return UnitStatsState{m.period.unitId, m.period.time, m.period.salvage, m.period.rewardTotal,
                          m.pending.unitId, m.pending.time, m.countdown};
}

bool GAMELOOP_GetWeaponUsage(kiv::uint32 ownerObject, kiv::uint32 weaponObject, kiv::int32* shots, kiv::int32* hits,
                             kiv::int32* headshots)
{
    const WeaponUsage* usage = Metrics().weapons.FindValue(WeaponKey(ownerObject, weaponObject));
    if (!usage)
        return false;
    *shots = usage->shots;
    *hits = usage->hits;
    *headshots = usage->headshots;
    return true;
}

void GAMELOOP_SendUnitStatsNow(kiv::int32 salvage, kiv::int32 reward)
{
    LevelMetrics& m = Metrics();
    const kiv::uint64 now = PlayedMicroseconds();
    const GameMetrics::UnitStats record = {m.period.unitId, now - m.period.time, salvage, 0, reward};
    m.period.time = now;
    GameMetrics::Get().SendUnitStats(record);
}

void GAMELOOP_RecordUnitChange(Instance* instance, kiv::int32 fromUnit, kiv::int32 toUnit)
{
    KIV_UNUSED(instance);
    if (!MetricsOn())
        return;
    LevelMetrics& m = Metrics();
    GameTrace(GameMetricsLog(), "UnitChange (%s) -> (%s) [Current PlayTime (%.2f min)] (CurrentUnit:%s)",
              GameWorld::GetUnitListName(fromUnit), GameWorld::GetUnitListName(toUnit),
              double(m.period.time) * 1e-6 * 0.01667, GameWorld::GetUnitListName(m.period.unitId));
    GAMELOOP_SendUnitStatsNow(0, 0);
    m.period.unitId = toUnit;
}

void GAMELOOP_CloseUnitStatsPeriod()
{
    if (!MetricsOn())
        return;
    LevelMetrics& m = Metrics();
    const kiv::uint64 now = PlayedMicroseconds();
    GameMetrics::UnitStats closed = m.period;
    closed.time = now - m.period.time;
    if (m.pending.unitId == closed.unitId)
    {
        m.pending.time += closed.time;
        m.pending.salvage += closed.salvage;
        m.pending.secondCount += closed.secondCount;
        m.pending.rewardTotal += closed.rewardTotal;
    }
    else
    {
        if (m.pending.unitId != -1)
            GameMetrics::Get().SendUnitStats(m.pending);
        m.pending = closed;
    }
    m.countdown = 5;
    m.period.time = now;
    m.period.salvage = 0;
    m.period.secondCount = 0;
    m.period.rewardTotal = 0;
}

void GAMELOOP_UpdateUnitStatsCountdown()
{
    LevelMetrics& m = Metrics();
    if (m.countdown <= 0)
        return;
    if (m.countdown == 1)
    {
        GameMetrics::Get().SendUnitStats(m.pending);
        m.pending = GameMetrics::UnitStats{-1, PlayedMicroseconds(), 0, 0, 0};
    }
    --m.countdown;
}

void GAMELOOP_AddAmmoPickup(kiv::int32 kind, kiv::uint32 item, kiv::int32 count, bool sendNow)
{
    if (!MetricsOn() || item == 0 || kiv::int16(count) <= 0 || kind == 1)
        return;
    if (kind != 0)
        return;
    LevelMetrics& m = Metrics();
    AmmoUsage* usage = m.ammo.FindValue(item);
    if (!usage)
    {
        kiv::HashMap<kiv::uint32, AmmoUsage>::iterator it = m.ammo.insert(item, AmmoUsage{0, 0});
        usage = it == m.ammo.end() ? nullptr : &it.value();
    }
    if (usage)
        usage->given += count;
    if (item == SalvageType())
    {
        if (sendNow)
            GAMELOOP_SendUnitStatsNow(count, 0);
        else
            m.period.salvage += count;
    }
}

void GAMELOOP_AddRewardTotal(kiv::int32 amount, bool sendNow)
{
    if (!MetricsOn() || amount == 0)
        return;
    if (sendNow)
        GAMELOOP_SendUnitStatsNow(0, amount);
    else
        Metrics().period.rewardTotal += amount;
}

void GAMELOOP_CountWeaponShot(Instance* owner, Instance* weapon)
{
    if (!MetricsOn() || !CountsOnThisStation() || !IsPlayer(owner) || !weapon)
        return;
    if (WeaponUsage* usage = WeaponCounters(ObjectIdOf(owner), ObjectIdOf(weapon)))
        ++usage->shots;
}

void GAMELOOP_CountWeaponHit(Instance* shooter, Instance* weapon, bool headshot)
{
    if (!MetricsOn() || !IsPlayer(shooter) || !weapon || !shooter->object || !weapon->object)
        return;
    WeaponUsage* usage = WeaponCounters(ObjectIdOf(shooter), ObjectIdOf(weapon));
    if (!usage)
        return;
    const kiv::uint32 playTime = gameTrackerX.playTimeTotal;
    // A hit within 250 ms of the last counted one is the same volley.
    if (usage->hits > 0 && playTime - usage->lastHitPlayTime < 250)
        return;
    ++usage->hits;
    usage->lastHitPlayTime = playTime;
    if (headshot)
        ++usage->headshots;
}

void GAMELOOP_RecordDamage(Instance* victim, Instance* source, bool headshot)
{
    if (!CountsOnThisStation() || !victim)
        return;
    if (!MetricsOn())
        return;
    KIV_UNUSED(headshot);
    if (IsPlayer(victim))
        GameMetrics::Get().SendNamed("PlayerDamage");
    else if (IsPlayer(source) && (victim->flags & Instance::kFlagNpc))
        GameMetrics::Get().SendNamed("NpcDamage");
}

void GAMELOOP_RecordCheckpoint(Instance* player, const char* previousName, const char* name, bool first)
{
    KIV_UNUSED(player);
    KIV_UNUSED(previousName);
    KIV_UNUSED(name);
    KIV_UNUSED(first);
    if (MetricsOn())
        GameMetrics::Get().SendNamed("Checkpoint");
    GAMELOOP_FlushAmmoUsageMetrics();
    GAMELOOP_FlushWeaponUsageMetrics();
}

void GAMELOOP_FlushWeaponUsageMetrics()
{
    LevelMetrics& m = Metrics();
    for (kiv::HashMap<kiv::uint32, WeaponUsage>::iterator it = m.weapons.begin(); it != m.weapons.end(); ++it)
    {
        const WeaponUsage& usage = it.value();
        GameMetrics::Get().SendWeaponUsage(it.key() >> 16, it.key() & 0xFFFF, usage.shots, usage.hits,
                                           usage.headshots);
    }
    m.weapons.clear();
}

void GAMELOOP_FlushAmmoUsageMetrics()
{
    LevelMetrics& m = Metrics();
    for (kiv::HashMap<kiv::uint32, AmmoUsage>::iterator it = m.ammo.begin(); it != m.ammo.end(); ++it)
    {
        if (MetricsOn())
            GameMetrics::Get().SendAmmoUsage(kiv::int32(it.key()), it.value().given, it.value().used);
    }
    m.ammo.clear();
}

#if KIV_DEVELOPMENT
namespace
{
void FlushGameMetrics(kiv::CommandOption*)
{
    GAMELOOP_FlushAmmoUsageMetrics();
    GAMELOOP_FlushWeaponUsageMetrics();
}
kiv::CommandOption s_flushGameMetrics("GameMetrics/Flush Game Metrics", &FlushGameMetrics);
} // namespace
#endif
