#pragma once
// kiv::InputRemapDevice: presents the one virtual controller the input
// configurations are written against, over the PC combination device:
//   buttons 0-15 the virtual pad (0 Y, 1 X, 2 B, 3 A, 4 LT, 5 RT, 6 LB, 7 RB,
//   8 left thumb, 9 right thumb, 10 Start, 11 Back, 12-15 d-pad up, down,
//   left, right); 16-63 keyboard-only virtual buttons (16-20 drive the
//   emulated stick); 64+ the combination device's own physical numbers;
//   axes 0-3 the virtual sticks (left x, left y, right x, right y; up is
//   negative); 8+ physical axes.
// Each virtual button takes the largest of up to three bound sources, each
// virtual axis the largest-magnitude of up to two sources (physical axes,
// emulated-stick outputs or a pair of virtual buttons). Four keys can drive
// an emulated analogue stick. The player's bindings live in the settings
// store under "SOFTWARE\Ostrand\Velmora\Controls" (keyboard and mouse) and a
// sub-key named after the pad (the pad's bindings). Main thread only.

#include "kivInput/InputClock.h"
#include "kivInput/InputDevice.h"

namespace kiv
{
class InputRemapDevice : public InputDevice
{
public:
    enum
    {
        kButtonSlots = 4,  // three sources and the terminator
        kAxisSlots = 3,    // two sources and the terminator
        kMaxButtonSources = 3,
        kMaxAxisSources = 2,
        kNumEmulatedSticks = 2,
        kEmulatedX = 0x8000,
        kEmulatedY = 0xC000,
        kReadBlock = 512,
    };

    struct ButtonBinding
    {
        uint16 m_srcButtonIndex;
        uint8 m_terminator;
        uint8 m_pad; // 1: the pad's binding (its sub-key), 0: keyboard or mouse
    };
    static_assert(sizeof(ButtonBinding) == 4, "binding slot");

    // Reads the counts of `wrapped` (not owned) and loads the bindings from
    // the settings store's controls key.
    explicit InputRemapDevice(InputDevice* wrapped);
    ~InputRemapDevice() override;

    // Binding lists. BindButton writes `source` into the terminator slot and
    // moves the terminator on; false (nothing changed) when three sources are
    // bound or a number is out of range.
    bool BindButton(int target, int source, uint8 padFlag, uint8 terminatorFlag);
    // Removes `source` and closes the gap; the virtual button reads 0 after.
    bool UnbindButton(int target, int source);
    // Removes every source of the target with that pad flag.
    void UnbindButtons(int target, uint8 padFlag);
    bool BindAxis(int target, uint32 sourceWord);
    void BindAxisToButtons(int target, int positiveButton, int negativeButton);
    void UnbindAxis(int target, uint32 sourceWord);
    // Removes every plain physical-axis source of the target.
    void UnbindPlainAxes(int target);
    // The slot-th slot of the target's list, null past its end.
    const ButtonBinding* GetButtonSource(int target, int slot) const;
    // The axis list's slot-th source word, false past its end.
    bool GetAxisSource(int target, int slot, uint32* word) const;
    void SetAxisInverted(int axis, bool inverted);
    bool IsAxisInverted(int axis) const;
    bool AddStickEmulation(int xAxis, int yAxis, int right, int left, int down, int up, int walk);
    // Above 2.0 the emulated sticks ramp instead of turning.
    void SetStickEmulationMode(float mode) { m_emulationMode = mode; }
    void ResetBindings();
    void ApplyDefaults(bool mouse, bool keyboard, bool pad);
    // The store's values under `key` (and the pad's sub-key) over the defaults.
    void LoadFromRegistry(const char* key);
    // Writes the bindings under `key` and the pad's sub-key and saves the
    // store; 0, or -1 when the store could not be written.
    int SaveToRegistry(const char* key);

    // The emulated stick's current output (tests, debug display).
    void GetEmulatedStick(int stick, float* x, float* y) const;

    const char* GetName() override { return m_wrapped->GetName(); }
    bool IsConnected() override { return m_wrapped->IsConnected(); }
    int ReadInputs(InputEvent* out, int maxEvents, bool fullState) override;
    uint32 GetTimestamp() override { return m_wrapped->GetTimestamp(); }
    int GetNumButtons() override { return m_numButtons; }
    int GetNumAxes() override { return m_numAxes; }
    void SetDeadZoneMode(int axis, bool enabled, bool rescaled) override;
    bool IsButtonAvailable(int target) override;
    const char* GetButtonName(int target) override;
    const char* GetAxisName(int axis) override { return m_wrapped->GetAxisName(axis); }
    int GetNumMotors() override { return m_wrapped->GetNumMotors(); }
    int GetMotorKind(int motor) override { return m_wrapped->GetMotorKind(motor); }
    void SetMotorSpeed(int motor, float speed) override { m_wrapped->SetMotorSpeed(motor, speed); }
    void ApplyMotors() override { m_wrapped->ApplyMotors(); }

    InputDevice* GetWrappedDevice() const { return m_wrapped; }

private:
    struct ControlState
    {
        float previous;
        float value;
        uint32 timestamp;
    };
    struct EmulatedStick
    {
        float x, y;
        float previousX, previousY;
        uint16 right, left, down, up, walk;
        int32 idle;
        float magnitude;
        float turnSpeed;
        float angle; // fraction of a turn
        bool snap;
        int32 rampX, rampY;
    };

    int FindButtonTerminator(int target) const;
    int FindAxisTerminator(int target) const;
    void UpdateEmulatedSticks();
    void UpdateEmulatedStick(EmulatedStick& stick, float frames);
    bool TargetHeld(int target) const;
    void ApplyPadDefaults();
    bool LoadControlsKey(const char* key, const char* subKey, bool apply);

    InputDevice* m_wrapped;
    int m_numButtons;
    int m_numAxes;
    EmulatedStick m_sticks[kNumEmulatedSticks];
    int m_numSticks;
    float m_emulationMode;
    InputIntervalTimer m_stickTimer;
    ControlState* m_sourceButtons;
    ControlState* m_targetButtons;
    ControlState* m_sourceAxes;
    ButtonBinding* m_buttonBindings; // kButtonSlots per virtual button
    uint32* m_axisBindings;          // kAxisSlots per virtual axis
    uint8* m_inverted;
};
} // namespace kiv
