#pragma once
// kiv::StreamUnit: the table of the 16 stream units the world holds (loading,
// loaded or dumped), the lookups every part of the world finds units through,
// kiv::UnitList (the unit list "objlist.dat", unit ids to names) and the
// streaming generation. A unit's state is in bits 0-6 of `used`: 0 free,
// 1 loading, 2 loaded, 4 dumped (still holding its file); bit 7 says that its
// intros are not queued yet. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;
class StreamLayerBits;
class CellGroupUserData;
class SceneCellGroup;
class StreamUnitSOA;
struct GraphicsData;
struct LevelData;
struct TerrainGroup;

struct StreamUnit
{
    enum : uint32
    {
        kMaxUnits = 16,
        kNameBytes = 128,
    };
    enum State : uint8
    {
        kFree = 0,
        kLoading = 1,
        kLoaded = 2,
        kDumped = 4,
        kStateMask = 0x7F,
        kIntrosPending = 0x80,
    };
    enum UnitFlag : uint16
    {
        kInitFinished = 0x8,
        kSettingsCopied = 0x40,
        kFocusTarget = 0x80,
        kWasCurrent = 0x800,
    };

    int32 StreamUnitID;      // -1 while an overlay or unconnected level loads
    int32 overlayOwner;
    uint8 used;
    uint8 isOverlay;
    uint16 unitFlags;
    LevelData* level;
    StreamUnitSOA* pSOA;
    char name[kNameBytes];
    ResolveObject* resolveObj;
    // Unit settings (copied from the unit data at initialisation).
    float fogNear;
    float fogFar;
    float farDistance;
    uint8 fogColour[3];
    uint8 fogOverride;
    float blendWeight;
    uint32 lastTouched;
    void* m_scriptObject;
    SceneCellGroup* pCellGroup;            // the unit's group in the scene (null for an overlay)
    CellGroupUserData* pCellGroupUserData;
    StreamUnit* pCoreUnit;
    uint32 actionGraphs;
    StreamLayerBits* activeStreamLayers;
    StreamLayerBits* loadReadyStreamLayers;
    StreamLayerBits* loadedStreamLayers;
    const GraphicsData* graphicsData;

    uint32 GetState() const { return used & kStateMask; }
    void SetState(uint32 state) { used = uint8((used & kIntrosPending) | (state & kStateMask)); }
    bool IsInUse() const { return GetState() != kFree && GetState() != kDumped; }
    bool IsPresent() const { return GetState() == kLoading || GetState() == kLoaded; }
    bool IsLoaded() const { return GetState() == kLoaded; }
    // The record's index in the table (asserts "id < 16" for a foreign record).
    uint32 GetSlot() const;

    // The 16 records.
    static StreamUnit* Table();
    static StreamUnit* GetSlot(uint32 slot) { return slot < kMaxUnits ? Table() + slot : nullptr; }
    // Every record back to the start-up state (bit 7 kept, the rest cleared).
    static void ResetTable(bool clearAll);

    // Lookups: the first match in slot order, or null.
    static StreamUnit* FindLoaded(int32 unitId);
    static LevelData* FindLevelData(int32 unitId, int32* slot = nullptr);
    static StreamUnit* FindByName(const char* name); // in use, any case
    static StreamUnit* FindPresentByName(const char* name);
    static StreamUnit* FindByLevel(const LevelData* level);
    static bool IsLevelPresent(const LevelData* level) { return FindByLevel(level) != nullptr; }
    // The loaded unit whose world data is `worldData`; the loaded unit whose
    // file holds the address `record`.
    static StreamUnit* FindByWorldData(const void* worldData);
    static StreamUnit* FindOwnerOfRecord(const void* record);
    static bool IsPresent(int32 unitId);
    static bool IsOverlayLoaded(int32 unitId);
    // Marks the in-use unit `unitId` as wanted in the current generation.
    static void Touch(int32 unitId);

    // The unit's world translation (of its core unit's cell group for an overlay).
    bool HasTranslation() const;
    Vector3 GetTranslation() const;
    TerrainGroup* FindTerrainGroupByIndex(int32 attachIndex) const;
    TerrainGroup* FindTerrainGroupById(uint32 levelId) const;
    static bool IsTerrainGroupEnabled(const TerrainGroup* group);
    // Sets the skip-load flag of every loaded unit's streaming signals that lead to `unitId`.
    static void SuppressLoadsOfUnit(int32 unitId);

    // Streaming generations.
    static uint32 GetGeneration();
    static void AdvanceGeneration();

    // Unit-load-state contents (main unit id, entries of the present units).
    static uint32 GetUnitLoadStateSize();
    static void WriteUnitLoadState(void* block, uint32 mainUnitId);
};

// The unit list: unit ids are entry indices of "objlist.dat".
class UnitList
{
public:
    enum : uint32
    {
        kEntryBytes = 132,
    };
    // Reads the list; a missing or damaged file (a count beyond the file, a
    // negative count) leaves an empty list and logs why. Entries whose name
    // has no end within the entry are logged and read as empty.
    static bool Load(const char* path);
    static void Free();
    static bool IsLoaded();
    static uint32 GetCount();
    // Names compare without regard to case; a backslash in the list matches
    // an underscore in the query.
    static int32 FindIndex(const char* name); // -1 when none
    static const char* FindName(const char* name);
    static const char* GetNameByIndex(int32 id); // null past the list
    static const char* GetName(int32 id);        // "" past the list
};
} // namespace kiv
