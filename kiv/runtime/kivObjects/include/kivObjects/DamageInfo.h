#pragma once
// kiv::DamageInfo: the damage request every damage source fills and hands to
// the victim's health component; kiv::DamageReport: what the damage callbacks
// of a health component see; and the enumerations of the health design data.

#include "kivSys/InstanceHandle.h"

#include "kivMath/Vector3.h"

namespace kiv
{
enum DamageType : int32
{
    DamageType_None = -1,
    DamageType_RigidBody = 0,
    DamageType_Explosion = 1,
    DamageType_Fire = 6,
    DamageType_Bullet = 14,
    DamageType_Arrow = 16,
    DamageType_ChargedFireArrow = 19,
    DamageType_Melee = 27,
    DamageType_MAX = 63,
    DamageType_Any = 64,
};

enum HitReactType : int32
{
    HitReactType_None = 0,
    HitReactType_Light = 1,
    HitReactType_Medium = 2,
    HitReactType_Heavy = 3,
    HitReactType_Armor = 7,
};

enum DamageDisbursement : int32
{
    DamageDisbursement_None = 0,
    DamageDisbursement_Instant = 1,
    DamageDisbursement_Continuous = 2,
    DamageDisbursement_Accumulated = 3,
    DamageDisbursement_Simple = 4,
    DamageDisbursement_NewAttacker = 5,
};

// Armor overrides of a request.
enum DamageArmorOverride : int32
{
    kDamageArmorOverride_None = 0,
    kDamageArmorOverride_IgnoreArmor = 1,
    kDamageArmorOverride_RemoveBreakableArmor = 2,
    kDamageArmorOverride_DamageArmorOnly = 3,
    kDamageArmorOverride_InflictSameDamage = 4,
    kDamageArmorOverride_RemoveBreakableArmorXorDamageBody = 5,
    kDamageArmorOverride_InflictPercentDamage = 6,
};

// Names without their type prefix ("none" for 0; "" for values out of range).
const char* GetDamageTypeName(int32 value);
const char* GetHitReactTypeName(int32 value);
const char* GetDisbursementName(int32 value);

struct DamageInfo
{
    enum Flag : uint16
    {
        kHitReactGiven = 1u << 0,
        kIgnoreInvulnerability = 1u << 1,
        kExplosion = 1u << 2,
        kKeepAttachment = 1u << 3,
        kIgnoreStates = 1u << 4,
        kCanNotKill = 1u << 5,
        kSkipFriendlyFire = 1u << 6,
        kReportFlag = 1u << 7,
        kCriticalA = 1u << 8,
        kCriticalB = 1u << 9,
        kSavedByCanNotKill = 1u << 10,
    };

    int32 amount;
    int32 damageType;
    int32 disbursement;
    int32 hitReactType;
    int32 armorOverride;
    float percentage;
    Vector3 hitPosition;
    Vector3 origin;
    Vector3 primOrientation;
    Vector3 attackDirection;
    InstanceHandle source;
    InstanceHandle damager;
    InstanceHandle blamed;
    const void* hitPrim;
    const void* hitPrimKey;
    int32 duration; // ms of continuous damage; negative = forever
    float explosionForce;
    float hitAngleToInstance;
    float hitAngleToPrim;
    int32 dealtDamage;
    int16 hitPrimType;
    int16 hitPrimId;
    int16 canNotKillRow;
    int16 canNotKillIndex;
    float canNotKillDuration;
    int16 hprimId;
    uint16 flags;

    DamageInfo() : flags(0) { Reset(); }
    // The reset values: amount 0, type None, Instant, no override, percentage
    // -1, duration 300 ms, prim fields -1; flags keep bits 9 and 11..15 and set 9.
    void Reset();
    void SetSourceInstance(const Instance* instance) { source = InstanceHandle(instance); }
    // Blamed if live, else damager if live, else source (null when none lives).
    Instance* GetResponsibleInstance() const;
    bool IsCriticalHit() const { return hprimId == 1 && (flags & kCriticalB) && !(flags & (kCriticalA | kKeepAttachment)); }
};

struct DamageReport
{
    Instance* source;
    Instance* damager;
    int16 hitPrimType;
    int16 hprimId;
    int32 amount;
    bool flag7;
    int32 damageType;
    int32 hitReactType;
    Vector3 hitPosition;
    Vector3 attackDirection;
};
} // namespace kiv
