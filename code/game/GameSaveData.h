#pragma once
// The game's save data: the game-specific block of the save area (the block
// every save image begins with). It holds the checkpoint (its unit, its
// intro's unique id and the unit's name), the saved play time, the flags
// (0x02 pad vibration, 0x20 exit requested, 0x40 restart pending), a word
// every level load clears, and the eight per-player records (playerSaveData)
// at its end. A save copies it into the saved image; a restore brings it back.
// While no save area exists (before the start-up made it, and in tests) the
// game keeps a block of its own. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct PlayerSaveData
{
    uint32 valid; // non-zero when the record holds data
    uint32 word1;
    uint8 other0[16];
    uint32 pair[2];
    uint32 listA[50];
    uint32 listB[50];
    uint8 other1[1028];
    uint32 words[30]; // the sixth is a float
    uint8 block768[768];
    uint8 block2048[2048];
};
static_assert(sizeof(PlayerSaveData) == 4396, "player save data layout");
} // namespace kiv

namespace SaveData
{
enum : kiv::uint32
{
    kMaxPlayers = 8,
    kFlagVibration = 0x02,
    kFlagExitRequested = 0x20,
    kFlagRestartPending = 0x40,
};

// The block in use (the save area's, else the game's own).
kiv::uint8* Block();
kiv::uint16 GetFlags();
void SetFlags(kiv::uint16 flags);
kiv::PlayerSaveData* GetPlayer(kiv::uint32 index);
// The checkpoint: set while its intro id is not 0.
bool HasCheckpoint();
kiv::uint32 GetCheckpointUnit();
kiv::uint32 GetCheckpointId();
const char* GetCheckpointName();
// Both words and the name (at most 127 characters; null empties it).
void SetCheckpoint(kiv::uint32 unitId, kiv::uint32 introId, const char* unitName);
// The small operations of the save data: clear every player entry (the
// fields the game loop owns and `valid`), the validity of entry `index`
// (false above 7), reset (the entries, then the checkpoint).
void ClearPlayerEntries();
bool IsPlayerEntryValid(kiv::uint32 index);
void Reset();
// The play time stored with the last save (seconds; 0 for none).
kiv::uint32 GetSavedPlayTimeSeconds();
void ClearPerLoadWord();
// Zeroes the game's own block (tests).
void ResetOwnBlock();
} // namespace SaveData
