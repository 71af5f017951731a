// The built-in bindings of the remapping device: keyboard, mouse and the
// known pads.
#include "kivInput/InputRemapDevice.h"

#include "kivInput/PCKeyTable.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>

namespace kiv
{
namespace
{
const int kKeySource = 128;
const int kMouseSource = 96;
const int kPadSource = 64;
const int kPadAxisSource = 8;

struct DefaultKeyBinding
{
    int target;
    uint8 key;
};
const DefaultKeyBinding kDefaultKeys[] = {
    {16, kKeyRight}, {16, kKeyD},     {17, kKeyLeft},   {17, kKeyA},      {18, kKeyDown}, {18, kKeyS},
    {19, kKeyUp},    {19, kKeyW},     {20, kKeyLeftCtrl}, {0, kKeyQ},      {1, kKeyE},     {2, kKeyF},
    {3, kKeySpace},  {6, kKeyX},      {7, kKeySpace},   {8, kKeyC},       {9, kKeyZ},     {10, kKeyEscape},
    {11, kKeyTab},   {12, kKey1},     {13, kKey1 + 1},  {14, kKey1 + 2},  {15, kKey1 + 3}, {32, kKeyEnter},
    {33, kKeySpace}, {34, kKeyEscape}, {35, kKeyBackspace}, {36, kKeyTab}, {37, kKeyUp},  {38, kKeyDown},
    {39, kKeyLeft},  {40, kKeyRight}, {57, kKeyPageUp}, {58, kKeyPageDown},
};

struct DefaultMouseBinding
{
    int target;
    int mouseIndex;
};
const DefaultMouseBinding kDefaultMouse[] = {{5, 1}, {4, 2}, {7, 4}, {21, 7}, {22, 8}};

struct PadLayout
{
    const char* name;
    int8 buttons[16]; // pad button for virtual 0-15, -1 unbound
    int8 axes[4];     // pad axis for virtual axes 0-3
    int8 invertAxis3; // 1: virtual axis 3 inverted (and axis 2 not)
};
const PadLayout kPadLayouts[] = {
    {"ff0c06a3-0000-0000-0000-504944564944", {1, 0, 3, 2, 6, 7, 4, 5, 8, 9, 11, 10, 12, 14, 15, 13}, {0, 1, 2, 3}, 0},
    {"88660925-0000-0000-0000-504944564944", {0, 3, 1, 2, 6, 7, 4, 5, 10, 11, 8, 9, 12, 14, 15, 13}, {0, 1, 3, 2}, 0},
    {"06676666-0000-0000-0000-504944564944", {0, 3, 1, 2, 6, 7, 4, 5, 10, 11, 8, 9, 12, 14, 15, 13}, {0, 1, 2, 3}, 0},
    {"00010e8f-0000-0000-0000-504944564944", {0, 3, 1, 2, 6, 7, 4, 5, 10, 11, 8, 9, 16, 18, 19, 17}, {0, 1, 3, 2}, 0},
    {"010906a3-0000-0000-0000-504944564944", {1, 0, 3, 2, 6, 7, 4, 5, 8, 9, 11, 10, 12, 14, 15, 13}, {0, 1, 3, 2}, 0},
    {"Xbox 360 Controller", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0, 1, 2, 3}, 0},
    {"028e045e-0000-0000-0000-504944564944", {3, 2, 1, 0, 4, 5, -1, 8, -1, 9, 7, 6, 10, 12, 13, 11}, {0, 1, 3, 4}, 1},
};
} // namespace

void InputRemapDevice::ApplyDefaults(bool mouse, bool keyboard, bool pad)
{
    if (keyboard)
    {
        AddStickEmulation(0, 1, 16, 17, 18, 19, 20);
        for (const DefaultKeyBinding& b : kDefaultKeys)
            BindButton(b.target, kKeySource + b.key, 0, 0);
        for (int i = 0; i < 10; ++i)
            BindButton(41 + i, kKeySource + kKey1 + i, 0, 0); // 1..9, 0
        for (int i = 0; i < 6; ++i)
            BindButton(51 + i, kKeySource + kKeyF1 + i, 0, 0);
    }
    if (mouse)
    {
        for (const DefaultMouseBinding& b : kDefaultMouse)
            BindButton(b.target, kMouseSource + b.mouseIndex, 0, 0);
    }
    if (pad)
        ApplyPadDefaults();
}

void InputRemapDevice::ApplyPadDefaults()
{
    const char* name = m_wrapped->GetName();
    DebugPrintf("Remapping for device: %s\n", name);
    if (std::strcmp(name, "Unknown") == 0)
        return;
    // The defaults are applied after every pad enumeration on top of the
    // bindings: a source already in a list is not added again, so replugging
    // a pad never fills the lists with copies.
    auto bindPadButton = [this](int target, int source) {
        for (int s = 0; s < kMaxButtonSources; ++s)
        {
            const ButtonBinding* b = GetButtonSource(target, s);
            if (!b)
                break;
            if (b->m_srcButtonIndex == source)
                return;
        }
        BindButton(target, source, 1, 0);
    };
    auto bindPadAxis = [this](int target, uint32 source) {
        uint32 word = 0;
        for (int s = 0; GetAxisSource(target, s, &word); ++s)
        {
            if (word == source)
                return;
        }
        BindAxis(target, source);
    };
    for (const PadLayout& layout : kPadLayouts)
    {
        if (std::strcmp(layout.name, name) != 0)
            continue;
        for (int v = 0; v < 16; ++v)
        {
            if (layout.buttons[v] >= 0)
                bindPadButton(v, kPadSource + layout.buttons[v]);
        }
        for (int a = 0; a < 4; ++a)
            bindPadAxis(a, uint32(kPadAxisSource + layout.axes[a]));
        if (layout.invertAxis3)
        {
            SetAxisInverted(2, false);
            SetAxisInverted(3, true);
        }
        return;
    }
    for (int v = 0; v < 16; ++v)
    {
        if (m_wrapped->IsButtonAvailable(kPadSource + v))
            bindPadButton(v, kPadSource + v);
    }
    bindPadAxis(0, kPadAxisSource + 0);
    bindPadAxis(1, kPadAxisSource + 1);
}
} // namespace kiv
