// Writers of the streaming world's files: a stream unit's ".drm" (the level
// record with its terrain, stream portals and terrain groups, the unit data
// with its streaming signals, stream layers, light groups and the world-state
// record at +3572, and the world data with intros, signals and lights, all in
// one section whose pointers the builder relocates), the unit list
// "objlist.dat", stream-layer files, runnables and zones. The layouts are the
// engine's unit data layouts; the writers keep their own copies of the
// offsets, as every content writer does.
#pragma once

#include "contentwriter/CellGroupWriter.h"
#include "contentwriter/DrmBuilder.h"
#include "contentwriter/IntroWriter.h"

#include <string>
#include <vector>

namespace kiv
{
namespace content
{
enum : uint32_t
{
    kUnitVersion = 0x4C204BE,
    kUnitSectionType = 0, // generic section
    kUnitListEntryBytes = 132,
    kLightInstanceBytes = 800,
};

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct UnitPortalDesc
{
    std::string destination; // destination unit name
    int16_t toSignalId = 0;
    int16_t signalId = 0;
    int16_t streamId = 0;     // destination unit id
    int16_t signalIndex = 0;  // index of its streaming signal
    Vec3 position;
    Vec3 facing{0.0f, 1.0f, 0.0f};
    Vec3 quad[4];
};

struct UnitSignalAlternativeDesc
{
    int16_t unitId = 0;
    int16_t toSignalId = 0;
    std::string name;
};

struct UnitStreamingSignalDesc
{
    int16_t unit2 = 0;
    int32_t uniqueId = 0;
    bool loadOnLevelLoad = true;
    uint8_t skipLoad = 0;
    std::vector<UnitSignalAlternativeDesc> alternatives;
};

struct UnitSignalRecordDesc
{
    std::string name;
    int16_t signalId = 0;
    int32_t streamSignalIndex = -1; // -1: not a stream portal
    int32_t portalIndex = 0;
    uint8_t flagByte = 0;
    uint32_t flags = 0;
};

// A triangle of signal geometry: three corners and the face's signal index.
struct SignalFaceDesc
{
    Vec3 corner[3];
    uint16_t signalIndex = 0xFFFF;
};

struct TerrainGroupDesc
{
    Vec3 position;
    uint32_t levelId = 0;
    int32_t attachIndex = -1;
    uint32_t attachIntroId = 0;
    int32_t settings = -1; // index into the world data's settings table, -1 none
    std::vector<SignalFaceDesc> faces; // its collision mesh (none when empty)
};

struct TerrainGroupSettingsDesc
{
    uint8_t flags = 0;
    uint8_t flags2 = 0;
    uint32_t cellRefFlag = 0;
};

// One key of an intro's spline: its time (frames) and its value (a position
// or scale in x, y, z; a rotation as the quaternion x, y, z, w).
struct UnitSplineKeyDesc
{
    float time = 0.0f;
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The splines an intro carries (its intro data) and how they start playing.
// Keys are joined by straight segments.
struct UnitIntroSplineDesc
{
    std::vector<UnitSplineKeyDesc> positional, rotational, scaling; // each empty or with 1+ keys
    uint8_t playMode = 0;  // low 4 bits: 1, 2, 4 or 8
    uint8_t flags = 0;     // bit 0 reverse, bit 1 play to the target frame, bit 2 clip
    int16_t targetFrame = 0;
    int16_t clipStart = 0;
    int16_t clipEnd = -1;
};

struct UnitIntroDesc
{
    IntroDesc intro;
    std::string name;
    uint32_t flags = 0;                 // the u32 flag word at 124 (ORed over the IntroDesc flag bytes)
    std::vector<int32_t> dependencies;  // intro indices (-1: a bad dependency)
    Vec3 scale{1.0f, 1.0f, 1.0f};
    // The intro's data (pointer at 216): a data block (its type word first)
    // or a spline; at most one of the two.
    Bytes dataBlock;
    bool hasSpline = false;
    UnitIntroSplineDesc spline;
};

struct UnitStreamLayerDesc
{
    std::string name;
    bool activeByDefault = false;
    bool preloadedByDefault = false;
    int32_t reservedRam = 0;
};

struct UnitLayerTerrainGroupsDesc
{
    int32_t streamLayer = 0;
    std::vector<std::pair<uint32_t, std::string>> refs; // terrain-group index, name
};

struct UnitLightGroupDesc
{
    std::string name;
    bool defaultEnabled = true;
    uint8_t flags = 0;
    float defaultIntensity = 1.0f;
    float defaultRangeScale = 1.0f;
    int32_t layerMode = 0;
    uint8_t drivingLayer = 0;
    uint8_t lightsLayer = 0;
};

struct UnitLightDesc
{
    std::string name;
    Vec3 position;
    uint32_t type = 0;
    float range = 10.0f;
    float intensity = 1.0f;
    uint8_t colour[3] = {255, 255, 255};
    uint16_t globalGroup = 0;
    uint16_t unitGroupUnit = 0; // unit light group: unit id (0 none)
    uint8_t unitGroupIndex = 0;
    uint8_t visibility = 1;
};

struct UnitGraphicsRecordDesc
{
    int32_t streamLayer = -1;
    uint8_t ambient[3] = {0, 0, 0};
};

// A placed model (IMF reference, 192 bytes). The references of one stream
// layer must follow each other.
struct UnitImfDesc
{
    std::string name;
    Vec3 position;
    uint32_t modelId = 0;      // non-zero: a model instance
    std::string imfFile;       // non-empty: a streamed IMF
    uint8_t flags = 0;         // bit 0 force embedded
    int32_t streamLayer = -1;
    float streamRadius = 0.0f;
    struct Override
    {
        uint32_t source = 0;      // material id, 0 = every material
        uint32_t replacement = 0; // an opaque word
        int32_t streamLayer = -1;
    };
    std::vector<Override> overrides;
};

struct UnitStreamLayerSetDesc
{
    std::string name;
    std::vector<std::pair<uint16_t, int32_t>> entries; // unit id, layer
};

struct UnitDesc
{
    std::string name;
    int32_t unitId = 0;
    uint32_t version = kUnitVersion;
    uint32_t toolId = 0;
    uint32_t firstWord = 0x1234;
    float waterZ = 0.0f;
    uint32_t unitFlags = 0;
    uint8_t fogColour[3] = {0, 0, 0};
    float farDistance = 1000.0f, fogFar = 0.0f, fogNear = 10.0f;
    int32_t shadowSplitCount = 0;       // unit data +28
    bool splitsAbsolute = false;        // +32
    float splits[4] = {0, 0, 0, 0};     // +36
    uint16_t terrainFlags = 1; // bit 0: the terrain is movable (its level block is saved)

    std::vector<UnitPortalDesc> portals;
    std::vector<UnitStreamingSignalDesc> streamingSignals;
    std::vector<UnitSignalRecordDesc> signalRecords;
    std::vector<TerrainGroupDesc> terrainGroups;
    std::vector<TerrainGroupSettingsDesc> terrainGroupSettings;
    int32_t signalTerrainGroup = -1;    // index into terrainGroups
    std::vector<int16_t> signalIds;     // own signal id per face signal index
    std::vector<UnitIntroDesc> intros;
    std::vector<UnitStreamLayerDesc> layers;
    std::vector<UnitLayerTerrainGroupsDesc> layerTerrainGroups;
    std::vector<UnitLightGroupDesc> lightGroups;
    std::vector<UnitLightDesc> lights;
    std::vector<UnitGraphicsRecordDesc> graphicsRecords;
    std::vector<UnitStreamLayerSetDesc> streamLayerSets;
    std::vector<uint16_t> worldStateObjects; // object ids the world state keeps out
    int32_t startingCheckpoint = -1;
    std::vector<std::string> localStates;    // names (their graphs are opaque words)
    bool worldStateGraph = false;
    std::vector<std::pair<uint16_t, float>> blendTable; // unit id, distance
    std::vector<UnitImfDesc> imfs;
    // The unit's scene cells (level record +28/+32). Without cells the unit
    // gets one cell named after it over a box of half size `defaultCellHalfSize`
    // around the origin; `noCellData` writes none.
    CellGroupDesc cellGroup;
    float defaultCellHalfSize = 100000.0f;
    bool noCellData = false;
};

// The default scene cells of a unit: one box cell named after the unit.
CellGroupDesc DefaultUnitCellGroup(const std::string& unitName, float halfSize);

// The unit's ".drm": one generic section with id `sectionId`, the primary.
Bytes UnitDrm(const UnitDesc& desc, uint32_t sectionId);
// The section bytes and their internal pointers (offset -> target), for
// writers that damage a unit on purpose.
struct UnitImage
{
    Bytes bytes;
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    // Offsets of the main records in `bytes`.
    uint32_t level = 0, terrain = 0, unitData = 0, worldData = 0, portals = 0, intros = 0;
};
UnitImage UnitSectionImage(const UnitDesc& desc);
Bytes UnitDrmFromImage(const UnitImage& image, uint32_t sectionId);

// "objlist.dat": a signed 32-bit count and one 132-byte entry per unit name
// (`declared` < 0: the name count).
Bytes UnitList(const std::vector<std::string>& names, int32_t declared = -1);

// A stream layer's resource file "StreamLayers\<unit>_<layer>.drm": one
// generic section holding `marker`.
Bytes StreamLayerDrm(uint32_t sectionId, uint32_t marker);

struct RunnableDesc
{
    uint16_t unitId = 0;
    std::string unitName;
    uint16_t checkpoint = 0;              // intro unique id, 0 keeps the unit's
    bool objectList = false;              // a world-state object list of `objects`
    std::vector<uint16_t> objects;
    std::vector<std::vector<uint16_t>> objectIds; // per object: its id list (none when empty)
    struct Value
    {
        uint16_t symbol = 0;
        int32_t type = 0;   // 0 bool, 1 int, 2 float
        uint32_t owner = 0; // instance values only
        uint32_t bits = 0;  // the value's bits
    };
    bool persistentData = false;
    std::vector<Value> globalValues;
    std::vector<Value> instanceValues;
    std::vector<Value> listGlobalValues; // the object list's own global values
    uint32_t declaredObjectCount = 0;    // 0: the real count (damaged files declare more)
};
// A runnable ".drm" ("Design\Runnables\<name>.drm").
Bytes RunnableDrm(const RunnableDesc& desc, uint32_t sectionId);

// A stream group's ".drm" (the group's name with ".drm", in the data root): one
// generic section holding its stream data, a count and that many 16-byte
// terrain records (`records` of them, with no terrain objects);
// `declaredRecords` >= 0 declares another count (damaged files).
Bytes StreamGroupDrm(uint32_t sectionId, uint32_t records, int32_t declaredRecords = -1);

// A zone ".drm": one generic section whose first word is `firstWord`.
Bytes ZoneDrm(uint32_t sectionId, uint32_t firstWord);
} // namespace content
} // namespace kiv
