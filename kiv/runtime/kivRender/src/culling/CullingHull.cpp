#include "kivRender/culling/CullingHull.h"

#include "culling/CullingMath.h"
#include "kivMath/Matrix.h"
#include "kivRender/culling/BasicCullingVolume.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/DefaultCullingAllocator.h"

#include <cmath>

namespace kiv
{
using cullmath::Dot;

CullingHull::CullingHull(CullingAllocator* allocator)
    : m_allocator(allocator ? allocator : DefaultCullingAllocator::Get())
{
}

void CullingHull::Clear()
{
    m_vertices.Clear();
    m_planeNormals.Clear();
    m_intervals.Clear();
    m_edgeDirections.Clear();
}

void CullingHull::Release()
{
    m_vertices.Release(Context(kCullingCategoryHullVertices));
    m_planeNormals.Release(Context(kCullingCategoryHullNormals));
    m_intervals.Release(Context(kCullingCategoryHullIntervals));
    m_edgeDirections.Release(Context(kCullingCategoryHullEdges));
}

void CullingHull::ComputeIntervals()
{
    if (!m_intervals.SetSize(Context(kCullingCategoryHullIntervals), m_planeNormals.size()))
    {
        // Without room for the intervals the normals cannot be used: a hull
        // without normals answers every test with "may overlap".
        m_planeNormals.Clear();
        m_intervals.Clear();
        return;
    }
    for (uint32 i = 0; i < m_planeNormals.size(); ++i)
    {
        Vector3& n = m_planeNormals[i];
        if (n.CanNormalize3())
            n.Normalize3();
        const Vector3 range = GetInterval(n);
        m_intervals[i] = CullingInterval{range.x, range.y};
    }
}

Vector3 CullingHull::GetInterval(const Vector3& axis) const
{
    if (m_vertices.empty())
        return Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    float lo = Dot(axis, m_vertices[0]);
    float hi = lo;
    for (uint32 i = 1; i < m_vertices.size(); ++i)
    {
        const float d = Dot(axis, m_vertices[i]);
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
    return Vector3(lo, hi, 0.0f, 0.0f);
}

void CullingHull::Translate(const Vector3& offset)
{
    const Vector3 d = cullmath::Xyz(offset);
    for (Vector3& v : m_vertices)
        v += d;
    for (uint32 i = 0; i < m_intervals.size() && i < m_planeNormals.size(); ++i)
    {
        const float g = Dot(m_planeNormals[i], d);
        m_intervals[i].m_min += g;
        m_intervals[i].m_max += g;
    }
}

void CullingHull::Transform(const Matrix& matrix)
{
    for (Vector3& v : m_vertices)
        v = matrix.TransformPoint(v);
    for (Vector3& e : m_edgeDirections)
        e = matrix.TransformVector(e);
    const Vector3& translation = matrix.GetTranslation();
    for (uint32 i = 0; i < m_planeNormals.size(); ++i)
    {
        m_planeNormals[i] = matrix.TransformVector(m_planeNormals[i]);
        if (i < m_intervals.size())
        {
            const float g = Dot(translation, m_planeNormals[i]);
            m_intervals[i].m_min += g;
            m_intervals[i].m_max += g;
        }
    }
}

bool Intersects(const CullingHull& hull, const CullingSphere& sphere)
{
    const float r = sphere.m_sphere.w;
    const uint32 count = hull.GetIntervals().size();
    for (uint32 i = 0; i < count; ++i)
    {
        const float g = Dot(hull.GetPlaneNormals()[i], sphere.m_sphere);
        const CullingInterval& range = hull.GetIntervals()[i];
        if (g < range.m_min - r || g > range.m_max + r)
            return false;
    }
    return true;
}

CullingResult Classify(const CullingBox& box, const CullingHull& hull)
{
    const uint32 count = hull.GetIntervals().size();
    const Vector3& m = box.GetCentre();
    bool within = true;
    for (uint32 i = 0; i < count; ++i)
    {
        const Vector3& n = hull.GetPlaneNormals()[i];
        const CullingInterval& range = hull.GetIntervals()[i];
        const float c = Dot(m, n);
        const float e = cullmath::BoxRadius(box, n);
        if (cullmath::Separated(c - e, c + e, range.m_min, range.m_max))
            return CullingResult::Outside;
        within = within && range.m_min <= c - e && c + e <= range.m_max;
    }
    if (within)
        return CullingResult::Inside;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3& u = box.m_box.GetRow(i);
        const float c = Dot(m, u);
        const float e = u.LengthSq3();
        const Vector3 along = hull.GetInterval(u);
        if (cullmath::Separated(c - e, c + e, along.x, along.y))
            return CullingResult::Outside;
    }
    return CullingResult::Intersecting;
}

bool Intersects(const CullingHull& hull, const BasicCullingVolume& volume)
{
    const int32 kind = int32(volume.GetType());
    if (kind >= int32(CullingVolumeType::Frustum) && kind <= 8)
    {
        KIV_ASSERT_MSG(false, "Unknown volume type");
        return true;
    }
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(hull, volume.Get<CullingSphere>());
    case CullingVolumeType::Box:
        return Classify(volume.Get<CullingBox>(), hull) != CullingResult::Outside;
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        KIV_ASSERT_MSG(false, "Unsupported intersection combination");
        return true;
    }
}

bool ContainsPoint(const CullingHull& hull, const Vector3& point)
{
    const uint32 count = hull.GetIntervals().size();
    for (uint32 i = 0; i < count; ++i)
    {
        const float g = Dot(hull.GetPlaneNormals()[i], point);
        if (g < hull.GetIntervals()[i].m_min || g > hull.GetIntervals()[i].m_max)
            return false;
    }
    return true;
}

CullingResult Classify(const CullingAabb& aabb, const CullingHull& hull)
{
    const uint32 count = hull.GetIntervals().size();
    bool within = true;
    for (uint32 i = 0; i < count; ++i)
    {
        const Vector3& n = hull.GetPlaneNormals()[i];
        const CullingInterval& range = hull.GetIntervals()[i];
        const float f = cullmath::AabbRadius(aabb.m_halfExtent, n);
        const float g = Dot(n, aabb.m_centre);
        if (range.m_min > f + g || range.m_max < g - f)
            return CullingResult::Outside;
        within = within && range.m_min <= g - f && g + f <= range.m_max;
    }
    return within && count > 0 ? CullingResult::Inside : CullingResult::Intersecting;
}
} // namespace kiv
