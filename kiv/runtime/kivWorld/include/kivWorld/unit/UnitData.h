#pragma once
// The unit data of a stream unit (the level record's unitData): settings,
// streaming signals, graphics data, stream layers, light groups and the
// world-state record at +3572. Pinned layout (see LevelData.h).

#include "kivWorld/unit/LevelData.h"

namespace kiv
{
// One destination a streaming signal may be redirected to (20 bytes).
struct SignalAlternative
{
    int16 unitId;        // +0
    int16 reserved2;
    int16 toSignalID;    // +4
    int16 reserved6;
    const char* name;    // +8
    uint32 reserved12[2];
};
static_assert(sizeof(SignalAlternative) == 20, "signal alternative");

// A streaming signal (32 bytes).
struct StreamingSignal
{
    int16 unit1;          // +0
    int16 unit2;          // +2 destination unit id
    uint32 reserved4;
    int32 uniqueID;       // +8
    uint32 reserved12[2];
    uint8 loadFlags;      // +20 bit 0: load the destination when the level loads
    uint8 reserved21;
    uint8 skipLoad;       // +22
    uint8 reserved23;
    uint32 numAlternatives; // +24
    const SignalAlternative* alternatives; // +28
};
static_assert(sizeof(StreamingSignal) == 32 && offsetof(StreamingSignal, skipLoad) == 22, "streaming signal");

// Graphics data of a unit or of a stream layer (the part Part-free readers use).
struct GraphicsData
{
    uint8 ambient[4];          // +0
    float ambientIntensity;    // +4
    uint8 renderSettings[544]; // +8
    uint8 reserved552[3140 - 552];
    uint8 rimColour[4];        // +3140
    float rim1, rim2;          // +3144
    float rim3, rim4, rim5, rim6; // +3152
    uint32 reserved3168;
    uint8 hasSecondary;        // +3172
    uint8 secondary[3];        // +3173
    float secondaryIntensity;  // +3176
    float coefficients[9][3];  // +3180
    float coefficientScale;    // +3288
    uint8 reserved3292[20];
};
static_assert(sizeof(GraphicsData) == 3312 && offsetof(GraphicsData, coefficientScale) == 3288, "graphics data");

// A stream layer's graphics data (3328 bytes).
struct GraphicsDataRecord
{
    int32 streamLayer;
    uint32 reserved4[3];
    GraphicsData data; // +16
};
static_assert(sizeof(GraphicsDataRecord) == 3328, "graphics data record");

// A named stream layer of the unit (24 bytes).
struct StreamLayerRecord
{
    const char* name;        // +0
    uint8 activeByDefault;   // +4
    uint8 preloadedByDefault; // +5
    uint8 reserved6[6];
    int32 reservedRam;       // +12 bytes
    void** reservedRamChunks; // +16 run time
    uint32 reserved20;
};
static_assert(sizeof(StreamLayerRecord) == 24, "stream layer record");

// A unit light group (36 bytes).
struct UnitLightGroup
{
    enum : uint8
    {
        kLayerDriven = 1u << 0,
        kLightsByLayer = 1u << 1,
        kActive = 1u << 2,
        kLayerOn = 1u << 3,
    };
    const char* name;     // +0
    uint8 defaultEnabled; // +4
    uint8 flags;          // +5
    uint8 reserved6[2];
    float defaultIntensity;  // +8
    float defaultRangeScale; // +12
    int32 layerMode;         // +16
    uint8 drivingLayer;      // +20
    uint8 lightsLayer;       // +21
    uint8 reserved22[2];
    float intensity;         // +24 written every frame
    float rangeScale;        // +28
    float enableFade;        // +32
};
static_assert(sizeof(UnitLightGroup) == 36, "unit light group");

// A local state: an action graph named by checkpoints (8 bytes).
struct LocalStateRecord
{
    const char* name;
    const void* actionGraph;
};

// One stream-layer set: the (unit, layer) pairs allowed together (16 bytes).
struct StreamLayerSetEntry
{
    uint16 unitId;
    uint16 reserved;
    int32 streamLayer;
};
struct StreamLayerSet
{
    const StreamLayerSetEntry* entries;
    const char* name;
    uint32 reserved;
    uint32 count;
};
static_assert(sizeof(StreamLayerSet) == 16, "stream layer set");

// Blend distance of a neighbour unit (32 bytes).
struct UnitBlendEntry
{
    uint16 reserved0;
    uint16 unitId;   // +2
    uint32 reserved4[3];
    float distance;  // +16
    uint32 reserved20[3];
};
static_assert(sizeof(UnitBlendEntry) == 32, "unit blend entry");

// World-state object list (a unit's default or a runnable's).
struct WorldStateObject
{
    uint16 objectId;
    uint16 reserved;
    uint32 reserved4;
    const void* idList; // +8 {+8 u16 ids, +12 count}
    uint32 reserved12;
};
struct WorldStateObjectList
{
    const WorldStateObject* objects; // +0
    uint32 count;                    // +4
    uint32 reserved8[4];
    const void* globalValues;        // +24
    uint32 numGlobalValues;          // +28
    const void* instanceValues;      // +32
    uint32 numInstanceValues;        // +36
};
static_assert(sizeof(WorldStateObject) == 16 && sizeof(WorldStateObjectList) == 40, "world-state object list");

struct PersistentDataSet
{
    const void* globalValues;
    uint32 numGlobalValues;
    const void* instanceValues;
    uint32 numInstanceValues;
};

// The world-state record (at unit data +3572).
struct WorldStateRecord
{
    const WorldStateObjectList* defaultObjects;  // +0
    const WorldStateObjectList* currentObjects;  // +4
    const PersistentDataSet* defaultPersistent;  // +8
    const PersistentDataSet* currentPersistent;  // +12
    uint32 reserved16;
    int32 startingCheckpoint;                     // +20 index into the intro list
    uint32 reserved24[2];
};
static_assert(sizeof(WorldStateRecord) == 32, "world-state record");

struct UnitData
{
    enum : uint32
    {
        kFlagWaterHigh = 1u << 0,     // an unset waterZ becomes +16384000
        kFlagStreamGroups = 1u << 3,  // content streams by stream groups
    };
    uint32 firstWord;          // +0
    uint32 reserved4;
    uint32 flags;              // +8
    uint32 reserved12[2];
    uint8 fogColour[3];        // +20
    uint8 reserved23;
    uint32 reserved24;
    int32 shadowSplitCount;    // +28
    uint8 splitsAbsolute;      // +32
    uint8 reserved33[3];
    float splits[4];           // +36
    float farDistance;         // +52
    float fogFar;              // +56
    float fogNear;             // +60
    uint32 reserved64[9];
    const void* actionGraphData; // +100
    const void* scriptData;    // +104
    uint32 numStreamingSignals; // +108
    uint32 reserved112[3];
    StreamingSignal* streamingSignals; // +124
    uint32 reserved128[4];
    GraphicsData defaultGraphics;      // +144
    uint32 reserved3456[2];
    const void* markupData;            // +3464
    int32 numStreamLayers;             // +3468
    StreamLayerRecord* streamLayers;   // +3472
    uint32 numGraphicsData;            // +3476
    GraphicsDataRecord* graphicsData;  // +3480
    uint32 numLightGroups;             // +3484
    UnitLightGroup* lightGroups;       // +3488
    uint32 numLocalStates;             // +3492
    const LocalStateRecord* localStates; // +3496
    const void* worldStateActionGraph; // +3500
    int32 numStreamLayerSets;          // +3504
    const StreamLayerSet* streamLayerSets; // +3508
    uint32 numBlendEntries;            // +3512
    const UnitBlendEntry* blendTable;  // +3516
    uint32 reserved3520[13];
    WorldStateRecord worldState;       // +3572

    enum : uint32
    {
        kMaxStreamLayers = 127,
    };
};
static_assert(offsetof(UnitData, fogColour) == 20 && offsetof(UnitData, farDistance) == 52, "unit settings");
static_assert(offsetof(UnitData, numStreamingSignals) == 108 && offsetof(UnitData, streamingSignals) == 124,
              "streaming signals");
static_assert(offsetof(UnitData, defaultGraphics) == 144 && offsetof(UnitData, markupData) == 3464, "unit data");
static_assert(offsetof(UnitData, worldState) == 3572 && sizeof(UnitData) == 3604, "world-state record at +3572");
} // namespace kiv
