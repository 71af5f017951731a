// The PC input module: set-up, pad enumeration and selection, the connection
// poll, and the keyboard and mouse switches.
#include "kivInput/PCInput.h"

#include "InputMemTags.h"
#include "kivInput/Input.h"
#include "kivInput/InputClock.h"
#include "kivInput/InputRemapDevice.h"
#include "kivInput/InputServices.h"
#include "kivInput/PCCombinationInputDevice.h"
#include "kivInput/PCGamepadDevice.h"
#include "kivInput/PCRawKeyBoard.h"
#include "kivInput/PCRawMouse.h"
#include "kivInput/PCXInputDevice.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/TraceLog.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace kiv
{
bool keyboardMouseActive = true;
bool padActive = false;
bool modeChanged = false;
bool g_showPcTextPrompts = true;

namespace
{
struct PCInputState
{
    bool joysticksUp = false;   // SDL's joystick layer (every pad)
    bool xinputAvailable = false; // SDL's game-controller layer (XInput-class pads)
    PCCombinationInputDevice* combo = nullptr;
    char xinputPrefix[64] = {};
    // Connection poll: the joysticks seen at the last poll.
    int32 connected[kPCInputMaxDevices] = {};
    int numConnected = 0;
    uint32 lastPollTick = 0;
    IPCNextInputReceiver* receiver = nullptr;
};
PCInputState s_pcInput;

const uint8 kXInputIdTail[8] = {'X', 'I', 'n', 'p', 'u', 't', 0, 0};

void MakeXInputId(uint8* id, uint32 user)
{
    std::memset(id, 0, 16);
    std::memcpy(id, &user, 4);
    std::memcpy(id + 8, kXInputIdTail, 8);
}

void MakeJoystickId(uint8* id, int deviceIndex)
{
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(deviceIndex);
    static_assert(sizeof(guid.data) == 16, "joystick GUID size");
    std::memcpy(id, guid.data, 16);
}

bool IsXInputClass(int deviceIndex)
{
    return s_pcInput.xinputAvailable && SDL_IsGameController(deviceIndex);
}

// The SDL device index of XInput user `user` (the user-th XInput-class pad), or -1.
int FindXInputDeviceIndex(uint32 user)
{
    uint32 seen = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        if (!IsXInputClass(i))
            continue;
        if (seen == user)
            return i;
        ++seen;
    }
    return -1;
}

int FindJoystickDeviceIndex(const uint8* id)
{
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        if (IsXInputClass(i))
            continue;
        uint8 other[16];
        MakeJoystickId(other, i);
        if (std::memcmp(other, id, 16) == 0)
            return i;
    }
    return -1;
}

bool PreferredAllows(const PCCombinationInputDevice* combo, const uint8* id)
{
    return !combo->m_hasPreferredId || std::memcmp(combo->m_preferredId, id, 16) == 0;
}

void SetPreferredId(PCCombinationInputDevice* combo, const uint8* id)
{
    combo->m_hasPreferredId = id != nullptr;
    if (id)
        std::memcpy(combo->m_preferredId, id, 16);
    else
        std::memset(combo->m_preferredId, 0, 16);
}

PCSubInputDevice* OpenPad(bool xinput, uint32 user, int deviceIndex)
{
    if (deviceIndex < 0)
        return nullptr;
    PCSubInputDevice* pad = xinput ? static_cast<PCSubInputDevice*>(
                                         KIV_NEW(PCXInputDevice, InputDevicesMemTag(), int(user), deviceIndex))
                                   : static_cast<PCSubInputDevice*>(
                                         KIV_NEW(PCGamepadDevice, InputDevicesMemTag(), deviceIndex));
    if (pad && !pad->IsAttached())
    {
        KIV_DELETE(pad);
        return nullptr;
    }
    return pad;
}

void AddDeviceEntry(PCCombinationInputDevice* combo, const char* name, const uint8* id)
{
    if (combo->m_numDevices >= kPCInputMaxDevices)
        return;
    PCInputDeviceEntry& e = combo->m_deviceList[combo->m_numDevices++];
    std::snprintf(e.name, sizeof(e.name), "%s", name ? name : "");
    std::memcpy(e.id, id, 16);
}

// The joystick instance ids attached now, in device order.
int ReadConnectedPads(int32* out)
{
    int n = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && n < kPCInputMaxDevices; ++i)
        out[n++] = SDL_JoystickGetDeviceInstanceID(i);
    return n;
}
} // namespace

bool PCINPUT_IsXInputId(const uint8* id)
{
    return id && std::memcmp(id + 8, kXInputIdTail, 8) == 0;
}

int PCINPUT_Init()
{
    if (s_pcInput.combo)
        return 0;
    // Pads are read with the window in the background too.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
    {
        DebugPrintf("INPUT: the joystick layer could not be started: %s\n", SDL_GetError());
        return -1;
    }
    s_pcInput.joysticksUp = true;
    s_pcInput.xinputAvailable = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // Pads are polled; their events would only fill the queue.
    SDL_JoystickEventState(SDL_IGNORE);
    if (s_pcInput.xinputAvailable)
        SDL_GameControllerEventState(SDL_IGNORE);
    keyboardMouseActive = true;
    padActive = false;
    modeChanged = false;

    s_pcInput.combo = KIV_NEW(PCCombinationInputDevice, InputDevicesMemTag());
    PCINPUT_EnumerateDevices(false);
    KIV_ASSERT_MSG(s_pcInput.combo && s_pcInput.combo->m_pRawKeyboard, "s_pComboInputDevice->m_pRawKeyboard");
    SDL_JoystickUpdate();
    s_pcInput.numConnected = ReadConnectedPads(s_pcInput.connected);
    s_pcInput.lastPollTick = INPUT_GetTickCount();
    return 0;
}

void PCINPUT_Shutdown()
{
    KIV_DELETE(s_pcInput.combo);
    s_pcInput.combo = nullptr;
    if (s_pcInput.xinputAvailable)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (s_pcInput.joysticksUp)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    s_pcInput.xinputAvailable = false;
    s_pcInput.joysticksUp = false;
    s_pcInput.numConnected = 0;
}

PCCombinationInputDevice* PCINPUT_GetDevice(int deviceNum)
{
    KIV_ASSERT_MSG(deviceNum == 0, "deviceNum==0");
    return s_pcInput.combo;
}

bool PCINPUT_PollXInputConnections()
{
    if (!s_pcInput.joysticksUp)
        return false;
    const uint32 now = INPUT_GetTickCount();
    if (now - s_pcInput.lastPollTick <= 500)
        return false;
    s_pcInput.lastPollTick = now;
    SDL_JoystickUpdate(); // notices pads that came or went
    int32 current[kPCInputMaxDevices];
    const int n = ReadConnectedPads(current);
    const bool changed = n != s_pcInput.numConnected ||
                         std::memcmp(current, s_pcInput.connected, sizeof(int32) * size_t(n)) != 0;
    std::memcpy(s_pcInput.connected, current, sizeof(int32) * size_t(n));
    s_pcInput.numConnected = n;
    return changed;
}

void PCINPUT_RefreshDevices()
{
    PCINPUT_EnumerateDevices(true);
}

void PCINPUT_EnumerateDevices(bool autoSelect)
{
    PCCombinationInputDevice* combo = s_pcInput.combo;
    if (!combo)
        return;
    combo->SetPad(nullptr);
    combo->m_numDevices = 0;
    if (!s_pcInput.joysticksUp)
    {
        DebugPrintf("No DirectInput available!\n");
        return;
    }
    const int count = SDL_NumJoysticks();
    if (count < 0)
        DebugPrintf("Unable to enumerate input devices!\n");
    uint8 id[16];
    if (s_pcInput.xinputAvailable)
    {
        uint32 user = 0;
        for (int i = 0; i < count && user < kPCInputMaxXInputUsers; ++i)
        {
            if (!IsXInputClass(i))
                continue;
            MakeXInputId(id, user);
            if (!combo->m_pPad && combo->padsAllowed && PreferredAllows(combo, id))
            {
                if (PCSubInputDevice* pad = OpenPad(true, user, i))
                {
                    combo->SetPad(pad);
                    SetPreferredId(combo, id);
                }
            }
            char name[128];
            std::snprintf(name, sizeof(name), "%s - %u", s_pcInput.xinputPrefix, user + 1);
            AddDeviceEntry(combo, name, id);
            ++user;
        }
    }
    for (int i = 0; i < count; ++i)
    {
        if (IsXInputClass(i))
            continue;
        MakeJoystickId(id, i);
        if (!combo->m_pPad && combo->padsAllowed && PreferredAllows(combo, id))
        {
            if (PCSubInputDevice* pad = OpenPad(false, 0, i))
            {
                combo->SetPad(pad);
                SetPreferredId(combo, id);
            }
        }
        AddDeviceEntry(combo, SDL_JoystickNameForIndex(i), id);
    }
    if (autoSelect && !combo->m_pPad && combo->m_numDevices > 0)
    {
        const uint8* first = combo->m_deviceList[0].id;
        SetPreferredId(combo, first);
        PCSubInputDevice* pad = nullptr;
        if (PCINPUT_IsXInputId(first) && s_pcInput.xinputAvailable)
        {
            uint32 user = 0;
            std::memcpy(&user, first, 4);
            pad = OpenPad(true, user, FindXInputDeviceIndex(user));
        }
        else
            pad = OpenPad(false, 0, FindJoystickDeviceIndex(first));
        combo->SetPad(pad);
    }
    if (InputRemapDevice* remap = INPUT_GetRemapDevice())
        remap->ApplyDefaults(false, false, true);
    if (!combo->m_pPad)
        SetPreferredId(combo, nullptr);
}

void PCINPUT_SelectDevice(const uint8* deviceId, bool allow)
{
    PCCombinationInputDevice* combo = s_pcInput.combo;
    if (!combo)
        return;
    combo->padsAllowed = allow;
    SetPreferredId(combo, deviceId);
    combo->SetPad(nullptr);
    if (allow && !combo->m_pPad)
        PCINPUT_EnumerateDevices(true);
}

void PCINPUT_SetPreferredDevice(const uint8* deviceId)
{
    if (s_pcInput.combo)
        SetPreferredId(s_pcInput.combo, deviceId);
}

const uint8* PCINPUT_GetPreferredDevice()
{
    return s_pcInput.combo && s_pcInput.combo->m_hasPreferredId ? s_pcInput.combo->m_preferredId : nullptr;
}

bool PCINPUT_IsXInputAvailable()
{
    return s_pcInput.xinputAvailable;
}

void PCINPUT_SetXInputDisplayName(const char* prefix)
{
    std::snprintf(s_pcInput.xinputPrefix, sizeof(s_pcInput.xinputPrefix), "%s", prefix ? prefix : "");
    PCCombinationInputDevice* combo = s_pcInput.combo;
    if (!combo)
        return;
    for (int i = 0; i < combo->m_numDevices; ++i)
    {
        PCInputDeviceEntry& e = combo->m_deviceList[i];
        if (!PCINPUT_IsXInputId(e.id))
            continue;
        uint32 user = 0;
        std::memcpy(&user, e.id, 4);
        std::snprintf(e.name, sizeof(e.name), "%s - %u", s_pcInput.xinputPrefix, user + 1);
    }
}

bool PCINPUT_SetMouseButtonsEnabled(bool enabled)
{
    if (!s_pcInput.combo)
        return false;
    const bool previous = s_pcInput.combo->mouseButtonsSuppressed;
    s_pcInput.combo->mouseButtonsSuppressed = !enabled;
    return previous;
}

bool PCINPUT_SetKeyboardEnabled(bool enabled)
{
    if (!s_pcInput.combo)
        return false;
    const bool previous = s_pcInput.combo->keyboardSuppressed;
    s_pcInput.combo->keyboardSuppressed = !enabled;
    return previous;
}

bool PCINPUT_IsKeyboardEnabled()
{
    return s_pcInput.combo && !s_pcInput.combo->keyboardSuppressed;
}

bool PCINPUT_IsCurrentPadXInput()
{
    const PCCombinationInputDevice* combo = s_pcInput.combo;
    return combo && combo->m_pPad && combo->m_hasPreferredId && PCINPUT_IsXInputId(combo->m_preferredId);
}

int PCINPUT_GetDeviceCount()
{
    return s_pcInput.combo ? s_pcInput.combo->m_numDevices : 0;
}

const PCInputDeviceEntry* PCINPUT_GetDeviceEntry(int index)
{
    const PCCombinationInputDevice* combo = s_pcInput.combo;
    return combo && index >= 0 && index < combo->m_numDevices ? &combo->m_deviceList[index] : nullptr;
}

void PCINPUT_SetMouseEnabled(bool enabled)
{
    PCCombinationInputDevice* combo = s_pcInput.combo;
    if (!combo)
        return;
    combo->mouseEnabled = enabled;
    combo->AttachMouse(enabled);
    if (enabled && combo->m_pRawMouse)
        combo->m_pRawMouse->SetReceiver(s_pcInput.receiver);
}

bool PCINPUT_IsMouseEnabled()
{
    return s_pcInput.combo && s_pcInput.combo->mouseEnabled;
}

void PCINPUT_TogglePcTextPrompts()
{
    g_showPcTextPrompts = !g_showPcTextPrompts;
    if (IInputUI* ui = INPUT_GetUI())
        ui->SetGlobalBool("_global.showPcTextPrompts", g_showPcTextPrompts);
    TraceLogPrintf(g_defaultLog.GetIndex(), "Toggled g_showPcTextPrompts(%s)", g_showPcTextPrompts ? "True" : "False");
}

void PCINPUT_SetNextInputReceiver(IPCNextInputReceiver* receiver)
{
    s_pcInput.receiver = receiver;
    if (!s_pcInput.combo)
        return;
    if (s_pcInput.combo->m_pRawKeyboard)
        s_pcInput.combo->m_pRawKeyboard->SetReceiver(receiver);
    if (s_pcInput.combo->m_pRawMouse)
        s_pcInput.combo->m_pRawMouse->SetReceiver(receiver);
}
} // namespace kiv
