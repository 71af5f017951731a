#pragma once
// kiv::PCRawMouse: the mouse as an input device (a singleton). The window
// hands it every SDL event; it keeps the button bytes, the relative motion
// and the wheel since the last read, and reports 32 buttons and 3 axes
// (x, y, wheel) per read, with the motion smoothed over a thirtieth of a
// second. Significant input (a button or wheel change, or more than 30 units
// of motion in one event) switches the game to keyboard-and-mouse mode.
// Main thread only.

#include "kivInput/InputClock.h"
#include "kivInput/InputDevice.h"

union SDL_Event;

namespace kiv
{
class IPCNextInputReceiver;

class PCRawMouse : public InputDevice
{
public:
    enum
    {
        kNumButtonBytes = 32,
        kNumReadAxes = 3,
        kWheelUnitsPerNotch = 120, // wheel delta of one notch
        kEventsPerRead = kNumButtonBytes + kNumReadAxes,
    };

    static PCRawMouse* Create();
    static void Destroy();
    static PCRawMouse* Get() { return s_pInstance; }

    void HandleMessage(const SDL_Event& event);

    void SetReceiver(IPCNextInputReceiver* receiver) { m_receiver = receiver; }
    void SetSmoothing(bool on) { m_smoothing = on; }
    bool IsButtonDown(int index) const { return index >= 0 && index < kNumButtonBytes && m_buttons[index]; }

    const char* GetName() override { return "Mouse"; }
    bool IsConnected() override { return false; }
    int ReadInputs(InputEvent* out, int maxEvents, bool fullState) override;
    uint32 GetTimestamp() override;
    int GetNumButtons() override { return 3; }
    int GetNumAxes() override { return 2; }
    void SetDeadZoneMode(int, bool, bool) override {}
    const char* GetButtonName(int button) override;
    const char* GetAxisName(int) override { return nullptr; }
    int GetNumMotors() override { return 0; }
    int GetMotorKind(int) override { return 0; }
    void SetMotorSpeed(int, float) override {}
    void ApplyMotors() override {}

    // Use Create and Destroy (public for the engine's allocation helpers).
    PCRawMouse();
    ~PCRawMouse() override;

private:

    static PCRawMouse* s_pInstance;
    IPCNextInputReceiver* m_receiver;
    int32 m_deltaX, m_deltaY;
    int32 m_lastX, m_lastY;
    int32 m_wheel;
    float m_scale;
    bool m_smoothing;
    // Smoothing filter: motion waiting to be handed out over `duration`.
    float m_pendingX, m_pendingY;
    float m_outputX, m_outputY;
    float m_timeLeft;
    float m_duration;
    InputIntervalTimer m_readTimer;
    uint8 m_buttons[kNumButtonBytes];
};
} // namespace kiv
