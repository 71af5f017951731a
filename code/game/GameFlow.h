#pragma once
// GameFlow: the game's knowledge of its game modes and maps. It reads the
// design-data object "GlobalGameFlow", whose record lists every game mode with
// its maps, rule set and loadouts; keeps the current game mode and the current
// map/rule binding (content pack in the high byte, 0xFF for the base game; map
// index in the low byte); answers map names, descriptions and lists; advances
// a sequential game mode to its next map; and brings the current game mode up
// and down around a level. The records are read in place, each checked whole
// against the object's data before use. Log lines go to the "GameFlow"
// channel. Main thread only.

#include "kivSys/Types.h"

namespace vuv
{
enum GameModeType : kiv::uint32
{
    GameModeType_SinglePlayer_CoreGame = 0,
    GameModeType_SinglePlayer_Challenge,
    GameModeType_Multiplayer_Versus,
    GameModeType_Multiplayer_Campaign,
    GameModeType_Multiplayer_VersusCampaign,
    GameModeType_Multiplayer_QueenOfTheHill,
    GameModeType_Multiplayer_RelicHunt,
    GameModeType_Multiplayer_Conquest,
    GameModeType_Multiplayer_Defender,
    GameModeType_Multiplayer_Hunter,
    GameModeType_Multiplayer_DistressCall,
    GameModeType_Multiplayer_FreeForAll,
    GameModeType_Multiplayer_VIP,
    GameModeType_Multiplayer_Common,
    GameModeType_Max,
};

struct GameFlowMapItem
{
    kiv::int16 m_mapName; // localised name id (> 0)
    kiv::int16 m_mapDesc; // localised description id (> 0)
    kiv::uint32 listingClass; // 1 always, 2 content packs or "DLC Maps on disk"
    kiv::uint16 unitId;
    kiv::uint16 m_dictionaryObject; // object id of the rules dictionary, 0 none
    kiv::uint8 settings[4];         // the map's settings record begins here
};
static_assert(sizeof(GameFlowMapItem) == 16, "map item head");

struct GameFlowRuleSet
{
    kiv::uint32 reserved0;
    kiv::uint16 menuCollection; // object id of the rule set's UI, 0 none
    kiv::uint16 reserved6;
    kiv::uint32 ruleObjectCount;
    const kiv::uint16* ruleObjects; // object ids, 0 entries skipped
};
static_assert(sizeof(GameFlowRuleSet) == 16, "rule set layout");

struct GameFlowGameMode
{
    kiv::uint32 id;
    const GameFlowRuleSet* ruleSet;
    kiv::uint8 reserved8[12];
    kiv::int16 nameId;
    kiv::int16 descId;
    kiv::uint8 reserved24[12];
    kiv::uint32 mapOrder; // 0 sequential
    kiv::uint32 mapCount;
    const GameFlowMapItem* const* maps;
    kiv::uint8 reserved48[24];
    kiv::uint32 gameOverSeconds;
    kiv::uint8 reserved76[4];
    kiv::uint16 gameOverState; // 0xFFFF none
    kiv::uint8 reserved82[2];
    kiv::uint16 resultsState; // 0xFFFF none
    kiv::uint8 reserved86[30];
    kiv::uint32 loadoutCount;
    const kiv::uint8* loadoutList; // 12-byte entries: u16 key, loadout data from byte 4
};
static_assert(sizeof(GameFlowGameMode) == 124, "game mode record layout");
static_assert(__builtin_offsetof(GameFlowGameMode, nameId) == 20, "game mode name id");
static_assert(__builtin_offsetof(GameFlowGameMode, mapOrder) == 36, "game mode map order");
static_assert(__builtin_offsetof(GameFlowGameMode, gameOverSeconds) == 72, "game over duration");
static_assert(__builtin_offsetof(GameFlowGameMode, gameOverState) == 80, "game over state");
static_assert(__builtin_offsetof(GameFlowGameMode, resultsState) == 84, "results state");
static_assert(__builtin_offsetof(GameFlowGameMode, loadoutCount) == 116, "loadout count");

struct GameFlowRecord
{
    kiv::uint8 reserved[96];
    kiv::uint32 gameModeCount;
    const GameFlowGameMode* gameModes;
};
static_assert(__builtin_offsetof(GameFlowRecord, gameModeCount) == 96, "game flow record layout");
} // namespace vuv

// One entry of a map list.
struct GameFlowMapListEntry
{
    kiv::uint16 binding; // 0xFFFF when empty
    kiv::uint16 unitId;
    const char* mapName;
    const char* unitName;
    const char* mapDescription;
};

namespace GameFlow
{
enum : kiv::uint16
{
    kBaseGamePack = 0xFF,
    kNoBinding = 0xFFFF,
};

// Loads "GlobalGameFlow" through the object manager; an object the object
// list lacks, or a record that fails the check, leaves it unloaded (logged).
void LoadGameFlowObject();
void UnloadGameFlowObject();
// Uses `data` (`size` bytes) as the loaded record after checking it whole;
// false (logged, nothing used) when a count, offset or pointer leaves it.
bool SetGameFlowData(const void* data, kiv::uint32 size, const char* name);
const vuv::GameFlowRecord* GetGameFlowObject();
// The check alone: every count, pointer and id of the record lies within `size`.
bool CheckGameFlowRecord(const void* data, kiv::uint32 size, char* reason, kiv::uint32 reasonBytes);

const vuv::GameFlowGameMode* FindGameMode(kiv::uint32 gameMode);
const vuv::GameFlowGameMode* GetGameMode(kiv::uint32 gameMode, kiv::uint8 pack);
bool SetGameMode(kiv::uint32 gameMode);
kiv::uint32 GetCurrentGameMode();
bool SetGameModeAndBinding(kiv::uint32 gameMode, kiv::uint16 binding);
kiv::uint16 GetMapRuleBinding();
// False (nothing changed) when the binding's mode or map index is not there.
bool SetMapRuleBinding(kiv::uint16 binding);
const vuv::GameFlowGameMode* GetCurrentGameModeRecord();
const vuv::GameFlowMapItem* GetCurrentMap();
const vuv::GameFlowRuleSet* GetCurrentRuleSet();
bool AdvanceToNextMap();
kiv::uint16 GetMapRuleBindingId(kiv::uint32 gameMode, const char* unitName);
const char* GetMapName(const vuv::GameFlowMapItem* map);
const char* GetMapDescription(const vuv::GameFlowMapItem* map);
const char* GetMapUnitName(const vuv::GameFlowMapItem* map);
kiv::uint16 FindMapIndexByName(const vuv::GameFlowGameMode* mode, const char* unitName);
const char* GetMapNameByIndex(kiv::uint32 index, const vuv::GameFlowGameMode* mode, bool localised);
const char* GetMapNameForBinding(kiv::uint32 gameMode, kiv::uint16 binding, bool localised);
const void* GetMapSettings(kiv::uint32 gameMode, kiv::uint16 binding);
// Fills at most `capacity` entries; the count.
kiv::uint32 BuildMapList(GameFlowMapListEntry* out, kiv::uint32 capacity, kiv::uint32 gameMode);
kiv::uint32 AppendMapsOfGameMode(GameFlowMapListEntry* out, kiv::uint32 count, kiv::uint32 capacity,
                                 const vuv::GameFlowGameMode* mode, kiv::uint8 pack);
const char* GetGameModeName(kiv::uint32 gameMode);
const char* GetGameModeDescription(kiv::uint32 gameMode);
// Without the "GameModeType_" prefix; null outside the table.
const char* GetGameModeTypeName(kiv::uint32 gameMode);
const void* GetLoadout(kiv::uint16 key);
bool AreModeObjectsLoaded(bool skipUiCheck);
void InitializeCurrentGameMode();
void UninitializeCurrentGameMode();
void ResetCurrentGameMode();
void FlushReloadGameFlowObject();
void RefreshDependentManagers();

inline void SplitBinding(kiv::uint16 binding, kiv::uint8* pack, kiv::uint8* map)
{
    *pack = kiv::uint8(binding >> 8);
    *map = kiv::uint8(binding & 0xFF);
}
inline kiv::uint16 MakeBinding(kiv::uint8 pack, kiv::uint8 map)
{
    return kiv::uint16((kiv::uint32(pack) << 8) | map);
}
// The current map's unit name ("" without a current map).
const char* GetCurrentMapUnitName();
// Back to the start state (tests): no record, mode 0, binding 0xFF00.
void ResetForTests();
} // namespace GameFlow
