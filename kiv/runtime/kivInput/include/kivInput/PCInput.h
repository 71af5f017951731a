#pragma once
// The PC input module: the combination device (pad, keyboard and mouse in one
// numbering), pad enumeration over SDL's game controllers (the XInput-class
// pads) and joysticks (every other pad), the connection poll the message pump
// runs, the keyboard/mouse versus pad mode, and the mouse and keyboard
// switches. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class PCCombinationInputDevice;

// The mode of the PC controls: the last significant input came from the
// keyboard or mouse, or from the pad; modeChanged until the combination
// device has announced the change to the menus.
extern bool keyboardMouseActive; // true at start
extern bool padActive;
extern bool modeChanged;
// Text prompts on PC (true at start), flipped by "Input/Toggle Pc Text Prompts".
extern bool g_showPcTextPrompts;

// Receives each freshly pressed control (combination button number); the
// controls menu uses it to capture the next key to bind.
class IPCNextInputReceiver
{
public:
    virtual void OnNextInput(int comboButton) = 0;

protected:
    ~IPCNextInputReceiver() {}
};

// A pad of the device list: display name and 16-byte device id. An
// XInput-class id is {u32 user index 0-3, u16 0, u16 0, "XInput" + two zero
// bytes}; any other pad's id is its SDL joystick GUID.
struct PCInputDeviceEntry
{
    char name[128];
    uint8 id[16];
};

enum
{
    kPCInputMaxDevices = 16,
    kPCInputMaxXInputUsers = 4,
};

// 0 on success, else the SDL error (the subsystem could not be started);
// the combination device exists only after success.
int PCINPUT_Init();
void PCINPUT_Shutdown();
// Asserts "deviceNum==0".
PCCombinationInputDevice* PCINPUT_GetDevice(int deviceNum);
// At most every 500 ms: true when a pad was plugged in or removed since the
// previous poll.
bool PCINPUT_PollXInputConnections();
void PCINPUT_RefreshDevices();
void PCINPUT_EnumerateDevices(bool autoSelect);
void PCINPUT_SelectDevice(const uint8* deviceId, bool allow);
void PCINPUT_SetPreferredDevice(const uint8* deviceId);
const uint8* PCINPUT_GetPreferredDevice();
bool PCINPUT_IsXInputAvailable();
void PCINPUT_SetXInputDisplayName(const char* prefix);
// Each answers the previous suppressed flag.
bool PCINPUT_SetMouseButtonsEnabled(bool enabled);
bool PCINPUT_SetKeyboardEnabled(bool enabled);
bool PCINPUT_IsKeyboardEnabled();
bool PCINPUT_IsCurrentPadXInput();
int PCINPUT_GetDeviceCount();
const PCInputDeviceEntry* PCINPUT_GetDeviceEntry(int index);
void PCINPUT_SetMouseEnabled(bool enabled);
bool PCINPUT_IsMouseEnabled();
void PCINPUT_TogglePcTextPrompts();
// The receiver of the keyboard and mouse (null: none).
void PCINPUT_SetNextInputReceiver(IPCNextInputReceiver* receiver);

// The PC action handler (PCInputActionHandler.h).
bool PCINPUT_CreateActionHandler();
void PCINPUT_DestroyActionHandler();
void PCINPUT_UpdateActionHandler();
void PCINPUT_TraceActionSwitch(int action);

// True when the XInput-class id layout is recognised.
bool PCINPUT_IsXInputId(const uint8* id);
} // namespace kiv
