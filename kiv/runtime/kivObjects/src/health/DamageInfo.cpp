#include "kivObjects/DamageInfo.h"

#include "kivObjects/Instance.h"

namespace kiv
{
namespace
{
// The reflected names of the three enumerations, without their type prefix.
const char* const kDamageTypeNames[] = {
    "RigidBody", "Explosion", "Light", "Medium", "Heavy", "Falling", "Fire", "Drowning", "Electricity", "Poison",
    "Block", "Pellet", "PelletIncendiary", "AltPellet", "Bullet", "HandgunBullet", "Arrow", "ChargedArrow", "FireArrow",
    "ChargedFireArrow", "RopeArrow", "InstantKill", "AdrenalineArrow", "AdrenalinePellet", "AdrenalineBullet", "Seize",
    "Yenna", "Melee", "MeleeCharge", "MultiplayerStunMelee", "ExplosionWater", "DraskFireArrow", "Panic_mp", "Trap_mp",
    "Gatling_mp", "Zingler_mp", "Impale_mp", "Crushing_mp", "Electricity_mp", "Lightning_mp",
    "MultiplayerChargeMelee", "MultiplayerExecutionMelee", "MultiplayerStealthKillMelee", "TurretBullet",
    "PistolMelee", "ShotgunMelee", "BowMelee", "SMGMelee", "DualPistolMelee", "PushMelee", "KickMelee",
    "ShoulderMelee", "Bramble", "CompoundArrow", "CompoundChargedArrow", "CompoundFireArrow",
    "CompoundChargedFireArrow", "ScavTankGatling", "Flash", "ExplosionShockwave", "ShootThroughArrow", "Stalker",
    "ExplosionStun"};
static_assert(sizeof(kDamageTypeNames) / sizeof(kDamageTypeNames[0]) == 63, "damage types 0 to 62");

const char* const kHitReactNames[] = {"None",        "Light",     "Medium",          "Heavy",         "Ballistic",
                                      "MeleeClearout", "MeleeCharge", "Armor",         "Adrenaline",    "MeleePushed",
                                      "MeleeStunned", "FlashStunned", "MeleeLeftReact", "MeleeRightReact",
                                      "MultiplayerMediumLight"};
const char* const kDisbursementNames[] = {"None", "Instant", "Continuous", "Accumulated", "Simple", "NewAttacker"};

const char* NameIn(const char* const* names, uint32 count, int32 value)
{
    if (value == 0)
        return "none";
    return value > 0 && uint32(value) < count ? names[value] : "";
}
} // namespace

const char* GetDamageTypeName(int32 value)
{
    if (value == DamageType_None)
        return "None";
    if (value == DamageType_MAX)
        return "MAX";
    if (value == DamageType_Any)
        return "Any";
    return NameIn(kDamageTypeNames, 63, value);
}

const char* GetHitReactTypeName(int32 value)
{
    return NameIn(kHitReactNames, 15, value);
}

const char* GetDisbursementName(int32 value)
{
    return NameIn(kDisbursementNames, 6, value);
}

void DamageInfo::Reset()
{
    amount = 0;
    damageType = DamageType_None;
    disbursement = DamageDisbursement_Instant;
    hitReactType = 0;
    armorOverride = kDamageArmorOverride_None;
    percentage = -1.0f;
    hitPosition = origin = primOrientation = attackDirection = Vector3();
    source = damager = blamed = InstanceHandle();
    hitPrim = nullptr;
    hitPrimKey = nullptr;
    duration = 300;
    explosionForce = 0.0f;
    hitAngleToInstance = hitAngleToPrim = 0.0f;
    dealtDamage = 0;
    hitPrimType = hitPrimId = canNotKillRow = canNotKillIndex = -1;
    canNotKillDuration = 0.0f;
    hprimId = -1;
    flags = uint16((flags & 0xFA00u) | kCriticalB);
}

Instance* DamageInfo::GetResponsibleInstance() const
{
    if (Instance* b = blamed.GetInstance())
        return b;
    if (Instance* d = damager.GetInstance())
        return d;
    return source.GetInstance();
}
} // namespace kiv
