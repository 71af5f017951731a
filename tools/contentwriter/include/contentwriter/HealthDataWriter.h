// Writer of the health component's design data (the record the health
// component reads in place): hit points and maximum by difficulty, health
// states, armor definitions, prim profiles with their armor entries, the
// hit-react table and the forwarding to an uber-object section.
#pragma once

#include "contentwriter/DataBlock.h"

#include <string>
#include <vector>

namespace kiv
{
namespace content
{
struct HealthStateDesc
{
    float threshold = 1.0f; // fraction of the maximum where the state begins
    bool halt = false;
    float damageCooldown = 0.0f;
    float healCooldown = 0.0f;
    float regenDelay = -1.0f; // per difficulty the same; negative: no regeneration
    float regenTime = 0.0f;
    bool regenPast = false;
    bool noDelayWhenHealed = false;
    // Event ids sent when the state is entered or left by healing or damage.
    uint32_t healEnterEvent = 0, healLeaveEvent = 0, damageEnterEvent = 0, damageLeaveEvent = 0;
    std::string name;
};

struct ArmorDefDesc
{
    bool useMultipliers = false;
    int32_t combineMode = 0;
    std::vector<std::pair<int32_t, float>> typeMultipliers; // damage type (64 Any), multiplier
    bool breakable = false;
    int32_t armorHealth = 0;
    int32_t damageOption = 0; // 0 AbsorbFull ... 3 InflictSameDamageAmount
    float absorbPercent = 0.0f;
    bool canNotKill = false;
    float canNotKillDuration = 0.0f;
    std::string name;
};

struct ArmorEntryDesc
{
    int32_t definition = -1;
    bool presentAtSpawn = true;
    float spawnChance = 100.0f;
    std::vector<int32_t> excludedTypes;
    // Draw groups shown while intact / once destroyed.
    std::vector<int32_t> intactGroups, destroyedGroups;
    int32_t material = 0; // put on the covered prims while worn
    int32_t response = 0; // collision response of the covered prims
    std::string name;
    std::string label;
};

struct PrimProfileDesc
{
    bool enabled = true;
    int32_t matchMode = 2; // 0 collision list, 1 one hprim id, 2 every prim
    int32_t hprimId = 0;
    std::vector<std::pair<int16_t, int16_t>> collisionList;
    std::vector<ArmorEntryDesc> entries;
    std::string name;
};

struct HitReactDesc
{
    int32_t hitReact;
    int32_t damageType;
    float lower;
    float upper;
};

struct HealthTraitDesc
{
    uint16_t capability;
    int32_t bonus;
    float easy = 1.0f, hard = 1.0f;
};

struct HealthDesc
{
    int32_t hitPoints = 100;
    float easy = 1.0f, hard = 1.0f;
    int32_t maxHitPoints = 100;
    float maxEasy = 1.0f, maxHard = 1.0f;
    std::vector<HealthStateDesc> states;
    std::vector<ArmorDefDesc> armorDefs;
    std::vector<PrimProfileDesc> profiles;
    bool useHitReacts = false;
    std::vector<HitReactDesc> hitReacts;
    int32_t defaultHitReact = 0;
    bool forward = false;
    int32_t forwardSection = -1;
    bool forwardAlsoSelf = false;
    std::vector<HealthTraitDesc> traits;
    std::vector<HealthStateDesc> injuredStates;
    int32_t killAward1 = 0, killAward2 = 0;
    bool friendlyFire = false;
    float friendlyFireMult = 1.0f;
    uint32_t friendlyFireAttackerEvent = 0, friendlyFireVictimEvent = 0;
    std::vector<int32_t> friendlyFireExempt;
    bool useInstantDeath = false;
    std::vector<int32_t> instantDeathTypes;
    float barHeight = 0.0f;
};

DataBlock HealthData(const HealthDesc& desc);
} // namespace content
} // namespace kiv
