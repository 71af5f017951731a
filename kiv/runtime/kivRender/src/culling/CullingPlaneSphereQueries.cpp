// Plane, sphere and point tests of the single shapes.
#include "kivRender/culling/CullingIntersection.h"

#include "culling/CullingMath.h"

#include <algorithm>
#include <cmath>

namespace kiv
{
using cullmath::Dot;

bool IsInFront(const CullingPlane& plane, const Vector3& point)
{
    return Dot(plane, point) - plane.w > 0.0f;
}

bool IsInFront(const CullingPlane& plane, const CullingSphere& sphere)
{
    return IsEntirelyInFront(plane, sphere);
}

bool IsEntirelyInFront(const CullingPlane& plane, const CullingSphere& sphere)
{
    return Dot(plane, sphere.m_sphere) > plane.w + sphere.m_sphere.w;
}

// The near cap disc reaches up to its radius behind its centre, so the origin
// must be in front by the near radius (a pointed cone needs just its apex in
// front); the far cap reaches at most the far radius behind its centre.
bool IsEntirelyInFront(const CullingPlane& plane, const CullingCone& cone)
{
    const float o = Dot(plane, cone.m_origin);
    return o > plane.w + cone.m_nearRadius && o + cone.m_length * Dot(plane, cone.m_axis) > plane.w + cone.m_farRadius;
}

bool IsEntirelyInFront(const CullingPlane& plane, const CullingCylinder& cylinder)
{
    const float k = plane.w + cylinder.m_radius;
    const float b = Dot(plane, cylinder.m_base);
    return b > k && b + cylinder.m_length * Dot(plane, cylinder.m_axis) > k;
}

bool IsEntirelyInFront(const CullingPlane& plane, const CullingBox& box)
{
    return plane.w < GetInterval(box, plane).x;
}

bool Intersects(const CullingSphere& sphere, const CullingSphere& other)
{
    const float r = sphere.m_sphere.w + other.m_sphere.w;
    return (sphere.GetCentre() - other.GetCentre()).LengthSq3() < r * r;
}

bool Intersects(const CullingSphere& sphere, const CullingCone& cone)
{
    const float r = sphere.m_sphere.w;
    const Vector3 v = sphere.GetCentre() - cullmath::Xyz(cone.m_origin);
    const float t = Dot(cone.m_axis, v);
    const float L = cone.m_length;
    if (t >= L)
    {
        // Beyond the far cap plane: only the far cap disc can be reached.
        if (t > L + r)
            return false;
        const float reach = r + cone.m_farRadius;
        return (v - cone.m_axis * L).LengthSq3() < reach * reach;
    }
    if (t < -r)
        return false;
    // The side: the radius at t widened by r / cos(theta).
    const float spread = cone.m_farRadius - cone.m_nearRadius;
    const float hyp = std::sqrt(L * L + spread * spread);
    const float q2 = (v - cone.m_axis * t).LengthSq3();
    const float allowed = (t * spread + hyp * r) / L + cone.m_nearRadius;
    if (q2 >= allowed * allowed)
        return false;
    if (t > -(spread * r) / hyp)
        return true;
    // Behind the near cap: only the near cap disc can be reached.
    const float nearReach = cone.m_nearRadius + r;
    return v.LengthSq3() < nearReach * nearReach;
}

bool Intersects(const CullingSphere& sphere, const CullingCylinder& cylinder)
{
    const Vector3 v = sphere.GetCentre() - cullmath::Xyz(cylinder.m_base);
    const float t = std::min(std::max(Dot(cylinder.m_axis, v), 0.0f), cylinder.m_length);
    const float r = sphere.m_sphere.w + cylinder.m_radius;
    return (v - cylinder.m_axis * t).LengthSq3() < r * r;
}

bool Intersects(const CullingSphere& sphere, const CullingBox& box)
{
    // Offset from the sphere's centre to its closest point of the box.
    const Vector3 h = sphere.GetCentre() - cullmath::Xyz(box.GetCentre());
    Vector3 p = h;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3& u = box.m_box.GetRow(i);
        const float uu = u.LengthSq3();
        const float t = std::min(std::max(Dot(u, h), -uu), uu) / std::max(uu, 1e-32f);
        p -= u * t;
    }
    return p.LengthSq3() < sphere.m_sphere.w * sphere.m_sphere.w;
}

bool ContainsPoint(const CullingSphere& sphere, const Vector3& point)
{
    return (sphere.GetCentre() - cullmath::Xyz(point)).LengthSq3() <= sphere.m_sphere.w * sphere.m_sphere.w;
}

bool ContainsPoint(const CullingCone& cone, const Vector3& point)
{
    const Vector3 v = cullmath::Xyz(point) - cullmath::Xyz(cone.m_origin);
    const float t = Dot(v, cone.m_axis);
    if (t < 0.0f || t >= cone.m_length)
        return false;
    const float radius = cone.m_nearRadius + (t / cone.m_length) * (cone.m_farRadius - cone.m_nearRadius);
    return (v - cone.m_axis * t).LengthSq3() < radius * radius;
}

// The capsule: distance from the point to the closest point of the segment.
bool ContainsPoint(const CullingCylinder& cylinder, const Vector3& point)
{
    const Vector3 v = cullmath::Xyz(point) - cullmath::Xyz(cylinder.m_base);
    const float t = std::min(std::max(Dot(v, cylinder.m_axis), 0.0f), cylinder.m_length);
    return (v - cylinder.m_axis * t).LengthSq3() < cylinder.m_radius * cylinder.m_radius;
}

bool ContainsPoint(const CullingBox& box, const Vector3& point)
{
    const Vector3 h = point - box.GetCentre();
    for (int i = 0; i < 3; ++i)
    {
        const Vector3& u = box.m_box.GetRow(i);
        if (!(std::fabs(Dot(u, h)) < u.LengthSq3()))
            return false;
    }
    return true;
}
} // namespace kiv
