#pragma once
// kiv::PCCombinationInputDevice: the PC's one input device, merging at most
// one pad, the keyboard and the mouse into fixed number ranges:
//   buttons  64 + pad button, 96 + mouse button, 128 + key index (385 in all)
//   axes      8 + pad axis,   16 + mouse axis,   20 + keyboard axis (20 in all)
// A read also announces a change of the keyboard/pad mode to the menus.
// Created by the PC set-up (PCInput.h); main thread only.

#include "kivInput/InputDevice.h"
#include "kivInput/PCInput.h"

namespace kiv
{
class PCRawKeyBoard;
class PCRawMouse;
class PCSubInputDevice;

class PCCombinationInputDevice : public InputDevice
{
public:
    enum
    {
        kPadButtonBase = 64,
        kMouseButtonBase = 96,
        kKeyboardButtonBase = 128,
        kPadAxisBase = 8,
        kMouseAxisBase = 16,
        kKeyboardAxisBase = 20,
    };

    // Creates the keyboard and the mouse; no pad.
    PCCombinationInputDevice();
    // Deletes the pad, the keyboard and the mouse.
    ~PCCombinationInputDevice() override;

    const char* GetName() override;
    bool IsConnected() override { return true; }
    int ReadInputs(InputEvent* out, int maxEvents, bool fullState) override;
    uint32 GetTimestamp() override;
    int GetNumButtons() override;
    int GetNumAxes() override;
    void SetDeadZoneMode(int axis, bool enabled, bool rescaled) override;
    bool IsButtonAvailable(int button) override;
    const char* GetButtonName(int button) override;
    const char* GetAxisName(int axis) override;
    int GetNumMotors() override;
    int GetMotorKind(int motor) override;
    void SetMotorSpeed(int motor, float speed) override;
    void ApplyMotors() override;

    // Replaces the pad (deleting the previous one); null: no pad.
    void SetPad(PCSubInputDevice* pad);
    PCSubInputDevice* GetPad() const { return m_pPad; }
    // Creates or destroys the mouse.
    void AttachMouse(bool attach);

    PCInputDeviceEntry m_deviceList[kPCInputMaxDevices];
    int m_numDevices;
    bool padsAllowed;
    bool m_hasPreferredId;
    uint8 m_preferredId[16];
    bool mouseEnabled;
    bool mouseButtonsSuppressed;
    bool keyboardSuppressed;
    PCSubInputDevice* m_pPad;
    PCRawKeyBoard* m_pRawKeyboard;
    PCRawMouse* m_pRawMouse;
};
} // namespace kiv
