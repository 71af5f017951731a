// The input module's links into the shell below it: the window's event sink
// (keyboard, mouse and the pad poll), the localisation's key names, and the
// overlay's suspend and resume.
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/SteamStartup.h"
#include "kivInput/Input.h"
#include "kivInput/InputRemapDevice.h"
#include "kivInput/PCCombinationInputDevice.h"
#include "kivInput/PCInput.h"
#include "kivInput/PCRawKeyBoard.h"
#include "kivInput/PCRawMouse.h"
#include "kivLocale/LocalizationTable.h"

namespace kiv
{
namespace
{
class InputWindowSink : public IWindowEventSink
{
public:
    void OnWindowEvent(const SDL_Event& event) override
    {
        if (PCRawKeyBoard* keyboard = PCRawKeyBoard::Get())
            keyboard->HandleMessage(event);
        if (PCRawMouse* mouse = PCRawMouse::Get())
            mouse->HandleMessage(event);
    }
    bool IsKeyboardMouseActive() override { return keyboardMouseActive; }
    bool IsMouseEnabled() override { return PCINPUT_IsMouseEnabled(); }
    void SetMouseEnabled(bool enabled) override { PCINPUT_SetMouseEnabled(enabled); }
    void PollDevices() override
    {
        if (PCINPUT_PollXInputConnections())
            PCINPUT_RefreshDevices();
    }
    int PollAssertAnswer() override
    {
        if (!INPUT_IsInitialised())
            return -1;
        INPUT_Update(true);
        if (!INPUT_instances[0])
            return -1;
        // Asked in this order; the first requested action answers.
        struct AssertAction
        {
            int m_action;
            int m_answer;
        };
        static const AssertAction kAssertActions[] = {
            {INPUTACTION_Assert_IgnoreAll, 2},
            {INPUTACTION_Assert_Ignore, 1},
            {INPUTACTION_Assert_Break, 0},
        };
        for (const AssertAction& a : kAssertActions)
        {
            if (INPUT_DebugActionState(0, a.m_action, -1))
                return a.m_answer;
        }
        return -1;
    }
    void ShutdownAfterError() override { INPUT_Shutdown(); }
};
InputWindowSink s_inputWindowSink;

class InputLocaleLink : public ILocaleInput
{
public:
    bool IsKeyboardMouseActive() override { return keyboardMouseActive; }
    bool HasInputSystem() override { return INPUT_instances[0] != nullptr; }
    const char* GetBoundControlName(int button) override
    {
        InputRemapDevice* remap = INPUT_GetRemapDevice();
        if (!remap)
            return nullptr;
        for (int slot = 0; slot < InputRemapDevice::kMaxButtonSources; ++slot)
        {
            const InputRemapDevice::ButtonBinding* b = remap->GetButtonSource(button, slot);
            if (!b)
                break;
            if (b->m_pad)
                continue;
            if (const char* name = remap->GetWrappedDevice()->GetButtonName(b->m_srcButtonIndex))
                return name;
        }
        return nullptr;
    }
};
InputLocaleLink s_inputLocaleLink;
} // namespace

void InputRegisterShellLinks(bool registered)
{
    SetWindowEventSink(registered ? &s_inputWindowSink : nullptr);
    LocalizationTable::SetInput(registered ? &s_inputLocaleLink : nullptr);
    SetOverlayInputHooks(registered ? &INPUT_Suspend : nullptr, registered ? &INPUT_Resume : nullptr);
    if (registered)
        SetMouseEnabledFlag(PCINPUT_IsMouseEnabled());
}
} // namespace kiv
