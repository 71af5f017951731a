// Minkowski Portal Refinement on two shapes A and B. The search runs on the
// Minkowski difference B - A: its support along d is B.support(d) -
// A.support(-d), and the shapes overlap exactly when the difference holds the
// origin. m0 is a point inside the difference (the centre difference); a
// portal is a triangle of support points that the ray from m0 towards the
// origin passes through, refined until the origin is found on its inner side
// or the difference is seen to end before it.
//
// All sign tests compare with an exact zero; a vector counts as zero when x, y
// and z all lie strictly within +-2^-14. Discovery and refinement draw their
// iterations from one budget.

#include "kivGeom/Geom.h"

#include "kivSys/Assert.h"

#include <utility>

namespace kiv
{
namespace
{
struct PortalPoint
{
    Vector3 m; // point of the difference
    Vector3 a; // support on A that made it
    Vector3 b; // support on B that made it
};

PortalPoint Support(const Geom& a, const Geom& b, const Vector3& dir)
{
    PortalPoint p;
    p.a = a.WorldSupport(-dir);
    p.b = b.WorldSupport(dir);
    p.m = p.b - p.a;
    return p;
}

bool NearZero(const Vector3& v)
{
    return Abs(v.x) < kMathEpsilon14 && Abs(v.y) < kMathEpsilon14 && Abs(v.z) < kMathEpsilon14;
}

Vector3 MprNormalizeFast(const Vector3& v)
{
    Vector3 n = v;
    n.Normalize3();
    return n;
}

enum DiscoveryResult
{
    kPortalFound,
    kNoOverlap,     // the difference ends before the origin
    kOriginOnRay,   // m0, m1 and the origin are in line (step 3)
    kBudgetUsedUp,
};

// Steps 2 to 5 of the search: finds a portal (v1, v2, v3) and the normal n
// facing away from m0, consuming `budget` for each step of the discovery.
DiscoveryResult DiscoverPortal(const Geom& a, const Geom& b, const Vector3& m0, uint32& budget, PortalPoint& v1,
                               PortalPoint& v2, PortalPoint& v3)
{
    Vector3 n = -m0;
    v1 = Support(a, b, n);
    if (Dot3Scalar(v1.m, n) <= 0.0f)
        return kNoOverlap;

    n = Cross3(v1.m, m0);
    if (NearZero(n))
        return kOriginOnRay;
    v2 = Support(a, b, n);
    if (Dot3Scalar(v2.m, n) <= 0.0f)
        return kNoOverlap;

    n = Cross3(v1.m - m0, v2.m - m0);
    if (Dot3Scalar(n, m0) > 0.0f)
    {
        std::swap(v1, v2);
        n = -n;
    }

    for (;;)
    {
        if (budget == 0)
            return kBudgetUsedUp;
        --budget;
        v3 = Support(a, b, n);
        if (Dot3Scalar(v3.m, n) <= 0.0f)
            return kNoOverlap;
        if (Dot3Scalar(Cross3(v1.m, v3.m), m0) < 0.0f)
        {
            // The origin lies outside the v1-v3 side: v3 replaces v2.
            v2 = v3;
            n = Cross3(v1.m - m0, v3.m - m0);
            continue;
        }
        if (Dot3Scalar(Cross3(v3.m, v2.m), m0) < 0.0f)
        {
            v1 = v3;
            n = Cross3(v3.m - m0, v2.m - m0);
            continue;
        }
        return kPortalFound;
    }
}

// Replaces the portal vertex that keeps the ray from m0 through the origin
// inside the new portal.
void ReplacePortalVertex(const Vector3& m0, PortalPoint& v1, PortalPoint& v2, PortalPoint& v3, const PortalPoint& v4)
{
    const Vector3 t = Cross3(v4.m, m0);
    if (Dot3Scalar(v1.m, t) > 0.0f)
    {
        if (Dot3Scalar(v2.m, t) > 0.0f)
            v1 = v4;
        else
            v3 = v4;
    }
    else
    {
        if (Dot3Scalar(v3.m, t) > 0.0f)
            v2 = v4;
        else
            v1 = v4;
    }
}
} // namespace

bool Geom::Overlap(const Geom& a, const Geom& b, float tolerance, uint32 maxIterations)
{
    const Vector3 m0 = b.WorldCentre() - a.WorldCentre();
    if (NearZero(m0))
        return true;

    uint32 budget = maxIterations;
    PortalPoint v1, v2, v3;
    switch (DiscoverPortal(a, b, m0, budget, v1, v2, v3))
    {
    case kPortalFound:
        break;
    case kOriginOnRay:
        return true;
    case kNoOverlap:
    case kBudgetUsedUp:
        return false;
    }

    while (budget != 0)
    {
        --budget;
        const Vector3 n = Cross3(v2.m - v1.m, v3.m - v1.m);
        if (Dot3Scalar(v1.m, n) >= 0.0f)
            return true; // the origin is on the inner side of the portal
        const Vector3 nHat = MprNormalizeFast(n);
        const PortalPoint v4 = Support(a, b, nHat);
        if (Dot3Scalar(v4.m - v3.m, nHat) <= tolerance || Dot3Scalar(v4.m, nHat) <= 0.0f)
            return false; // the difference ends before the origin
        ReplacePortalVertex(m0, v1, v2, v3, v4);
    }
    return false;
}

bool Geom::Contact(const Geom& a, const Geom& b, const Vector3* startDir, float tolerance, uint32 maxIterations,
                   Vector3* normalOut, Vector3* pointOnAOut, Vector3* pointOnBOut, float* separationOut)
{
    Vector3 m0 = startDir ? *startDir : b.WorldCentre() - a.WorldCentre();
    if (NearZero(m0))
        m0 = Vector3(1e-5f, 0.0f, 0.0f, 0.0f);

    uint32 budget = maxIterations;
    PortalPoint v1, v2, v3;
    switch (DiscoverPortal(a, b, m0, budget, v1, v2, v3))
    {
    case kPortalFound:
        break;
    case kOriginOnRay:
    {
        // The origin lies on the line from m0 through m1: the contact is along
        // that line, between the two supports that made m1.
        if (normalOut)
            *normalOut = MprNormalizeFast(m0 - v1.m);
        if (pointOnAOut)
            *pointOnAOut = v1.a;
        if (pointOnBOut)
            *pointOnBOut = v1.b;
        if (separationOut)
        {
            const float gap = Distance3(v1.a, v1.b);
            *separationOut = gap < 0.0f ? gap : 0.0f;
        }
        return true;
    }
    case kNoOverlap:
    case kBudgetUsedUp:
        return false;
    }
    if (budget == 0)
        return false;

    bool hit = false;
    uint32 steps = 0;
    Vector3 nHat;
    for (;;)
    {
        --budget;
        ++steps;
        const Vector3 n = Cross3(v2.m - v1.m, v3.m - v1.m);
        if (NearZero(n))
        {
            KIV_ASSERT_MSG(false, "false");
            return false;
        }
        nHat = MprNormalizeFast(n);
        if (Dot3Scalar(nHat, v1.m) >= 0.0f)
            hit = true;
        const PortalPoint v4 = Support(a, b, nHat);
        // Half the remaining budget bounds the refinement's steps.
        if (Dot3Scalar(v4.m - v3.m, nHat) <= tolerance || Dot3Scalar(v4.m, nHat) <= 0.0f || steps > budget)
            break;
        ReplacePortalVertex(m0, v1, v2, v3, v4);
    }

    if (normalOut)
        *normalOut = -nHat;
    if (pointOnAOut || pointOnBOut)
    {
        // Barycentric weights of the point where the line from m0 through the
        // origin meets the portal's plane.
        const Vector3 ray = -m0;
        const float w1 = Dot3Scalar(Cross3(v2.m, v3.m), ray);
        const float w2 = Dot3Scalar(Cross3(v3.m, v1.m), ray);
        const float w3 = Dot3Scalar(Cross3(v1.m, v2.m), ray);
        const float inv = 1.0f / (w1 + w2 + w3);
        if (pointOnAOut)
            *pointOnAOut = (v1.a * w1 + v2.a * w2 + v3.a * w3) * inv;
        if (pointOnBOut)
            *pointOnBOut = (v1.b * w1 + v2.b * w2 + v3.b * w3) * inv;
    }
    if (separationOut)
    {
        const float depth = Dot3Scalar(nHat, v1.m) / Dot3Scalar(nHat, MprNormalizeFast(m0));
        *separationOut = depth < 0.0f ? depth : 0.0f;
    }
    return hit;
}
} // namespace kiv
