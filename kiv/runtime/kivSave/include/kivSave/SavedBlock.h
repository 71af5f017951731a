#pragma once
// The typed blocks of the save area (kiv::SaveInfo): every block starts with
// one header word, the block kind in bits 0-7 and the size of the whole block
// in 32-bit words in bits 8-31. The layouts below are the engine's part of
// every save file, so they are pinned; all values are little-endian.
//
// Word 4 of a block is kind-dependent: the unit id of a level, instance or
// intro-instance block, the link of a deleted block, unused by the others.

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
enum SavedId : uint32
{
    SAVED_ID_NONE = 0,
    SAVED_ID_DELETED = 1,
    SAVED_ID_LEVEL = 2,
    SAVED_ID_SMALL_INSTANCE = 3,
    SAVED_ID_INSTANCE = 4,
    SAVED_ID_INSTANCE_WITH_INTRO = 5,
    SAVED_ID_INSTANCE_SPLINE = 6,
    SAVED_ID_GAME_SPECIFIC = 7,
    SAVED_ID_STICKY_BOOLS = 8,
    SAVED_ID_STICKY_INTS = 9,
    SAVED_ID_STICKY_FLOATS = 10,
    SAVED_ID_STREAMLAYERDATA = 11,
    SAVED_ID_ACTIONGRAPH = 12,
    SAVED_ID_MISSIONOBJECTIVES = 13,
    SAVED_ID_REGIONDATA = 14,
    SAVED_ID_PLAYERDATA = 15,
    SAVED_ID_UNITLOADSTATE = 16,
    SAVED_ID_CAMPSITES = 17,
    SAVED_ID_MAP = 18,
    SAVED_ID_LIGHTDATA = 19,
    SAVED_ID_MAX_IDS = 20,
};

struct SavedBlock
{
    uint32 header;
    uint32 word4;

    uint32 GetKind() const { return header & 0xFFu; }
    // Size of the whole block in bytes.
    uint32 GetSize() const { return (header >> 8) * 4u; }
    void SetHeader(uint32 kind, uint32 bytes) { header = ((bytes / 4u) << 8) | (kind & 0xFFu); }
};
static_assert(sizeof(SavedBlock) == 8, "block header and its second word");

enum : uint32
{
    // The largest size a header can express ((2^24 - 1) words).
    kMaxSavedBlockBytes = ((1u << 24) - 1u) << 2,
    // Every block holds its header and the word a deletion links through.
    kMinSavedBlockBytes = 8,
};

// SAVED_ID_LEVEL: the terrain-group offsets of one unit. The entry count is a
// 16-bit value (a unit may have up to 400 terrain groups).
struct SavedLevelBlock
{
    uint32 header;
    uint32 unitId;
    float waterZ; // relative to the unit's origin height; the two sentinels stay as they are
    uint16 numBsps;
    uint16 reserved;
    struct Entry
    {
        float x, y, z;
        int32 index;
    };
    // Entry entries[numBsps];
    Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};
static_assert(sizeof(SavedLevelBlock) == 16 && sizeof(SavedLevelBlock::Entry) == 16, "level block layout");

// SAVED_ID_SMALL_INSTANCE: payload = extra data, then component data.
struct SavedSmallInstanceBlock
{
    uint32 header;
    uint32 unused;
    uint32 extraSize;
    uint32 componentSize;
    uint32 introUniqueId;
};
static_assert(sizeof(SavedSmallInstanceBlock) == 20, "small instance block layout");

// SAVED_ID_INSTANCE.
struct SavedInstanceBlock
{
    uint32 header;
    uint32 currentUnit;
    uint32 extraSize;
    uint32 componentSize;
    uint32 introUniqueId;
    uint32 objectId;
    uint32 homeUnit;
    uint32 hierarchyWord;
    uint8 purgeable;
    uint8 reserved[3];
    float position[3]; // minus the origin of the current unit's level
    float rotation[3];
};
static_assert(sizeof(SavedInstanceBlock) == 60, "instance block layout");
static_assert(offsetof(SavedInstanceBlock, purgeable) == 32 && offsetof(SavedInstanceBlock, position) == 36,
              "instance block fields");

// SAVED_ID_INSTANCE_WITH_INTRO: then the position (12 bytes) and the rotation
// (12 bytes) when stored, then the extra and the component data.
struct SavedIntroInstanceBlock
{
    uint32 header;
    uint32 homeUnit;
    uint32 extraSize;
    uint32 componentSize;
    uint32 introUniqueId;
    uint8 purgeable;
    uint8 reserved[3];
    uint32 hierarchyWord;
    uint16 hasPosition;
    uint16 hasRotation;

    uint32 GetVariableOffset() const { return 32u + (hasPosition ? 12u : 0u) + (hasRotation ? 12u : 0u); }
};
static_assert(sizeof(SavedIntroInstanceBlock) == 32, "intro instance block layout");
static_assert(offsetof(SavedIntroInstanceBlock, purgeable) == 20 && offsetof(SavedIntroInstanceBlock, hasPosition) == 28,
              "intro instance block fields");

// SAVED_ID_INSTANCE_SPLINE.
struct SavedSplineBlock
{
    uint32 header;
    uint32 unused;
    uint32 introUniqueId;
    uint16 modeFlags;
    uint16 frame;
    int16 clipStart;
    int16 clipEnd;
};
static_assert(sizeof(SavedSplineBlock) == 20, "spline block layout");

// Sticky blocks (kinds 8, 9, 10): a count and 24-byte entries.
struct SavedStickyBlock
{
    uint32 header;
    uint32 unused;
    uint32 count;
    enum : uint32
    {
        kEntryBytes = 24,
        kHeadBytes = 12,
    };
};

// SAVED_ID_UNITLOADSTATE: the units loading or loaded when it was written.
struct SavedUnitLoadStateBlock
{
    enum : uint32
    {
        kMaxEntries = 16,
        kNameBytes = 131,
    };
    struct Entry
    {
        uint32 unitId;
        uint8 loading;
        char name[kNameBytes];
    };
    uint32 header;
    uint32 unused;
    uint32 mainUnitId;
    uint32 count;
    Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};
static_assert(sizeof(SavedUnitLoadStateBlock) == 16 && sizeof(SavedUnitLoadStateBlock::Entry) == 136,
              "unit load state layout");

// SAVED_ID_LIGHTDATA: 16-byte entries after a 16-byte head.
struct SavedLightDataBlock
{
    struct Entry
    {
        uint32 kind;     // 0 unit light, 1 unit light group, 2 global light group
        uint16 index;
        uint8 enabled;
        uint8 reserved;
        float intensity;
        float rangeScale;
    };
    uint32 header;
    uint32 unused;
    uint32 unitId;
    int32 count;
    Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};
static_assert(sizeof(SavedLightDataBlock) == 16 && sizeof(SavedLightDataBlock::Entry) == 16, "light data layout");

// SAVED_ID_STREAMLAYERDATA: 256 queued actions of 12 bytes, then N unit states of 60.
struct SavedStreamLayerHead
{
    enum : uint32
    {
        kActionBytes = 12,
        kMaxActions = 256,
        kStateBytes = 60,
        kMaxStates = 128,
        kStatesOffset = 3088,
        kStateCountOffset = 3084,
    };
};

// Fields of the SAVED_ID_GAME_SPECIFIC block that the engine reads or writes.
struct GameSpecificBlock
{
    enum : uint32
    {
        kBytes = 36056,
        kFlags = 8,              // u16: bit 1 pad vibration, bit 6 the game's save flag
        kVersion = 10,           // u16
        kCheckpointName = 16,    // 128 characters
        kCheckpointNameBytes = 128,
        kCheckpointUnit = 144,
        kCheckpointId = 148,
        kGameValue = 156,
        kPlayTime = 160,         // seconds
        kClearedHalf240 = 240,   // u16
        kCleared244 = 244,
        kLanguage = 250,         // u16
        kKeptHalf252 = 252,      // u16, kept across a restore
        kNextUniqueId = 260,     // next intro unique id of instances made at run time
        kFlags272 = 272,
        kCounters = 276,         // 10 x u16 (24 bytes cleared)
        kSoundValues = 364,      // 3 x u32
        kReverb = 376,           // 2 x u32
        kSaveVersion = 3116,
        kFirstRuntimeUniqueId = 0x40000000,
    };
};
} // namespace kiv
