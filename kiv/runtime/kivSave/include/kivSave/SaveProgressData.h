#pragma once
// kiv::SaveProgressData: the 40-byte progress summary of a save: the first 40
// bytes of every save image, and the record the save-game layer writes beside
// each slot's save file. Little-endian, pinned.

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
struct SaveProgressData
{
    uint8 dateTime[24]; // filled from the clock by the save manager
    uint32 playTimeSeconds;
    uint32 region;      // first word of the local player's region record
    uint8 flag;         // cleared on every update
    uint8 reserved[3];
    float completion;   // percentage from the region manager

    // The initial date-time record: year 1601 (u16 at 8), bytes 12-14 at 1.
    static void InitDateTime(uint8* record);
};
static_assert(sizeof(SaveProgressData) == 40, "progress summary layout");
static_assert(offsetof(SaveProgressData, playTimeSeconds) == 24 && offsetof(SaveProgressData, completion) == 36,
              "progress summary fields");
} // namespace kiv
