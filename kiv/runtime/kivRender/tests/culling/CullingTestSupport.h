#pragma once
// Shared fixtures of the culling tests: an allocator that counts what it is
// asked for, random shapes, and brute-force point membership of every shape
// (the reference the culling tests are checked against).

#include "kivMath/Matrix.h"
#include "kivMath/Random.h"
#include "kivRender/culling/CullingAllocator.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingShapes.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace kiv
{
namespace test
{
// 16-byte aligned blocks from the C heap; counts calls per category and frees
// whatever is left when it goes. `m_failFrom` makes every Alloc from that call
// number on fail.
class CountingCullingAllocator : public CullingAllocator
{
public:
    ~CountingCullingAllocator() override
    {
        for (void* block : m_live)
            std::free(block);
    }

    void* Alloc(CullingAllocation& allocation, uint32 elementSize, uint32 count, int32 category) override
    {
        ++m_allocs;
        m_lastCategory = category;
        m_requestedCounts.push_back(count);
        if (m_allocs >= m_failFrom)
            return nullptr;
        const size_t bytes = (size_t(elementSize) * count + 15u) & ~size_t(15u);
        void* block = std::aligned_alloc(16, bytes ? bytes : 16);
        m_live.insert(block);
        allocation.m_pBuffer = block;
        allocation.m_count = count;
        return block;
    }

    void Free(const CullingAllocation& allocation, uint32 elementSize, int32 category) override
    {
        (void)elementSize;
        ++m_frees;
        m_lastCategory = category;
        if (m_live.erase(allocation.m_pBuffer))
            std::free(allocation.m_pBuffer);
        else
            ++m_badFrees;
    }

    size_t LiveBlocks() const { return m_live.size(); }

    uint32 m_allocs = 0;
    uint32 m_frees = 0;
    uint32 m_badFrees = 0;
    uint32 m_failFrom = 0xFFFFFFFFu;
    int32 m_lastCategory = 0;
    std::vector<uint32> m_requestedCounts;

private:
    std::set<void*> m_live;
};

class CullRng
{
public:
    explicit CullRng(uint32 seed) : m_rng(seed) {}

    float Range(float a, float b) { return m_rng.FloatRange(a, b); }
    uint32 Below(uint32 n) { return m_rng.NextModulo(n); }
    Vector3 Point(float lo, float hi) { return Vector3(Range(lo, hi), Range(lo, hi), Range(lo, hi), 0.0f); }
    Vector3 UnitVector()
    {
        for (;;)
        {
            Vector3 v = Point(-1.0f, 1.0f);
            const float l2 = v.LengthSq3();
            if (l2 > 0.01f && l2 <= 1.0f)
                return v * (1.0f / std::sqrt(l2));
        }
    }
    // A random rotation with a translation in [-t, t]^3.
    Matrix RigidMatrix(float t)
    {
        Matrix m;
        m.BuildRotationXYZ(Vector3(Range(-3.2f, 3.2f), Range(-3.2f, 3.2f), Range(-3.2f, 3.2f), 0.0f));
        m.SetTranslation(Point(-t, t));
        return m;
    }

private:
    HighQualityRandomNumbers m_rng;
};

inline CullingCone MakeCone(const Vector3& origin, const Vector3& axis, float length, float farRadius,
                            float nearRadius)
{
    CullingCone cone;
    cone.Setup(origin, axis, length, farRadius, nearRadius);
    return cone;
}

inline float Dot3f(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A random camera frustum in world space: one in four orthographic.
inline void BuildRandomCamera(CullRng& rng, CullingFrustum& f)
{
    if (rng.Below(4) == 0)
        f.BuildFromCamera(rng.Range(0.5f, 2.0f), rng.Range(5.0f, 25.0f), 0.0f, 1.0f, rng.Range(2.0f, 12.0f),
                          rng.Range(2.0f, 12.0f), rng.RigidMatrix(8.0f));
    else
        f.BuildFromCamera(rng.Range(0.2f, 2.0f), rng.Range(5.0f, 25.0f), rng.Range(0.4f, 2.2f), rng.Range(0.5f, 2.0f),
                          0.0f, 0.0f, rng.RigidMatrix(8.0f));
}

// ---- Brute-force membership. `grow` > 0 enlarges a shape by about that much,
// < 0 shrinks it.
constexpr uint32 kMaxPlaneList = 40;

inline bool InSphere(const CullingSphere& s, const Vector3& p, float grow)
{
    const Vector3 d = p - s.GetCentre();
    return std::sqrt(Dot3f(d, d)) <= s.GetRadius() + grow;
}

// The cone as the classifications see it: beyond the near cap, within the half
// angle, and within `range` of the apex.
inline bool InConeShape(const CullingCone& c, const Vector3& p, float grow)
{
    const Vector3 v = p - c.GetApex();
    const float t = Dot3f(v, c.m_axis);
    const float dist = std::sqrt(Dot3f(v, v));
    const float radial = std::sqrt(std::fmax(0.0f, Dot3f(v, v) - t * t));
    const float tanT = (c.m_farRadius - c.m_nearRadius) / c.m_length;
    const float cosT = 1.0f / std::sqrt(1.0f + tanT * tanT);
    // Distance outside the side surface (negative inside), measured across it.
    const float outside = (radial - t * tanT) * cosT;
    return t >= c.m_apexOffset - grow && dist <= c.GetRange() + grow && outside <= grow;
}

inline bool InCylinder(const CullingCylinder& c, const Vector3& p, float grow)
{
    const Vector3 v = p - c.m_base;
    const float t = Dot3f(v, c.m_axis);
    const float radial = std::sqrt(std::fmax(0.0f, Dot3f(v, v) - t * t));
    return t >= -grow && t <= c.m_length + grow && radial <= c.m_radius + grow;
}

inline bool InBox(const CullingBox& b, const Vector3& p, float grow)
{
    const Vector3 h = p - b.GetCentre();
    for (int i = 0; i < 3; ++i)
    {
        const Vector3& u = b.m_box.GetRow(i);
        const float len = std::sqrt(Dot3f(u, u));
        if (std::fabs(Dot3f(u, h)) / len > len + grow)
            return false;
    }
    return true;
}

inline bool InAabb(const CullingAabb& b, const Vector3& p, float grow)
{
    return std::fabs(p.x - b.m_centre.x) <= b.m_halfExtent.x + grow &&
           std::fabs(p.y - b.m_centre.y) <= b.m_halfExtent.y + grow &&
           std::fabs(p.z - b.m_centre.z) <= b.m_halfExtent.z + grow;
}

// Inside every plane (unit normals, facing outwards).
inline bool InPlanes(const CullingFrustum& f, const Vector3& p, float grow)
{
    for (const CullingPlane& plane : f.GetPlanes())
        if (plane.DistanceTo(p) > grow)
            return false;
    return true;
}

// A few planes by value (a frustum's, perhaps with one more).
struct PlaneList
{
    CullingPlane m_planes[kMaxPlaneList];
    uint32 m_count = 0;

    void Add(const CullingPlane& p)
    {
        if (m_count < kMaxPlaneList)
            m_planes[m_count++] = p;
    }
    const CullingPlane* begin() const { return m_planes; }
    const CullingPlane* end() const { return m_planes + m_count; }
};

inline PlaneList PlanesOf(const CullingFrustum& f)
{
    PlaneList out;
    for (const CullingPlane& p : f.GetPlanes())
        out.Add(p);
    return out;
}

// The range of s for which base + s * dir satisfies every plane (s in [lo, hi]).
inline void ClipLineToPlanes(const PlaneList& planes, const Vector3& base, const Vector3& dir,
                             float grow, float& lo, float& hi)
{
    for (const CullingPlane& plane : planes)
    {
        const float a = Dot3f(plane, dir);
        const float b = plane.DistanceTo(base) - grow; // need b + s a <= 0
        if (std::fabs(a) < 1e-12f)
        {
            if (b > 0.0f)
                hi = lo - 1.0f;
            continue;
        }
        const float s = -b / a;
        if (a > 0.0f)
            hi = std::fmin(hi, s);
        else
            lo = std::fmax(lo, s);
    }
}

// x in the convex hull of a convex polytope (its outward planes) and the point
// P: some P + s (x - P), s >= 1, lies in the polytope (x = P itself counts).
inline bool InPlanesAndPoint(const PlaneList& planes, const Vector3& point, const Vector3& x,
                             float grow)
{
    const Vector3 d = x - point;
    if (Dot3f(d, d) <= grow * grow)
        return true;
    float lo = 1.0f;
    float hi = 3.0e38f;
    ClipLineToPlanes(planes, point, d, grow, lo, hi);
    return lo <= hi;
}

// x in the polytope swept along V: some x - t V, t in [0, 1], lies in it.
inline bool InPlanesSwept(const PlaneList& planes, const Vector3& sweep, const Vector3& x, float grow)
{
    float lo = 0.0f;
    float hi = 1.0f;
    ClipLineToPlanes(planes, x, -sweep, grow, lo, hi);
    return lo <= hi;
}

inline bool InFrustumAndPoint(const CullingFrustum& f, const Vector3& point, const Vector3& x, float grow)
{
    return InPlanesAndPoint(PlanesOf(f), point, x, grow);
}

inline bool InFrustumSwept(const CullingFrustum& f, const Vector3& sweep, const Vector3& x, float grow)
{
    return InPlanesSwept(PlanesOf(f), sweep, x, grow);
}

// A random point of the convex hull of some points.
inline Vector3 RandomConvexCombination(CullRng& rng, const Vector3* points, uint32 count)
{
    Vector3 sum(0.0f, 0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    for (uint32 i = 0; i < count; ++i)
    {
        const float w = std::pow(rng.Range(0.0f, 1.0f), 4.0f); // favour a few vertices: reach the surface
        sum += Vector3(points[i].x, points[i].y, points[i].z, 0.0f) * w;
        total += w;
    }
    return total > 0.0f ? sum * (1.0f / total) : Vector3(points[0].x, points[0].y, points[0].z, 0.0f);
}
} // namespace test
} // namespace kiv
