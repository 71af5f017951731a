#pragma once
// Taking the game down: MAIN_UnInit releases everything the start-up made,
// once, after the last frame; GameShutdown tears a level down when the player
// leaves it, reloads it or moves on, and moves the main tracker on;
// FlushMemory is the full garbage collection and resource purge both use. The
// small operations of the save data live here too. Main thread only.

#include "kivSys/Types.h"

struct GameTracker;
class MainTracker;

namespace kiv
{
struct SaveDataRecord;
}

void MAIN_UnInit();
// Ends the running level by gameTracker.exitType (0..7) and moves the main
// tracker on; exit type 7 skips the tear-down.
void GameShutdown(MainTracker& mainTracker, GameTracker& gameTracker, bool keepSound);
void FlushMemory();

// The save data's small operations.
void SAVEDATA_ClearPlayerEntries(kiv::SaveDataRecord* saveData);
// False for an index above 7.
bool SAVEDATA_IsPlayerEntryValid(const kiv::SaveDataRecord* saveData, kiv::uint32 index);
// Both checkpoint words and the unit name (at most 127 characters; null empties it).
void SAVEDATA_SetCheckpoint(kiv::SaveDataRecord* saveData, kiv::uint32 hasCheckpoint, kiv::uint32 introId,
                            const char* unitName);
// The eight entries cleared, then the checkpoint.
void SAVEDATA_Reset(kiv::SaveDataRecord* saveData);
