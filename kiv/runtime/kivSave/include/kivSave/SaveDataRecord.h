#pragma once
// kiv::SaveDataRecord: the game's save data kept beside the save area: the
// checkpoint (a has-checkpoint word, the checkpoint intro and its unit's
// name), the saved play time, the option and exit-request flags, a word the
// level load clears, and the eight per-player records (playerSaveData). The
// player code and the save system fill the players' words; the game loop owns
// the small operations on the record (clear, validity, checkpoint, reset).
// One record per process (GetSaveData). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
// One player's saved data (4,396 bytes).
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

struct SaveCheckpoint
{
    enum : uint32
    {
        kNameBytes = 128,
    };
    uint32 hasCheckpoint; // first word: non-zero while a checkpoint is set
    uint32 introId;       // second word: the checkpoint intro's unique id
    char unitName[kNameBytes];
};

struct SaveDataRecord
{
    enum : uint32
    {
        kMaxPlayers = 8,
        // flags
        kFlagVibration = 0x02,
        kFlagExitRequested = 0x20,
        kFlagRestartPending = 0x40,
    };
    uint32 flags;
    SaveCheckpoint checkpoint;
    uint32 hasSavedPlayTime;
    uint64 savedPlayTime; // milliseconds
    uint32 perLoadWord;   // cleared by every level load
    PlayerSaveData playerSaveData[kMaxPlayers];
};

// The process's record (zeroed at start).
SaveDataRecord* GetSaveData();
} // namespace kiv
