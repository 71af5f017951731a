// Writer of a trigger instance's intro data block: the type word (0x401)
// and the trigger record the trigger-volume script reads when it starts:
// shape (1 box, 2 sphere), the box's half extents, the sphere's radius, the
// region byte and data word, and the region's enumeration value.
#pragma once

#include "contentwriter/ArchiveWriter.h"

namespace kiv
{
namespace content
{
struct TriggerDataDesc
{
    enum : uint8_t
    {
        kBox = 1,
        kSphere = 2,
    };
    uint8_t shape = kBox;
    float halfExtents[3] = {1.0f, 1.0f, 1.0f};
    float radius = 0.0f;
    bool region = false;
    uint16_t dataWord = 0;
    uint32_t regionHash = 0;
};

enum : uint32_t
{
    kTriggerIntroDataType = 0x401,
    kTriggerIntroDataBytes = 32, // with the type word
};

Bytes TriggerIntroData(const TriggerDataDesc& desc);
} // namespace content
} // namespace kiv
