#pragma once
// SDL virtual joysticks for the input tests: a game controller (the
// XInput-class path) or a plain joystick (every other pad), attached, driven
// and detached like a real pad, with the rumble the game sends recorded.

#include <SDL.h>

namespace kiv
{
namespace test
{
class VirtualPad
{
public:
    // A game controller (standard layout) or a joystick with the given controls.
    static VirtualPad Controller() { return VirtualPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0, 0x045e, 0x0abc, true); }
    static VirtualPad Joystick(int axes, int buttons, int hats, Uint16 vendor, Uint16 product, bool rumble)
    {
        return VirtualPad(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats, vendor, product, rumble);
    }

    VirtualPad(VirtualPad&& other) noexcept : m_index(other.m_index), m_joystick(other.m_joystick), m_rumble(other.m_rumble)
    {
        other.m_joystick = nullptr;
        other.m_index = -1;
        other.m_rumble = nullptr;
    }
    ~VirtualPad()
    {
        Detach();
        delete m_rumble;
    }

    bool IsAttached() const { return m_joystick != nullptr; }
    void Detach()
    {
        if (!m_joystick)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
            {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        SDL_JoystickUpdate();
    }
    void SetButton(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0); }
    void SetAxis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
    void SetHat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(m_joystick, hat, value); }
    Uint16 RumbleLow() const { return m_rumble->low; }
    Uint16 RumbleHigh() const { return m_rumble->high; }
    int RumbleCalls() const { return m_rumble->calls; }

private:
    struct Rumble
    {
        Uint16 low = 0, high = 0;
        int calls = 0;
    };
    static int SDLCALL OnRumble(void* userdata, Uint16 low, Uint16 high)
    {
        Rumble* r = static_cast<Rumble*>(userdata);
        r->low = low;
        r->high = high;
        ++r->calls;
        return 0;
    }

    VirtualPad(SDL_JoystickType type, int axes, int buttons, int hats, Uint16 vendor, Uint16 product, bool rumble)
        : m_rumble(new Rumble)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? "Test Controller" : "Test Joystick";
        desc.userdata = m_rumble;
        if (rumble)
            desc.Rumble = &OnRumble;
        m_index = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = m_index >= 0 ? SDL_JoystickOpen(m_index) : nullptr;
        SDL_JoystickUpdate();
    }

    int m_index = -1;
    SDL_Joystick* m_joystick = nullptr;
    Rumble* m_rumble; // owned
};
} // namespace test
} // namespace kiv
