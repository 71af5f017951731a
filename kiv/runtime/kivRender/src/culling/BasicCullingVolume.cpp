#include "kivRender/culling/BasicCullingVolume.h"

#include "culling/CullingMath.h"
#include "kivMath/Math.h"
#include "kivMath/Matrix.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/CullingFrustum.h"

#include <stddef.h>

#include <algorithm>
#include <cmath>

namespace kiv
{
using cullmath::Dot;

BasicCullingVolume::BasicCullingVolume() : m_type(CullingVolumeType::Empty)
{
    static_assert(offsetof(BasicCullingVolume, m_type) == 80, "the kind word follows the five-vector payload");
    static_assert(sizeof(CullingPreparedCone) <= kPayloadSize && sizeof(CullingFrustum) <= kPayloadSize,
                  "every kind fits the payload");
}

BasicCullingVolume::BasicCullingVolume(CullingVolumeType type) : m_type(CullingVolumeType::Empty)
{
    switch (type)
    {
    case CullingVolumeType::Sphere:
        Set(CullingSphere());
        break;
    case CullingVolumeType::Cone:
        Set(CullingCone());
        break;
    case CullingVolumeType::Cylinder:
        Set(CullingCylinder());
        break;
    case CullingVolumeType::Box:
        Set(CullingBox(Matrix::Identity()));
        break;
    case CullingVolumeType::Empty:
    case CullingVolumeType::Infinite:
        m_type = type;
        break;
    default:
        KIV_ASSERT_MSG(false, "Unsupported volume type for construction");
        break;
    }
}

CullingFrustum& BasicCullingVolume::InitFrustum(CullingAllocator* allocator)
{
    CullingFrustum* frustum = new (m_payload) CullingFrustum(allocator);
    m_type = CullingVolumeType::Frustum;
    return *frustum;
}

void BasicCullingVolume::Prepare(BasicCullingVolume& destination, const BasicCullingVolume& source)
{
    switch (source.m_type)
    {
    case CullingVolumeType::Cone:
    {
        const CullingCone& cone = source.Get<CullingCone>();
        CullingPreparedCone prepared;
        prepared.m_axis = cone.m_axis;
        prepared.m_apex = cone.m_origin;
        const Vector3 ix = kiv::GetInterval(cone, VecConst::kAxisX);
        const Vector3 iy = kiv::GetInterval(cone, VecConst::kAxisY);
        const Vector3 iz = kiv::GetInterval(cone, VecConst::kAxisZ);
        const float start = Dot(cone.m_axis, cone.m_origin);
        prepared.m_boundsMin = Vector3(ix.x, iy.x, iz.x, start);
        prepared.m_boundsMax = Vector3(ix.y, iy.y, iz.y, start + cone.m_length);
        prepared.m_apex -= cone.m_axis * cone.m_apexOffset;
        const float range = cone.m_length + cone.m_apexOffset;
        prepared.m_rangeSq = range * range;
        prepared.m_cosSqHalfAngle = cone.m_cosSqHalfAngle;
        prepared.m_tanHalfAngle = cone.m_farRadius / range;
        prepared.m_apexOffset = cone.m_apexOffset;
        destination.Set(prepared);
        break;
    }
    case CullingVolumeType::Cylinder:
    {
        const CullingCylinder& cylinder = source.Get<CullingCylinder>();
        CullingPreparedCylinder prepared;
        prepared.m_base = cylinder.m_base;
        prepared.m_axis = cylinder.m_axis;
        const Vector3 ix = kiv::GetInterval(cylinder, VecConst::kAxisX);
        const Vector3 iy = kiv::GetInterval(cylinder, VecConst::kAxisY);
        const Vector3 iz = kiv::GetInterval(cylinder, VecConst::kAxisZ);
        const float start = Dot(cylinder.m_base, cylinder.m_axis);
        prepared.m_boundsMin = Vector3(ix.x, iy.x, iz.x, start);
        prepared.m_boundsMax = Vector3(ix.y, iy.y, iz.y, start + cylinder.m_length);
        prepared.m_length = cylinder.m_length;
        prepared.m_radius = cylinder.m_radius;
        prepared.m_radiusSq = cylinder.m_radius * cylinder.m_radius;
        destination.Set(prepared);
        break;
    }
    default:
        if (&destination != &source)
            destination = source;
        break;
    }
}

void BasicCullingVolume::Translate(const Vector3& offset)
{
    switch (m_type)
    {
    case CullingVolumeType::Sphere:
    {
        Vector3& s = Get<CullingSphere>().m_sphere;
        s = Vector3(s.x + offset.x, s.y + offset.y, s.z + offset.z, s.w);
        break;
    }
    case CullingVolumeType::Cone:
        Get<CullingCone>().m_origin += offset;
        break;
    case CullingVolumeType::Cylinder:
        Get<CullingCylinder>().m_base += offset;
        break;
    case CullingVolumeType::Box:
        Get<CullingBox>().m_box.Row(3) += offset;
        break;
    default:
        break;
    }
}

void BasicCullingVolume::Transform(const Matrix& matrix)
{
    switch (m_type)
    {
    case CullingVolumeType::Sphere:
    {
        Vector3& s = Get<CullingSphere>().m_sphere;
        const Vector3 c = matrix.TransformPoint(s);
        s = Vector3(c.x, c.y, c.z, s.w);
        break;
    }
    case CullingVolumeType::Cone:
    {
        CullingCone& cone = Get<CullingCone>();
        cone.m_origin = matrix.TransformPoint(cone.m_origin);
        cone.m_axis = matrix.TransformVector(cone.m_axis);
        break;
    }
    case CullingVolumeType::Cylinder:
    {
        CullingCylinder& cylinder = Get<CullingCylinder>();
        cylinder.m_base = matrix.TransformPoint(cylinder.m_base);
        cylinder.m_axis = matrix.TransformVector(cylinder.m_axis);
        break;
    }
    case CullingVolumeType::Box:
    {
        Matrix& box = Get<CullingBox>().m_box;
        for (int i = 0; i < 3; ++i)
            box.Row(i) = matrix.TransformVector(box.GetRow(i));
        box.Row(3) = matrix.TransformPoint(box.GetRow(3));
        break;
    }
    default:
        break;
    }
}

void BasicCullingVolume::GetBoundingSphere(Vector3& centre, float& radius) const
{
    switch (m_type)
    {
    case CullingVolumeType::Sphere:
        centre = Get<CullingSphere>().GetCentre();
        radius = Get<CullingSphere>().GetRadius();
        break;
    case CullingVolumeType::Box:
    {
        const Matrix& box = Get<CullingBox>().m_box;
        centre = box.GetRow(3);
        radius = (box.GetRow(0) + box.GetRow(1) + box.GetRow(2)).Length3();
        break;
    }
    default:
        centre = VecConst::kZero;
        radius = 0.0f;
        break;
    }
}

Vector3 BasicCullingVolume::GetInterval(const Vector3& axis) const
{
    switch (m_type)
    {
    case CullingVolumeType::Sphere:
        return kiv::GetInterval(Get<CullingSphere>(), axis);
    case CullingVolumeType::Cone:
        return kiv::GetInterval(Get<CullingCone>(), axis);
    case CullingVolumeType::Cylinder:
        return kiv::GetInterval(Get<CullingCylinder>(), axis);
    case CullingVolumeType::Box:
        return kiv::GetInterval(Get<CullingBox>(), axis);
    case CullingVolumeType::Infinite:
        return Vector3(-3.4028235e38f, 3.4028235e38f, 0.0f, 0.0f);
    default:
        KIV_ASSERT_MSG(false, "Unsupported volume type");
        return VecConst::kZero;
    }
}

float BasicCullingVolume::GetDistanceSquaredFromPoint(const Vector3& point) const
{
    switch (m_type)
    {
    case CullingVolumeType::Sphere:
    {
        const CullingSphere& sphere = Get<CullingSphere>();
        return std::max(0.0f, (point - sphere.GetCentre()).Length3() - sphere.GetRadius());
    }
    case CullingVolumeType::Box:
    {
        // Offset of the point from its closest point of the box; all three
        // projections are taken from the same starting offset (the axes are
        // orthogonal). A flat box (a zero half axis) must not divide by zero.
        const Matrix& box = Get<CullingBox>().m_box;
        const Vector3 h = point - box.GetRow(3);
        Vector3 rest = h;
        for (int i = 0; i < 3; ++i)
        {
            const Vector3& u = box.GetRow(i);
            const float uu = u.LengthSq3();
            const float t = std::min(std::max(Dot(u, h), -uu), uu) / std::max(uu, 1e-32f);
            rest -= u * t;
        }
        return std::sqrt(rest.LengthSq3());
    }
    default:
        KIV_ASSERTF(false, "Culling volume type %d not supported for GetDistanceSquaredFromPoint() !", int(m_type));
        return 0.0f;
    }
}
} // namespace kiv
