#pragma once
// Small vector helpers shared by the culling sources (private to the module).

#include "kivMath/Vector3.h"
#include "kivRender/culling/CullingShapes.h"

#include <cmath>

namespace kiv
{
namespace cullmath
{
// The single-precision epsilon.
constexpr float kEpsilon = 1.1920929e-7f;

inline float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3 Abs3(const Vector3& v)
{
    return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f);
}

inline Vector3 Xyz(const Vector3& v)
{
    return Vector3(v.x, v.y, v.z, 0.0f);
}

// Half width of an oriented box's projection on `axis` (any length).
inline float BoxRadius(const CullingBox& box, const Vector3& axis)
{
    return std::fabs(Dot(box.m_box.GetRow(0), axis)) + std::fabs(Dot(box.m_box.GetRow(1), axis)) +
           std::fabs(Dot(box.m_box.GetRow(2), axis));
}

// Half width of an axis-aligned box's projection on `axis`: dot(|axis|, e).
inline float AabbRadius(const Vector3& halfExtent, const Vector3& axis)
{
    return std::fabs(axis.x) * halfExtent.x + std::fabs(axis.y) * halfExtent.y + std::fabs(axis.z) * halfExtent.z;
}

// World half extent of an oriented box: |u0| + |u1| + |u2| per component.
inline Vector3 BoxWorldHalfExtent(const CullingBox& box)
{
    return Abs3(box.m_box.GetRow(0)) + Abs3(box.m_box.GetRow(1)) + Abs3(box.m_box.GetRow(2));
}

// True when [aMin, aMax] and [bMin, bMax] are apart (one's maximum below the other's minimum).
inline bool Separated(float aMin, float aMax, float bMin, float bMax)
{
    return aMax < bMin || bMax < aMin;
}

// Corner k (0..7) of an oriented box in the order (-,-,-), (+,-,-), (+,+,-),
// (-,+,-), then the same with +z.
inline Vector3 BoxCorner(const CullingBox& box, int k)
{
    const float sx = (k == 1 || k == 2 || k == 5 || k == 6) ? 1.0f : -1.0f;
    const float sy = ((k & 3) >= 2) ? 1.0f : -1.0f;
    const float sz = k >= 4 ? 1.0f : -1.0f;
    return box.m_box.GetRow(3) + box.m_box.GetRow(0) * sx + box.m_box.GetRow(1) * sy + box.m_box.GetRow(2) * sz;
}

inline Vector3 AabbCorner(const CullingAabb& aabb, int k)
{
    const float sx = (k == 1 || k == 2 || k == 5 || k == 6) ? 1.0f : -1.0f;
    const float sy = ((k & 3) >= 2) ? 1.0f : -1.0f;
    const float sz = k >= 4 ? 1.0f : -1.0f;
    return Vector3(aabb.m_centre.x + sx * aabb.m_halfExtent.x, aabb.m_centre.y + sy * aabb.m_halfExtent.y,
                   aabb.m_centre.z + sz * aabb.m_halfExtent.z, 0.0f);
}
} // namespace cullmath
} // namespace kiv
