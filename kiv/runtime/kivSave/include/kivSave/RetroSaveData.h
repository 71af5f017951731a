#pragma once
// kiv::RetroSaveData: the retro-save record in the header of every save image
// (offsets 0x28 .. 0x2148 of kiv::SaveInfo): progress gained after the last
// checkpoint save, recorded into the saved image and applied again whenever
// that image is restored. Little-endian, pinned.
//
// The sticky records name script symbols: a save info holds one symbol
// reference for every non-zero symbol of its 256 records (kiv::SaveInfo keeps
// this right through copies, image loads and destruction).

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
struct RetroSaveData
{
    enum : uint32
    {
        kPlayerInfoBytes = 260,
        kRegionBytes = 32 * 36,
        kMaxItems = 16,
        kMaxStickies = 256, // RETRO_SAVE_MAX_STICKIES
        kStickyBytes = 24,
        kStickySymbolOffset = 8,
        kMissionBytes = 32 * 24,
    };
    struct Item
    {
        uint32 key; // hash of the global enum that names the item kind
        int32 amount;
    };
    struct Sticky
    {
        uint8 bytes[kStickyBytes];
        uint16 GetSymbol() const
        {
            return uint16(bytes[kStickySymbolOffset] | (bytes[kStickySymbolOffset + 1] << 8));
        }
        void SetSymbol(uint16 id)
        {
            bytes[kStickySymbolOffset] = uint8(id);
            bytes[kStickySymbolOffset + 1] = uint8(id >> 8);
        }
    };

    uint8 flag;
    uint8 reserved[3];
    uint8 playerInfo[kPlayerInfoBytes];
    uint32 playerInfoValue;
    uint8 regions[kRegionBytes];
    int32 experience;
    uint32 controlId;
    uint32 itemCount;
    Item items[kMaxItems];
    Sticky stickies[kMaxStickies];
    uint32 stickyCount;
    uint8 missions[kMissionBytes];
    uint32 missionHandle;
};
static_assert(sizeof(RetroSaveData) == 8480, "retro-save record layout");
static_assert(offsetof(RetroSaveData, playerInfo) == 0x2C - 0x28 && offsetof(RetroSaveData, regions) == 0x134 - 0x28,
              "retro-save fields");
static_assert(offsetof(RetroSaveData, experience) == 0x5B4 - 0x28 && offsetof(RetroSaveData, items) == 0x5C0 - 0x28,
              "retro-save fields");
static_assert(offsetof(RetroSaveData, stickies) == 0x640 - 0x28 &&
                  offsetof(RetroSaveData, stickyCount) == 0x1E40 - 0x28,
              "retro-save fields");
static_assert(offsetof(RetroSaveData, missions) == 0x1E44 - 0x28 &&
                  offsetof(RetroSaveData, missionHandle) == 0x2144 - 0x28,
              "retro-save fields");
} // namespace kiv
