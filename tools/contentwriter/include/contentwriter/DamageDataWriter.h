// Writer of the damage component's design data: the default damage type,
// hit react, armor override and option with its parameters, and the damage
// rows (per hit primitive) with their keyed entries.
#pragma once

#include "contentwriter/DataBlock.h"

#include <vector>

namespace kiv
{
namespace content
{
struct DamageParamsDesc
{
    int32_t amountOrMin = 0; // fixed amount, or the curve's minimum damage
    int32_t max = 0;         // curve maximum (pass-through: unused)
    float easyOffset = 0.0f; // pass-through kind: the pass-through percentage is `passPercent`
    float hardOffset = 0.0f;
    float inputMin = 0.0f;
    float inputMax = 1.0f;
    std::vector<std::pair<float, float>> curve; // normalised points
    float passPercent = 0.0f;
    int32_t passType = -1;
};

struct DamageEntryDesc
{
    uint32_t key = 0;
    bool override = false;
    uint8_t hitReact = 0;
    int32_t damageType = -1;
    int32_t option = 0;
    DamageParamsDesc params;
};

struct DamageRowDesc
{
    int32_t primKind = 1;
    int32_t primId = -1;
    std::vector<DamageEntryDesc> entries;
};

struct DamageDesc
{
    int32_t damageType = 14;
    int32_t armorOverride = 0;
    float armorPercent = 0.0f;
    bool needsTrait = false;
    uint16_t trait = 0;
    int32_t option = 0;
    DamageParamsDesc params;
    bool startTimer = false;
    // Event ids that start and stop the TimeDamage timer (0: none).
    uint32_t timeStartEvent = 0, timeEndEvent = 0;
    uint8_t hitReact = 0;
    std::vector<DamageRowDesc> rows;
};

DataBlock DamageData(const DamageDesc& desc);
} // namespace content
} // namespace kiv
