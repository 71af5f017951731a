#pragma once
// kiv::PCXInputDevice: an XInput-class pad, read through SDL's game
// controller layer: 16 buttons (Y, X, B, A, the two triggers, the two
// shoulders, the two thumbsticks, Start, Back, the four d-pad directions) and
// 4 stick axes (up is negative) with a radial dead zone, and two rumble
// motors (low and high frequency). Its state is polled; each read reports
// only when the pad's state changed since the previous read (or a full state
// is asked for), and the first change after a read switches the game to
// pad mode. Main thread only.

#include "kivInput/PCSubInputDevice.h"

struct _SDL_GameController;

namespace kiv
{
class PCXInputDevice : public PCSubInputDevice
{
public:
    enum
    {
        kDeadZone = 10496, // radial, in raw stick units (32768 = full)
    };

    // Opens the game controller at SDL device index `deviceIndex` as XInput
    // user `userIndex` (0-3). IsAttached answers false when it cannot be opened.
    PCXInputDevice(int userIndex, int deviceIndex);
    ~PCXInputDevice() override;

    int GetUserIndex() const { return m_userIndex; }
    float GetMotorSpeed(int motor) const { return motor == 0 ? m_motorSpeed0 : m_motorSpeed1; }

    // The stick filter on raw signed 16-bit values (y up positive): below the
    // dead zone radius both become 0; otherwise, with `rescale`, each component
    // is moved in by the dead zone along the stick's direction and stretched
    // back to the full range.
    static void FilterStick(int32* x, int32* y, bool deadZone, bool rescale);

    const char* GetName() override { return "Xbox 360 Controller"; }
    bool IsConnected() override;
    int ReadInputs(InputEvent* out, int maxEvents, bool fullState) override;
    uint32 GetTimestamp() override;
    void SetDeadZoneMode(int axis, bool enabled, bool rescaled) override;
    bool IsButtonAvailable(int) override { return true; }
    int GetNumMotors() override { return 2; }
    int GetMotorKind(int) override { return 2; }
    void SetMotorSpeed(int motor, float speed) override;
    void ApplyMotors() override;
    bool IsAttached() const override;
    int32 GetInstanceId() const override { return m_instanceId; }

private:
    struct Snapshot
    {
        uint16 buttons;
        uint8 leftTrigger, rightTrigger;
        int16 leftX, leftY, rightX, rightY; // y up positive
    };
    bool ReadSnapshot(Snapshot* out);

    _SDL_GameController* m_controller;
    int32 m_instanceId;
    int m_userIndex;
    uint32 m_packetNumber;
    Snapshot m_lastSnapshot;
    bool m_haveSnapshot;
    float m_motorSpeed0, m_motorSpeed1;
    bool m_deadZone[2];
    bool m_rescale[2];
};
} // namespace kiv
