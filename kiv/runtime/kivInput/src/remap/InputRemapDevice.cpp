#include "kivInput/InputRemapDevice.h"

#include "InputMemTags.h"
#include "kivGameShell/ShellSettings.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
const float kStickTurnSpeed = 0.00964375f;
const float kStickTurnSpeedMax = 0.0192875f;
const float kStickWalkMagnitude = 0.35f;
const float kStickMagnitudeStep = 0.0534375f;
const float kStickRampStep = 0.09f;
const float kRemapTwoPi = 6.28318530717959f;

bool IsPlainAxisWord(uint32 word)
{
    return word < InputRemapDevice::kEmulatedX;
}

bool IsButtonPairWord(uint32 word)
{
    return (word & 0x80000000u) != 0;
}

// Ramp mode of one emulated axis: `positive` pushes it up by `step` per
// update, `negative` down; a reversal starts again from 0; neither: 0.
void RampEmulatedAxis(float* value, int32* direction, bool positive, bool negative, float step)
{
    if (!positive && !negative)
    {
        *value = 0.0f;
        *direction = 0;
    }
    else if (positive && !negative)
    {
        if (*direction < 0)
            *value = 0.0f;
        *value += step;
        *direction = 1;
    }
    else
    {
        if (*direction > 0)
            *value = 0.0f;
        *value -= step;
        *direction = -1;
    }
}

template <class T>
T* AllocRemapArray(int count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(count) * sizeof(T), InputDevicesMemTag()));
}

void FreeRemapArray(void* p)
{
    if (p)
        KIV_FREE(Alloc::GetDefaultAllocator(), p);
}
} // namespace

InputRemapDevice::InputRemapDevice(InputDevice* wrapped)
    : m_wrapped(wrapped), m_numButtons(0), m_numAxes(0), m_numSticks(0), m_emulationMode(1.0f)
{
    m_numButtons = wrapped ? wrapped->GetNumButtons() : 0;
    m_numAxes = wrapped ? wrapped->GetNumAxes() : 0;
    m_sourceButtons = AllocRemapArray<ControlState>(m_numButtons);
    m_targetButtons = AllocRemapArray<ControlState>(m_numButtons);
    m_sourceAxes = AllocRemapArray<ControlState>(m_numAxes);
    m_buttonBindings = AllocRemapArray<ButtonBinding>(m_numButtons * kButtonSlots);
    m_axisBindings = AllocRemapArray<uint32>(m_numAxes * kAxisSlots);
    m_inverted = AllocRemapArray<uint8>(m_numAxes);
    if (!m_sourceButtons || !m_targetButtons || !m_buttonBindings)
        m_numButtons = 0;
    if (!m_sourceAxes || !m_axisBindings || !m_inverted)
        m_numAxes = 0;
    for (int i = 0; i < m_numButtons; ++i)
        m_sourceButtons[i] = m_targetButtons[i] = ControlState{0.0f, 0.0f, 0};
    for (int i = 0; i < m_numAxes; ++i)
        m_sourceAxes[i] = ControlState{0.0f, 0.0f, 0};
    for (EmulatedStick& s : m_sticks)
    {
        std::memset(&s, 0, sizeof(s));
        s.magnitude = 1.0f;
        s.turnSpeed = kStickTurnSpeed;
    }
    m_stickTimer.Restart();
    ResetBindings();
    LoadFromRegistry(kControlsSettingsKey);
}

InputRemapDevice::~InputRemapDevice()
{
    FreeRemapArray(m_sourceButtons);
    FreeRemapArray(m_targetButtons);
    FreeRemapArray(m_sourceAxes);
    FreeRemapArray(m_buttonBindings);
    FreeRemapArray(m_axisBindings);
    FreeRemapArray(m_inverted);
}

void InputRemapDevice::ResetBindings()
{
    for (int t = 0; t < m_numButtons; ++t)
    {
        ButtonBinding* list = &m_buttonBindings[t * kButtonSlots];
        for (int s = 0; s < kButtonSlots; ++s)
            list[s] = ButtonBinding{uint16(t), 1, 0};
    }
    for (int a = 0; a < m_numAxes; ++a)
    {
        for (int s = 0; s < kAxisSlots; ++s)
            m_axisBindings[a * kAxisSlots + s] = uint32(a);
        m_inverted[a] = 0;
    }
    m_numSticks = 0;
}

int InputRemapDevice::FindButtonTerminator(int target) const
{
    const ButtonBinding* list = &m_buttonBindings[target * kButtonSlots];
    for (int s = 0; s < kButtonSlots; ++s)
    {
        if (list[s].m_srcButtonIndex == target)
            return s;
    }
    return kButtonSlots - 1;
}

int InputRemapDevice::FindAxisTerminator(int target) const
{
    const uint32* list = &m_axisBindings[target * kAxisSlots];
    for (int s = 0; s < kAxisSlots; ++s)
    {
        if (list[s] == uint32(target))
            return s;
    }
    return kAxisSlots - 1;
}

bool InputRemapDevice::BindButton(int target, int source, uint8 padFlag, uint8 terminatorFlag)
{
    if (target < 0 || target >= m_numButtons || source < 0 || source >= m_numButtons)
        return false;
    const int end = FindButtonTerminator(target);
    if (end >= kMaxButtonSources)
        return false;
    ButtonBinding* list = &m_buttonBindings[target * kButtonSlots];
    list[end] = ButtonBinding{uint16(source), terminatorFlag, padFlag};
    list[end + 1] = ButtonBinding{uint16(target), 1, 0};
    return true;
}

bool InputRemapDevice::UnbindButton(int target, int source)
{
    if (target < 0 || target >= m_numButtons)
        return false;
    ButtonBinding* list = &m_buttonBindings[target * kButtonSlots];
    const int end = FindButtonTerminator(target);
    for (int s = 0; s < end; ++s)
    {
        if (list[s].m_srcButtonIndex != source)
            continue;
        KIV_ASSERT_MSG(list[s].m_srcButtonIndex == source, "pButtons[offset].m_srcButtonIndex==src");
        for (int k = s; k < end; ++k)
            list[k] = list[k + 1];
        m_targetButtons[target].value = 0.0f;
        return true;
    }
    return false;
}

void InputRemapDevice::UnbindButtons(int target, uint8 padFlag)
{
    if (target < 0 || target >= m_numButtons)
        return;
    const ButtonBinding* list = &m_buttonBindings[target * kButtonSlots];
    for (int s = FindButtonTerminator(target) - 1; s >= 0; --s)
    {
        if (list[s].m_pad == padFlag)
            UnbindButton(target, list[s].m_srcButtonIndex);
    }
}

bool InputRemapDevice::BindAxis(int target, uint32 sourceWord)
{
    if (target < 0 || target >= m_numAxes)
        return false;
    if (IsPlainAxisWord(sourceWord) && sourceWord >= uint32(m_numAxes))
        return false;
    const int end = FindAxisTerminator(target);
    if (end >= kMaxAxisSources)
        return false;
    uint32* list = &m_axisBindings[target * kAxisSlots];
    list[end] = sourceWord;
    list[end + 1] = uint32(target);
    return true;
}

void InputRemapDevice::BindAxisToButtons(int target, int positiveButton, int negativeButton)
{
    if (positiveButton < 0 || positiveButton >= m_numButtons || negativeButton < 0 || negativeButton >= m_numButtons)
        return;
    BindAxis(target, 0x80000000u | (uint32(negativeButton) << 16) | uint32(positiveButton));
}

void InputRemapDevice::UnbindAxis(int target, uint32 sourceWord)
{
    if (target < 0 || target >= m_numAxes)
        return;
    uint32* list = &m_axisBindings[target * kAxisSlots];
    const int end = FindAxisTerminator(target);
    for (int s = 0; s < end; ++s)
    {
        if (list[s] != sourceWord)
            continue;
        for (int k = s; k < end; ++k)
            list[k] = list[k + 1];
        return;
    }
}

void InputRemapDevice::UnbindPlainAxes(int target)
{
    if (target < 0 || target >= m_numAxes)
        return;
    const uint32* list = &m_axisBindings[target * kAxisSlots];
    for (int s = FindAxisTerminator(target) - 1; s >= 0; --s)
    {
        if (IsPlainAxisWord(list[s]))
            UnbindAxis(target, list[s]);
    }
}

const InputRemapDevice::ButtonBinding* InputRemapDevice::GetButtonSource(int target, int slot) const
{
    KIV_ASSERT_MSG(slot < kButtonSlots, "mapIndex<4");
    if (target < 0 || target >= m_numButtons || slot < 0 || slot >= kButtonSlots)
        return nullptr;
    if (slot >= FindButtonTerminator(target))
        return nullptr;
    return &m_buttonBindings[target * kButtonSlots + slot];
}

bool InputRemapDevice::GetAxisSource(int target, int slot, uint32* word) const
{
    if (target < 0 || target >= m_numAxes || slot < 0 || slot >= FindAxisTerminator(target))
        return false;
    *word = m_axisBindings[target * kAxisSlots + slot];
    return true;
}

void InputRemapDevice::SetAxisInverted(int axis, bool inverted)
{
    if (axis >= 0 && axis < m_numAxes)
        m_inverted[axis] = inverted ? 1 : 0;
}

bool InputRemapDevice::IsAxisInverted(int axis) const
{
    return axis >= 0 && axis < m_numAxes && m_inverted[axis] != 0;
}

bool InputRemapDevice::AddStickEmulation(int xAxis, int yAxis, int right, int left, int down, int up, int walk)
{
    if (m_numSticks >= kNumEmulatedSticks)
        return false;
    const int k = m_numSticks++;
    EmulatedStick& s = m_sticks[k];
    s.x = s.y = s.previousX = s.previousY = 0.0f;
    s.right = uint16(right);
    s.left = uint16(left);
    s.down = uint16(down);
    s.up = uint16(up);
    s.walk = uint16(walk);
    BindAxis(xAxis, uint32(kEmulatedX + k));
    BindAxis(yAxis, uint32(kEmulatedY + k));
    return true;
}

void InputRemapDevice::GetEmulatedStick(int stick, float* x, float* y) const
{
    const bool ok = stick >= 0 && stick < m_numSticks;
    *x = ok ? m_sticks[stick].x : 0.0f;
    *y = ok ? m_sticks[stick].y : 0.0f;
}

bool InputRemapDevice::TargetHeld(int target) const
{
    return target >= 0 && target < m_numButtons && m_targetButtons[target].value >= 0.5f;
}

void InputRemapDevice::UpdateEmulatedSticks()
{
    const float frames = m_stickTimer.ElapsedAndRestart() * 30.0f;
    for (int k = 0; k < m_numSticks; ++k)
        UpdateEmulatedStick(m_sticks[k], frames);
}

void InputRemapDevice::UpdateEmulatedStick(EmulatedStick& s, float f)
{
    const bool right = TargetHeld(s.right), left = TargetHeld(s.left);
    const bool down = TargetHeld(s.down), up = TargetHeld(s.up);
    if (m_emulationMode > 2.0f)
    {
        const float step = kStickRampStep * f;
        RampEmulatedAxis(&s.x, &s.rampX, right, left, step);
        RampEmulatedAxis(&s.y, &s.rampY, down, up, step);
        s.x = std::max(-1.0f, std::min(1.0f, s.x));
        s.y = std::max(-1.0f, std::min(1.0f, s.y));
        return;
    }

    if (!right && !left && !down && !up)
    {
        ++s.idle;
        s.snap = true;
        if (s.idle > 5)
        {
            s.magnitude = 1.0f;
            s.turnSpeed = kStickTurnSpeed;
        }
        s.x = 0.0f;
        s.y = 0.0f;
        return;
    }
    s.idle = 0;
    const bool walk = s.walk < m_numButtons && m_targetButtons[s.walk].value > 0.5f;
    const float goal = walk ? kStickWalkMagnitude : 1.0f;
    const float magnitudeStep = kStickMagnitudeStep * f;
    if (s.magnitude > goal)
        s.magnitude = std::max(goal, s.magnitude - magnitudeStep);
    else
        s.magnitude = std::min(goal, s.magnitude + magnitudeStep);

    // Opposite keys held together: the later press wins.
    int bits = 0;
    if (right && left)
    {
        bits |= m_targetButtons[s.left].timestamp > m_targetButtons[s.right].timestamp ? 1 : 2;
        s.snap = true;
    }
    else
        bits |= right ? 2 : left ? 1 : 0;
    if (down && up)
    {
        bits |= m_targetButtons[s.up].timestamp > m_targetButtons[s.down].timestamp ? 4 : 8;
        s.snap = true;
    }
    else
        bits |= up ? 4 : down ? 8 : 0;
    float target = -1.0f;
    switch (bits)
    {
    case 2: target = 0.0f; break;
    case 2 | 4: target = 0.125f; break;
    case 4: target = 0.25f; break;
    case 1 | 4: target = 0.375f; break;
    case 1: target = 0.5f; break;
    case 1 | 8: target = 0.625f; break;
    case 8: target = 0.75f; break;
    case 2 | 8: target = 0.875f; break;
    default: break;
    }
    KIV_ASSERT_MSG(target >= 0.0f, "targetAngle >= 0.f");
    if (target < 0.0f)
        return;
    if (s.snap)
    {
        s.angle = target;
        s.snap = false;
    }
    else
    {
        float d = target - s.angle;
        d -= std::floor(d + 0.5f); // the shorter way round, in (-0.5, 0.5]
        const float speedStep = 0.2f * kStickTurnSpeed * f;
        if (std::fabs(d) >= 0.15f)
            s.turnSpeed = std::min(kStickTurnSpeedMax, s.turnSpeed + speedStep);
        else
            s.turnSpeed = std::max(kStickTurnSpeed, s.turnSpeed - speedStep);
        const float move = s.turnSpeed * f;
        if (move >= std::fabs(d))
            s.angle = target;
        else
        {
            s.angle += d > 0.0f ? move : -move;
            s.angle -= std::floor(s.angle);
        }
    }
    s.x = std::cos(kRemapTwoPi * s.angle) * s.magnitude;
    s.y = -std::sin(kRemapTwoPi * s.angle) * s.magnitude;
}

int InputRemapDevice::ReadInputs(InputEvent* out, int maxEvents, bool fullState)
{
    InputEvent block[kReadBlock];
    int got = 0;
    do
    {
        got = m_wrapped->ReadInputs(block, kReadBlock, fullState);
        KIV_ASSERT_MSG(got <= kReadBlock, "numBlocks<=512");
        got = std::min(got, int(kReadBlock));
        for (int e = 0; e < got; ++e)
        {
            const InputEvent& ev = block[e];
            if (ev.index < 0)
                continue;
            if (ev.kind == InputEvent::kButton && ev.index < m_numButtons)
            {
                ControlState& s = m_sourceButtons[ev.index];
                s.timestamp = ev.timestamp;
                if (ev.value != s.value || fullState)
                    s.value = ev.value;
            }
            else if (ev.kind == InputEvent::kAxis && ev.index < m_numAxes)
            {
                ControlState& s = m_sourceAxes[ev.index];
                const float v = m_inverted[ev.index] ? -ev.value : ev.value;
                s.timestamp = ev.timestamp;
                if (v != s.value || fullState)
                    s.value = v;
            }
        }
    } while (got == kReadBlock);

    int n = 0;
    for (int t = 0; t < m_numButtons && n < maxEvents; ++t)
    {
        const ControlState& own = m_sourceButtons[t];
        float candidate = own.value;
        uint32 timestamp = own.timestamp;
        bool changed = own.previous != own.value;
        const ButtonBinding* list = &m_buttonBindings[t * kButtonSlots];
        for (int s = 0; s < kButtonSlots && list[s].m_srcButtonIndex != t; ++s)
        {
            const ControlState& src = m_sourceButtons[list[s].m_srcButtonIndex];
            if (src.previous != src.value || fullState)
            {
                candidate = std::max(candidate, src.value);
                timestamp = src.timestamp;
                changed = true;
            }
        }
        ControlState& target = m_targetButtons[t];
        if (changed)
        {
            target.previous = target.value;
            target.value = candidate;
            target.timestamp = timestamp;
        }
        out[n++] = InputEvent{InputEvent::kButton, t, target.timestamp, target.value};
    }

    UpdateEmulatedSticks();

    const uint32 now = m_wrapped->GetTimestamp();
    for (int a = 0; a < m_numAxes && n < maxEvents; ++a)
    {
        const ControlState& own = m_sourceAxes[a];
        float lo = own.value, hi = own.value;
        bool changed = own.previous != own.value || fullState;
        uint32 timestamp = own.timestamp;
        const uint32* list = &m_axisBindings[a * kAxisSlots];
        for (int s = 0; s < kAxisSlots && list[s] != uint32(a); ++s)
        {
            const uint32 word = list[s];
            float v = 0.0f;
            bool sourceChanged = false;
            uint32 sourceTime = now;
            if (IsButtonPairWord(word))
            {
                const int pos = int(word & 0xFFFFu), neg = int((word >> 16) & 0x7FFFu);
                const ControlState& p = m_targetButtons[std::min(pos, m_numButtons - 1)];
                const ControlState& q = m_targetButtons[std::min(neg, m_numButtons - 1)];
                v = p.value - q.value;
                sourceChanged = p.previous != p.value || q.previous != q.value;
            }
            else if (word >= kEmulatedY)
            {
                const EmulatedStick& st = m_sticks[(word - kEmulatedY) % kNumEmulatedSticks];
                v = st.y;
                sourceChanged = st.y != st.previousY;
            }
            else if (word >= kEmulatedX)
            {
                const EmulatedStick& st = m_sticks[(word - kEmulatedX) % kNumEmulatedSticks];
                v = st.x;
                sourceChanged = st.x != st.previousX;
            }
            else if (word < uint32(m_numAxes))
            {
                const ControlState& src = m_sourceAxes[word];
                v = src.value;
                sourceChanged = src.previous != src.value;
                sourceTime = src.timestamp;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            if (sourceChanged)
            {
                changed = true;
                timestamp = sourceTime;
            }
        }
        if (!changed)
            continue;
        float value = std::fabs(lo) > std::fabs(hi) ? lo : hi;
        if (m_inverted[a])
            value = -value;
        out[n++] = InputEvent{InputEvent::kAxis, a, timestamp, value};
    }
    KIV_ASSERT(n <= kReadBlock);

    for (int i = 0; i < m_numButtons; ++i)
        m_sourceButtons[i].previous = m_sourceButtons[i].value;
    for (int i = 0; i < m_numAxes; ++i)
        m_sourceAxes[i].previous = m_sourceAxes[i].value;
    for (int k = 0; k < m_numSticks; ++k)
    {
        m_sticks[k].previousX = m_sticks[k].x;
        m_sticks[k].previousY = m_sticks[k].y;
    }
    return n;
}

void InputRemapDevice::SetDeadZoneMode(int axis, bool enabled, bool rescaled)
{
    if (axis < 0 || axis >= m_numAxes)
        return;
    const uint32* list = &m_axisBindings[axis * kAxisSlots];
    for (int s = 0; s < kAxisSlots && list[s] != uint32(axis); ++s)
    {
        if (IsPlainAxisWord(list[s]))
            m_wrapped->SetDeadZoneMode(int(list[s]), enabled, rescaled);
    }
}

bool InputRemapDevice::IsButtonAvailable(int target)
{
    if (target < 0 || target >= m_numButtons)
        return false;
    const ButtonBinding* list = &m_buttonBindings[target * kButtonSlots];
    for (int s = 0; s < kButtonSlots && list[s].m_srcButtonIndex != target; ++s)
    {
        if (m_wrapped->IsButtonAvailable(list[s].m_srcButtonIndex))
            return true;
    }
    return false;
}

const char* InputRemapDevice::GetButtonName(int target)
{
    if (target < 0 || target >= m_numButtons)
        return nullptr;
    const ButtonBinding* list = &m_buttonBindings[target * kButtonSlots];
    for (int s = 0; s < kButtonSlots && list[s].m_srcButtonIndex != target; ++s)
    {
        if (m_wrapped->IsButtonAvailable(list[s].m_srcButtonIndex))
            return m_wrapped->GetButtonName(list[s].m_srcButtonIndex);
    }
    return m_wrapped->GetButtonName(list[0].m_srcButtonIndex);
}
} // namespace kiv
