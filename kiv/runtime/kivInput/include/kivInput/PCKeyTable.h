#pragma once
// The keyboard's fixed key table: every key the game knows, by its key index
// (the key's make code in bits 0-6, bit 7 for keys sent with the extended
// prefix), its virtual-key code (as the game's key handling numbers keys),
// its SDL scancode and its display name for the controls screen. Key indices
// are what the remapping's keyboard sources count from (128 + key index).

#include "kivSys/Types.h"

namespace kiv
{
struct PCKeyInfo
{
    int32 scancode;   // SDL_Scancode
    uint8 keyIndex;   // make code | 0x80 for extended keys
    uint8 virtualKey; // generic virtual-key code (Shift, Ctrl and Alt are 16, 17, 18)
    const char* name;
};

// The entry of an SDL scancode, or null for a key the game does not know.
const PCKeyInfo* PCKEYS_FindByScancode(int32 scancode);
// The entry of a key index, or null.
const PCKeyInfo* PCKEYS_FindByIndex(int32 keyIndex);
// The SDL scancode of a key index, 0 (unknown) when there is none.
int32 PCKEYS_ScancodeOfIndex(int32 keyIndex);

enum PCKeyIndex : uint8
{
    kKeyEscape = 0x01,
    kKey1 = 0x02,
    kKey0 = 0x0B,
    kKeyBackspace = 0x0E,
    kKeyTab = 0x0F,
    kKeyQ = 0x10,
    kKeyW = 0x11,
    kKeyE = 0x12,
    kKeyEnter = 0x1C,
    kKeyLeftCtrl = 0x1D,
    kKeyA = 0x1E,
    kKeyS = 0x1F,
    kKeyD = 0x20,
    kKeyF = 0x21,
    kKeyLeftShift = 0x2A,
    kKeyZ = 0x2C,
    kKeyX = 0x2D,
    kKeyC = 0x2E,
    kKeyRightShift = 0x36,
    kKeyLeftAlt = 0x38,
    kKeySpace = 0x39,
    kKeyF1 = 0x3B,
    kKeyNumEnter = 0x9C,
    kKeyRightCtrl = 0x9D,
    kKeyRightAlt = 0xB8,
    kKeyUp = 0xC8,
    kKeyPageUp = 0xC9,
    kKeyLeft = 0xCB,
    kKeyRight = 0xCD,
    kKeyDown = 0xD0,
    kKeyPageDown = 0xD1,
};
} // namespace kiv
