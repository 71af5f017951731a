// Oriented and axis-aligned boxes against spheres, cones and cylinders.
#include "kivRender/culling/CullingIntersection.h"

#include "culling/CullingConeCorners.h"
#include "culling/CullingMath.h"
#include "kivMath/VectorConstants.h"

#include <cmath>

namespace kiv
{
using cullmath::Dot;
using cullmath::Separated;

namespace
{
// World axes in the order the classifications reject on them.
const Vector3 kCullWorldAxes[3] = {VecConst::kAxisX, VecConst::kAxisY, VecConst::kAxisZ};

cullmath::ConeCornerParams ConeCorners(const CullingCone& cone)
{
    const float range = cone.m_length + cone.m_apexOffset;
    return cullmath::ConeCornerParams{cone.GetApex(), cone.m_axis, range * range, cone.m_cosSqHalfAngle,
                                      cone.m_farRadius / range, cone.m_apexOffset};
}

cullmath::ConeCornerParams ConeCorners(const CullingPreparedCone& cone)
{
    return cullmath::ConeCornerParams{cone.m_apex,           cone.m_axis,         cone.m_rangeSq,
                                      cone.m_cosSqHalfAngle, cone.m_tanHalfAngle, cone.m_apexOffset};
}

// Steps shared by the box-cone and box-cylinder overlap tests: the box against
// the shape's extent along its own axis, then along each box axis.
template <class Shape>
bool BoxMeetsAxialShape(const CullingBox& box, const Shape& shape, const Vector3& start, const Vector3& axis,
                        float length)
{
    const Vector3 along = GetInterval(box, axis);
    const float s = Dot(start, axis);
    if (Separated(along.x, along.y, s, s + length))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3& u = box.m_box.GetRow(i);
        Vector3 n = cullmath::Xyz(u);
        n.SafeNormalize3();
        const float c = Dot(box.GetCentre(), n);
        const float e = Dot(u, n);
        const Vector3 shapeAlong = GetInterval(shape, n);
        if (Separated(c - e, c + e, shapeAlong.x, shapeAlong.y))
            return false;
    }
    return true;
}
} // namespace

bool Intersects(const CullingBox& box, const CullingCone& cone)
{
    return BoxMeetsAxialShape(box, cone, cone.m_origin, cone.m_axis, cone.m_length);
}

// The box axes are normalised exactly: the cylinder's extent is not linear in
// the length of the axis, so an approximate normal could separate shapes that touch.
bool Intersects(const CullingBox& box, const CullingCylinder& cylinder)
{
    return BoxMeetsAxialShape(box, cylinder, cylinder.m_base, cylinder.m_axis, cylinder.m_length);
}

bool Intersects(const CullingBox& box, const CullingBox& volumeBox)
{
    const Vector3 corner = box.m_box.GetRow(0) + box.m_box.GetRow(1) + box.m_box.GetRow(2);
    return Intersects(CullingSphere(box.GetCentre(), corner.Length3()), volumeBox);
}

CullingResult Classify(const CullingBox& box, const CullingCone& cone)
{
    const Vector3 half = cullmath::BoxWorldHalfExtent(box);
    const Vector3& m = box.GetCentre();
    for (int i = 0; i < 3; ++i)
    {
        const Vector3 coneAlong = GetInterval(cone, kCullWorldAxes[i]);
        if (Separated(m[i] - half[i], m[i] + half[i], coneAlong.x, coneAlong.y))
            return CullingResult::Outside;
    }
    const Vector3 along = GetInterval(box, cone.m_axis);
    const float s = Dot(cone.m_axis, cone.m_origin);
    if (Separated(along.x, along.y, s, s + cone.m_length))
        return CullingResult::Outside;
    return cullmath::ClassifyConeCorners(ConeCorners(cone), cullmath::OrientedBoxShape{box});
}

CullingResult Classify(const CullingBox& box, const CullingPreparedCone& cone)
{
    const Vector3 half = cullmath::BoxWorldHalfExtent(box);
    const Vector3& m = box.GetCentre();
    for (int i = 0; i < 3; ++i)
        if (Separated(m[i] - half[i], m[i] + half[i], cone.m_boundsMin[i], cone.m_boundsMax[i]))
            return CullingResult::Outside;
    const Vector3 along = GetInterval(box, cone.m_axis);
    if (Separated(along.x, along.y, cone.m_boundsMin.w, cone.m_boundsMax.w))
        return CullingResult::Outside;
    return cullmath::ClassifyConeCorners(ConeCorners(cone), cullmath::OrientedBoxShape{box});
}

CullingResult Classify(const CullingAabb& aabb, const CullingSphere& sphere)
{
    const Vector3 d = sphere.GetCentre() - cullmath::Xyz(aabb.m_centre);
    const Vector3& e = aabb.m_halfExtent;
    const float r2 = sphere.m_sphere.w * sphere.m_sphere.w;
    float excess = 0.0f;
    float farthest = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float clamped = std::fmin(std::fmax(d[i], -e[i]), e[i]);
        excess += (d[i] - clamped) * (d[i] - clamped);
        const float f = (d[i] > 0.0f ? -e[i] : e[i]) - d[i];
        farthest += f * f;
    }
    if (excess > r2)
        return CullingResult::Outside;
    return r2 > farthest ? CullingResult::Inside : CullingResult::Intersecting;
}

namespace
{
// World axes and the shape's own axis for the axis-aligned classifications.
bool AabbApartFromBounds(const CullingAabb& aabb, const Vector3& boundsMin, const Vector3& boundsMax)
{
    for (int i = 0; i < 3; ++i)
        if (Separated(aabb.m_centre[i] - aabb.m_halfExtent[i], aabb.m_centre[i] + aabb.m_halfExtent[i], boundsMin[i],
                      boundsMax[i]))
            return true;
    return false;
}

bool AabbApartAlongAxis(const CullingAabb& aabb, const Vector3& axis, float start, float end)
{
    const float c = Dot(aabb.m_centre, axis);
    const float e = cullmath::AabbRadius(aabb.m_halfExtent, axis);
    return Separated(c - e, c + e, start, end);
}

template <class Shape>
bool AabbApartFromShapeBounds(const CullingAabb& aabb, const Shape& shape)
{
    Vector3 lo;
    Vector3 hi;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3 along = GetInterval(shape, kCullWorldAxes[i]);
        lo[i] = along.x;
        hi[i] = along.y;
    }
    return AabbApartFromBounds(aabb, lo, hi);
}

// The world axes, then the shape's own axis from its start over its length.
template <class Shape>
bool AabbApartFromAxialShape(const CullingAabb& aabb, const Shape& shape, const Vector3& start, const Vector3& axis,
                             float length)
{
    if (AabbApartFromShapeBounds(aabb, shape))
        return true;
    const float s = Dot(axis, start);
    return AabbApartAlongAxis(aabb, axis, s, s + length);
}
} // namespace

CullingResult Classify(const CullingAabb& aabb, const CullingCone& cone)
{
    if (AabbApartFromAxialShape(aabb, cone, cone.m_origin, cone.m_axis, cone.m_length))
        return CullingResult::Outside;
    return cullmath::ClassifyConeCorners(ConeCorners(cone), cullmath::AabbShape{aabb});
}

CullingResult Classify(const CullingAabb& aabb, const CullingPreparedCone& cone)
{
    if (AabbApartFromBounds(aabb, cone.m_boundsMin, cone.m_boundsMax) ||
        AabbApartAlongAxis(aabb, cone.m_axis, cone.m_boundsMin.w, cone.m_boundsMax.w))
        return CullingResult::Outside;
    return cullmath::ClassifyConeCorners(ConeCorners(cone), cullmath::AabbShape{aabb});
}

CullingResult Classify(const CullingAabb& aabb, const CullingCylinder& cylinder)
{
    if (AabbApartFromAxialShape(aabb, cylinder, cylinder.m_base, cylinder.m_axis, cylinder.m_length))
        return CullingResult::Outside;
    const cullmath::CylinderCornerParams params{cylinder.m_base, cylinder.m_axis, cylinder.m_length,
                                                cylinder.m_radius, cylinder.m_radius * cylinder.m_radius};
    return cullmath::ClassifyCylinderCorners(params, cullmath::AabbShape{aabb});
}

CullingResult Classify(const CullingAabb& aabb, const CullingPreparedCylinder& cylinder)
{
    const float k = Dot(cylinder.m_base, cylinder.m_axis);
    if (AabbApartFromBounds(aabb, cylinder.m_boundsMin, cylinder.m_boundsMax) ||
        AabbApartAlongAxis(aabb, cylinder.m_axis, k, k + cylinder.m_length))
        return CullingResult::Outside;
    const cullmath::CylinderCornerParams params{cylinder.m_base, cylinder.m_axis, cylinder.m_length,
                                                cylinder.m_radius, cylinder.m_radiusSq};
    return cullmath::ClassifyCylinderCorners(params, cullmath::AabbShape{aabb});
}
} // namespace kiv
