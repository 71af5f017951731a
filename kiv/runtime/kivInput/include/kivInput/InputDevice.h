#pragma once
// kiv::InputDevice: anything that reports numbered buttons and numbered axes
// as a stream of input events (a game pad, the keyboard, the mouse, the PC
// combination of the three, or the remapping device in front of them).
// kiv::InputSystem (InputSystem.h) owns one device and turns its events into
// per-frame state.
//
// Values: a button is 0.0 or 1.0 (analogue triggers 0..1) and counts as down
// at 0.5 or more; an axis is -1..1. Timestamps are milliseconds of the input
// clock (InputClock.h). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct InputEvent
{
    enum Kind : int32
    {
        kButton = 1,
        kAxis = 2,
    };
    int32 kind;       // kButton or kAxis
    int32 index;      // button or axis number in the reporting device's numbering
    uint32 timestamp; // milliseconds (low 32 bits) when the event was produced
    float value;
};
static_assert(sizeof(InputEvent) == 16, "input event layout");

class InputDevice
{
public:
    enum
    {
        MaxNumMotors = 2,
    };

    virtual ~InputDevice() {}

    // Device name: picks the remapping defaults and names the pad's settings
    // key. Never null.
    virtual const char* GetName() = 0;
    // The input system only polls a device that answers true.
    virtual bool IsConnected() = 0;
    // Writes at most `maxEvents` events into `out` and returns how many;
    // `fullState` asks for every control, not only the changed ones.
    virtual int ReadInputs(InputEvent* out, int maxEvents, bool fullState) = 0;
    // The timestamp written into each event.
    virtual uint32 GetTimestamp() = 0;
    virtual int GetNumButtons() = 0;
    virtual int GetNumAxes() = 0;
    // Stick dead-zone handling of the stick that owns `axis`.
    virtual void SetDeadZoneMode(int axis, bool enabled, bool rescaled) = 0;
    // Whether the control exists on the hardware.
    virtual bool IsButtonAvailable(int button)
    {
        (void)button;
        return false;
    }
    // Display names (UTF-8, static storage valid until the next call on the
    // same device); null when there is none.
    virtual const char* GetButtonName(int button) = 0;
    virtual const char* GetAxisName(int axis) = 0;
    // Vibration motors: count (at most MaxNumMotors), kind code (matched
    // against force-feedback channels), stored speed 0..1, and the hand-over of
    // the stored speeds to the hardware.
    virtual int GetNumMotors() = 0;
    virtual int GetMotorKind(int motor) = 0;
    virtual void SetMotorSpeed(int motor, float speed) = 0;
    virtual void ApplyMotors() = 0;
};
} // namespace kiv
