#pragma once
// Section types of ".drm" files and the run-time resource id (rtrID) that a
// section handler hands back for a resource.

#include "kivSys/Types.h"

namespace kiv
{
enum SectionType
{
    SECTION_GENERAL = 0,
    SECTION_EMPTY = 1,
    SECTION_ANIMATION = 2,
    SECTION_RESERVED_3 = 3,
    SECTION_RESERVED_4 = 4,
    SECTION_TEXTURE = 5,
    SECTION_WAVE = 6,
    SECTION_VUV_DATA = 7,
    SECTION_SCRIPT = 8,
    SECTION_SHADER_LIB = 9,
    SECTION_MATERIAL = 10,
    SECTION_OBJECT = 11,
    SECTION_RENDER_MESH = 12,
    SECTION_COLLISION_MESH = 13,
    NUM_SECTION_TYPES = 14,
};

// What an rtrID is depends on the handler (an id, a pointer, a handle); every bit
// set means "none". 0 is a valid rtrID for some handlers.
const int32 INVALID_RTRID = -1;
} // namespace kiv
