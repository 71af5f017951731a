#include "kivRender/culling/CullingShapes.h"

#include "culling/CullingMath.h"
#include "kivMath/Math.h"
#include "kivRender/culling/BasicCullingVolume.h"

#include <algorithm>

namespace kiv
{
using cullmath::Dot;

CullingCone::CullingCone()
    : m_origin(0.0f, 0.0f, 0.0f, 0.0f), m_axis(0.0f, 0.0f, -1.0f, 0.0f), m_farRadius(0.0f), m_length(0.0f),
      m_nearRadius(0.0f), m_apexOffset(0.0f), m_lengthSq(0.0f), m_farRadiusSq(0.0f), m_cosSqHalfAngle(0.0f),
      m_sinSqHalfAngle(0.0f), m_slantCos(0.0f), m_slantSin(0.0f)
{
    SetDimensions(1.0f, 1.0f);
}

void CullingCone::SetDimensions(float farRadius, float length)
{
    m_farRadius = farRadius;
    m_length = length;
    const float spread = farRadius - m_nearRadius;
    m_apexOffset = length * m_nearRadius / spread;
    m_lengthSq = length * length;
    m_farRadiusSq = farRadius * farRadius;
    m_cosSqHalfAngle = m_lengthSq / (m_lengthSq + spread * spread);
    m_sinSqHalfAngle = 1.0f - m_cosSqHalfAngle;
    const float range = m_apexOffset + length;
    m_slantCos = range * Sqrt(m_cosSqHalfAngle);
    m_slantSin = range * Sqrt(m_sinSqHalfAngle);
}

void CullingCone::Setup(const Vector3& origin, const Vector3& axis, float length, float farRadius, float nearRadius)
{
    m_origin = origin;
    m_axis = Vector3(axis.x, axis.y, axis.z, 0.0f);
    m_nearRadius = nearRadius;
    SetDimensions(farRadius, length);
}

CullingBox CullingBox::FromAabb(const CullingAabb& aabb)
{
    const Vector3& e = aabb.m_halfExtent;
    const Vector3& c = aabb.m_centre;
    return CullingBox(Matrix(Vector3(e.x, 0.0f, 0.0f, 0.0f), Vector3(0.0f, e.y, 0.0f, 0.0f),
                             Vector3(0.0f, 0.0f, e.z, 0.0f), Vector3(c.x, c.y, c.z, 1.0f)));
}

Vector3 GetInterval(const CullingSphere& sphere, const Vector3& axis)
{
    const float c = Dot(sphere.m_sphere, axis);
    return Vector3(c - sphere.m_sphere.w, c + sphere.m_sphere.w, 0.0f, 0.0f);
}

Vector3 GetInterval(const CullingCylinder& cylinder, const Vector3& axis)
{
    const float p = Dot(cylinder.m_base, axis);
    const float c = Dot(cylinder.m_axis, axis);
    // Half width of the cap discs; rounding may put c^2 a hair above 1.
    const float e = cylinder.m_radius * std::sqrt(std::max(0.0f, 1.0f - c * c));
    if (c > 0.0f)
        return Vector3(p - e, p + cylinder.m_length * c + e, 0.0f, 0.0f);
    return Vector3(p + cylinder.m_length * c - e, p + e, 0.0f, 0.0f);
}

Vector3 GetInterval(const CullingBox& box, const Vector3& axis)
{
    const float c = Dot(box.m_box.GetRow(3), axis);
    const float e = cullmath::BoxRadius(box, axis);
    return Vector3(c - e, c + e, 0.0f, 0.0f);
}

// The exact extent of the cone with a spherical far cap (radius `range` around
// the apex) and a flat near cap. With phi the angle between the axis and `a`,
// the maximum lies on the spherical cap while phi <= theta, on the far rim
// circle (axial slantCos, radius slantSin from the apex) while phi <= 90 deg +
// theta, and on the near rim beyond that; the minimum is the maximum along -a.
Vector3 GetInterval(const CullingCone& cone, const Vector3& a)
{
    const float p = Dot(cone.m_origin, a);
    const float c = Dot(cone.m_axis, a);
    const float c2 = c * c;
    const float s = std::sqrt(std::fabs(1.0f - c2));
    const float sign = c >= 0.0f ? 1.0f : -1.0f;
    const float A = cone.m_slantCos;
    const float B = cone.m_slantSin;
    const float off = cone.m_apexOffset;
    const float range = cone.m_length + off;
    const float rn = cone.m_nearRadius;
    const float cos2 = cone.m_cosSqHalfAngle;
    const float sin2 = cone.m_sinSqHalfAngle;

    float lo = 0.0f;
    float hi = 0.0f;
    bool side = false;
    if (sin2 > cos2) // wider than 90 degrees
    {
        if (c2 >= sin2)
        {
            lo = p - s * rn * sign;
            hi = range * sign + p - off * c;
        }
        else if (c2 < cos2)
        {
            side = true;
        }
        else
        {
            lo = p + range * sign - off * c;
            hi = c >= 0.0f ? p + A * c - s * B - off * c : s * B + p + c * A - off * c;
        }
    }
    else
    {
        if (c2 >= cos2)
        {
            lo = p - s * rn * sign;
            hi = range * sign + p - off * c;
        }
        else if (c2 < sin2)
        {
            side = true;
        }
        else
        {
            lo = p - sign * s * rn;
            hi = c < 0.0f ? p + c * A - s * B - off * c : s * B + p + c * A - off * c;
        }
    }
    if (side)
    {
        if (c == 0.0f)
        {
            lo = p - B;
            hi = p + B;
        }
        else
        {
            const float m = A * c + p - off * c;
            lo = m - s * B;
            hi = m + s * B;
        }
    }
    return Vector3(std::min(lo, hi), std::max(lo, hi), 0.0f, 0.0f);
}
} // namespace kiv
