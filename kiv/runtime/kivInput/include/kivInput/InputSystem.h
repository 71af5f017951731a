#pragma once
// kiv::InputSystem: one controller slot. It owns nothing but its state: it
// polls one device (not owned) once per frame and turns the device's events
// into button and axis values with their previous-frame values, pressed and
// released edges, a millisecond time base, a save/restore stack of two
// levels, a reference camera frame for stick directions, and an optional
// action mapper (owned) that turns buttons and axes into game actions.
//
// Button state bits (GetButtonState): 4 down, 8 up, 16 went down this frame,
// 32 went up this frame; a button is down at 0.5 or more.
//
// Main thread only. Update allocates nothing.

#include "kivMath/Matrix.h"
#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class InputActionMapper;
class InputDevice;
struct InputConfig;

class InputSystem
{
public:
    enum ButtonStateBits
    {
        kDown = 4,
        kUp = 8,
        kWentDown = 16,
        kWentUp = 32,
    };
    enum
    {
        kReadBlock = 512,  // events read per device call
        kSaveLevels = 2,
    };

    // Takes the device's button and axis counts (16 and 4 without a device)
    // and resets the state. The device is not owned.
    explicit InputSystem(InputDevice* device);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Replaces the action mapper by one over `config` (null: no mapper).
    void SetConfig(const InputConfig* config, int controller);
    // One frame of polling (nothing when the device is absent or not connected).
    void Update();
    void ResetState();
    // Save levels 0 and 1.
    void SaveState(int level);
    void RestoreState(int level);

    // Out-of-range numbers assert and answer 8 / 0.0.
    int GetButtonState(int button) const;
    float GetButtonValue(int button) const;
    float GetButtonPrevValue(int button) const;
    float GetAxisValue(int axis) const;
    float GetAxisPrevValue(int axis) const;
    float GetAxisRawValue(int axis) const;
    // The stick travel accepted per 30 Hz frame for one axis.
    void SetAxisMaxDelta(int axis, float maxDelta);
    // True when some button's state bits share a bit with `mask`.
    bool AnyButtonInState(int mask) const;

    // Camera frame for stick mapping; valid only when forward and right each
    // have a component of magnitude >= 1/16384 and a squared length < 1.1.
    void SetCameraFrame(const Vector3& forward, const Vector3& right, const Vector3& up);
    void SetCameraFrame(const Vector3& forward, const Vector3& right);
    bool GetCameraFrame(Vector3* forward, Vector3* right, Vector3* up = nullptr) const;

    // Section presets of the action mapper (assert "m_pActionMapper").
    void ResetSections();
    void SetNormalSections();
    void SetDebugModeSections();
    void SetDebugOnlySections();

    InputDevice* GetDevice() const { return m_device; }
    InputActionMapper* GetActionMapper() const { return m_pActionMapper; }
    uint32 GetNumButtons() const { return m_numButtons; }
    uint32 GetNumAxes() const { return m_numAxis; }
    // The clock (milliseconds, low 32 bits) at the last update and the one before.
    uint32 GetNow() const { return m_now; }
    uint32 GetPreviousNow() const { return m_previousNow; }
    // 0 when no update ever received an event.
    uint64 GetLastInputTime() const { return m_lastInputTime; }

    // The reference frame of the stick filters. The player's processing writes
    // its camera's matrix here every frame; identity after construction and reset.
    Matrix orientation;

private:
    struct Button
    {
        float value;
        float previousValue;
        float savedValue[kSaveLevels];
        float savedPreviousValue[kSaveLevels];
    };
    struct Axis
    {
        float value;
        float previousValue;
        float lastRaw;
        float maxDelta;
        float savedValue[kSaveLevels];
        float savedPreviousValue[kSaveLevels];
        float savedLastRaw[kSaveLevels];
        float savedMaxDelta[kSaveLevels];
    };

    void ClearCameraFrame();

    uint32 m_numButtons;
    uint32 m_numAxis;
    InputDevice* m_device;
    bool m_fullRead;
    Button* m_buttons;
    Axis* m_axes;
    Vector3 m_cameraForward;
    Vector3 m_cameraRight;
    Vector3 m_cameraUp;
    bool m_cameraFrameValid;
    InputActionMapper* m_pActionMapper;
    uint32 m_now;
    uint32 m_previousNow;
    uint64 m_lastInputTime;
    uint32 m_savedNow[kSaveLevels];
};
} // namespace kiv
