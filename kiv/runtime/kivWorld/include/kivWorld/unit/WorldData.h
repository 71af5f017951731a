#pragma once
// The world data of a stream unit (the level record's worldData): intros,
// placed records, signals, placed models (IMF references), lights and the
// stream-layer terrain groups. Pinned layout (see LevelData.h).

#include "kivWorld/unit/LevelData.h"

struct Intro;

namespace kiv
{
struct LightInstance;

// A signal record (96 bytes).
struct SignalRecord
{
    enum : uint32
    {
        kFlagCrossUnit = 1u << 0,
        kFlagDisabled = 1u << 1,
        kIgnoreWhileUnloadedMask = 0x30,
        kIgnoreWhileUnloaded = 0x10,
    };
    const char* name;      // +0
    uint8 reserved4[68];
    int16 signalID;        // +72 own signal id
    uint16 reserved74;
    int32 streamSignalIndex; // +76 index of the portal's streaming signal (-1: no stream portal)
    int32 portalIndex;     // +80 (written at join)
    uint8 flagByte;        // +84 bits 4-5: 1 = ignored while the destination is not loaded
    uint8 reserved85[3];
    uint32 flags;          // +88 bit 0 cross-unit, bit 1 disabled, bits 2-3 portal kind
    uint32 reserved92;
};
static_assert(sizeof(SignalRecord) == 96 && offsetof(SignalRecord, streamSignalIndex) == 76, "signal record");

// A placed record with a vector and an optional path (144 bytes).
struct PlacedRecord
{
    uint8 reserved0[16];
    Float4 position;   // +16
    uint8 reserved32[16];
    Float4 second;     // +48
    uint8 reserved64[76];
    void* path;        // +140
};
static_assert(sizeof(PlacedRecord) == 144, "placed record");

// A record of the list at +84 (sound markers): a vector first.
struct MarkerRecord
{
    Float4 position;
    int32 streamLayer;
    const char* name;
    uint32 reserved[2];
};

// A placed model (IMF reference).
struct ImfRef
{
    float matrix[16];       // +0, translation row at +48
    uint32 reserved64;
    const char* name;       // +68
    ImfRef* nextInChain;    // +72
    uint32 modelId;         // +76
    const char* imfFile;    // +80 non-null for streamed IMFs
    uint8 reserved84[2];
    uint8 flags;            // +86 bit 0 no IMF data, 1 exterior, 2 LOD flag, 3 second draw flag, 4 no collision, 6 terrain material
    uint8 reserved87[9];
    void* textures[4];      // +96
    const float* textureTransforms; // +112
    float lodDistanceOffset; // +116
    float lodDistanceScale;  // +120
    ImfRef* parent;          // +124 the reference this one is nested in, or null
    const float* secondTransform; // +128 16 floats, or null
    uint8 flags2;            // +132 bit 0 highlight
    uint8 reserved133[3];
    uint32 numMaterialOverrides; // +136
    const void* materialOverrides; // +140 12-byte entries {material id, slot value, stream layer or -1}
    int32 materialId;        // +144 -1: the mesh's own
    int32 terrainMaterialIndex; // +148
    int32 lodIndex;          // +152 the LOD this reference draws of its parent's IMF
    uint32 reserved156;
    void* runtime;          // +160 m_pData
    void* resolveObject;    // +164
    void* meshInstances;    // +168
    float streamRadius;     // +172
    int32 streamLayer;      // +176
    uint32 reserved180;
    uint32 index;           // +184
    uint32 reserved188;
};
static_assert(sizeof(ImfRef) == 192 && offsetof(ImfRef, runtime) == 160 && offsetof(ImfRef, index) == 184,
              "IMF reference");

// The terrain groups switched by one stream layer (16 bytes).
struct StreamLayerTerrainGroupRef
{
    uint32 terrainGroupIndex;
    const char* name;
};
struct StreamLayerTerrainGroups
{
    int32 streamLayer;
    uint32 reserved4;
    uint16 numRefs;
    uint16 reserved10;
    const StreamLayerTerrainGroupRef* refs;
};
static_assert(sizeof(StreamLayerTerrainGroups) == 16, "stream-layer terrain groups");

struct WorldData
{
    uint32 numImfRefs;       // +0
    ImfRef** imfRefs;        // +4
    uint32 reserved8;
    uint32 listACount;       // +12
    void** listA;            // +16
    uint32 m_introCount;     // +20
    Intro** m_ppIntros;      // +24
    uint32 numPlacedRecords; // +28
    PlacedRecord* placedRecords; // +32
    uint32 listCCount;       // +36
    void** listC;            // +40
    uint32 numLights;        // +44
    LightInstance* lights;   // +48 (800-byte records)
    uint32 numLayerTerrainGroups; // +52
    StreamLayerTerrainGroups* layerTerrainGroups; // +56
    uint32 numTerrainGroupData;   // +60
    TerrainGroupSettings* terrainGroupData; // +64
    uint32 numSignals;       // +68
    SignalRecord* signals;   // +72
    uint32 reserved76[2];
    uint32 numMarkers;       // +84
    MarkerRecord** markers;  // +88
    uint32 reserved92[21];
    uint32 listDCount;       // +176
    void** listD;            // +180
};
static_assert(offsetof(WorldData, m_introCount) == 20 && offsetof(WorldData, signals) == 72 &&
                  offsetof(WorldData, markers) == 88 && offsetof(WorldData, listD) == 180,
              "world data layout");
} // namespace kiv
