#pragma once
// The corner and side-plane stages shared by the cone and cylinder box
// classifications (private to the module). A box shape supplies its eight
// corners and its minimum along a direction.

#include "culling/CullingMath.h"
#include "kivRender/culling/CullingTypes.h"

#include <cmath>

namespace kiv
{
namespace cullmath
{
struct OrientedBoxShape
{
    const CullingBox& m_box;
    Vector3 Corner(int k) const { return BoxCorner(m_box, k); }
    float MinAlong(const Vector3& s) const { return Dot(m_box.GetCentre(), s) - BoxRadius(m_box, s); }
};

struct AabbShape
{
    const CullingAabb& m_aabb;
    Vector3 Corner(int k) const { return AabbCorner(m_aabb, k); }
    float MinAlong(const Vector3& s) const { return Dot(m_aabb.m_centre, s) - AabbRadius(m_aabb.m_halfExtent, s); }
};

// The cone with a spherical far cap as the classifications see it.
struct ConeCornerParams
{
    Vector3 m_apex;
    Vector3 m_axis;
    float m_rangeSq;
    float m_cosSq;
    float m_tan;
    float m_apexOffset;
};

// Corners first: all inside -> Inside, a mix -> Intersecting. With no corner
// inside, the plane through the apex tangent to the cone along the side nearest
// each corner may separate the box (its outward normal in the corner's
// half-plane is s = v - (t + w tan) a); otherwise Intersecting.
template <class Shape>
CullingResult ClassifyConeCorners(const ConeCornerParams& cone, const Shape& shape)
{
    Vector3 v[8];
    float t[8];
    int inside = 0;
    for (int k = 0; k < 8; ++k)
    {
        v[k] = Xyz(shape.Corner(k)) - Xyz(cone.m_apex);
        t[k] = Dot(v[k], cone.m_axis);
        const float vv = v[k].LengthSq3();
        const bool in = cone.m_apexOffset < t[k] && vv < cone.m_rangeSq && vv * cone.m_cosSq < t[k] * t[k];
        inside += in ? 1 : 0;
        if (inside != 0 && inside != k + 1)
            return CullingResult::Intersecting;
    }
    if (inside == 8)
        return CullingResult::Inside;
    for (int k = 0; k < 8; ++k)
    {
        const Vector3 radial = cone.m_axis * t[k] - v[k];
        const float w = std::sqrt(radial.LengthSq3());
        const Vector3 s = v[k] - cone.m_axis * (t[k] + w * cone.m_tan);
        if (shape.MinAlong(s) > Dot(s, cone.m_apex))
            return CullingResult::Outside;
    }
    return CullingResult::Intersecting;
}

// The same for a cylinder: corners on the surface count as inside; the side
// plane of each corner is tangent to the cylinder along the line nearest it.
struct CylinderCornerParams
{
    Vector3 m_base;
    Vector3 m_axis;
    float m_length;
    float m_radius;
    float m_radiusSq;
};

template <class Shape>
CullingResult ClassifyCylinderCorners(const CylinderCornerParams& cylinder, const Shape& shape)
{
    Vector3 v[8];
    float t[8];
    int inside = 0;
    for (int k = 0; k < 8; ++k)
    {
        v[k] = Xyz(shape.Corner(k)) - Xyz(cylinder.m_base);
        t[k] = Dot(v[k], cylinder.m_axis);
        const bool in = 0.0f <= t[k] && t[k] <= cylinder.m_length &&
                        (cylinder.m_axis * t[k] - v[k]).LengthSq3() - cylinder.m_radiusSq <= 0.0f;
        inside += in ? 1 : 0;
        if (inside != 0 && inside != k + 1)
            return CullingResult::Intersecting;
    }
    if (inside == 8)
        return CullingResult::Inside;
    for (int k = 0; k < 8; ++k)
    {
        const Vector3 s = v[k] - cylinder.m_axis * t[k];
        const float w = std::sqrt(s.LengthSq3());
        if (shape.MinAlong(s) > Dot(s, cylinder.m_base) + w * cylinder.m_radius)
            return CullingResult::Outside;
    }
    return CullingResult::Intersecting;
}
} // namespace cullmath
} // namespace kiv
