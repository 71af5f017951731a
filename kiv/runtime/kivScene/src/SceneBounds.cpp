#include "kivScene/SceneBounds.h"

#include <cmath>

namespace kiv
{
namespace
{
const float kHugeFloat = 3.4028235e38f;

float AbsDot3(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z);
}
} // namespace

SceneBounds SceneBounds::Sphere(const Vector3& centre, float radius)
{
    SceneBounds b;
    b.m_kind = kSphere;
    b.m_centre = Vector3(centre.x, centre.y, centre.z, radius);
    return b;
}

SceneBounds SceneBounds::AABB(const Vector3& centre, const Vector3& halfExtents)
{
    SceneBounds b;
    b.m_kind = kBox;
    b.m_centre = Vector3(centre.x, centre.y, centre.z, 1.0f);
    b.m_axes[0] = Vector3(halfExtents.x, 0, 0, 0);
    b.m_axes[1] = Vector3(0, halfExtents.y, 0, 0);
    b.m_axes[2] = Vector3(0, 0, halfExtents.z, 0);
    return b;
}

SceneBounds SceneBounds::Infinite()
{
    SceneBounds b;
    b.m_kind = kInfinite;
    return b;
}

void SceneBounds::Interval(const Vector3& n, float* lo, float* hi) const
{
    const float c = n.x * m_centre.x + n.y * m_centre.y + n.z * m_centre.z;
    switch (m_kind)
    {
    case kSphere:
        *lo = c - m_centre.w;
        *hi = c + m_centre.w;
        return;
    case kBox:
    {
        const float e = AbsDot3(n, m_axes[0]) + AbsDot3(n, m_axes[1]) + AbsDot3(n, m_axes[2]);
        *lo = c - e;
        *hi = c + e;
        return;
    }
    case kInfinite:
        *lo = -kHugeFloat;
        *hi = kHugeFloat;
        return;
    default:
        *lo = kHugeFloat;
        *hi = -kHugeFloat;
        return;
    }
}

float SceneBounds::BoundingRadius() const
{
    switch (m_kind)
    {
    case kSphere:
        return m_centre.w;
    case kBox:
        return (m_axes[0] + m_axes[1] + m_axes[2]).Length3();
    case kInfinite:
        return kHugeFloat;
    default:
        return 0.0f;
    }
}

float SceneBounds::Distance(const Vector3& p) const
{
    switch (m_kind)
    {
    case kSphere:
    {
        const float d = (p - m_centre).Length3() - m_centre.w;
        return d > 0.0f ? d : 0.0f;
    }
    case kBox:
    {
        // Clamp the point into the box along each half axis.
        Vector3 h = p - m_centre;
        h.w = 0.0f;
        Vector3 rest = h;
        for (int i = 0; i < 3; ++i)
        {
            const float len2 = m_axes[i].LengthSq3();
            if (len2 <= 0.0f)
                continue;
            float t = Dot3Scalar(m_axes[i], h) / len2;
            t = t < -1.0f ? -1.0f : (t > 1.0f ? 1.0f : t);
            rest -= m_axes[i] * t;
        }
        return rest.Length3();
    }
    case kInfinite:
        return 0.0f;
    default:
        return kHugeFloat;
    }
}

bool SceneBounds::Contains(const Vector3& p) const
{
    if (m_kind == kInfinite)
        return true;
    if (m_kind == kSphere || m_kind == kBox)
        return Distance(p) <= 0.0f;
    return false;
}

bool SceneBounds::OverlapsBox(const Vector3& centre, const Vector3& halfExtents) const
{
    if (m_kind == kInfinite)
        return true;
    if (m_kind == kEmpty)
        return false;
    if (m_kind == kSphere)
    {
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float v = m_centre[i] - centre[i];
            const float e = halfExtents[i];
            const float excess = v > e ? v - e : (v < -e ? -e - v : 0.0f);
            d2 += excess * excess;
        }
        return d2 <= m_centre.w * m_centre.w;
    }
    // Oriented box against an axis-aligned box: the three world axes and the
    // box's own three axes separate (edge axes are left out: a conservative answer).
    static const Vector3 kWorldAxes[3] = {Vector3(1, 0, 0, 0), Vector3(0, 1, 0, 0), Vector3(0, 0, 1, 0)};
    for (int i = 0; i < 3; ++i)
    {
        float lo, hi;
        Interval(kWorldAxes[i], &lo, &hi);
        if (hi < centre[i] - halfExtents[i] || lo > centre[i] + halfExtents[i])
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        const float len = m_axes[i].Length3();
        if (len <= 0.0f)
            continue;
        const Vector3 n = m_axes[i] * (1.0f / len);
        float lo, hi;
        Interval(n, &lo, &hi);
        const float c = Dot3Scalar(n, centre);
        const float e = std::fabs(n.x) * halfExtents.x + std::fabs(n.y) * halfExtents.y + std::fabs(n.z) * halfExtents.z;
        if (hi < c - e || lo > c + e)
            return false;
    }
    return true;
}

bool SceneBounds::Overlaps(const SceneBounds& other) const
{
    if (m_kind == kEmpty || other.m_kind == kEmpty)
        return false;
    if (m_kind == kInfinite || other.m_kind == kInfinite)
        return true;
    if (m_kind == kSphere && other.m_kind == kSphere)
    {
        const float r = m_centre.w + other.m_centre.w;
        Vector3 d = m_centre - other.m_centre;
        d.w = 0.0f;
        return d.LengthSq3() <= r * r;
    }
    if (m_kind == kSphere)
        return other.Distance(m_centre) <= m_centre.w;
    if (other.m_kind == kSphere)
        return Distance(other.m_centre) <= other.m_centre.w;
    // Box against box: the six face axes (conservative without edge axes).
    const SceneBounds* boxes[2] = {this, &other};
    for (int b = 0; b < 2; ++b)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float len = boxes[b]->m_axes[i].Length3();
            if (len <= 0.0f)
                continue;
            const Vector3 n = boxes[b]->m_axes[i] * (1.0f / len);
            float lo0, hi0, lo1, hi1;
            Interval(n, &lo0, &hi0);
            other.Interval(n, &lo1, &hi1);
            if (hi0 < lo1 || hi1 < lo0)
                return false;
        }
    }
    return true;
}

void SceneBounds::Translate(const Vector3& offset)
{
    if (m_kind == kSphere || m_kind == kBox)
    {
        m_centre.x += offset.x;
        m_centre.y += offset.y;
        m_centre.z += offset.z;
    }
}
} // namespace kiv
