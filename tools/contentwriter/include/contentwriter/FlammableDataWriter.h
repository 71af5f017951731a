// Writer of the flammable component's design data: the part the engine reads
// (bones allowed to burn, the default burn definition, the burn definitions
// with their bone entries, burn curve and effects). The game layer's fields
// of the same record are left zero.
#pragma once

#include "contentwriter/DataBlock.h"

#include <utility>
#include <vector>

namespace kiv
{
namespace content
{
struct BurnBoneEntryDesc
{
    uint16_t bone = 0;
    bool exclude = false;
    bool toggleEffects = false;
};

struct BurnDefinitionDesc
{
    float minDuration = 1.0f;
    float maxDuration = 1.0f;
    int32_t boneSource = 0; // 1: the model's burn-bone list, 2: also the cloth, other: all bones
    bool allowedOnRequest = true;
    bool effectsOffByDefault = false;
    std::vector<BurnBoneEntryDesc> entries;
    std::vector<std::pair<float, float>> curve; // burn progress -> bone value
    uint32_t startEffect = 0, stage2Effect = 0, stage3Effect = 0;
};

struct FlammableDesc
{
    bool bonesAllowed = true;
    int32_t defaultDefinition = 0;
    std::vector<BurnDefinitionDesc> definitions;
};

DataBlock FlammableData(const FlammableDesc& desc);
} // namespace content
} // namespace kiv
