#pragma once
// kiv::PCGamepadDevice: any pad that is not XInput-class, read through SDL's
// joystick layer. Its name is its product id as text ("%08x-0000-0000-0000-
// 504944564944" with the product and vendor ids in the first word, the
// registry sub-key of its bindings). Axes: the first eight joystick axes
// (x, y, z, rx, ry, rz and two sliders), -1..1 with a 20 % dead zone; buttons:
// its first 32 buttons, then four per hat (up, right, down, left). Rumble
// (when the pad has it) takes one combined magnitude from both motors.
// A pad that is unplugged is released with a log line and reads nothing
// until the next enumeration. Main thread only.

#include "kivInput/PCSubInputDevice.h"

struct _SDL_Joystick;

namespace kiv
{
class PCGamepadDevice : public PCSubInputDevice
{
public:
    enum
    {
        kMaxPadAxes = 8,
        kMaxPadButtons = 32,
        kMaxHats = 4,
        kBufferedItems = 64, // changes reported per read
    };

    // Opens the joystick at SDL device index `deviceIndex`. A pad without at
    // least one axis and one button is released (IsAttached false).
    explicit PCGamepadDevice(int deviceIndex);
    ~PCGamepadDevice() override;

    // The product id text of a vendor and product id.
    static void FormatProductName(char* out, uint32 capacity, uint16 vendor, uint16 product);

    const char* GetName() override { return m_name; }
    bool IsConnected() override { return m_joystick != nullptr; }
    int ReadInputs(InputEvent* out, int maxEvents, bool fullState) override;
    uint32 GetTimestamp() override;
    void SetDeadZoneMode(int, bool, bool) override {}
    bool IsButtonAvailable(int button) override;
    int GetNumMotors() override { return m_hasEffect ? 2 : 0; }
    int GetMotorKind(int) override { return m_hasEffect ? 4 : 2; }
    void SetMotorSpeed(int motor, float speed) override;
    void ApplyMotors() override;
    bool IsAttached() const override { return m_joystick != nullptr; }
    int32 GetInstanceId() const override { return m_instanceId; }

private:
    void Release();
    float ReadAxis(int axis) const;
    uint8 ReadHat(int hat) const;

    _SDL_Joystick* m_joystick;
    int32 m_instanceId;
    char m_name[48];
    int m_numPadAxes;
    int m_numPadButtons;
    int m_numHats;
    bool m_fullReadNeeded;
    float m_lastAxes[kMaxPadAxes];
    uint8 m_lastButtons[kMaxPadButtons];
    uint8 m_lastHats[kMaxHats];
    float m_motorSpeed0, m_motorSpeed1;
    bool m_hasEffect;
    bool m_effectStarted;
};
} // namespace kiv
