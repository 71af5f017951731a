#include "kivAnim/SplineComponent.h"

#include "kivSys/Assert.h"

#include <cmath>

namespace kiv
{
namespace
{
SplineComponent::Hooks s_hooks = {nullptr, nullptr, nullptr, nullptr};

int32 Round(float t)
{
    return int32(std::floor(t + 0.5f));
}

// The play-mode byte of a spline (its header's flag byte): bits 0-2 clamp,
// wrap and the third mode. The spline data is the loaded unit's own.
void SetPlayBits(const SplineHeader* spline, uint8 bits)
{
    if (!spline)
        return;
    SplineHeader* s = const_cast<SplineHeader*>(spline);
    s->flags = uint8((s->flags & ~0x7u) | bits);
}
} // namespace

void SplineComponent::SetHooks(const Hooks& hooks)
{
    s_hooks = hooks;
}

const SplineComponent::Hooks& SplineComponent::GetHooks()
{
    return s_hooks;
}

void SplineComponent::Advance(float seconds)
{
    m_time += seconds * m_speed * float(m_direction);
    if (m_time < 0.0f)
        m_time = 0.0f;
    if (m_endTime > 0.0f && m_time > m_endTime)
        m_time = m_endTime;
}

Vector3 SplineTrack::Evaluate(float time) const
{
    if (!IsPresent())
        return Vector3();
    if (m_numKeys == 1 || m_endTime <= 0.0f || time <= 0.0f)
        return m_keys[0];
    if (time >= m_endTime)
        return m_keys[m_numKeys - 1];
    const float at = time / m_endTime * float(m_numKeys - 1);
    uint32 i = uint32(at);
    if (i >= m_numKeys - 1)
        i = m_numKeys - 2;
    const float f = at - float(i);
    return m_keys[i] + (m_keys[i + 1] - m_keys[i]) * f;
}

Vector3 SplineTrack::Tangent(float time) const
{
    if (!IsPresent() || m_numKeys < 2)
        return Vector3();
    uint32 i = 0;
    if (m_endTime > 0.0f && time > 0.0f)
    {
        const float at = time / m_endTime * float(m_numKeys - 1);
        i = at >= float(m_numKeys - 1) ? m_numKeys - 2 : uint32(at);
    }
    return m_keys[i + 1] - m_keys[i];
}

float SplineTrack::NearestTime(const Vector3& point) const
{
    if (!IsPresent() || m_numKeys < 2 || m_endTime <= 0.0f)
        return 0.0f;
    float best = 0.0f, bestSq = -1.0f;
    for (uint32 i = 0; i + 1 < m_numKeys; ++i)
    {
        const Vector3 a = m_keys[i];
        const Vector3 ab = m_keys[i + 1] - a;
        const Vector3 ap = point - a;
        const float len = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
        float t = len > 0.0f ? (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const Vector3 d = point - (a + ab * t);
        const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (bestSq < 0.0f || sq < bestSq)
        {
            bestSq = sq;
            best = (float(i) + t) / float(m_numKeys - 1) * m_endTime;
        }
    }
    return best;
}

void SplineComponent::ResetTracks()
{
    for (SplineTrack& t : m_tracks)
        t.m_time = 0.0f;
    m_time = 0.0f;
}

void SplineComponent::MoveTime(float delta)
{
    for (SplineTrack& t : m_tracks)
    {
        t.m_time += delta;
        if (t.m_time < 0.0f)
            t.m_time = 0.0f;
        if (t.m_time > t.m_endTime)
            t.m_time = t.m_endTime;
    }
    if (const SplineTrack* lead = GetLeadTrack())
        m_time = lead->m_time;
}

const SplineTrack* SplineComponent::GetLeadTrack() const
{
    for (const SplineTrack& t : m_tracks)
        if (t.IsPresent())
            return &t;
    return nullptr;
}

bool SplineComponent::IsAtStart() const
{
    const SplineTrack* lead = GetLeadTrack();
    return lead && lead->m_time <= 0.0f;
}

bool SplineComponent::IsAtEnd() const
{
    const SplineTrack* lead = GetLeadTrack();
    return lead && lead->m_time >= lead->m_endTime;
}

Matrix SplineComponent::GetOrientation() const
{
    Matrix m;
    const SplineTrack& r = m_tracks[kRotationTrack];
    if (r.IsPresent())
        m.BuildRotationZYX(r.Evaluate(r.m_time));
    return m;
}

void SplineComponent::SetPlaySetting(uint8 setting)
{
    m_tracks[kPositionTrack].m_playSetting = setting;
    m_tracks[kRotationTrack].m_playSetting = setting;
}

void SplineComponent::SetSplines(const VectorSpline* positional, const RotationSpline* rotational,
                                 const VectorSpline* scaling)
{
    m_multi.m_positional = positional;
    m_multi.m_rotational = rotational;
    m_multi.m_secondary = scaling;
    m_hasMulti = positional || rotational || scaling;
    if (!m_hasMulti)
    {
        m_stateFlags |= kStateDisabled;
        m_stateFlags &= ~uint32(kStatePlaying);
    }
    else
        m_stateFlags &= ~uint32(kStateDisabled);
}

float SplineComponent::CurrentTime() const
{
    if (m_multi.m_positional)
        return m_multi.m_positionalState.t;
    if (m_multi.m_rotational)
        return m_multi.m_rotationalState.t;
    return m_multi.m_secondary ? m_multi.m_secondaryState.t : 0.0f;
}

int32 SplineComponent::GetFrame() const
{
    return m_hasMulti ? Round(CurrentTime()) : 0;
}

int32 SplineComponent::GetFrameCount() const
{
    if (!m_hasMulti)
        return 0;
    const SplineHeader* first = m_multi.m_positional ? static_cast<const SplineHeader*>(m_multi.m_positional)
                                : m_multi.m_rotational ? static_cast<const SplineHeader*>(m_multi.m_rotational)
                                                       : static_cast<const SplineHeader*>(m_multi.m_secondary);
    return first ? Round(first->count) : 0;
}

int32 SplineComponent::GetPlayMode() const
{
    if (m_modeFlags & kModeOnce)
        return 1;
    if (m_modeFlags & kModeLoop)
        return 2;
    if (m_modeFlags & kModeLoopCount)
        return 3;
    if (m_modeFlags & kModeBackAndForth)
        return 4;
    return 0;
}

void SplineComponent::Start()
{
    m_stateFlags |= kStatePlaying;
    m_modeFlags |= kModePlaying;
}

void SplineComponent::Stop()
{
    StopPlaying();
}

void SplineComponent::StopPlaying()
{
    m_stateFlags &= ~uint32(kStatePlaying);
    m_modeFlags &= uint16(~kModePlaying);
}

void SplineComponent::SetClip(int16 start, int16 end)
{
    if (!m_hasMulti)
        return;
    m_modeFlags |= kModeClip;
    m_clipStart = start;
    m_clipEnd = end;
}

void SplineComponent::SetSplinePlayBits(int32 mode)
{
    static const uint8 kBits[5] = {0, 1, 2, 4, 1};
    const uint8 bits = mode >= 0 && mode <= 4 ? kBits[mode] : 0;
    SetPlayBits(m_multi.m_positional, bits);
    SetPlayBits(m_multi.m_rotational, bits);
    SetPlayBits(m_multi.m_secondary, bits);
    static const uint16 kModes[5] = {0, kModeOnce, kModeLoop, kModeLoopCount, kModeBackAndForth};
    m_modeFlags = uint16((m_modeFlags & ~kModeMask) | (mode >= 0 && mode <= 4 ? kModes[mode] : 0));
}

void SplineComponent::SetPlayMode(int32 mode)
{
    const int32 old = GetPlayMode();
    if (!m_hasMulti || mode == old)
        return;
    SetSplinePlayBits(mode);
    if (m_eventTarget)
        RaiseEvent(kEventPlayModeChanged, mode, old);
}

void SplineComponent::SetDirection(int32 direction)
{
    KIV_ASSERT_MSG(direction != 0, "direction != 0");
    if (direction == GetDirection())
        return;
    if (direction < 1)
    {
        m_stateFlags |= kStateReverse;
        m_modeFlags |= kModeReverse;
    }
    else
    {
        m_stateFlags &= ~uint32(kStateReverse);
        m_modeFlags &= uint16(~kModeReverse);
    }
    RaiseEvent(kEventDirectionChanged, direction, 0);
}

void SplineComponent::ToggleDirection()
{
    SetDirection(-GetDirection());
}

void SplineComponent::AssertNotRigidBody() const
{
    KIV_ASSERT_MSG(!(s_hooks.isRigidBody && s_hooks.isRigidBody(m_owner)),
                   "!((*m_instance->object).objectVUVData->m_objectFlags.rigidbody)");
}

void SplineComponent::ApplySplines(bool moveCollision, bool setOld)
{
    AssertNotRigidBody();
    Vector3 position, scale;
    const bool hasScale = m_multi.m_secondary != nullptr;
    if (hasScale)
        scale = m_multi.GetScaling();
    if (m_multi.m_rotational)
    {
        m_matrix.SetRotationFromQuat(m_multi.GetRotation());
        m_stateFlags |= kStateOrientation;
    }
    if (m_multi.m_positional)
        position = m_multi.GetPosition();
    if (s_hooks.apply)
        s_hooks.apply(m_owner, m_multi.m_positional ? &position : nullptr, setOld, moveCollision,
                      m_multi.m_rotational ? &m_matrix : nullptr, hasScale ? &scale : nullptr);
}

void SplineComponent::ApplyToInstance()
{
    if (m_hasMulti)
        ApplySplines(false, true);
}

void SplineComponent::SetFrame(int32 frame)
{
    if (!m_hasMulti)
        return;
    const int32 n = GetFrameCount();
    const float t = float(frame < 0 || frame > n ? n : frame);
    m_multi.SetTime(t);
    ApplySplines(true, false);
}

bool SplineComponent::Advance(int32 direction)
{
    KIV_ASSERT_MSG(direction == -1 || direction == 0 || direction == 1,
                   "direction == -1 || direction == 0 || direction == 1");
    const float step = s_hooks.frameStep ? s_hooks.frameStep() : 1.0f;
    const bool ended = m_multi.Advance(float(direction) * step);
    ApplySplines(false, false);
    return ended;
}

void SplineComponent::PlayTo(int32 frame)
{
    if (m_hasMulti)
        PlayTo(frame, frame < GetFrame() ? -1 : 1);
}

void SplineComponent::PlayTo(int32 frame, int32 direction)
{
    if (!m_hasMulti)
        return;
    const int32 current = GetFrame();
    if (current == frame)
    {
        SetFrame(frame);
        StopPlaying();
        return;
    }
    m_stateFlags |= kStatePlaying;
    m_modeFlags |= kModePlayTo | kModePlaying;
    m_playTo = int16(frame);
    SetDirection(direction);
    if ((direction == 1 && frame < current) || (direction != 1 && frame > current))
        SetPlayMode(2);
}

void SplineComponent::RaiseEvent(int32 event, int32 a, int32 b)
{
    if (s_hooks.event)
        s_hooks.event(m_owner, m_eventTarget, event, a, b);
}

uint16 SplineComponent::RefreshModeFlags()
{
    m_modeFlags = uint16((m_modeFlags & ~(kModeReverse | kModePlaying)) |
                         ((m_stateFlags & kStateReverse) ? kModeReverse : 0) |
                         ((m_stateFlags & kStatePlaying) ? kModePlaying : 0));
    return m_modeFlags;
}

void SplineComponent::Update()
{
    const int32 d = (m_stateFlags & kStatePlaying) ? GetDirection() : 0;
    const int32 prev = GetFrame();
    const bool ended = Advance(d);
    const int32 cur = GetFrame();
    const int32 n = GetFrameCount();
    bool endReached = ended;
    bool skipToRanges = false;
    if (m_modeFlags & kModePlayTo)
    {
        const int32 t = m_playTo;
        bool reached;
        if (d > 0)
        {
            const int32 p = prev > n ? n : prev;
            reached = (p <= t && t <= cur) || (cur < p && t <= cur && p <= t + n);
        }
        else
            reached = (cur <= t && t <= prev) || (cur <= t && prev < cur && prev + n >= t) || cur >= n;
        if (reached)
        {
            StopPlaying();
            SetFrame(t);
            m_modeFlags &= uint16(~kModePlayTo);
            skipToRanges = true;
        }
    }
    else if (m_modeFlags & kModeClip)
    {
        const int32 s = m_clipStart > 0 ? m_clipStart : 0;
        const int32 e = (m_clipEnd == -1 || m_clipEnd > n) ? n : m_clipEnd;
        const bool forward = d == 1;
        const bool passed = forward ? ((prev <= e && e <= cur) || cur < s) : ((prev >= s && s >= cur) || cur > e);
        const int32 edge = forward ? e : s, other = forward ? s : e;
        if (passed)
        {
            if (m_modeFlags & kModeBackAndForth)
            {
                SetFrame(edge);
                ToggleDirection();
            }
            else if (m_modeFlags & kModeLoop)
            {
                SetFrame(other);
                RaiseEvent(kEventLooped, edge, other);
            }
            else if ((m_modeFlags & kModeLoopCount) && m_loopCount > 0)
            {
                SetFrame(other);
                --m_loopCount;
                RaiseEvent(kEventLooped, edge, other);
            }
            else
            {
                SetFrame(edge);
                endReached = true;
            }
        }
    }
    if (!skipToRanges && endReached)
    {
        if (m_modeFlags & kModeBackAndForth)
            SetDirection(-GetDirection());
        else if ((m_modeFlags & kModeLoopCount) && m_loopCount > 0)
        {
            --m_loopCount;
            SetFrame(d == 1 ? 0 : n);
        }
        else if (!(m_modeFlags & kModeLoop))
            StopPlaying();
    }
    if (!m_eventTarget)
        return;
    const int32 now = GetFrame();
    for (const Range& r : m_ranges)
    {
        const bool wasIn = prev >= r.first && prev <= r.last;
        const bool isIn = now >= r.first && now <= r.last;
        if (!wasIn && isIn)
            RaiseEvent(kEventRangeEnter, int32(r.id), GetDirection());
        else if (wasIn && !isIn)
            RaiseEvent(kEventRangeExit, int32(r.id), GetDirection());
    }
}

void SplineComponent::SetupFromIntro(const IntroSplineData& data)
{
    SetSplines(data.positional, data.rotational, data.scaling);
    if (!m_hasMulti)
        return;
    m_modeFlags = 0;
    SetFrame(0);
    const uint8 mode = data.playMode & 0xF;
    if (mode == 1 || mode == 2 || mode == 4 || mode == 8)
        Start();
    else
        Stop();
    SetDirection((data.flags & IntroSplineData::kReverse) ? -1 : 1);
    if (data.flags & IntroSplineData::kPlayTo)
        PlayTo(data.targetFrame);
    if (data.flags & IntroSplineData::kClip)
        SetClip(data.clipStart, data.clipEnd);
    switch (mode)
    {
    case 1:
        SetPlayMode(1);
        break;
    case 2:
        SetPlayMode(2);
        break;
    case 4:
        SetPlayMode(3);
        break;
    case 8:
        SetPlayMode(4);
        break;
    default:
        break;
    }
}

void SplineComponent::SetupFromSaved(uint16 modeFlags, int32 frame, int16 clipStart, int16 clipEnd)
{
    if (!m_hasMulti)
        return;
    SetFrame(frame);
    ApplySplines(false, true); // the old position follows: no sweep from the birth place
    m_modeFlags = modeFlags;
    m_clipStart = clipStart;
    m_clipEnd = clipEnd;
    m_stateFlags = (m_stateFlags & ~uint32(kStateReverse | kStatePlaying)) |
                   ((modeFlags & kModeReverse) ? kStateReverse : 0u) | ((modeFlags & kModePlaying) ? kStatePlaying : 0u);
    // The saved play mode governs the splines' wrap and clamp, without an event.
    SetSplinePlayBits(GetPlayMode());
}
} // namespace kiv
