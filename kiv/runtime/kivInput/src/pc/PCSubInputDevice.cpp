#include "kivInput/PCSubInputDevice.h"

#include <cstring>

namespace kiv
{
const char* PCSubInputDevice::GetButtonName(int button)
{
    return button >= 0 && button < m_numButtons && button < kMaxButtons ? m_buttonNames[button] : nullptr;
}

const char* PCSubInputDevice::GetAxisName(int axis)
{
    return axis >= 0 && axis < m_numAxes && axis < kMaxAxes ? m_axisNames[axis] : nullptr;
}

void PCSubInputDevice::SetButtonName(int button, const char* name)
{
    if (button < 0 || button >= kMaxButtons)
        return;
    std::strncpy(m_buttonNames[button], name, kMaxNameChars);
    m_buttonNames[button][kMaxNameChars] = 0;
}

void PCSubInputDevice::SetAxisName(int axis, const char* name)
{
    if (axis < 0 || axis >= kMaxAxes)
        return;
    std::strncpy(m_axisNames[axis], name, kMaxNameChars);
    m_axisNames[axis][kMaxNameChars] = 0;
}
} // namespace kiv
