// The action mapper's frame evaluation: part values and flags, chord progress,
// analog values and trigger rules.
#include "kivInput/InputActionMapper.h"

#include "InputOptions.h"
#include "kivInput/InputConfig.h"
#include "kivInput/InputSystem.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <algorithm>
#include <cmath>

namespace kiv
{
namespace
{
const float kMapperPi = 3.14159265358979f;
const float kMapperTwoPi = 6.28318530717959f;
const float kMapperMinComponent = 1.0f / 16384.0f;

enum : uint32
{
    kMapOn = InputSystem::kDown,
    kMapOff = InputSystem::kUp,
    kMapWentOn = InputSystem::kWentDown,
    kMapWentOff = InputSystem::kWentUp,
    kMapStartBit = 2,
};

// Milliseconds as 30 Hz frames.
float MsToFrames(uint32 ms)
{
    return float(ms) * 30.0f / 1000.0f;
}

float WrapToOneTurn(float angle)
{
    float r = std::fmod(angle, kMapperTwoPi);
    if (r < 0.0f)
        r += kMapperTwoPi;
    return r;
}

// Into (-pi, pi].
float WrapToHalfTurn(float x)
{
    const float turns = x / kMapperTwoPi;
    float r = (turns - std::floor(turns)) * kMapperTwoPi;
    if (r > kMapperPi)
        r -= kMapperTwoPi;
    return r;
}

bool InRange(float value, float minimum, float maximum, bool invert)
{
    const bool inside = minimum <= value && value <= maximum;
    return invert ? !inside : inside;
}

bool IsTinyVector(const Vector3& v)
{
    return std::fabs(v.x) < kMapperMinComponent && std::fabs(v.y) < kMapperMinComponent &&
           std::fabs(v.z) < kMapperMinComponent;
}
} // namespace

float InputActionMapper::ReadInput(uint8 inputIndex, float* previous) const
{
    const InputConfigInput& in = m_pConfig->m_inputs[inputIndex];
    if (in.GetKind() == InputConfigInput::kButton)
    {
        if (previous)
            *previous = m_inputSystem->GetButtonPrevValue(in.m_index);
        return m_inputSystem->GetButtonValue(in.m_index);
    }
    if (in.GetKind() == InputConfigInput::kAxis)
    {
        if (previous)
            *previous = m_inputSystem->GetAxisPrevValue(in.m_index);
        return m_inputSystem->GetAxisValue(in.m_index);
    }
    if (previous)
        *previous = 0.0f;
    return 0.0f;
}

bool InputActionMapper::InputHolds(uint8 inputIndex) const
{
    const InputConfigInput& in = m_pConfig->m_inputs[inputIndex];
    const float v = ReadInput(inputIndex, nullptr);
    return in.m_min <= v && v <= in.m_max;
}

// Both inputs of the part are the X and Y axes of one stick (pairs 0/1 or
// 2/3, in either order); x and y come back in stick order.
bool InputActionMapper::IsStickAxisPair(const Part& part, float* x, float* y) const
{
    const uint8 in2 = part.input2 == kInputNoInput ? part.input1 : part.input2;
    const InputConfigInput& a = m_pConfig->m_inputs[part.input1];
    const InputConfigInput& b = m_pConfig->m_inputs[in2];
    if (a.GetKind() != InputConfigInput::kAxis || b.GetKind() != InputConfigInput::kAxis)
        return false;
    const int lo = std::min(a.m_index, b.m_index);
    const int hi = std::max(a.m_index, b.m_index);
    if (!((lo == 0 && hi == 1) || (lo == 2 && hi == 3)))
        return false;
    *x = m_inputSystem->GetAxisValue(lo);
    *y = m_inputSystem->GetAxisValue(hi);
    return true;
}

float InputActionMapper::ComputePartValue(Part& part, int mapping, uint32 now)
{
    const uint8 in2 = part.input2 == kInputNoInput ? part.input1 : part.input2;
    float p1 = 0.0f, p2 = 0.0f;
    const float v1 = ReadInput(part.input1, &p1);
    const float v2 = ReadInput(in2, &p2);
    switch (mapping)
    {
    case 0: return v1;
    case 1: return v2;
    case 2: return std::min(v1, v2);
    case 3: return std::max(v1, v2);
    case 4: return (v1 + v2) * 0.5f;
    case 5: return (part.flags & kMapWentOn) ? 1.0f : 0.0f;
    case 6: return (part.flags & kMapOn) ? MsToFrames(now - part.startTime) : 0.0f;
    case 7: return std::min(1.0f, std::sqrt(v1 * v1 + v2 * v2));
    case 8:
    {
        const float dx = v1 - p1, dy = v2 - p2;
        return std::sqrt(dx * dx + dy * dy);
    }
    case 9:
    {
        float x = 0.0f, y = 0.0f;
        if (!IsStickAxisPair(part, &x, &y))
        {
            DebugPrintf("[InputActionMapper] Input part mapping Stick Direction needs X and Y axes from same stick "
                        "as input1 and input2.\n");
            return 0.0f;
        }
        if (x == 0.0f && y == 0.0f)
            return 0.0f;
        return WrapToOneTurn(-std::atan2(y, x) - kMapperPi * 0.5f);
    }
    default:
        DebugPrintf("[InputActionMapper] No analog mapping for analog type %d\n", mapping);
        return 0.0f;
    }
}

void InputActionMapper::UpdatePartFlags(Part& part, const InputConfigAction& ca, uint32 now)
{
    const int mapping = ca.m_analogMapping;
    // Values that depend on this frame's flags are computed after them.
    if (mapping != 5 && mapping != 6)
        part.value = ComputePartValue(part, mapping, now);
    const uint8 in2 = part.input2 == kInputNoInput ? part.input1 : part.input2;
    const bool holds = InputHolds(part.input1) && InputHolds(in2);
    const bool passes =
        part.compare != 7 || mapping == 5 || InRange(part.value, part.minimum, part.maximum, part.invert != 0);
    if (holds && passes)
        part.flags = (part.flags & kMapOff) ? (kMapOn | kMapWentOn) : kMapOn;
    else
    {
        part.flags = (part.flags & kMapOn) ? (kMapOff | kMapWentOff) : kMapOff;
        // A range test that fails while the inputs hold spoils the part; a
        // part merely waiting for its inputs stays pending (chords need that).
        if (holds)
            part.state = 0;
    }
    if (mapping == 5 || mapping == 6)
        part.value = ComputePartValue(part, mapping, now);
}

void InputActionMapper::StepPart(Part& part, uint32 now)
{
    const uint32 elapsed = now - part.startTime;
    const float frames = MsToFrames(elapsed);
    if (part.state == 2)
    {
        if (part.window != 0 && frames > float(part.window))
        {
            part.state = 0;
            return;
        }
        if (!(part.flags & kMapWentOn))
            return;
        if (part.compare == 7 && !InRange(part.value, part.minimum, part.maximum, part.invert != 0))
        {
            part.state = 0;
            return;
        }
        if (frames >= float(part.minDelay))
        {
            part.state = 1;
            part.elapsed = elapsed;
        }
        else
            part.state = 0;
    }
    else if (part.state == 1)
    {
        if (part.flags & kMapOn)
            return;
        part.state = (part.next && part.compare != 0 && part.compare != 7) ? 3 : 0;
    }
}

void InputActionMapper::AdvanceChord(int index, const InputConfigAction& ca, ConfigActionState& cs, ActionState& as,
                                     uint32 now)
{
    (void)ca;
    Part* first = cs.firstPart;
    const bool actionOn = (as.flags & kMapOn) != 0;
    if (cs.progress == 0)
    {
        const bool start = (first->flags & kMapWentOn) || first->state == 1 ||
                           ((first->flags & kMapOn) && !actionOn && first->compare != 1 && first->compare != 2);
        if (!start)
            return;
        cs.progress = 2;
        cs.startTime = now;
        cs.step = 0;
        for (Part* p = first; p; p = p->next)
        {
            if (!(p->state == 1 && p->minDelay == 0))
                p->state = actionOn ? 1 : 2;
            p->startTime = now;
        }
    }

    const bool showCombo = InputOptions().m_showComboProgress.Get();
    int32 step = 0;
    bool failed = false;
    bool allDone = true;
    Part* p = first;
    int32 stepIndex = 0;
    for (; p; p = p->next, ++stepIndex)
    {
        if (p != first && p->minDelay != 0)
        {
            ++step;
            if (step > cs.step)
                break;
        }
        StepPart(*p, now);
        if (showCombo)
        {
            const char* what = p->state == 1 ? "SUCCESS" : p->state == 3 ? "SUCCESSFUL STEP" : nullptr;
            if (what)
                DebugPrintf("[Combo] Action %d Step %d (%s)\n", ca.m_action, stepIndex, what);
            else
            {
                const uint8 in2 = p->input2 == kInputNoInput ? p->input1 : p->input2;
                const InputConfigInput& i1 = m_pConfig->m_inputs[p->input1];
                const InputConfigInput& i2 = m_pConfig->m_inputs[in2];
                DebugPrintf(p->state == 2 ? "[Combo] Action %d Step %d (PENDING) (input1 %3.1f (%3.1f..%3.1f) input2 "
                                            "%3.1f (%3.1f..%3.1f)\n"
                                          : "[Combo] Action %d Step %d (FAILED) (input1 %3.1f (%3.1f..%3.1f) input2 "
                                            "%3.1f (%3.1f..%3.1f)\n",
                            ca.m_action, stepIndex, double(ReadInput(p->input1, nullptr)), double(i1.m_min),
                            double(i1.m_max), double(ReadInput(in2, nullptr)), double(i2.m_min), double(i2.m_max));
            }
            if (p->compare == 7)
                DebugPrintf("\tAnalog Comparison %4.2f (%4.2f..%4.2f%%)\n", double(p->value), double(p->minimum),
                            double(p->maximum));
        }
        if (p->state == 0)
        {
            failed = true;
            break;
        }
        if (p->state != 1 && p->state != 3)
            allDone = false;
    }
    (void)index;
    if (failed)
    {
        cs.progress = 0;
        as.flags = (as.flags & (kMapOn | kMapWentOn)) ? (kMapOff | kMapWentOff) : kMapOff;
        for (Part* q = first; q; q = q->next)
            q->state = 0;
        return;
    }
    if (!allDone)
        return;
    if (!p)
    {
        if (cs.progress != 1)
        {
            as.flags = kMapOn | kMapWentOn;
            cs.progress = 1;
        }
        else
            as.flags = kMapOn;
        return;
    }
    ++cs.step;
    for (Part* q = p; q; q = q->next)
        q->startTime = now;
}

float InputActionMapper::CombineAnalog(const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, uint32 now)
{
    const int mapping = ca.m_analogMapping;
    Part* first = cs.firstPart;
    if (!first)
        return 0.0f;
    switch (mapping)
    {
    case 0: return first->value;
    case 1:
    {
        Part* last = first;
        while (last->next)
            last = last->next;
        return last->value;
    }
    case 2:
    case 3:
    case 4:
    {
        float lo = first->value, hi = first->value, sum = 0.0f;
        int n = 0;
        for (Part* p = first; p; p = p->next, ++n)
        {
            lo = std::min(lo, p->value);
            hi = std::max(hi, p->value);
            sum += p->value;
        }
        return mapping == 2 ? lo : mapping == 3 ? hi : sum / float(n);
    }
    case 5:
    {
        // Presses of the last second, in half-millisecond stamps.
        const uint32 cutoff = now / 2 + 500;
        const bool wentOn = (as.flags & kMapWentOn) != 0;
        int count = 0;
        bool stamped = false;
        for (int i = 0; i < kNumPressSlots; ++i)
        {
            uint32& slot = as.pressTimes[i];
            if (slot >= cutoff && slot != 0)
            {
                ++count;
                continue;
            }
            if (wentOn && !stamped)
            {
                slot = now / 2 + 1000;
                stamped = true;
                ++count;
            }
            else
                slot = 0;
        }
        const float rate = float(count) * 0.033333335f + cs.analog * 0.96666664f;
        return rate < 0.005f ? 0.0f : rate;
    }
    case 6: return (as.flags & kMapOn) ? MsToFrames(now - cs.startTime) : 0.0f;
    case 7:
    case 8:
    case 9:
    {
        float result = 0.0f;
        for (Part* p = first; p; p = p->next)
        {
            const uint8 in2 = p->input2 == kInputNoInput ? p->input1 : p->input2;
            if (m_pConfig->m_inputs[p->input1].GetKind() == InputConfigInput::kAxis &&
                m_pConfig->m_inputs[in2].GetKind() == InputConfigInput::kAxis)
                result = p->value;
        }
        return result;
    }
    default: return 0.0f;
    }
}

void InputActionMapper::ApplyAnalog(const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, int action)
{
    const InputOptionSet& o = InputOptions();
    if (ca.m_priority > as.analogPriority)
    {
        float analog = cs.analog;
        Vector3 direction;
        if (o.m_lockSticks.Get() && ca.m_analogMapping == 7)
            analog = 0.0f;
        else if (ca.m_analogMapping == 9)
            direction = FilterStickDirection(ca.m_stickFilter, cs.analog, action);
        else if (ca.m_responseCurve >= 0)
        {
            analog = ApplyResponseCurve(ca.m_responseCurve, cs.analog);
            if (o.m_showCurveTranslations.Get() && std::fabs(analog - cs.analog) > 0.01f)
                DebugPrintf("[InputActionMapper] Action %d Analog translated from %4.2f to %4.2f\n", action,
                            double(cs.analog), double(analog));
        }
        as.analog = analog;
        as.direction = direction;
        as.directionDot = Dot3Scalar(direction, as.previousDirection);
        as.analogPriority = ca.m_priority;
    }
    else if (ca.m_priority == as.analogPriority && o.m_showPriorityConflicts.Get())
        DebugPrintf("[InputActionMapper] Action %d Analog Priority Assignments conflict at priority %d\n", action,
                    ca.m_priority);
}

void InputActionMapper::StickDirectionChanged(const InputConfigAction& ca, ActionState& as, int action)
{
    const float d = WrapToHalfTurn(as.analog - as.previousAnalog);
    const float lockAngle = float(ca.GetLockDegrees()) * 0.017453292f;
    const float unlockAngle = std::max(as.deltaThreshold, float(ca.GetUnlockDegrees()) * 0.017453292f);
    const float prior = IsTinyVector(as.previousDirection) ? 1.0f : as.previousDirectionDot;
    const bool better = as.directionDot > prior;
    const bool overcomp = std::fabs(d) > std::acos(std::max(-1.0f, std::min(1.0f, prior)));
    const bool lock = std::fabs(d) >= lockAngle || (as.lockForced && as.stickLocked);
    const bool unlock =
        !lock && ((std::fabs(d) >= unlockAngle && (overcomp || !better)) || (as.lockForced && !as.stickLocked));
    const bool locked = as.stickLocked && !as.lockForced;

    const InputOptionSet& o = InputOptions();
    if (o.m_showInputActions.Get() && o.m_onlyAction.Get() == action)
    {
        const char* forced = as.lockForced ? "FORCED: " : "";
        DebugPrintf("\n\n[Input] %slock %d unlock %d locked %d better %d overcomp %d\n", forced, lock, unlock, locked,
                    better, overcomp);
        DebugPrintf("[Input] diff %4.2f, lockangle %4.2f, unlockangle %4.2f, worldDirDot %4.2f prior %4.2f (acos "
                    "%4.2f), %slock %d unlock %d locked %d better %d overcomp %d\n",
                    double(d), double(lockAngle), double(unlockAngle), double(as.directionDot), double(prior),
                    double(std::acos(std::max(-1.0f, std::min(1.0f, prior)))), forced, lock, unlock, locked, better,
                    overcomp);
    }

    if (lock)
    {
        as.stickLocked = 1;
        as.requested = 1;
        as.lockForced = 0;
    }
    else if (!locked)
        as.requested = 1;
    else if (unlock)
    {
        as.stickLocked = 0;
        as.requested = 1;
        as.lockForced = 0;
    }
    else if (d != 0.0f && ca.m_stickFilter == 2 && ca.GetStickFlag())
    {
        // Held, but the horizontal filter follows the turn about the world up axis.
        const float c = std::cos(d), s = std::sin(d);
        const Vector3& p = as.previousDirection;
        as.direction = Vector3(p.x * c - p.y * s, p.x * s + p.y * c, p.z);
        as.directionDot = Dot3Scalar(as.previousDirection, as.direction);
    }
    else
    {
        as.analog = as.previousAnalog;
        as.direction = as.previousDirection;
        as.directionDot = prior;
    }
}

void InputActionMapper::ApplyTrigger(const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, int action,
                                     uint32 now)
{
    const bool on = (as.flags & kMapOn) != 0;
    const float held = MsToFrames(now - cs.startTime);
    bool request = false;
    switch (ca.m_trigger)
    {
    case 0: request = on; break;
    case 1: request = (as.flags & kMapWentOn) != 0; break;
    case 2: request = (as.flags & kMapWentOff) != 0; break;
    case 3: request = true; break;
    case 4: request = on && held >= ca.m_a; break;
    case 5:
    {
        const int32 before = int32(m_inputSystem->GetPreviousNow() - cs.startTime);
        const float heldBefore = float(before) * 30.0f / 1000.0f;
        request = on && held >= ca.m_a && (heldBefore < ca.m_a || ca.m_a == 0.0f);
        break;
    }
    case 6: request = (as.flags & kMapWentOff) && held <= ca.m_a; break;
    case 7: request = on && InRange(as.analog, ca.m_a, ca.m_b, ca.m_invert != 0); break;
    case 8:
        if (std::fabs(as.analog - as.previousAnalog) >= std::max(as.deltaThreshold, ca.m_a))
            request = true;
        else
        {
            as.analog = as.previousAnalog;
            as.direction = as.previousDirection;
        }
        break;
    case 9:
        if (ca.m_analogMapping != 9)
        {
            KIV_ASSERTF(false, "ERROR: Input System action %d requests Trigger 'StickDirChanged' for a non-stickdir "
                               "action.",
                        action);
            break;
        }
        StickDirectionChanged(ca, as, action);
        break;
    default: KIV_ASSERTF(false, "trigger rule %d of action %d is outside 0-9", ca.m_trigger, action); break;
    }
    if (request)
        as.requested = 1;
}

void InputActionMapper::Update()
{
    if (!m_pConfig || !m_inputSystem)
        return;
    const uint32 now = m_inputSystem->GetNow();
    for (uint32 i = 0; i < m_numConfigActions; ++i)
    {
        const InputConfigAction& ca = m_pConfig->m_actions[i];
        ConfigActionState& cs = m_configStates[i];
        const int action = ca.m_action;
        if (action < 0 || action >= INPUTACTION_MAX)
        {
            KIV_ASSERTF(false, "configuration action %u names action %d", i, action);
            continue;
        }
        ActionState& as = m_actions[action];
        for (Part* p = cs.firstPart; p; p = p->next)
            UpdatePartFlags(*p, ca, now);

        as.type = ca.m_type;
        if (!cs.firstPart)
            continue; // no parts: never on, never requested
        const int32 section = GetSectionWord(ca.m_type);
        if (!(section < 0 || section == action))
            continue;
        if (IsVetoed(ca.m_type, action))
            continue;

        const int32 oldProgress = cs.progress;
        AdvanceChord(int(i), ca, cs, as, now);
        if (cs.progress != oldProgress)
        {
            as.changeTime = now;
            if (as.flags & (kMapWentOn | kMapStartBit))
                as.onTime = now;
            else if (as.flags & kMapWentOff)
                as.offTime = now;
        }

        cs.analog = CombineAnalog(ca, cs, as, now);
        ApplyAnalog(ca, cs, as, action);
        ApplyTrigger(ca, cs, as, action, now);
    }
}
} // namespace kiv
