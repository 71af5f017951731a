#include "GameSaveData.h"

#include "kivSave/SavedBlock.h"
#include "kivWorld/SaveGame.h"

#include <cstdio>
#include <cstring>

namespace
{
using kiv::GameSpecificBlock;

// The per-player records fill the end of the block.
const kiv::uint32 kPlayersOffset = GameSpecificBlock::kBytes - SaveData::kMaxPlayers * sizeof(kiv::PlayerSaveData);
static_assert(GameSpecificBlock::kBytes == 888 + 8 * 4396, "the players' records end the game-specific block");
const kiv::uint32 kPerLoadWord = GameSpecificBlock::kCleared244;

alignas(4) kiv::uint8 s_ownBlock[GameSpecificBlock::kBytes];

template <class T>
T ReadField(kiv::uint32 at)
{
    T value;
    std::memcpy(&value, SaveData::Block() + at, sizeof(T));
    return value;
}

template <class T>
void WriteField(kiv::uint32 at, T value)
{
    std::memcpy(SaveData::Block() + at, &value, sizeof(T));
}
} // namespace

namespace SaveData
{
kiv::uint8* Block()
{
    kiv::uint8* block = kiv::SAVE_IsInitialised() ? kiv::SAVE_GetGameSpecificBlock() : nullptr;
    return block ? block : s_ownBlock;
}

void ResetOwnBlock()
{
    std::memset(s_ownBlock, 0, sizeof(s_ownBlock));
}

kiv::uint16 GetFlags()
{
    return ReadField<kiv::uint16>(GameSpecificBlock::kFlags);
}

void SetFlags(kiv::uint16 flags)
{
    WriteField<kiv::uint16>(GameSpecificBlock::kFlags, flags);
}

kiv::PlayerSaveData* GetPlayer(kiv::uint32 index)
{
    if (index >= kMaxPlayers)
        return nullptr;
    return reinterpret_cast<kiv::PlayerSaveData*>(Block() + kPlayersOffset) + index;
}

bool HasCheckpoint()
{
    return GetCheckpointId() != 0;
}

kiv::uint32 GetCheckpointUnit()
{
    return ReadField<kiv::uint32>(GameSpecificBlock::kCheckpointUnit);
}

kiv::uint32 GetCheckpointId()
{
    return ReadField<kiv::uint32>(GameSpecificBlock::kCheckpointId);
}

const char* GetCheckpointName()
{
    char* name = reinterpret_cast<char*>(Block() + GameSpecificBlock::kCheckpointName);
    // The name is read from saved images: it always ends within its field.
    name[GameSpecificBlock::kCheckpointNameBytes - 1] = '\0';
    return name;
}

void SetCheckpoint(kiv::uint32 unitId, kiv::uint32 introId, const char* unitName)
{
    WriteField<kiv::uint32>(GameSpecificBlock::kCheckpointUnit, unitId);
    WriteField<kiv::uint32>(GameSpecificBlock::kCheckpointId, introId);
    std::snprintf(reinterpret_cast<char*>(Block() + GameSpecificBlock::kCheckpointName),
                  GameSpecificBlock::kCheckpointNameBytes, "%s", unitName ? unitName : "");
}

void ClearPlayerEntries()
{
    for (kiv::uint32 i = 0; i < kMaxPlayers; ++i)
    {
        kiv::PlayerSaveData& entry = *GetPlayer(i);
        entry.valid = 0;
        entry.word1 = 0;
        entry.pair[0] = 0;
        entry.pair[1] = 0;
        std::memset(entry.listA, 0, sizeof(entry.listA));
        std::memset(entry.listB, 0, sizeof(entry.listB));
        std::memset(entry.words, 0, sizeof(entry.words));
        std::memset(entry.block768, 0, sizeof(entry.block768));
        std::memset(entry.block2048, 0, sizeof(entry.block2048));
    }
}

bool IsPlayerEntryValid(kiv::uint32 index)
{
    return index < kMaxPlayers && GetPlayer(index)->valid != 0;
}

void Reset()
{
    ClearPlayerEntries();
    SetCheckpoint(0, 0, nullptr);
}

kiv::uint32 GetSavedPlayTimeSeconds()
{
    return ReadField<kiv::uint32>(GameSpecificBlock::kPlayTime);
}

void ClearPerLoadWord()
{
    WriteField<kiv::uint32>(kPerLoadWord, 0);
}
} // namespace SaveData
