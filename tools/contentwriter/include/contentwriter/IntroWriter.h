// Writer of intro records, the 240-byte placement records of a unit's level
// data from which instances are introduced. The name pointer is left for the
// unit's relocation (null here).
#pragma once

#include "contentwriter/DrmBuilder.h"

namespace kiv
{
namespace content
{
struct IntroDesc
{
    uint32_t uniqueId = 0;
    uint16_t objectId = 0;
    uint16_t objectSubId = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    uint8_t flagsA = 0, flagsB = 0, flagsC = 0, flagsD = 0;
    float radialDistance = 0.0f;
    int32_t streamLayer = 0;
};

enum : uint32_t
{
    kIntroBytes = 240,
};

// One record.
Bytes IntroRecord(const IntroDesc& desc);
} // namespace content
} // namespace kiv
