#include "kivAnim/SplineComponent.h"

namespace kiv
{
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
} // namespace kiv
