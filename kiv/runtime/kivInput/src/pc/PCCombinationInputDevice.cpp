#include "kivInput/PCCombinationInputDevice.h"

#include "kivGameShell/GameWindow.h"
#include "kivInput/InputServices.h"
#include "kivInput/PCRawKeyBoard.h"
#include "kivInput/PCRawMouse.h"
#include "kivInput/PCSubInputDevice.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>

namespace kiv
{
namespace
{
// Writes `count` zero events of one kind from `first` on, into the space left.
int PutComboZeros(InputEvent* out, int n, int maxEvents, int32 kind, int first, int count, uint32 now)
{
    for (int i = 0; i < count && n < maxEvents; ++i)
        out[n++] = InputEvent{kind, first + i, now, 0.0f};
    return n;
}

// Reads `device` into the space left, shifting its numbers into the combined ranges.
int ReadComboPart(InputDevice* device, InputEvent* out, int n, int maxEvents, bool fullState, int buttonBase,
                  int axisBase, bool zeroButtons, bool zeroAxes)
{
    if (n >= maxEvents)
        return n;
    const int got = device->ReadInputs(out + n, maxEvents - n, fullState);
    for (int i = n; i < n + got; ++i)
    {
        if (out[i].kind == InputEvent::kButton)
        {
            out[i].index += buttonBase;
            if (zeroButtons)
                out[i].value = 0.0f;
        }
        else
        {
            out[i].index += axisBase;
            if (zeroAxes)
                out[i].value = 0.0f;
        }
    }
    return n + got;
}
} // namespace

PCCombinationInputDevice::PCCombinationInputDevice()
    : m_numDevices(0),
      padsAllowed(true),
      m_hasPreferredId(false),
      mouseEnabled(true),
      mouseButtonsSuppressed(false),
      keyboardSuppressed(false),
      m_pPad(nullptr),
      m_pRawKeyboard(nullptr),
      m_pRawMouse(nullptr)
{
    std::memset(m_deviceList, 0, sizeof(m_deviceList));
    std::memset(m_preferredId, 0, sizeof(m_preferredId));
    m_pRawKeyboard = PCRawKeyBoard::Create();
    if (!m_pRawKeyboard)
        DebugPrintf("No RawKeyBoard set on combination device\n");
    m_pRawMouse = PCRawMouse::Create();
    if (!m_pRawMouse)
        DebugPrintf("No RawMouse set on combination device\n");
}

PCCombinationInputDevice::~PCCombinationInputDevice()
{
    SetPad(nullptr);
    if (m_pRawKeyboard)
        PCRawKeyBoard::Destroy();
    m_pRawKeyboard = nullptr;
    AttachMouse(false);
}

void PCCombinationInputDevice::SetPad(PCSubInputDevice* pad)
{
    if (m_pPad && m_pPad != pad)
        KIV_DELETE(m_pPad);
    m_pPad = pad;
}

void PCCombinationInputDevice::AttachMouse(bool attach)
{
    if (attach && !m_pRawMouse)
        m_pRawMouse = PCRawMouse::Create();
    else if (!attach && m_pRawMouse)
    {
        PCRawMouse::Destroy();
        m_pRawMouse = nullptr;
    }
}

const char* PCCombinationInputDevice::GetName()
{
    return m_pPad ? m_pPad->GetName() : "Unknown";
}

int PCCombinationInputDevice::ReadInputs(InputEvent* out, int maxEvents, bool fullState)
{
    const uint32 now = GetTimestamp();
    int n = 0;
    if (m_pPad)
        n = ReadComboPart(m_pPad, out, n, maxEvents, fullState, kPadButtonBase, kPadAxisBase, false, false);
    else
    {
        n = PutComboZeros(out, n, maxEvents, InputEvent::kAxis, kPadAxisBase, kMouseAxisBase - kPadAxisBase, now);
        n = PutComboZeros(out, n, maxEvents, InputEvent::kButton, kPadButtonBase, kMouseButtonBase - kPadButtonBase,
                          now);
    }
    if (m_pRawKeyboard)
        n = ReadComboPart(m_pRawKeyboard, out, n, maxEvents, fullState, kKeyboardButtonBase, kKeyboardAxisBase,
                          keyboardSuppressed, keyboardSuppressed);
    if (m_pRawMouse)
        n = ReadComboPart(m_pRawMouse, out, n, maxEvents, fullState, kMouseButtonBase, kMouseAxisBase,
                          mouseButtonsSuppressed, false);
    else
    {
        n = PutComboZeros(out, n, maxEvents, InputEvent::kAxis, kMouseAxisBase, kKeyboardAxisBase - kMouseAxisBase,
                          now);
        if (mouseButtonsSuppressed)
            n = PutComboZeros(out, n, maxEvents, InputEvent::kButton, kMouseButtonBase,
                              kKeyboardButtonBase - kMouseButtonBase, now);
    }
    if (modeChanged)
    {
        if (IInputUI* ui = INPUT_GetUI())
        {
            ui->SetGlobalBool("_global.isPCMouseKeyboard", keyboardMouseActive);
            ui->Invoke("InputPromptRouter.UpdatePrompts");
        }
        UpdateCursor();
        modeChanged = false;
    }
    return n;
}

uint32 PCCombinationInputDevice::GetTimestamp()
{
    KIV_ASSERT_MSG(m_pRawKeyboard, "m_pRawKeyboard");
    return m_pRawKeyboard ? m_pRawKeyboard->GetTimestamp() : 0;
}

int PCCombinationInputDevice::GetNumButtons()
{
    return (m_pRawKeyboard ? m_pRawKeyboard->GetNumButtons() : PCRawKeyBoard::kNumKeys) + kKeyboardButtonBase;
}

int PCCombinationInputDevice::GetNumAxes()
{
    return (m_pRawKeyboard ? m_pRawKeyboard->GetNumAxes() : 0) + kKeyboardAxisBase;
}

void PCCombinationInputDevice::SetDeadZoneMode(int axis, bool enabled, bool rescaled)
{
    if (m_pPad && axis >= kPadAxisBase && axis < kMouseAxisBase)
        m_pPad->SetDeadZoneMode(axis - kPadAxisBase, enabled, rescaled);
}

bool PCCombinationInputDevice::IsButtonAvailable(int button)
{
    if (button >= kPadButtonBase && m_pPad && button < kPadButtonBase + m_pPad->GetNumButtons() &&
        button < kMouseButtonBase)
        return m_pPad->IsButtonAvailable(button - kPadButtonBase);
    if (button >= kMouseButtonBase && m_pRawMouse && button < kMouseButtonBase + m_pRawMouse->GetNumButtons())
        return m_pRawMouse->IsButtonAvailable(button - kMouseButtonBase);
    if (button >= kKeyboardButtonBase && m_pRawKeyboard &&
        button < kKeyboardButtonBase + m_pRawKeyboard->GetNumButtons())
        return m_pRawKeyboard->IsButtonAvailable(button - kKeyboardButtonBase);
    return false;
}

const char* PCCombinationInputDevice::GetButtonName(int button)
{
    if (button >= kPadButtonBase && m_pPad && button < kPadButtonBase + m_pPad->GetNumButtons() &&
        button < kMouseButtonBase)
        return m_pPad->GetButtonName(button - kPadButtonBase);
    // Mouse names exist for buttons beyond the three the mouse counts (button 4).
    if (button >= kMouseButtonBase && m_pRawMouse && button < kKeyboardButtonBase)
        return m_pRawMouse->GetButtonName(button - kMouseButtonBase);
    if (button >= kKeyboardButtonBase && m_pRawKeyboard &&
        button < kKeyboardButtonBase + m_pRawKeyboard->GetNumButtons())
        return m_pRawKeyboard->GetButtonName(button - kKeyboardButtonBase);
    return nullptr;
}

const char* PCCombinationInputDevice::GetAxisName(int axis)
{
    if (axis >= kPadAxisBase && axis < kMouseAxisBase && m_pPad)
        return m_pPad->GetAxisName(axis - kPadAxisBase);
    if (axis >= kMouseAxisBase && axis < kKeyboardAxisBase && m_pRawMouse)
        return m_pRawMouse->GetAxisName(axis - kMouseAxisBase);
    if (axis >= kKeyboardAxisBase && m_pRawKeyboard)
        return m_pRawKeyboard->GetAxisName(axis - kKeyboardAxisBase);
    return nullptr;
}

int PCCombinationInputDevice::GetNumMotors()
{
    return m_pPad ? m_pPad->GetNumMotors() : 0;
}

int PCCombinationInputDevice::GetMotorKind(int motor)
{
    return m_pPad ? m_pPad->GetMotorKind(motor) : 4;
}

void PCCombinationInputDevice::SetMotorSpeed(int motor, float speed)
{
    if (m_pPad)
        m_pPad->SetMotorSpeed(motor, speed);
}

void PCCombinationInputDevice::ApplyMotors()
{
    if (m_pPad)
        m_pPad->ApplyMotors();
}
} // namespace kiv
