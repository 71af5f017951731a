#pragma once
// kiv::PCSubInputDevice: the common base of the PC's pad devices, holding
// their button and axis names and counts. The combination device reads at
// most one pad at a time. Main thread only.

#include "kivInput/InputDevice.h"

namespace kiv
{
class PCSubInputDevice : public InputDevice
{
public:
    enum
    {
        kMaxButtons = 512,
        kMaxAxes = 16,
        kMaxNameChars = 31,
    };

    int GetNumButtons() override { return m_numButtons; }
    int GetNumAxes() override { return m_numAxes; }
    const char* GetButtonName(int button) override;
    const char* GetAxisName(int axis) override;
    // Whether the pad can still be read (false once it was unplugged).
    virtual bool IsAttached() const = 0;
    // The SDL instance id of the pad's joystick (-1 when released).
    virtual int32 GetInstanceId() const = 0;

protected:
    PCSubInputDevice() : m_numButtons(0), m_numAxes(0) {}
    void SetButtonName(int button, const char* name);
    void SetAxisName(int axis, const char* name);

    char m_buttonNames[kMaxButtons][kMaxNameChars + 1];
    char m_axisNames[kMaxAxes][kMaxNameChars + 1];
    int m_numButtons;
    int m_numAxes;
};
} // namespace kiv
