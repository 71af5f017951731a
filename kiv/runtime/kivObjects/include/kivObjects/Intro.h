#pragma once
// Intro: the placement record of a unit from which the world births an
// instance. Part of the loaded unit data, read in place and never copied; the
// world writes only its flag bytes and its saved position. Layout pinned: the
// unit data files carry it.

#include "kivSys/Types.h"

#include <cstddef>

struct Intro
{
    typedef kiv::uint8 uint8;
    typedef kiv::uint16 uint16;
    typedef kiv::int16 int16;
    typedef kiv::uint32 uint32;
    typedef kiv::int32 int32;
    typedef kiv::uint64 uint64;

    float rotation[4];     // Euler x, y, z (w not read)
    float position[4];     // in the unit's frame
    float scale[4];        // used when flags B bit 2 is set
    float secondPoint[4];
    uint8 reserved64[16];
    uint16 objectId;       // 0 is invalid
    uint16 objectSubId;
    const char* name;      // may be null
    uint32 uniqueId;
    uint32 unitData;       // reserved for the unit's own use
    uint8 reserved96[2];
    uint8 flagsA;          // bit 6: saved position valid
    uint8 reserved99[25];
    uint8 flagsB;          // bit 1 mini instance, bit 2 scale, bit 3 clear object flags 8/10, bit 4, bit 6 introduced
    uint8 flagsC;          // bit 0 deferred init, 1 intro mark, 2 bad object reported, 4 queued, 6 radial, 7 yaw only
    uint8 flagsD;          // bit 0 networked
    uint8 reserved127[9];
    float radialDistance;
    float radialExtra;     // the float after the radial distance
    uint8 reserved144[40];
    int32 m_streamLayer;
    uint8 reserved188[16];
    uint32 dependencyCount;
    const uint32* dependencies; // 8-byte entries
    const void* scriptData;
    const void* dataBlock;  // type-tagged intro data (first u32 = type), or null
    uint8 reserved220[4];
    float savedPosition[4];

    enum : uint8
    {
        kA_SavedPosition = 1u << 6,
        kB_MiniInstance = 1u << 1,
        kB_Scale = 1u << 2,
        kB_ClearObjectFlags = 1u << 3,
        kB_KeepSavedPosition = 1u << 4,
        kB_Introduced = 1u << 6,
        kC_DeferredInit = 1u << 0,
        kC_IntroMark = 1u << 1,
        kC_BadObject = 1u << 2,
        kC_Queued = 1u << 4,
        kC_Radial = 1u << 6,
        kC_YawOnly = 1u << 7,
        kD_Networked = 1u << 0,
    };

    bool IsIntroduced() const { return (flagsB & kB_Introduced) != 0; }
    void SetIntroduced() { flagsB |= kB_Introduced; }
    const char* GetName(const char* fallback = "unknown") const { return name ? name : fallback; }
};
static_assert(sizeof(Intro) == 240, "intro records are 240 bytes in unit data");
static_assert(offsetof(Intro, objectId) == 80 && offsetof(Intro, name) == 84 && offsetof(Intro, uniqueId) == 88,
              "intro ids");
static_assert(offsetof(Intro, flagsA) == 98 && offsetof(Intro, flagsB) == 124 && offsetof(Intro, flagsD) == 126,
              "intro flags");
static_assert(offsetof(Intro, radialDistance) == 136 && offsetof(Intro, m_streamLayer) == 184, "intro fields");
static_assert(offsetof(Intro, dependencyCount) == 204 && offsetof(Intro, savedPosition) == 224, "intro fields");
