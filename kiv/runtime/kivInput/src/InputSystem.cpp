#include "kivInput/InputSystem.h"

#include "InputMemTags.h"
#include "kivInput/InputActionMapper.h"
#include "kivInput/InputClock.h"
#include "kivInput/InputDevice.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cmath>

namespace kiv
{
namespace
{
const float kInitialMaxDelta = 0.4f;
const float kResetMaxDelta = 1000000.0f;
const float kMinCameraComponent = 1.0f / 16384.0f;

bool IsCameraVectorUsable(const Vector3& v)
{
    const bool someComponent = std::fabs(v.x) >= kMinCameraComponent || std::fabs(v.y) >= kMinCameraComponent ||
                               std::fabs(v.z) >= kMinCameraComponent;
    return someComponent && v.LengthSq3() < 1.1f;
}
} // namespace

InputSystem::InputSystem(InputDevice* device)
    : m_numButtons(device ? uint32(device->GetNumButtons()) : 16u),
      m_numAxis(device ? uint32(device->GetNumAxes()) : 4u),
      m_device(device),
      m_fullRead(true),
      m_buttons(nullptr),
      m_axes(nullptr),
      m_cameraFrameValid(false),
      m_pActionMapper(nullptr),
      m_now(0),
      m_previousNow(0),
      m_lastInputTime(0)
{
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (m_numButtons)
        m_buttons = static_cast<Button*>(KIV_ALLOC(heap, m_numButtons * sizeof(Button), InputSystemMemTag()));
    if (m_numAxis)
        m_axes = static_cast<Axis*>(KIV_ALLOC(heap, m_numAxis * sizeof(Axis), InputSystemMemTag()));
    if (!m_buttons)
        m_numButtons = 0;
    if (!m_axes)
        m_numAxis = 0;
    for (uint32 i = 0; i < m_numButtons; ++i)
        m_buttons[i] = Button();
    for (uint32 i = 0; i < m_numAxis; ++i)
    {
        m_axes[i] = Axis();
        m_axes[i].maxDelta = kInitialMaxDelta;
    }
    m_savedNow[0] = m_savedNow[1] = 0;
    orientation.SetIdentity();
    ClearCameraFrame();
    // The reset lifts the travel limit (1,000,000): it stays off until a
    // caller sets one with SetAxisMaxDelta.
    ResetState();
}

InputSystem::~InputSystem()
{
    KIV_DELETE(m_pActionMapper);
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (m_buttons)
        KIV_FREE(heap, m_buttons);
    if (m_axes)
        KIV_FREE(heap, m_axes);
}

void InputSystem::SetConfig(const InputConfig* config, int controller)
{
    KIV_DELETE(m_pActionMapper);
    m_pActionMapper = nullptr;
    if (config)
        m_pActionMapper = KIV_NEW(InputActionMapper, InputSystemMemTag(), config, this, controller);
}

void InputSystem::Update()
{
    if (m_device && m_device->IsConnected())
    {
        m_previousNow = m_now;
        m_now = INPUT_GetTickCount();
        const float frames = float(m_now - m_previousNow) * 30.0f / 1000.0f;

        for (uint32 i = 0; i < m_numButtons; ++i)
            m_buttons[i].previousValue = m_buttons[i].value;
        for (uint32 i = 0; i < m_numAxis; ++i)
        {
            m_axes[i].previousValue = m_axes[i].value;
            m_axes[i].value = m_axes[i].lastRaw;
        }

        bool hadInput = false;
        InputEvent events[kReadBlock];
        int count = 0;
        do
        {
            count = m_device->ReadInputs(events, kReadBlock, m_fullRead);
            KIV_ASSERT_MSG(count <= kReadBlock, "numBlocks<=512");
            if (count > kReadBlock)
                count = kReadBlock;
            if (count > 0)
                hadInput = true;
            for (int e = 0; e < count; ++e)
            {
                const InputEvent& ev = events[e];
                if (ev.index < 0)
                    continue;
                if (ev.kind == InputEvent::kButton && uint32(ev.index) < m_numButtons)
                    m_buttons[ev.index].value = ev.value;
                else if (ev.kind == InputEvent::kAxis && uint32(ev.index) < m_numAxis)
                    m_axes[ev.index].value = ev.value;
            }
        } while (count == kReadBlock);

        // Travel limit per stick: a jump larger than the per-frame limit keeps
        // last frame's value once; lastRaw holds the new one, which step two of
        // the next update accepts.
        for (uint32 x = 0; x + 1 < m_numAxis; x += 2)
        {
            Axis& ax = m_axes[x];
            Axis& ay = m_axes[x + 1];
            const float dx = ax.value - ax.lastRaw;
            const float dy = ay.value - ay.lastRaw;
            ax.lastRaw = ax.value;
            ay.lastRaw = ay.value;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > ax.maxDelta * frames || d > ay.maxDelta * frames)
            {
                ax.value = ax.previousValue;
                ay.value = ay.previousValue;
            }
        }

        if (m_pActionMapper)
        {
            m_pActionMapper->ClearRequests();
            m_pActionMapper->Update();
            m_pActionMapper->DrawDebug();
        }
        if (hadInput)
            m_lastInputTime = INPUT_GetMilliseconds();
    }
    m_fullRead = false;
}

void InputSystem::ResetState()
{
    for (uint32 i = 0; i < m_numAxis; ++i)
    {
        m_axes[i].value = 0.0f;
        m_axes[i].previousValue = 0.0f;
        m_axes[i].lastRaw = 0.0f;
        m_axes[i].maxDelta = kResetMaxDelta;
    }
    for (uint32 i = 0; i < m_numButtons; ++i)
    {
        m_buttons[i].value = 0.0f;
        m_buttons[i].previousValue = 0.0f;
    }
    if (m_pActionMapper)
        m_pActionMapper->ResetActionStates();
    m_fullRead = true;
    orientation.SetIdentity();
    ClearCameraFrame();
}

void InputSystem::SaveState(int level)
{
    KIV_ASSERT(level >= 0 && level < kSaveLevels);
    if (level < 0 || level >= kSaveLevels)
        return;
    m_savedNow[level] = m_now;
    if (m_pActionMapper)
        m_pActionMapper->SaveState(level);
    for (uint32 i = 0; i < m_numButtons; ++i)
    {
        m_buttons[i].savedValue[level] = m_buttons[i].value;
        m_buttons[i].savedPreviousValue[level] = m_buttons[i].previousValue;
    }
    for (uint32 i = 0; i < m_numAxis; ++i)
    {
        Axis& a = m_axes[i];
        a.savedValue[level] = a.value;
        a.savedPreviousValue[level] = a.previousValue;
        a.savedLastRaw[level] = a.lastRaw;
        a.savedMaxDelta[level] = a.maxDelta;
    }
}

void InputSystem::RestoreState(int level)
{
    KIV_ASSERT(level >= 0 && level < kSaveLevels);
    if (level < 0 || level >= kSaveLevels)
        return;
    // Time spent while saved does not count towards held actions.
    if (m_pActionMapper)
        m_pActionMapper->RestoreState(level, m_now - m_savedNow[level]);
    for (uint32 i = 0; i < m_numButtons; ++i)
    {
        m_buttons[i].value = m_buttons[i].savedValue[level];
        m_buttons[i].previousValue = m_buttons[i].savedPreviousValue[level];
    }
    for (uint32 i = 0; i < m_numAxis; ++i)
    {
        Axis& a = m_axes[i];
        a.value = a.savedValue[level];
        a.previousValue = a.savedPreviousValue[level];
        a.lastRaw = a.savedLastRaw[level];
        a.maxDelta = a.savedMaxDelta[level];
    }
    m_fullRead = true;
    ClearCameraFrame();
}

int InputSystem::GetButtonState(int button) const
{
    KIV_ASSERT_MSG(button >= 0 && button < (int32)m_numButtons, "buttonID<(kiv::int32)m_numButtons");
    if (button < 0 || button >= (int32)m_numButtons)
        return kUp;
    const Button& b = m_buttons[button];
    const bool down = b.value >= 0.5f;
    const bool wasDown = b.previousValue >= 0.5f;
    if (down)
        return wasDown ? kDown : kDown | kWentDown;
    return wasDown ? kUp | kWentUp : kUp;
}

float InputSystem::GetButtonValue(int button) const
{
    KIV_ASSERT_MSG(button >= 0 && button < (int32)m_numButtons, "buttonID<(kiv::int32)m_numButtons");
    return button >= 0 && button < (int32)m_numButtons ? m_buttons[button].value : 0.0f;
}

float InputSystem::GetButtonPrevValue(int button) const
{
    KIV_ASSERT_MSG(button >= 0 && button < (int32)m_numButtons, "buttonID<(kiv::int32)m_numButtons");
    return button >= 0 && button < (int32)m_numButtons ? m_buttons[button].previousValue : 0.0f;
}

float InputSystem::GetAxisValue(int axis) const
{
    KIV_ASSERT_MSG(axis >= 0 && axis < (int32)m_numAxis, "axisID<(kiv::int32)m_numAxis");
    return axis >= 0 && axis < (int32)m_numAxis ? m_axes[axis].value : 0.0f;
}

float InputSystem::GetAxisPrevValue(int axis) const
{
    KIV_ASSERT_MSG(axis >= 0 && axis < (int32)m_numAxis, "axisID<(kiv::int32)m_numAxis");
    return axis >= 0 && axis < (int32)m_numAxis ? m_axes[axis].previousValue : 0.0f;
}

float InputSystem::GetAxisRawValue(int axis) const
{
    KIV_ASSERT_MSG(axis >= 0 && axis < (int32)m_numAxis, "axisID<(kiv::int32)m_numAxis");
    return axis >= 0 && axis < (int32)m_numAxis ? m_axes[axis].lastRaw : 0.0f;
}

void InputSystem::SetAxisMaxDelta(int axis, float maxDelta)
{
    KIV_ASSERT_MSG(axis >= 0 && uint32(axis) < m_numAxis, "axisID<m_numAxis");
    if (axis >= 0 && uint32(axis) < m_numAxis)
        m_axes[axis].maxDelta = maxDelta;
}

bool InputSystem::AnyButtonInState(int mask) const
{
    for (uint32 i = 0; i < m_numButtons; ++i)
    {
        if (GetButtonState(int(i)) & mask)
            return true;
    }
    return false;
}

void InputSystem::SetCameraFrame(const Vector3& forward, const Vector3& right, const Vector3& up)
{
    m_cameraForward = forward;
    m_cameraRight = right;
    m_cameraUp = up;
    m_cameraFrameValid = IsCameraVectorUsable(forward) && IsCameraVectorUsable(right);
}

void InputSystem::SetCameraFrame(const Vector3& forward, const Vector3& right)
{
    SetCameraFrame(forward, right, Vector3());
}

bool InputSystem::GetCameraFrame(Vector3* forward, Vector3* right, Vector3* up) const
{
    if (forward)
        *forward = m_cameraForward;
    if (right)
        *right = m_cameraRight;
    if (up)
        *up = m_cameraUp;
    return m_cameraFrameValid;
}

void InputSystem::ClearCameraFrame()
{
    m_cameraForward = Vector3();
    m_cameraRight = Vector3();
    m_cameraUp = Vector3();
    m_cameraFrameValid = false;
}
} // namespace kiv
