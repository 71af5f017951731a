// Spheres, swept spheres and boxes against the planes of a frustum.
#include "kivRender/culling/CullingIntersection.h"

#include "culling/CullingMath.h"
#include "kivRender/culling/CullingFrustum.h"

namespace kiv
{
using cullmath::Dot;

bool Intersects(const CullingFrustum& frustum, const CullingSphere& sphere)
{
    for (const CullingPlane& plane : frustum.GetPlanes())
        if (Dot(plane, sphere.m_sphere) > plane.w + sphere.m_sphere.w)
            return false;
    return true;
}

bool Intersects(const CullingFrustum& frustum, const CullingBox& box)
{
    for (const CullingPlane& plane : frustum.GetPlanes())
        if (plane.w < GetInterval(box, plane).x)
            return false;
    return true;
}

namespace
{
// A segment s0 -> s1 carrying spheres whose radius runs linearly from r0 to r1.
// Each plane but the last cuts away the part whose sphere lies wholly in front
// of it; the segment is apart when a plane has it wholly in front. The last
// plane only answers.
bool SweptSphereMeetsPlanes(const CullingArray<CullingPlane>& planes, Vector3 s0, Vector3 s1, float r0, float r1)
{
    const uint32 count = planes.size();
    if (count == 0)
        return true;
    for (uint32 i = 0; i + 1 < count; ++i)
    {
        const CullingPlane& plane = planes[i];
        const float e0 = Dot(plane, s0) - plane.w - r0;
        const float e1 = Dot(plane, s1) - plane.w - r1;
        if (e0 > 0.0f)
        {
            if (e1 >= 0.0f)
                return false;
            const float f = e0 / (e0 - e1);
            s0 = s0 + (s1 - s0) * f;
            r0 = r0 + (r1 - r0) * f;
        }
        else if (e1 > 0.0f)
        {
            const float f = e1 / (e1 - e0);
            s1 = s1 + (s0 - s1) * f;
            r1 = r1 + (r0 - r1) * f;
        }
    }
    const CullingPlane& last = planes[count - 1];
    return Dot(last, s0) < last.w + r0 || Dot(last, s1) < last.w + r1;
}
} // namespace

bool Intersects(const CullingFrustum& frustum, const CullingCone& cone)
{
    const Vector3 end = cone.m_origin + cone.m_axis * cone.m_length;
    return SweptSphereMeetsPlanes(frustum.GetPlanes(), cone.m_origin, end, cone.m_nearRadius, cone.m_farRadius);
}

bool Intersects(const CullingFrustum& frustum, const CullingCylinder& cylinder)
{
    KIV_ASSERT_MSG(frustum.GetPlanes().size() >= 3, "planes.size() >= 3");
    const Vector3 end = cylinder.m_base + cylinder.m_axis * cylinder.m_length;
    return SweptSphereMeetsPlanes(frustum.GetPlanes(), cylinder.m_base, end, cylinder.m_radius, cylinder.m_radius);
}
} // namespace kiv
