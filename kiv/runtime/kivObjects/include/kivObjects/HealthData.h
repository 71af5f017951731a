#pragma once
// The health design data (the component's "vuv::HealthData" and the records
// it points to), read in place and never copied. Byte offsets of the stored
// records. Counts come from files: every count is taken through Count(),
// which refuses counts beyond kMaxRecords, and every index is checked
// against its count before a record is read.

#include "kivObjects/Object.h"

namespace kiv
{
namespace health
{
enum : uint32
{
    kMaxRecords = 1024,
};

// vuv::HealthData
enum HealthDataField : uint32
{
    kBarHeight = 4,
    kHitPoints = 8,
    kHitPointsEasy = 12,
    kHitPointsHard = 16,
    kMaxHitPoints = 20,
    kMaxEasy = 24,
    kMaxHard = 28,
    kTraitCount = 32,
    kTraits = 36,
    kForwardToSection = 40,
    kForwardSection = 44,
    kForwardAlsoSelf = 48,
    kArmorDefCount = 52,
    kArmorDefs = 56,
    kProfileCount = 60,
    kProfiles = 64,
    kUseHitReactTable = 68,
    kHitReactCount = 72,
    kHitReacts = 76,
    kDefaultHitReact = 80,
    kArmorForcesHitReact = 84,
    kArmorHitReact = 88,
    kStateCount = 92,
    kStates = 96,
    kInjuredStateCount = 104,
    kInjuredStates = 108,
    kKillAward1 = 112,
    kKillAward2 = 116,
    kFriendlyFire = 120,
    kFriendlyFireMult = 124,
    kFriendlyFireExemptCount = 136,
    kFriendlyFireExempt = 140,
    kUseInstantDeath = 144,
    kInstantDeathCount = 148,
    kInstantDeath = 152,
    kHealthDataBytes = 156,
};

// vuv::HealthState (88 bytes)
enum HealthStateField : uint32
{
    kStThreshold = 0,
    kStHealCooldown = 8,
    kStHealEnterEvent = 12,
    kStHealLeaveEvent = 16,
    kStHalt = 20,
    kStDamageCooldown = 24,
    kStDamageEnterEvent = 28,
    kStDamageLeaveEvent = 32,
    kStRegenDelay = 36,  // normal, easy, hard
    kStRegenTime = 48,   // normal, easy, hard
    kStRegenPast = 60,
    kStNoDelayWhenHealed = 61,
    kStName = 84,
    kStateBytes = 88,
};

// vuv::ArmorDefinition (72 bytes)
enum ArmorDefField : uint32
{
    kDefUseMultipliers = 0,
    kDefCombineMode = 4,
    kDefTypeMultCount = 8,
    kDefTypeMults = 12,   // {i32 type, f32 mult}
    kDefAngleMultCount = 16,
    kDefAngleMults = 20,  // {i32 kind, f32 upper, f32 lower, f32 mult}
    kDefDistMultCount = 24,
    kDefDistMults = 28,   // {f32 min, f32 max, f32 mult}
    kDefBreakable = 32,
    kDefArmorHealth = 36,
    kDefDamageOption = 40,
    kDefAbsorbPercent = 44,
    kDefTypeOptionCount = 48,
    kDefTypeOptions = 52, // {i32 type, i32 option}
    kDefIgnoreStates = 56,
    kDefName = 60,
    kDefCanNotKill = 65,
    kDefCanNotKillDuration = 68,
    kArmorDefBytes = 72,
};

// vuv::PrimProfile (28 bytes)
enum ProfileField : uint32
{
    kProfEnabled = 0,
    kProfMatchMode = 4,
    kProfCollisionList = 8, // mode 0: pointer then count; mode 1: hprim id
    kProfCollisionCount = 12,
    kProfEntryCount = 16,
    kProfEntries = 20,
    kProfName = 24,
    kProfileBytes = 28,
};

// vuv::ArmorEntry (64 bytes)
enum ArmorEntryField : uint32
{
    kEntDefinition = 0,
    kEntPresentAtSpawn = 4,
    kEntName = 8,
    kEntLabel = 12,
    kEntSpawnChance = 32,
    kEntMaterial = 36,
    kEntCoverageCount = 40,
    kEntCoverage = 44, // {i32 kind, f32 upper, f32 lower}
    kEntResponse = 48,
    kEntExcludeCount = 52,
    kEntExclude = 56,
    kEntInclusion = 60,
    kArmorEntryBytes = 64,
};

enum ArmorDamageOption : int32
{
    kAbsorbFull = 0,
    kAbsorbPercentNoLeftover = 1,
    kAbsorbPercentInflictLeftover = 2,
    kInflictSameDamageAmount = 3,
};

using objdata::Read;
using objdata::ReadPtr;

// A count field, 0 when its array pointer is null or the count is beyond kMaxRecords.
inline uint32 Count(const void* record, uint32 countAt, uint32 pointerAt)
{
    const uint32 n = Read<uint32>(record, countAt);
    return n <= kMaxRecords && ReadPtr(record, pointerAt) ? n : 0;
}
// Record `index` of `size` bytes of the array at `pointerAt`, null out of range.
inline const uint8* RecordAt(const void* record, uint32 countAt, uint32 pointerAt, uint32 size, uint32 index)
{
    return index < Count(record, countAt, pointerAt) ? ReadPtr(record, pointerAt) + index * size : nullptr;
}
inline const char* TextAt(const void* record, uint32 at)
{
    const char* t = reinterpret_cast<const char*>(ReadPtr(record, at));
    return t ? t : "";
}
} // namespace health
} // namespace kiv
