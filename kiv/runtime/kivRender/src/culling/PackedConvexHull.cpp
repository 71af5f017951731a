#include "kivRender/culling/PackedConvexHull.h"

#include "culling/CullingMath.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/CullingShapes.h"

#include <string.h>

#include <algorithm>
#include <cmath>

namespace kiv
{
using cullmath::Dot;

uint32 PackedConvexHull::GetPackedSize(uint32 numVertices, uint32 numAxes)
{
    const uint32 bytes = 16u * (1u + numVertices + numAxes) + 8u * numAxes;
    return (bytes + 15u) & ~15u;
}

uint32 PackedConvexHull::GetPackedSize(const CullingHull& hull)
{
    const uint32 axes = std::min(hull.GetPlaneNormals().size(), hull.GetIntervals().size());
    return GetPackedSize(hull.GetVertices().size(), axes);
}

PackedConvexHull* PackedConvexHull::Pack(const CullingHull& hull, void* block, uint32 blockSize)
{
    const uint32 numVertices = hull.GetVertices().size();
    const uint32 numAxes = std::min(hull.GetPlaneNormals().size(), hull.GetIntervals().size());
    const uint32 size = GetPackedSize(numVertices, numAxes);
    if (!block || blockSize < size)
        return nullptr;
    PackedConvexHull* packed = static_cast<PackedConvexHull*>(block);
    packed->m_numVertices = numVertices;
    packed->m_numAxes = numAxes;
    packed->m_unused = 0;
    packed->m_intervalStart = numVertices + numAxes;
    Vector3* vertices = reinterpret_cast<Vector3*>(packed + 1);
    if (numVertices)
        memcpy(vertices, hull.GetVertices().data(), numVertices * sizeof(Vector3));
    if (numAxes)
    {
        memcpy(vertices + numVertices, hull.GetPlaneNormals().data(), numAxes * sizeof(Vector3));
        memcpy(const_cast<CullingInterval*>(packed->GetIntervals()), hull.GetIntervals().data(),
               numAxes * sizeof(CullingInterval));
    }
    // The tail after the last pair (up to the next multiple of 16) is cleared.
    uint8* end = reinterpret_cast<uint8*>(block) + 16u * (1u + numVertices + numAxes) + 8u * numAxes;
    memset(end, 0, size - (end - reinterpret_cast<uint8*>(block)));
    return packed;
}

bool Intersects(const PackedConvexHull& hull, const CullingSphere& sphere)
{
    const Vector3* axes = hull.GetAxes();
    const CullingInterval* intervals = hull.GetIntervals();
    const float r = sphere.m_sphere.w;
    for (uint32 i = 0; i < hull.m_numAxes; ++i)
    {
        const float g = Dot(axes[i], sphere.m_sphere);
        if (g < intervals[i].m_min - r || g > intervals[i].m_max + r)
            return false;
    }
    return true;
}

CullingResult Classify(const CullingBox& box, const PackedConvexHull& hull)
{
    const Vector3* axes = hull.GetAxes();
    const CullingInterval* intervals = hull.GetIntervals();
    const Vector3& m = box.GetCentre();
    bool within = true;
    for (uint32 i = 0; i < hull.m_numAxes; ++i)
    {
        const float c = Dot(m, axes[i]);
        const float e = cullmath::BoxRadius(box, axes[i]);
        if (cullmath::Separated(c - e, c + e, intervals[i].m_min, intervals[i].m_max))
            return CullingResult::Outside;
        within = within && intervals[i].m_min <= c - e && c + e <= intervals[i].m_max;
    }
    if (within)
        return CullingResult::Inside;
    const Vector3* vertices = hull.GetVertices();
    for (int i = 0; i < 3; ++i)
    {
        const Vector3& u = box.m_box.GetRow(i);
        const float c = Dot(m, u);
        const float e = u.LengthSq3();
        float lo = 3.4028235e38f;
        float hi = -3.4028235e38f;
        for (uint32 v = 0; v < hull.m_numVertices; ++v)
        {
            const float d = Dot(u, vertices[v]);
            lo = std::fmin(lo, d);
            hi = std::fmax(hi, d);
        }
        if (hull.m_numVertices && cullmath::Separated(c - e, c + e, lo, hi))
            return CullingResult::Outside;
    }
    return CullingResult::Intersecting;
}
} // namespace kiv
