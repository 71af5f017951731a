// Frusta seen through convex polygons: built from a polygon, or cut out of a
// source frustum by one.
#include "kivRender/culling/CullingFrustum.h"

#include "culling/CullingMath.h"
#include "kivSys/Assert.h"

#include <cmath>
#include <utility>

namespace kiv
{
using cullmath::Dot;

void CullingFrustum::BuildFromPolygon(const Vector3& eye, const Vector3& direction, float nearZ, float farZ,
                                      const Vector3* polygon, uint32 count, bool perspective)
{
    KIV_ASSERT_MSG(polygon && count >= 3, "polygon && count >= 3");
    if (!polygon || count < 3)
    {
        m_planes.Clear();
        m_vertices.Clear();
        return;
    }
    ResizeArrays(count);
    m_perspective = perspective;
    m_eye = perspective ? eye : direction;
    if (m_vertices.size() != 2 * count)
        return;
    const float e = Dot(eye, direction);
    for (uint32 i = 0; i < count; ++i)
    {
        const Vector3& q = polygon[i];
        if (perspective)
        {
            const Vector3 t = cullmath::Xyz(q - eye);
            float s = Dot(t, direction);
            KIV_ASSERT_MSG(std::fabs(s) > cullmath::kEpsilon, "Abs(n) > EPS_FLOAT");
            // A vertex in the eye's plane is placed as if it lay just in front,
            // which keeps every vertex and plane finite.
            if (!(std::fabs(s) > cullmath::kEpsilon))
                s = s < 0.0f ? -cullmath::kEpsilon : cullmath::kEpsilon;
            m_vertices[i] = eye + t * (nearZ / s);
            m_vertices[count + i] = eye + t * (farZ / s);
        }
        else
        {
            m_vertices[i] = q;
            m_vertices[count + i] = q + direction * (e + farZ - Dot(q, direction));
        }
    }
    SetPlaneThroughPoints(0, m_vertices[0], m_vertices[1], m_vertices[2]);
    SetPlaneThroughPoints(1, m_vertices[count + 2], m_vertices[count + 1], m_vertices[count]);
    for (uint32 m = 0; m < count; ++m)
    {
        const uint32 prev = (m + count - 1) % count;
        SetPlaneThroughPoints(2 + m, m_vertices[m], m_vertices[prev], m_vertices[count + prev]);
    }
}

namespace
{
// Room for one clipping pass: a convex ring grows by at most one vertex, but
// rounding can make a ring slightly non-convex, so a pass may write up to twice
// its input before the result is checked against the ring limit.
constexpr uint32 kClipScratch = 2 * CullingFrustum::kMaxClipRing;

struct ClipRings
{
    Vector3 m_near[kClipScratch];
    Vector3 m_far[kClipScratch];
    uint32 m_count;
};

// Keeps the part of the rings on the non-negative side of the plane (the far
// ring follows the near ring's decisions). Returns false, leaving `out` partly
// written, when the result would not fit the ring limit.
bool ClipRingsByPlane(const ClipRings& in, const CullingPlane& plane, ClipRings& out)
{
    out.m_count = 0;
    if (in.m_count == 0)
        return true;
    uint32 prev = in.m_count - 1;
    float dPrev = plane.DistanceTo(in.m_near[prev]);
    for (uint32 i = 0; i < in.m_count; ++i)
    {
        const float dCur = plane.DistanceTo(in.m_near[i]);
        if ((dPrev < 0.0f) != (dCur < 0.0f))
        {
            if (out.m_count >= kClipScratch)
                return false;
            const float f = dPrev / (dPrev - dCur);
            out.m_near[out.m_count] = in.m_near[prev] + (in.m_near[i] - in.m_near[prev]) * f;
            out.m_far[out.m_count] = in.m_far[prev] + (in.m_far[i] - in.m_far[prev]) * f;
            ++out.m_count;
        }
        if (dCur >= 0.0f)
        {
            if (out.m_count >= kClipScratch)
                return false;
            out.m_near[out.m_count] = in.m_near[i];
            out.m_far[out.m_count] = in.m_far[i];
            ++out.m_count;
        }
        prev = i;
        dPrev = dCur;
    }
    return out.m_count <= CullingFrustum::kMaxClipRing;
}

// The third point of a plane through a ring or polygon edge. A perspective
// frustum's planes pass through its eye. A parallel frustum's eye field is its
// view direction, so its planes run along the direction through the edge; the
// point is taken behind the edge, as the eye lies behind a perspective ring, so
// that one polygon winding keeps the inside for both kinds of frustum.
Vector3 ClipPlaneApex(bool perspective, const Vector3& eye, const Vector3& edgePoint)
{
    return perspective ? eye : edgePoint - cullmath::Xyz(eye);
}
} // namespace

bool CullingFrustum::ClipByPolygon(const CullingFrustum& source, const Vector3* polygon, uint32 count)
{
    const uint32 n = source.GetRingSize();
    if (n == 0 || n > kMaxClipRing || source.GetPlanes().size() < 2 || (count && !polygon))
        return false;
    ClipRings rings[2];
    ClipRings* cur = &rings[0];
    ClipRings* next = &rings[1];
    cur->m_count = n;
    for (uint32 i = 0; i < n; ++i)
    {
        cur->m_near[i] = source.GetVertices()[i];
        cur->m_far[i] = source.GetVertices()[n + i];
    }
    const Vector3 eye = source.GetEye();
    const bool perspective = source.IsPerspective();
    for (uint32 k = 0; k < count; ++k)
    {
        const Vector3& q = polygon[k];
        const Vector3& qPrev = polygon[(k + count - 1) % count];
        const CullingPlane plane = MakeCullingPlane(ClipPlaneApex(perspective, eye, q), q, qPrev);
        // A pass that would grow the rings past their limit is skipped: the
        // result stays larger than the exact one, never smaller.
        if (!ClipRingsByPlane(*cur, plane, *next))
            continue;
        if (next->m_count == 0)
            return false;
        std::swap(cur, next);
    }

    // Drop vertices that (almost) repeat the one before them.
    uint32 kept = 0;
    for (uint32 i = 0; i < cur->m_count; ++i)
    {
        const Vector3& before = kept ? next->m_near[kept - 1] : cur->m_near[cur->m_count - 1];
        if ((cur->m_near[i] - before).LengthSq3() <= 0.001f)
            continue;
        next->m_near[kept] = cur->m_near[i];
        next->m_far[kept] = cur->m_far[i];
        ++kept;
    }
    if (kept <= 2)
        return false;

    const CullingPlane nearPlane = source.GetPlanes()[0];
    const CullingPlane farPlane = source.GetPlanes()[1];
    ResizeArrays(kept);
    m_eye = eye;
    m_perspective = perspective;
    if (m_vertices.size() != 2 * kept)
        return true; // out of memory: no planes, which every test reads as "may overlap"
    for (uint32 i = 0; i < kept; ++i)
    {
        m_vertices[i] = next->m_near[i];
        m_vertices[kept + i] = next->m_far[i];
    }
    m_planes[0] = nearPlane;
    m_planes[1] = farPlane;
    for (uint32 h = 0; h < kept; ++h)
    {
        const Vector3& a = m_vertices[(h + kept - 1) % kept];
        const Vector3& b = m_vertices[h];
        SetPlaneThroughPoints(2 + h, ClipPlaneApex(perspective, eye, a), a, b);
    }
    return true;
}
} // namespace kiv
