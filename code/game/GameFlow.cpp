#include "GameFlow.h"

#include "GameOptions.h"
#include "GameTraceLogs.h"
#include "GameWorld.h"

#include "kivFile/FileSystemStack.h"
#include "kivLocale/LocalizationTable.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
const char kGameFlowObjectName[] = "GlobalGameFlow";

// Upper bounds of the record's counts: anything larger is damaged data.
const kiv::uint32 kMaxGameModes = 256;
const kiv::uint32 kMaxMaps = 256;
const kiv::uint32 kMaxRuleObjects = 1024;
const kiv::uint32 kMaxLoadouts = 4096;

const vuv::GameFlowRecord* s_gameFlow = nullptr;
kiv::uint32 s_gameFlowObjectId = 0;
kiv::uint32 s_currentGameMode = 0;
kiv::uint16 s_binding = 0xFF00;

const char* const kGameModeTypeNames[] = {
    "GameModeType_SinglePlayer_CoreGame",
    "GameModeType_SinglePlayer_Challenge",
    "GameModeType_Multiplayer_Versus",
    "GameModeType_Multiplayer_Campaign",
    "GameModeType_Multiplayer_VersusCampaign",
    "GameModeType_Multiplayer_QueenOfTheHill",
    "GameModeType_Multiplayer_RelicHunt",
    "GameModeType_Multiplayer_Conquest",
    "GameModeType_Multiplayer_Defender",
    "GameModeType_Multiplayer_Hunter",
    "GameModeType_Multiplayer_DistressCall",
    "GameModeType_Multiplayer_FreeForAll",
    "GameModeType_Multiplayer_VIP",
    "GameModeType_Multiplayer_Common",
    "GameModeType_Max",
};

// A range of the checked buffer.
struct Extent
{
    uintptr_t begin;
    uintptr_t end;
    bool Holds(const void* p, uint64_t bytes) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        return p && at >= begin && at <= end && bytes <= uint64_t(end - at);
    }
};

bool Fail(char* reason, kiv::uint32 reasonBytes, const char* text, kiv::uint32 a)
{
    if (reason && reasonBytes)
        std::snprintf(reason, reasonBytes, text, unsigned(a));
    return false;
}

bool CheckGameMode(const Extent& extent, const vuv::GameFlowGameMode& mode, kiv::uint32 index, char* reason,
                   kiv::uint32 reasonBytes)
{
    if (mode.ruleSet)
    {
        if (!extent.Holds(mode.ruleSet, sizeof(vuv::GameFlowRuleSet)))
            return Fail(reason, reasonBytes, "game mode %u: rule set outside the data", index);
        const vuv::GameFlowRuleSet& rules = *mode.ruleSet;
        if (rules.ruleObjectCount > kMaxRuleObjects ||
            (rules.ruleObjectCount && !extent.Holds(rules.ruleObjects, uint64_t(rules.ruleObjectCount) * 2)))
            return Fail(reason, reasonBytes, "game mode %u: rule objects outside the data", index);
    }
    if (mode.mapCount > kMaxMaps || (mode.mapCount && !extent.Holds(mode.maps, uint64_t(mode.mapCount) * 4)))
        return Fail(reason, reasonBytes, "game mode %u: map list outside the data", index);
    for (kiv::uint32 m = 0; m < mode.mapCount; ++m)
    {
        // An empty map slot holds no map item.
        if (mode.maps[m] && !extent.Holds(mode.maps[m], sizeof(vuv::GameFlowMapItem)))
            return Fail(reason, reasonBytes, "game mode %u: a map item outside the data", index);
    }
    if (mode.loadoutCount > kMaxLoadouts ||
        (mode.loadoutCount && !extent.Holds(mode.loadoutList, uint64_t(mode.loadoutCount) * 12)))
        return Fail(reason, reasonBytes, "game mode %u: loadouts outside the data", index);
    return true;
}

const vuv::GameFlowGameMode* FindInRecord(const vuv::GameFlowGameMode* modes, kiv::uint32 count, kiv::uint32 id)
{
    for (kiv::uint32 i = 0; modes && i < count; ++i)
    {
        if (modes[i].id == id)
            return &modes[i];
    }
    return nullptr;
}

const vuv::GameFlowMapItem* MapAt(const vuv::GameFlowGameMode* mode, kiv::uint32 index)
{
    return mode && index < mode->mapCount ? mode->maps[index] : nullptr;
}

const char* LocalisedOr(kiv::int16 id, const char* fallback)
{
    if (id <= 0)
        return fallback;
    bool found = false;
    const char* text = kiv::LocalizationTable::GetString(id, &found);
    return found && text ? text : fallback;
}

// The loaded object's design data and the heap block that holds it: the
// record is checked against that block.
bool DataOfLoadedObject(kiv::uint32 id, const void** data, kiv::uint32* size)
{
    const kiv::Object* object = kiv::ObjectManager::GetLoadedObject(id);
    const kiv::uint8* design = kiv::objdata::DesignData(object);
    if (!design)
        return false;
    kiv::Allocator* allocator = kiv::Alloc::FindAllocatorForAddress(design);
    if (!allocator)
        return false;
    for (kiv::Alloc::BlockIterator it(allocator); it.GetAddress(); it.Next())
    {
        const kiv::uint8* block = static_cast<const kiv::uint8*>(it.GetAddress());
        if (design >= block && design < block + it.GetSize())
        {
            *data = design;
            *size = kiv::uint32(block + it.GetSize() - design);
            return true;
        }
    }
    return false;
}
} // namespace

namespace GameFlow
{
void ResetForTests()
{
    s_gameFlow = nullptr;
    s_gameFlowObjectId = 0;
    s_currentGameMode = 0;
    s_binding = 0xFF00;
}

bool CheckGameFlowRecord(const void* data, kiv::uint32 size, char* reason, kiv::uint32 reasonBytes)
{
    const Extent extent = {reinterpret_cast<uintptr_t>(data), reinterpret_cast<uintptr_t>(data) + size};
    if (!data || size < sizeof(vuv::GameFlowRecord))
        return Fail(reason, reasonBytes, "record of %u bytes is too short", size);
    const vuv::GameFlowRecord& record = *static_cast<const vuv::GameFlowRecord*>(data);
    if (record.gameModeCount > kMaxGameModes ||
        (record.gameModeCount &&
         !extent.Holds(record.gameModes, uint64_t(record.gameModeCount) * sizeof(vuv::GameFlowGameMode))))
        return Fail(reason, reasonBytes, "%u game modes outside the data", record.gameModeCount);
    for (kiv::uint32 i = 0; i < record.gameModeCount; ++i)
    {
        if (!CheckGameMode(extent, record.gameModes[i], i, reason, reasonBytes))
            return false;
    }
    return true;
}

bool SetGameFlowData(const void* data, kiv::uint32 size, const char* name)
{
    char reason[160];
    if (!CheckGameFlowRecord(data, size, reason, sizeof(reason)))
    {
        kiv::DebugPrintf("GameFlow: %s refused: %s\n", name ? name : kGameFlowObjectName, reason);
        s_gameFlow = nullptr;
        return false;
    }
    s_gameFlow = static_cast<const vuv::GameFlowRecord*>(data);
    return true;
}

void LoadGameFlowObject()
{
    if (s_gameFlow || !kiv::ObjectManager::GetManager())
        return;
    const kiv::uint32 id = kiv::ObjectManager::FindObjectIDByName(kGameFlowObjectName);
    if (id == 0)
        return;
    kiv::ObjectManager::RequestObjectLoad(id);
    if (g_pFS)
        kiv::GetFileSystem()->Synchronize();
    KIV_ASSERT_MSG(kiv::ObjectManager::GetManager()->TryGetObjectTracker(id), "pTracker");
    s_gameFlowObjectId = id;
    const void* data = nullptr;
    kiv::uint32 size = 0;
    if (!DataOfLoadedObject(id, &data, &size))
    {
        kiv::DebugPrintf("GameFlow: %s has no data\n", kGameFlowObjectName);
        return;
    }
    SetGameFlowData(data, size, kGameFlowObjectName);
    KIV_ASSERT_MSG(s_gameFlow != nullptr, "sgpGameFlowObject");
}

void UnloadGameFlowObject()
{
    if (s_gameFlowObjectId != 0 && kiv::ObjectManager::GetManager())
        kiv::ObjectManager::ReleaseObject(s_gameFlowObjectId);
    s_gameFlowObjectId = 0;
    s_gameFlow = nullptr;
}

const vuv::GameFlowRecord* GetGameFlowObject()
{
    return s_gameFlow;
}

const vuv::GameFlowGameMode* FindGameMode(kiv::uint32 gameMode)
{
    return s_gameFlow ? FindInRecord(s_gameFlow->gameModes, s_gameFlow->gameModeCount, gameMode) : nullptr;
}

const vuv::GameFlowGameMode* GetGameMode(kiv::uint32 gameMode, kiv::uint8 pack)
{
    // No content packs are mounted: only the base game's record answers.
    return pack == kBaseGamePack ? FindGameMode(gameMode) : nullptr;
}

bool SetGameMode(kiv::uint32 gameMode)
{
    GameTrace(GameFlowLog(), "Game mode changed: old: %d, new: %d", int(s_currentGameMode), int(gameMode));
    s_currentGameMode = gameMode;
    return true;
}

kiv::uint32 GetCurrentGameMode()
{
    return s_currentGameMode;
}

bool SetGameModeAndBinding(kiv::uint32 gameMode, kiv::uint16 binding)
{
    SetGameMode(gameMode);
    return SetMapRuleBinding(binding);
}

kiv::uint16 GetMapRuleBinding()
{
    return s_binding;
}

bool SetMapRuleBinding(kiv::uint16 binding)
{
    const vuv::GameFlowGameMode* mode = GetGameMode(s_currentGameMode, kiv::uint8(binding >> 8));
    if (!mode || (binding & 0xFF) >= mode->mapCount)
        return false;
    GameTrace(GameFlowLog(), "Game map/rule binding ID changed. old: %d, new: %d", int(s_binding), int(binding));
    s_binding = binding;
    return true;
}

const vuv::GameFlowGameMode* GetCurrentGameModeRecord()
{
    return GetGameMode(s_currentGameMode, kiv::uint8(s_binding >> 8));
}

const vuv::GameFlowMapItem* GetCurrentMap()
{
    return MapAt(GetCurrentGameModeRecord(), s_binding & 0xFF);
}

const vuv::GameFlowRuleSet* GetCurrentRuleSet()
{
    const vuv::GameFlowGameMode* mode = GetCurrentGameModeRecord();
    return mode ? mode->ruleSet : nullptr;
}

const char* GetCurrentMapUnitName()
{
    return GetMapUnitName(GetCurrentMap());
}

bool AdvanceToNextMap()
{
    const vuv::GameFlowGameMode* mode = GetCurrentGameModeRecord();
    if (!mode)
        return false;
    if (mode->mapOrder != 0)
    {
        KIV_ASSERT_MSG(false, "GameFlow: Trying to advance to the next map in a non-sequential game mode");
        return false;
    }
    const kiv::uint8 next = kiv::uint8((s_binding & 0xFF) + 1);
    if (next >= mode->mapCount)
        return false;
    GameTrace(GameFlowLog(), "Goto next map.");
    return SetMapRuleBinding(MakeBinding(kiv::uint8(s_binding >> 8), next));
}

kiv::uint16 GetMapRuleBindingId(kiv::uint32 gameMode, const char* unitName)
{
    if (!unitName)
    {
        KIV_ASSERT_MSG(false, "Invalid map name");
        return kNoBinding;
    }
    const vuv::GameFlowGameMode* mode = FindGameMode(gameMode);
    if (!mode)
    {
        kiv::DebugPrintf("Invalid game mode %d (GlobalGameFlow not loaded ?)\n", int(gameMode));
        return kNoBinding;
    }
    const kiv::uint16 index = FindMapIndexByName(mode, unitName);
    return index == kiv::uint16(kNoBinding) ? kiv::uint16(kNoBinding) : kiv::uint16(0xFF00 | index);
}

const char* GetMapUnitName(const vuv::GameFlowMapItem* map)
{
    return map ? GameWorld::GetUnitListName(map->unitId) : "";
}

const char* GetMapName(const vuv::GameFlowMapItem* map)
{
    if (!map)
        return "";
    KIV_ASSERT_MSG(map->m_mapName, "pMapItem->m_mapName");
    if (map->m_mapName <= 0)
    {
        KIV_ASSERTF(false, "Map: %s is missing its localized map name.", GetMapUnitName(map));
        return GetMapUnitName(map);
    }
    return LocalisedOr(map->m_mapName, GetMapUnitName(map));
}

const char* GetMapDescription(const vuv::GameFlowMapItem* map)
{
    if (!map)
        return "";
    KIV_ASSERT_MSG(map->m_mapDesc, "pMapItem->m_mapDesc");
    if (map->m_mapDesc <= 0)
    {
        KIV_ASSERTF(false, "Map: %s is missing its localized map description.", GetMapUnitName(map));
        return GetMapUnitName(map);
    }
    return LocalisedOr(map->m_mapDesc, GetMapUnitName(map));
}

kiv::uint16 FindMapIndexByName(const vuv::GameFlowGameMode* mode, const char* unitName)
{
    if (!mode || !unitName)
        return kNoBinding;
    for (kiv::uint32 i = 0; i < mode->mapCount; ++i)
    {
        const vuv::GameFlowMapItem* map = mode->maps[i];
        if (map && std::strcmp(GetMapUnitName(map), unitName) == 0)
            return kiv::uint16(i);
    }
    return kNoBinding;
}

const char* GetMapNameByIndex(kiv::uint32 index, const vuv::GameFlowGameMode* mode, bool localised)
{
    const vuv::GameFlowMapItem* map = MapAt(mode, index);
    if (!map)
        return nullptr;
    return localised ? GetMapName(map) : GetMapUnitName(map);
}

const char* GetMapNameForBinding(kiv::uint32 gameMode, kiv::uint16 binding, bool localised)
{
    return GetMapNameByIndex(binding & 0xFF, GetGameMode(gameMode, kiv::uint8(binding >> 8)), localised);
}

const void* GetMapSettings(kiv::uint32 gameMode, kiv::uint16 binding)
{
    const vuv::GameFlowMapItem* map = MapAt(GetGameMode(gameMode, kiv::uint8(binding >> 8)), binding & 0xFF);
    return map ? map->settings : nullptr;
}

kiv::uint32 AppendMapsOfGameMode(GameFlowMapListEntry* out, kiv::uint32 count, kiv::uint32 capacity,
                                 const vuv::GameFlowGameMode* mode, kiv::uint8 pack)
{
    if (!mode)
        return count;
    const bool dlcOnDisk = GameOptions::DlcMapsOnDisk().Get();
    for (kiv::uint32 i = 0; i < mode->mapCount && count < capacity; ++i)
    {
        const vuv::GameFlowMapItem* map = mode->maps[i];
        if (!map)
            continue;
        const bool listed = map->listingClass == 1 || (map->listingClass == 2 && (pack != kBaseGamePack || dlcOnDisk));
        if (!listed)
            continue;
        out[count++] = GameFlowMapListEntry{MakeBinding(pack, kiv::uint8(i)), map->unitId, GetMapName(map),
                                            GetMapUnitName(map), GetMapDescription(map)};
    }
    return count;
}

kiv::uint32 BuildMapList(GameFlowMapListEntry* out, kiv::uint32 capacity, kiv::uint32 gameMode)
{
    return AppendMapsOfGameMode(out, 0, capacity, GetGameMode(gameMode, kBaseGamePack), kBaseGamePack);
}

const char* GetGameModeName(kiv::uint32 gameMode)
{
    const vuv::GameFlowGameMode* mode = FindGameMode(gameMode);
    return mode ? LocalisedOr(mode->nameId, "") : "";
}

const char* GetGameModeDescription(kiv::uint32 gameMode)
{
    const vuv::GameFlowGameMode* mode = FindGameMode(gameMode);
    return mode ? LocalisedOr(mode->descId, "") : "";
}

const char* GetGameModeTypeName(kiv::uint32 gameMode)
{
    return gameMode < vuv::GameModeType_Max ? kGameModeTypeNames[gameMode] + 13 : nullptr;
}

const void* GetLoadout(kiv::uint16 key)
{
    const vuv::GameFlowGameMode* mode = GetCurrentGameModeRecord();
    if (!mode)
        return nullptr;
    KIV_ASSERT_MSG(mode->loadoutList || mode->loadoutCount == 0, "pLoadoutList");
    for (kiv::uint32 i = 0; mode->loadoutList && i < mode->loadoutCount; ++i)
    {
        const kiv::uint8* entry = mode->loadoutList + i * 12;
        kiv::uint16 entryKey;
        std::memcpy(&entryKey, entry, sizeof(entryKey));
        if (entryKey == key)
            return entry + 4;
    }
    return nullptr;
}

bool AreModeObjectsLoaded(bool skipUiCheck)
{
    KIV_UNUSED(skipUiCheck);
    const vuv::GameFlowMapItem* map = GetCurrentMap();
    KIV_ASSERT_MSG(map != nullptr, "pMap");
    kiv::ObjectManager* objects = kiv::ObjectManager::GetManager();
    if (map && map->m_dictionaryObject != 0 && (!objects || !objects->TryGetObjectTracker(map->m_dictionaryObject)))
        return false;
    const vuv::GameFlowRuleSet* rules = GetCurrentRuleSet();
    for (kiv::uint32 i = 0; rules && i < rules->ruleObjectCount; ++i)
    {
        const kiv::uint16 id = rules->ruleObjects[i];
        if (id != 0 && (!objects || !objects->TryGetObjectTracker(id)))
            return false;
    }
    return true;
}

void InitializeCurrentGameMode()
{
    GameTrace(GameFlowLog(), "Initializing current game mode.");
    // The rules dictionary, the rule set's menus and rule objects and the
    // corpse groups come with the game rules and the menus.
}

void UninitializeCurrentGameMode()
{
    GameTrace(GameFlowLog(), "Uninitializing current game mode.");
}

void ResetCurrentGameMode()
{
    GameTrace(GameFlowLog(), "Resetting current game mode.");
}

void FlushReloadGameFlowObject()
{
    GameTrace(GameFlowLog(), "Flush/Reload Game Flow Object");
    UnloadGameFlowObject();
    LoadGameFlowObject();
    UninitializeCurrentGameMode();
    InitializeCurrentGameMode();
}

void RefreshDependentManagers()
{
    // Mission objectives, campsites, regions and the map screen read the
    // game flow again here once they exist.
}
} // namespace GameFlow
