#include "kivInput/PCGamepadDevice.h"

#include "kivInput/InputClock.h"
#include "kivSys/DebugPrintf.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const char* const kGamepadAxisNames[PCGamepadDevice::kMaxPadAxes] = {
    "X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Slider 2",
};
const float kGamepadDeadZone = 0.2f; // a fifth of the travel, as the pads' drivers report it
const uint32 kGamepadRumbleMs = 500;

// The four buttons of a hat: up, right, down, left.
const uint8 kHatButtonBits[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
} // namespace

void PCGamepadDevice::FormatProductName(char* out, uint32 capacity, uint16 vendor, uint16 product)
{
    // The product id in its usual text form: the product and vendor ids in
    // the first word, zeros, then the bytes of "PIDVID".
    const uint32 word = (uint32(product) << 16) | vendor;
    std::snprintf(out, capacity, "%08x-%04x-%04x-%02x%02x-%x%x%x%x%x%x", word, 0u, 0u, 0u, 0u, unsigned('P'),
                  unsigned('I'), unsigned('D'), unsigned('V'), unsigned('I'), unsigned('D'));
}

PCGamepadDevice::PCGamepadDevice(int deviceIndex)
    : m_joystick(nullptr),
      m_instanceId(-1),
      m_numPadAxes(0),
      m_numPadButtons(0),
      m_numHats(0),
      m_fullReadNeeded(true),
      m_motorSpeed0(0.0f),
      m_motorSpeed1(0.0f),
      m_hasEffect(false),
      m_effectStarted(false)
{
    std::memset(m_lastAxes, 0, sizeof(m_lastAxes));
    std::memset(m_lastButtons, 0, sizeof(m_lastButtons));
    std::memset(m_lastHats, 0, sizeof(m_lastHats));
    FormatProductName(m_name, sizeof(m_name), SDL_JoystickGetDeviceVendor(deviceIndex),
                      SDL_JoystickGetDeviceProduct(deviceIndex));
    m_joystick = SDL_JoystickOpen(deviceIndex);
    if (!m_joystick)
        return;
    m_instanceId = SDL_JoystickInstanceID(m_joystick);
    m_numPadAxes = std::max(0, std::min<int>(kMaxPadAxes, SDL_JoystickNumAxes(m_joystick)));
    m_numPadButtons = std::max(0, std::min<int>(kMaxPadButtons, SDL_JoystickNumButtons(m_joystick)));
    m_numHats = std::max(0, std::min<int>(kMaxHats, SDL_JoystickNumHats(m_joystick)));
    if (m_numPadAxes < 1 || m_numPadButtons < 1)
    {
        DebugPrintf("INPUT: Rejecting device %s: it needs at least one axis and one button\n", m_name);
        Release();
        return;
    }
    m_numAxes = m_numPadAxes;
    m_numButtons = m_numPadButtons + 4 * m_numHats;
    char name[64]; // cut to the name length by SetButtonName
    for (int a = 0; a < m_numPadAxes; ++a)
        SetAxisName(a, kGamepadAxisNames[a]);
    for (int b = 0; b < m_numPadButtons; ++b)
    {
        std::snprintf(name, sizeof(name), "Button %d", b);
        SetButtonName(b, name);
    }
    for (int h = 0; h < m_numHats; ++h)
    {
        for (int k = 0; k < 4; ++k)
        {
            std::snprintf(name, sizeof(name), "Hat Switch %d-%d", h, k + 1);
            SetButtonName(m_numPadButtons + 4 * h + k, name);
        }
    }
    m_hasEffect = SDL_JoystickHasRumble(m_joystick) == SDL_TRUE;
}

PCGamepadDevice::~PCGamepadDevice()
{
    Release();
}

void PCGamepadDevice::Release()
{
    if (!m_joystick)
        return;
    if (m_effectStarted && SDL_JoystickGetAttached(m_joystick))
        SDL_JoystickRumble(m_joystick, 0, 0, 0);
    m_effectStarted = false;
    m_hasEffect = false;
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
}

float PCGamepadDevice::ReadAxis(int axis) const
{
    float v = float(SDL_JoystickGetAxis(m_joystick, axis)) / 32768.0f;
    v = std::max(-1.0f, std::min(1.0f, v));
    const float magnitude = std::fabs(v);
    if (magnitude < kGamepadDeadZone)
        return 0.0f;
    // The driver's range of -1000..1000, read back in thousandths.
    const float scaled = (magnitude - kGamepadDeadZone) / (1.0f - kGamepadDeadZone);
    const int32 units = int32(std::lround(scaled * 1000.0f));
    return float(v < 0.0f ? -units : units) * 0.001f;
}

uint8 PCGamepadDevice::ReadHat(int hat) const
{
    return SDL_JoystickGetHat(m_joystick, hat);
}

int PCGamepadDevice::ReadInputs(InputEvent* out, int maxEvents, bool fullState)
{
    if (!m_joystick)
        return 0;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(m_joystick))
    {
        DebugPrintf("Reacquire failed... %x\n Probably removed. Kill it.", 0x8007001Eu);
        Release();
        return 0;
    }
    const uint32 now = GetTimestamp();
    int n = 0;
    int items = 0;
    // Buffered read: what changed since the previous read, up to 64 items.
    for (int a = 0; a < m_numPadAxes && items < kBufferedItems && n < maxEvents; ++a)
    {
        const float v = ReadAxis(a);
        if (v == m_lastAxes[a])
            continue;
        m_lastAxes[a] = v;
        out[n++] = InputEvent{InputEvent::kAxis, a, now, v};
        ++items;
    }
    for (int b = 0; b < m_numPadButtons && items < kBufferedItems && n < maxEvents; ++b)
    {
        const uint8 v = SDL_JoystickGetButton(m_joystick, b) ? 1 : 0;
        if (v == m_lastButtons[b])
            continue;
        m_lastButtons[b] = v;
        out[n++] = InputEvent{InputEvent::kButton, b, now, v ? 1.0f : 0.0f};
        ++items;
    }
    for (int h = 0; h < m_numHats && items < kBufferedItems && n + 4 <= maxEvents; ++h)
    {
        const uint8 v = ReadHat(h);
        if (v == m_lastHats[h])
            continue;
        m_lastHats[h] = v;
        for (int k = 0; k < 4; ++k)
            out[n++] = InputEvent{InputEvent::kButton, m_numPadButtons + 4 * h + k, now,
                                  (v & kHatButtonBits[k]) ? 1.0f : 0.0f};
        ++items;
    }
    if (fullState || m_fullReadNeeded)
    {
        // Full state: every axis and button (hats come with their changes only).
        m_fullReadNeeded = false;
        for (int a = 0; a < m_numPadAxes && n < maxEvents; ++a)
        {
            m_lastAxes[a] = ReadAxis(a);
            out[n++] = InputEvent{InputEvent::kAxis, a, now, m_lastAxes[a]};
        }
        for (int b = 0; b < m_numPadButtons && n < maxEvents; ++b)
        {
            m_lastButtons[b] = SDL_JoystickGetButton(m_joystick, b) ? 1 : 0;
            out[n++] = InputEvent{InputEvent::kButton, b, now, m_lastButtons[b] ? 1.0f : 0.0f};
        }
    }
    return n;
}

uint32 PCGamepadDevice::GetTimestamp()
{
    return INPUT_GetTickCount();
}

bool PCGamepadDevice::IsButtonAvailable(int button)
{
    return m_joystick && button >= 0 && button < m_numButtons;
}

void PCGamepadDevice::SetMotorSpeed(int motor, float speed)
{
    if (motor == 0)
        m_motorSpeed0 = speed;
    else if (motor == 1)
        m_motorSpeed1 = speed;
}

void PCGamepadDevice::ApplyMotors()
{
    if (!m_joystick || !m_hasEffect)
        return;
    const float magnitude = std::sqrt(std::min(1.0f, std::max(0.0f, m_motorSpeed0 + m_motorSpeed1))) * 10000.0f;
    if (magnitude > 0.0f)
    {
        const uint16 strength = uint16(magnitude / 10000.0f * 65535.0f);
        SDL_JoystickRumble(m_joystick, strength, strength, kGamepadRumbleMs);
        m_effectStarted = true;
    }
    else if (m_effectStarted)
    {
        SDL_JoystickRumble(m_joystick, 0, 0, 0);
        m_effectStarted = false;
    }
}
} // namespace kiv
