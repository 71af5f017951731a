// Geom::BuildConvexHull: the debug view of a shape. The support function is
// sampled over a subdivided octahedron of directions, qhull takes the hull of
// the samples and the hull's edges are drawn as debug lines.

#include "kivGeom/Geom.h"

#include "kivGeom/DebugLine.h"
#include "kivGeom/GeomHull.h"
#include "kivSys/Alloc.h"
#include "kivSys/Array.h"

namespace kiv
{
namespace
{
// A triangle of directions on the unit sphere and its subdivision depth.
struct SphericalTriangle
{
    float m_dir[3][3];
    uint32 m_depth;
};

Vector3 ToVector(const float* f)
{
    return Vector3(f[0], f[1], f[2], 0.0f);
}

void FromVector(float* f, const Vector3& v)
{
    f[0] = v.x;
    f[1] = v.y;
    f[2] = v.z;
}

Vector3 ViewNormalizeFast(const Vector3& v)
{
    Vector3 n = v;
    n.Normalize3();
    return n;
}

bool PushTriangle(Array<SphericalTriangle>& stack, const Vector3& d0, const Vector3& d1, const Vector3& d2,
                  uint32 depth)
{
    SphericalTriangle t;
    FromVector(t.m_dir[0], d0);
    FromVector(t.m_dir[1], d1);
    FromVector(t.m_dir[2], d2);
    t.m_depth = depth;
    return stack.push_back(t);
}

// Samples the shape and returns its hull edges in shape space (relative to the
// position and orientation at the time of sampling), so the view follows the
// shape when it moves later.
void SampleHull(const Geom& shape, uint32 maxDepth, GeomHullEdgeList* edges)
{
    Array<SphericalTriangle> stack(kMemTagDebug);
    Array<double> points(kMemTagDebug);

    const Vector3 px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    PushTriangle(stack, px, py, pz, 0);
    PushTriangle(stack, py, nx, pz, 0);
    PushTriangle(stack, nx, ny, pz, 0);
    PushTriangle(stack, ny, px, pz, 0);
    PushTriangle(stack, py, px, nz, 0);
    PushTriangle(stack, nx, py, nz, 0);
    PushTriangle(stack, ny, nx, nz, 0);
    PushTriangle(stack, px, ny, nz, 0);

    const Vector3 position = shape.GetPosition();
    while (!stack.empty())
    {
        const SphericalTriangle t = stack.back();
        stack.pop_back();

        Vector3 d[3];
        Vector3 p[3];
        for (int i = 0; i < 3; ++i)
        {
            d[i] = ViewNormalizeFast(ToVector(t.m_dir[i]));
            p[i] = shape.WorldSupport(d[i]);
            const Vector3 local = shape.RotateToLocal(p[i] - position);
            if (!points.push_back(local.x) || !points.push_back(local.y) || !points.push_back(local.z))
                return; // out of memory: no view rather than a partial one
        }

        float longestSq = DistanceSq3(p[0], p[1]);
        const float sq12 = DistanceSq3(p[1], p[2]);
        const float sq20 = DistanceSq3(p[2], p[0]);
        longestSq = sq12 > longestSq ? sq12 : longestSq;
        longestSq = sq20 > longestSq ? sq20 : longestSq;
        if (longestSq > 0.0f && t.m_depth < maxDepth)
        {
            const Vector3 m01 = ViewNormalizeFast(d[0] + d[1]);
            const Vector3 m12 = ViewNormalizeFast(d[1] + d[2]);
            const Vector3 m20 = ViewNormalizeFast(d[2] + d[0]);
            const uint32 depth = t.m_depth + 1u;
            if (!PushTriangle(stack, d[0], m01, m20, depth) || !PushTriangle(stack, m01, d[1], m12, depth) ||
                !PushTriangle(stack, m20, m12, d[2], depth) || !PushTriangle(stack, m01, m12, m20, depth))
                return;
        }
    }

    ComputeHullEdges(points.data(), points.size() / 3u, edges);
}
} // namespace

void Geom::BuildConvexHull(uint32 colour, uint32 maxDepth)
{
    if (m_hullEdges == nullptr)
    {
        m_hullEdges = KIV_NEW(GeomHullEdgeList, kMemTagDebug);
        if (m_hullEdges == nullptr)
            return;
        SampleHull(*this, maxDepth, m_hullEdges);
    }

    const uint8 red = uint8(colour & 0xFFu);
    const uint8 green = uint8((colour >> 8) & 0xFFu);
    const uint8 blue = uint8((colour >> 16) & 0xFFu);
    for (uint32 i = 0; i < m_hullEdges->GetCount(); ++i)
    {
        const GeomHullEdge& edge = m_hullEdges->GetEdge(i);
        const Vector3 from = RotateToWorld(ToVector(edge.m_from)) + m_position;
        const Vector3 to = RotateToWorld(ToVector(edge.m_to)) + m_position;
        AddDebugLine3D(red, green, blue, from, to);
    }
}
} // namespace kiv
