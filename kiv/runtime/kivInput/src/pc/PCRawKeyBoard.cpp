#include "kivInput/PCRawKeyBoard.h"

#include "InputMemTags.h"
#include "kivInput/InputClock.h"
#include "kivInput/PCInput.h"
#include "kivInput/PCKeyTable.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <SDL.h>

#include <cstring>

namespace kiv
{
namespace
{
enum : uint8
{
    kVkReturn = 0x0D,
    kVkTab = 0x09,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkLShift = 0xA0,
    kVkRShift = 0xA1,
    kVkLControl = 0xA2,
    kVkRControl = 0xA3,
    kVkLMenu = 0xA4,
    kVkRMenu = 0xA5,
};
} // namespace

PCRawKeyBoard* PCRawKeyBoard::s_pInstance = nullptr;

PCRawKeyBoard::PCRawKeyBoard() : m_receiver(nullptr)
{
    std::memset(m_virtualKeys, 0, sizeof(m_virtualKeys));
    std::memset(m_keys, 0, sizeof(m_keys));
}

PCRawKeyBoard::~PCRawKeyBoard() {}

PCRawKeyBoard* PCRawKeyBoard::Create()
{
    KIV_ASSERT_MSG(s_pInstance == nullptr, "s_pInstance == 0");
    if (!s_pInstance)
        s_pInstance = KIV_NEW(PCRawKeyBoard, InputDevicesMemTag());
    return s_pInstance;
}

void PCRawKeyBoard::Destroy()
{
    KIV_DELETE(s_pInstance);
    s_pInstance = nullptr;
}

void PCRawKeyBoard::HandleMessage(const SDL_Event& event)
{
    if (event.type == SDL_WINDOWEVENT)
    {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        {
            std::memset(m_virtualKeys, 0, sizeof(m_virtualKeys));
            std::memset(m_keys, 0, sizeof(m_keys));
        }
        return;
    }
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
        return;
    const PCKeyInfo* key = PCKEYS_FindByScancode(event.key.keysym.scancode);
    if (!key)
        return;
    if (!keyboardMouseActive)
    {
        keyboardMouseActive = true;
        padActive = false;
        modeChanged = true;
    }
    const uint8 down = event.type == SDL_KEYDOWN ? 1 : 0;
    const bool extended = (key->keyIndex & 0x80) != 0;
    const uint8 vk = key->virtualKey;
    if (vk == kVkReturn)
        m_virtualKeys[extended ? int(kVirtualNumpadEnter) : int(kVkReturn)] = down;
    else if (vk == kVkShift)
        m_virtualKeys[key->keyIndex == kKeyRightShift ? kVkRShift : kVkLShift] = down;
    else if (vk == kVkControl)
        m_virtualKeys[extended ? kVkRControl : kVkLControl] = down;
    else if (vk == kVkMenu)
        m_virtualKeys[extended ? kVkRMenu : kVkLMenu] = down;
    // Alt+Tab and Alt+Enter belong to the system and the window.
    if (m_virtualKeys[kVkMenu] && (vk == kVkTab || vk == kVkReturn))
        return;
    m_virtualKeys[vk] = down;
    m_keys[key->keyIndex] = down;
    if (m_receiver)
        m_receiver->OnNextInput(128 + key->keyIndex);
}

int PCRawKeyBoard::ReadInputs(InputEvent* out, int maxEvents, bool fullState)
{
    (void)fullState;
    const uint32 now = GetTimestamp();
    int n = 0;
    for (int i = 0; i < kNumKeys && n < maxEvents; ++i, ++n)
        out[n] = InputEvent{InputEvent::kButton, i, now, m_keys[i] ? 1.0f : 0.0f};
    return n;
}

uint32 PCRawKeyBoard::GetTimestamp()
{
    return INPUT_GetTickCount();
}

const char* PCRawKeyBoard::GetButtonName(int button)
{
    const PCKeyInfo* key = PCKEYS_FindByIndex(button);
    return key ? key->name : nullptr;
}
} // namespace kiv
