#pragma once
// What the game root asks of the world's streaming and save modules: the level
// load, the streaming queue, unit lookups and dumps, the stream layers and
// scene layers' frame work, and the save area's frame work, restores and
// progress records. One place forwards them to the world modules, so the game
// loop, the level load, the intro reset and the tear-down reach the world one
// way. Units are named by their stream-unit record; nothing here owns one.

#include "kivSys/Types.h"

class SaveManager;

namespace kiv
{
struct SaveProgressData;
struct StreamUnit;
} // namespace kiv

namespace GameWorld
{
// The stream-layer manager, the world's render scene and the births of
// introduced instances (the start-up), and their release.
void CreateWorldModules();
void DestroyWorldModules();
// Start-up and shut-down of the streaming module (with the unit list).
void StreamInit(bool withUnitList);
void StreamShutdown();
// Services the streaming queue; true while a blocking load remains.
bool PollLoadQueue();
bool IsLoadQueueBusy();
// Loads the level's unit and initialises it; null when it could not be loaded
// (missing, refused, or the program is closing).
kiv::StreamUnit* LevelLoadAndInit(const char* name, bool loadFromSavedState);
kiv::StreamUnit* GetStreamUnitWithName(const char* name);
// The unit named `name` is loaded.
bool IsUnitLoaded(const char* name);
const char* GetUnitName(const kiv::StreamUnit* unit);
// The name of unit `unitId` in the unit list ("" when none).
const char* GetUnitListName(kiv::int32 unitId);
// Every loaded unit, in slot order: `visit(unit, context)`.
void ForEachLoadedUnit(void (*visit)(kiv::StreamUnit* unit, void* context), void* context);
void DumpAllUnits();
void FreeDumpedUnits();
void ProcessStreamLayers();
// The stream units' instance removals and introductions within `budgetUs`
// microseconds; true while work is done or pending.
bool ProcessIntroductions(kiv::uint32 budgetUs);
void ProcessSceneLayers();
// The terrain of every loaded unit: its groups attached to instances follow them.
void UpdateLoadedUnitsTerrain();
// The stream components' frame pass: which unit each instance stands in and
// the signals the moving ones crossed.
void ProcessStreamComponents();
// The save area.
void SaveInit();
// The save manager's game and profile files are the save area's.
void InstallSaveFileHooks(SaveManager* manager);
void SaveShutdown();
void SaveProcess();
// The save area's free bytes (0 before it is set up).
kiv::int32 GetSaveFreeSpace();
void SaveClearMemory(bool clearProfile);
void SaveGameToArea();
// Restores the world from the saved area, keeping the progress managers'
// state or not; false (nothing changed) when the saved image is refused.
bool RestoreGame(bool keepProgress = true);
void ClearSaveRequests();
kiv::SaveProgressData* GetProgressDataForSlot(kiv::uint32 slot);
// The streaming heap's free bytes and largest free block.
kiv::int32 GetStreamingHeapFree();
kiv::uint32 GetStreamingHeapLargestFree();
} // namespace GameWorld
