#include "kivInput/PCRawMouse.h"

#include "InputMemTags.h"
#include "kivInput/InputServices.h"
#include "kivInput/PCInput.h"
#include "kivLocale/LocalizationTable.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kiv
{
namespace
{
// SDL's button numbers as the game's mouse button indices.
int MouseButtonIndex(uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return -1;
    }
}

const int kQuietMotionUnits = 30;
} // namespace

PCRawMouse* PCRawMouse::s_pInstance = nullptr;

PCRawMouse::PCRawMouse()
    : m_receiver(nullptr),
      m_deltaX(1),
      m_deltaY(1),
      m_lastX(1),
      m_lastY(1),
      m_wheel(0),
      m_scale(0.0005f),
      m_smoothing(true),
      m_pendingX(0.0f),
      m_pendingY(0.0f),
      m_outputX(0.0f),
      m_outputY(0.0f),
      m_timeLeft(0.0f),
      m_duration(0.03333f)
{
    std::memset(m_buttons, 0, sizeof(m_buttons));
}

PCRawMouse::~PCRawMouse() {}

PCRawMouse* PCRawMouse::Create()
{
    KIV_ASSERT_MSG(s_pInstance == nullptr, "s_pInstance == 0");
    if (!s_pInstance)
        s_pInstance = KIV_NEW(PCRawMouse, InputDevicesMemTag());
    return s_pInstance;
}

void PCRawMouse::Destroy()
{
    KIV_DELETE(s_pInstance);
    s_pInstance = nullptr;
}

void PCRawMouse::HandleMessage(const SDL_Event& event)
{
    bool quiet = true;
    int changed = -1;
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            std::memset(m_buttons, 0, sizeof(m_buttons));
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const int index = MouseButtonIndex(event.button.button);
        if (index < 0)
            return;
        const uint8 down = event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
        if (m_buttons[index] != down)
        {
            m_buttons[index] = down;
            quiet = false;
            changed = index;
        }
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        int32 delta = event.wheel.y * kWheelUnitsPerNotch;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        m_wheel += delta;
        if (delta != 0)
            quiet = false;
        changed = delta != 0 ? 7 : 8;
        break;
    }
    case SDL_MOUSEMOTION:
    {
        const int32 dx = event.motion.xrel, dy = event.motion.yrel;
        if (std::abs(dx) + std::abs(dy) > kQuietMotionUnits)
            quiet = false;
        m_deltaX += dx;
        m_deltaY += dy;
        m_lastX = event.motion.x;
        m_lastY = event.motion.y;
        break;
    }
    default:
        return;
    }
    if (quiet)
        return;
    if (m_receiver && changed >= 0)
        m_receiver->OnNextInput(96 + changed);
    if (!keyboardMouseActive)
    {
        keyboardMouseActive = true;
        padActive = false;
        modeChanged = true;
    }
}

int PCRawMouse::ReadInputs(InputEvent* out, int maxEvents, bool fullState)
{
    (void)fullState;
    const uint32 now = GetTimestamp();
    float x = float(m_deltaX) * m_scale;
    float y = float(m_deltaY) * m_scale;
    if (m_smoothing)
    {
        const float elapsed = m_readTimer.Elapsed();
        if (x != 0.0f || y != 0.0f)
        {
            m_pendingX += x;
            m_pendingY += y;
            m_timeLeft = m_duration;
        }
        const float dt = std::min(elapsed, m_timeLeft);
        m_timeLeft -= dt;
        const float f = dt / m_duration;
        m_outputX = m_pendingX * f;
        m_outputY = m_pendingY * f;
        m_pendingX -= m_outputX;
        m_pendingY -= m_outputY;
        x = m_outputX;
        y = m_outputY;
    }
    IInputUI* ui = INPUT_GetUI();
    int n = 0;
    for (int i = 0; i < kNumButtonBytes && n < maxEvents; ++i, ++n)
    {
        out[n] = InputEvent{InputEvent::kButton, i, now, m_buttons[i] ? 1.0f : 0.0f};
        if (ui)
            ui->DispatchMouseButton(m_buttons[i] ? 2 : 3, i - 1);
    }
    const float axes[kNumReadAxes] = {x, y, float(m_wheel)};
    for (int a = 0; a < kNumReadAxes && n < maxEvents; ++a, ++n)
        out[n] = InputEvent{InputEvent::kAxis, a, now, axes[a]};
    m_deltaX = 0;
    m_deltaY = 0;
    m_wheel = 0;
    m_readTimer.Restart();
    return n;
}

uint32 PCRawMouse::GetTimestamp()
{
    return INPUT_GetTickCount();
}

const char* PCRawMouse::GetButtonName(int button)
{
    int32 text = -1;
    if (button == 1)
        text = 22;
    else if (button == 2)
        text = 24;
    else if (button == 4)
        text = 23;
    if (text < 0 || !LocalizationTable::IsLoaded() || uint32(text) >= LocalizationTable::GetNumStrings())
        return nullptr;
    return LocalizationTable::GetString(text);
}
} // namespace kiv
