#pragma once
// The stream module's entry points: level and unit loading, the per-frame
// streaming update, unit dumping and the module's start-up. Units live in the
// table of kiv::StreamUnit; the focus points in kiv::StreamFocus.
//
// Loading a level makes one unit the main unit and blocks until it is in; its
// neighbours are requested through their stream portals and join it when
// their files arrive. Every unit, main or streamed, is checked whole before
// it is initialised (kivWorld/unit/UnitDataCheck.h): a unit of another data
// version, with a portal that has no counterpart or with any count, pointer
// or text outside its file is refused with a logged line, released, and the
// game goes on without it. Blocking waits poll the loader, sleep 5 ms and run
// a loading frame, and end when the unit arrived, failed to load, or the
// program is quitting. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

struct Intro;

namespace kiv
{
class TraceLog;
struct LevelData;
struct SavedBlock;
struct StreamPortal;
struct StreamUnit;
struct WorldData;

// The "Stream" trace channel, and its child "StreamInitUnit" (off by
// default) that names every step of a unit's initialisation.
TraceLog& StreamLog();
TraceLog& StreamInitLog();
// The game's log lines ("uberlog"): the game installs its writer; without
// one they go to the trace channel "GameLog" (off by default).
typedef void (*GameLogWriter)(int level, const char* text);
void STREAM_SetGameLogWriter(GameLogWriter writer);
void WorldGameLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Module hooks installed by the game.
typedef void (*LevelLoadedCallback)(LevelData* level);
typedef void (*LoadingFrameCallback)();
typedef bool (*QuitQuery)();
typedef void (*UnitScriptHook)(StreamUnit* unit);
void STREAM_SetLevelLoadedCallback(LevelLoadedCallback callback);
// One pass of the loading screen while a blocking wait waits.
void STREAM_SetLoadingFrameCallback(LoadingFrameCallback callback);
// Ends blocking waits when it answers true.
void STREAM_SetQuitQuery(QuitQuery query);
// Creation and release of a unit's script object (none installed: a unit
// works without one, which is logged).
void STREAM_SetUnitScriptHooks(UnitScriptHook create, UnitScriptHook release);

// Start-up: with `resetTable` every slot is cleared; the unit list is read
// once (objlist.dat in the data root, which is the loader's DRM root).
void STREAM_Init(bool resetTable);
void STREAM_FreeUnitList();
void STREAM_ClearLastLevelName();
const char* STREAM_GetCurrentLevelName();
// The name of the unit last loaded as the level by STREAM_LevelLoadAndInit.
const char* STREAM_GetLastLevelName();
void STREAM_SetCurrentLevelName(const char* name);
// The data root prefix of unit files and the unit list (default: the loader's DRM root).
void STREAM_SetDataRoot(const char* root);
const char* STREAM_GetDataRoot();

// Loading.
StreamUnit* STREAM_LevelLoadAndInit(const char* name, bool loadFromSavedState);
StreamUnit* STREAM_LoadLevel(const char* name, StreamPortal* portal, StreamUnit* fromUnit);
StreamUnit* STREAM_LoadConnectedUnit(const char* name);
StreamUnit* STREAM_LoadUnconnectedLevel(const char* name);
StreamUnit* STREAM_LoadOverlayUnit(const char* name, StreamUnit* coreUnit, int32 owner);
StreamUnit* STREAM_GetStreamUnitWithName(const char* name);
// Blocks until the unit's file is in and the unit initialised; false when
// the load failed, the unit was refused or dumped, or the program quits.
bool STREAM_WaitForUnit(StreamUnit* unit);
bool STREAM_PollLoadQueue();
// One step of a blocking wait: sleeps 5 ms and runs a loading frame; false
// when the program is quitting (the wait ends).
bool STREAM_WaitStep();
bool STREAM_IsLoadQueueBusy();
void STREAM_SetStartingCheckpointOverride(int32 introUniqueId);
// The extra unit the game wants with the next level load (-1 none; cleared by the load).
void STREAM_SetPendingExtraUnit(int32 unitId);
void STREAM_ResolveStreamPortals(LevelData* level);
void STREAM_ConnectUnit(StreamUnit* unit, StreamUnit* fromUnit);
void STREAM_HookUpUnit(StreamUnit* unit, StreamUnit* mainUnit);
void STREAM_CreateUnitScript(StreamUnit* unit);
void STREAM_ReleaseUnitScript(StreamUnit* unit);

// Per frame.
void STREAM_ProcessFocusChange();
void STREAM_MoveIntoNewStreamUnit(int32 unitId, bool argument);
// Budget in microseconds for the intro manager; true when work was done or is pending.
bool STREAM_ProcessIntroductions(uint32 budgetMicroseconds);
// The placed-model tree work of the frame, within the play budget; true when
// no work is left.
bool STREAM_ProcessImfTrees();
// Queues every intro of the unit at once (its spread-out pass starts over).
bool STREAM_QueueUnitIntros(StreamUnit* unit);
// The unit's intros are to be queued (again) from its first one; the frames'
// introduction steps queue them within the intro budget.
void STREAM_RequestUnitIntros(StreamUnit* unit);
bool STREAM_IntroDependenciesPending(const WorldData* worldData, const Intro* intro);
bool STREAM_ReintroduceSavedBlock(SavedBlock* block, StreamUnit* unit, const Vector3& translation);
bool STREAM_IntroIgnoresStreamGroups(StreamUnit* unit, uint32 introUniqueId);
void STREAM_RemoveInstances();
bool STREAM_AreAllStreamsLoadedAndIntrosReady(bool includeDumping);

// Object types of units and stream layers.
void STREAM_LoadLevelObjects(StreamUnit* unit, int32 streamLayer);
void STREAM_DumpLevelObjects(StreamUnit* unit, int32 streamLayer);
bool STREAM_AreStreamLayerObjectsLoaded(LevelData* level, int32 streamLayer);

// Dumping.
void STREAM_DumpUnit(StreamUnit* unit, bool save);
void STREAM_DumpUntouchedUnits();
void STREAM_DumpAllUnits(int32 exceptUnitId, bool save);
void STREAM_DumpUnitAndOverlays(StreamUnit* unit);
void STREAM_DumpUnitsNotInLoadState(const SavedBlock* loadState);
void STREAM_DumpOverlayUnit(StreamUnit* unit, bool save);
void STREAM_FreeDumpedUnits();
void STREAM_RemoveInstancesWithIDInInstanceList(StreamUnit* unit, bool save, bool keepPersistent);
bool STREAM_IsDumping();

// Relocation.
bool STREAM_IsOffsetNone(const Vector3& offset);
void STREAM_RelocateUnit(StreamUnit* unit, const Vector3& offset);
void STREAM_RelocateGlobals(const Vector3& offset);
void STREAM_RelocateWorld();
void STREAM_RequestWorldRelocation(int32 unitId);
void STREAM_RequestWorldRelocationNow();
void STREAM_RequestWorldRelocationAroundPlayer();
// Moves every loaded unit (or the main one only) and the world by `offset`.
void STREAM_MoveWorld(const Vector3& offset, StreamUnit* onlyUnit);

// Shut-down of the whole module's state (tests and the game's shut-down).
void STREAM_Shutdown();
} // namespace kiv
