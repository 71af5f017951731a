#pragma once
// The loaded data of a stream unit as the world module reads it in place: the
// level record (the unit file's primary record) and its terrain, terrain
// groups and stream portals. Pointers are relocated by the resource loader;
// the streaming code checks every count, pointer and text of a unit against
// the unit's file (UnitDataCheck) before it reads or rewrites any of it.
// Layouts are pinned: unit files carry them. Vectors are four floats.

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
struct CollisionMeshInstance;
struct StreamUnit;
struct UnitData;
struct WorldData;

struct Float4
{
    float x, y, z, w;
};
static_assert(sizeof(Float4) == 16, "four floats");

// Settings of a terrain group (96 bytes, in the world data's table or, for
// global terrain groups, in the game's global data).
struct TerrainGroupSettings
{
    enum : uint8
    {
        kNeverDrawn = 1u << 0,
        kDisabled = 1u << 1,  // bits 0 and 1 both clear: enabled
        kWaterPlane = 1u << 2,
        kRenderSwitchA = 1u << 3,
        kKeepRenderWord1 = 1u << 5,
        kKeepRenderWord0 = 1u << 6,
        kKeepRenderWord31 = 1u << 7,
    };
    uint8 flags;       // +0
    uint8 flags2;      // +1 bit 0: keep render-byte bit 0
    uint8 reserved2[10];
    uint32 cellRefFlag; // +12 bit 0 marks the cell references of the group
    uint8 reserved16[4];
    float renderSetting;       // +20
    int32 waterVolumeIntro;    // +24 (-1 none)
    uint32 waterFlags;         // +28 bit 0 water-volume group
    float waterFloats[4];      // +32
    float lodNear;             // +48
    float lodFar;              // +52
    void* waterSurface;        // +56 run time
    uint32 reserved60;
    uint32 renderCopy;         // +64
    float float68;             // +68
    uint8 byte72;              // +72
    uint8 byte73;
    uint8 reserved74[2];
    uint32 word76;             // +76
    uint32 word80;             // +80
    uint8 reserved84[12];
};
static_assert(sizeof(TerrainGroupSettings) == 96, "terrain group settings");
static_assert(offsetof(TerrainGroupSettings, waterSurface) == 56 && offsetof(TerrainGroupSettings, word80) == 80,
              "terrain group settings fields");

// A terrain group (80 bytes): part of a unit's static geometry.
struct TerrainGroup
{
    Float4 position;            // +0
    Float4 position2;           // +16 (moves with the first)
    uint32 reserved32;
    int32 attachIndex;          // +36 (negative: not attached)
    uint32 levelId;             // +40 id in "terraingroup.ids"
    uint32 attachIntroId;       // +44 intro unique id of the instance it rides on
    TerrainGroupSettings* settings; // +48
    float waterPlaneOffset[3];  // +52
    void* level;                // +64 the unit's level record
    uint32 meshInstanceCount;   // +68
    uint32 numCollisionMeshes;  // +72
    CollisionMeshInstance** collisionMeshes; // +76
};
static_assert(sizeof(TerrainGroup) == 80 && offsetof(TerrainGroup, settings) == 48, "terrain group layout");

// A stream portal (256 bytes): the join of a unit to a neighbour.
struct StreamPortal
{
    char name[128];       // +0 destination unit name
    int16 toSignalID;     // +128 the destination's signal
    int16 signalID;       // +130 own signal id
    int16 streamID;       // +132 destination unit id
    int16 signalIndex;    // +134 index of the portal's streaming signal in the unit data
    uint32 reserved136;
    StreamUnit* destination; // +140 run time: the joined unit record
    Float4 position;      // +144
    Float4 facing;        // +160
    Float4 quad[4];       // +176 .. +239
    uint8 reserved240[16];
};
static_assert(sizeof(StreamPortal) == 256 && offsetof(StreamPortal, destination) == 140 &&
                  offsetof(StreamPortal, quad) == 176,
              "stream portal layout");

struct Terrain
{
    uint16 flags;               // +0 bit 1: a group moved this frame; bits 0/1: terrain movable (level save)
    uint16 numStreamPortals;    // +2
    StreamPortal* streamPortals; // +4
    uint32 numTerrainGroups;    // +8
    TerrainGroup** terrainGroups; // +12
    TerrainGroup* signalTerrainGroup; // +16 the unit's reference point and signal geometry
    uint32 numSignalIds;        // +20
    const int16* signalIds;     // +24 own signal id per face signal index
    uint32 reserved28;

    enum : uint32
    {
        kMaxTerrainGroups = 400,
    };
};
static_assert(sizeof(Terrain) == 32, "terrain record");

// The level record: the primary record of a unit file.
struct LevelData
{
    Terrain* terrain;      // +0
    float waterZ;          // +4 (0 = unset)
    uint32 firstWord;      // +8 copy of the unit data's first word
    uint32 reserved12;
    uint32 version;        // +16 kVersion
    uint32 toolId;         // +20 reported to the PC tool
    int32 unitId;          // +24
    void* cellData;        // +28 the scene's cell-group block of the unit (kivScene/CellData.h)
    uint32 cellDataBytes;  // +32 its size; the block lies inside the unit file
    uint32 reserved36[2];
    UnitData* unitData;    // +44
    WorldData* worldData;  // +48
    uint32 reserved52[3];
    Float4 worldOffset;    // +64
    uint32 reserved80[4];

    enum : uint32
    {
        kVersion = 0x4C204BE,
    };
};
static_assert(sizeof(LevelData) == 96, "level record");
static_assert(offsetof(LevelData, cellData) == 28 && offsetof(LevelData, cellDataBytes) == 32, "cell data of a unit");
static_assert(offsetof(LevelData, version) == 16 && offsetof(LevelData, unitData) == 44 &&
                  offsetof(LevelData, worldOffset) == 64,
              "level record fields");

// The sentinel water heights of a unit without water.
const float kWaterZHigh = 16384000.0f;
const float kWaterZLow = -16384000.0f;
} // namespace kiv
