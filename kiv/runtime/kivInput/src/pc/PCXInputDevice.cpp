#include "kivInput/PCXInputDevice.h"

#include "kivInput/InputClock.h"
#include "kivInput/PCInput.h"
#include "kivSys/Assert.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
enum : uint16
{
    kXiDpadUp = 0x0001,
    kXiDpadDown = 0x0002,
    kXiDpadLeft = 0x0004,
    kXiDpadRight = 0x0008,
    kXiStart = 0x0010,
    kXiBack = 0x0020,
    kXiLeftThumb = 0x0040,
    kXiRightThumb = 0x0080,
    kXiLeftShoulder = 0x0100,
    kXiRightShoulder = 0x0200,
    kXiA = 0x1000,
    kXiB = 0x2000,
    kXiX = 0x4000,
    kXiY = 0x8000,
};

struct XInputButtonBit
{
    SDL_GameControllerButton sdl;
    uint16 bit;
};
const XInputButtonBit kXInputButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kXiDpadUp},         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kXiDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kXiDpadLeft},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kXiDpadRight},
    {SDL_CONTROLLER_BUTTON_START, kXiStart},            {SDL_CONTROLLER_BUTTON_BACK, kXiBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kXiLeftThumb},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kXiRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kXiLeftShoulder}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kXiRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kXiA},                    {SDL_CONTROLLER_BUTTON_B, kXiB},
    {SDL_CONTROLLER_BUTTON_X, kXiX},                    {SDL_CONTROLLER_BUTTON_Y, kXiY},
};

// Reported buttons in order, with the bit that drives each.
struct XInputReportedButton
{
    int index;
    uint16 bit;
};
const XInputReportedButton kXInputReported[] = {
    {12, kXiDpadUp}, {13, kXiDpadDown}, {14, kXiDpadLeft}, {15, kXiDpadRight}, {10, kXiStart},
    {11, kXiBack},   {8, kXiLeftThumb}, {9, kXiRightThumb}, {3, kXiA},         {2, kXiB},
    {1, kXiX},       {0, kXiY},         {6, kXiLeftShoulder}, {7, kXiRightShoulder},
};

const char* const kXInputButtonNames[16] = {
    "Y Button",      "X Button",       "B Button",         "A Button",         "Left Trigger",  "Right Trigger",
    "Left Shoulder", "Right Shoulder", "Left Thumbstick",  "Right Thumbstick", "Start Button",  "Back Button",
    "DPad Up",       "DPad Down",      "DPad Left",        "DPad Right",
};
const char* const kXInputAxisNames[4] = {"Left Stick X", "Left Stick Y", "Right Stick X", "Right Stick Y"};

// How long SDL keeps a rumble going without a new command: the force
// feedback refreshes it every frame, so a stalled game stops shaking.
const uint32 kXInputRumbleMs = 500;

int16 ClampToInt16(int32 v)
{
    return int16(std::max(-32768, std::min(32767, v)));
}

uint8 TriggerToByte(int16 v)
{
    return uint8(std::max(0, int32(v)) * 255 / 32767);
}
} // namespace

PCXInputDevice::PCXInputDevice(int userIndex, int deviceIndex)
    : m_controller(nullptr),
      m_instanceId(-1),
      m_userIndex(userIndex),
      m_packetNumber(0),
      m_haveSnapshot(false),
      m_motorSpeed0(0.0f),
      m_motorSpeed1(0.0f)
{
    std::memset(&m_lastSnapshot, 0, sizeof(m_lastSnapshot));
    m_deadZone[0] = m_deadZone[1] = true;
    m_rescale[0] = false;
    m_rescale[1] = true;
    m_numButtons = 16;
    m_numAxes = 4;
    for (int i = 0; i < 16; ++i)
        SetButtonName(i, kXInputButtonNames[i]);
    for (int i = 0; i < 4; ++i)
        SetAxisName(i, kXInputAxisNames[i]);
    m_controller = SDL_GameControllerOpen(deviceIndex);
    if (m_controller)
        m_instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_controller));
}

PCXInputDevice::~PCXInputDevice()
{
    if (m_controller)
    {
        if (SDL_GameControllerGetAttached(m_controller))
            SDL_GameControllerRumble(m_controller, 0, 0, 0);
        SDL_GameControllerClose(m_controller);
    }
}

bool PCXInputDevice::IsAttached() const
{
    return m_controller && SDL_GameControllerGetAttached(m_controller);
}

bool PCXInputDevice::IsConnected()
{
    return IsAttached();
}

void PCXInputDevice::FilterStick(int32* x, int32* y, bool deadZone, bool rescale)
{
    if (!deadZone)
        return;
    const int64 lengthSq = int64(*x) * *x + int64(*y) * *y;
    if (lengthSq < int64(kDeadZone) * kDeadZone)
    {
        *x = 0;
        *y = 0;
        return;
    }
    if (!rescale)
        return;
    const float length = std::sqrt(float(lengthSq));
    const float cx = float(*x), cy = float(*y);
    const float rx = (cx - cx / length * float(kDeadZone)) * 1.4712644f;
    const float ry = (cy - cy / length * float(kDeadZone)) * 1.4712644f;
    *x = ClampToInt16(int32(rx));
    *y = ClampToInt16(int32(ry));
}

bool PCXInputDevice::ReadSnapshot(Snapshot* out)
{
    if (!IsAttached())
        return false;
    std::memset(out, 0, sizeof(*out));
    for (const XInputButtonBit& b : kXInputButtonBits)
    {
        if (SDL_GameControllerGetButton(m_controller, b.sdl))
            out->buttons |= b.bit;
    }
    out->leftTrigger = TriggerToByte(SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    out->rightTrigger = TriggerToByte(SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL's stick y grows downwards; the pad's grows upwards.
    out->leftX = SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_LEFTX);
    out->leftY = ClampToInt16(-int32(SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_LEFTY)));
    out->rightX = SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_RIGHTX);
    out->rightY = ClampToInt16(-int32(SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_RIGHTY)));
    return true;
}

int PCXInputDevice::ReadInputs(InputEvent* out, int maxEvents, bool fullState)
{
    SDL_JoystickUpdate();
    Snapshot state;
    if (!ReadSnapshot(&state))
        return 0;
    // A new packet whenever the state differs from the previous read.
    const uint32 previousPacket = m_packetNumber;
    if (!m_haveSnapshot || std::memcmp(&state, &m_lastSnapshot, sizeof(state)) != 0)
        ++m_packetNumber;
    m_lastSnapshot = state;
    m_haveSnapshot = true;
    if (m_packetNumber == previousPacket && !fullState)
        return 0;
    // The first read of a new pad never takes the controls from the keyboard.
    if (previousPacket != 0 && !padActive && m_packetNumber != previousPacket)
    {
        keyboardMouseActive = false;
        padActive = true;
        modeChanged = true;
    }

    const uint32 now = GetTimestamp();
    int n = 0;
    auto put = [&](int32 kind, int32 index, float value) {
        if (n < maxEvents)
            out[n++] = InputEvent{kind, index, now, value};
    };
    for (const XInputReportedButton& b : kXInputReported)
        put(InputEvent::kButton, b.index, (state.buttons & b.bit) ? 1.0f : 0.0f);
    put(InputEvent::kButton, 4, float(state.leftTrigger) / 255.0f);
    put(InputEvent::kButton, 5, float(state.rightTrigger) / 255.0f);
    int32 lx = state.leftX, ly = state.leftY, rx = state.rightX, ry = state.rightY;
    FilterStick(&lx, &ly, m_deadZone[0], m_rescale[0]);
    FilterStick(&rx, &ry, m_deadZone[1], m_rescale[1]);
    put(InputEvent::kAxis, 0, float(lx) / 32768.0f);
    put(InputEvent::kAxis, 1, -float(ly) / 32768.0f);
    put(InputEvent::kAxis, 2, float(rx) / 32768.0f);
    put(InputEvent::kAxis, 3, -float(ry) / 32768.0f);
    return n;
}

uint32 PCXInputDevice::GetTimestamp()
{
    return INPUT_GetTickCount();
}

void PCXInputDevice::SetDeadZoneMode(int axis, bool enabled, bool rescaled)
{
    if (axis < 0 || axis > 3)
        return;
    m_deadZone[axis / 2] = enabled;
    m_rescale[axis / 2] = rescaled;
}

void PCXInputDevice::SetMotorSpeed(int motor, float speed)
{
    if (motor == 0)
        m_motorSpeed0 = speed;
    else if (motor == 1)
        m_motorSpeed1 = speed;
    else
        KIV_ASSERT_MSG(false, "motorIndex==1");
}

void PCXInputDevice::ApplyMotors()
{
    if (!IsAttached())
        return;
    const float m0 = padActive ? std::max(0.0f, std::min(1.0f, m_motorSpeed0)) : 0.0f;
    const float m1 = padActive ? std::max(0.0f, std::min(1.0f, m_motorSpeed1)) : 0.0f;
    SDL_GameControllerRumble(m_controller, uint16(m0 * 65535.0f), uint16(m1 * 65535.0f), kXInputRumbleMs);
}
} // namespace kiv
