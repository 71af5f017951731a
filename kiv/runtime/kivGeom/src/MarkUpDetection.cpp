// MarkUpDetClosestPt: where a jump's parabola comes closest to a markup
// segment. The work splits by the shape of the problem:
//  - a near-vertical markup (a pole) meets the path at one height, chosen by
//    the path's direction and whether the highest or the soonest point is
//    wanted;
//  - in general the perpendicular distance from the markup line is a quadratic
//    in t, whose squared length has a cubic derivative: its minima, clamped to
//    the segment, are the reports (ends of the segment go through the point
//    query);
//  - a path parallel to the markup without perpendicular acceleration (a
//    vertical jump along a pole) is resolved by positions along the markup.

#include "kivGeom/MotionPath.h"

#include "kivGeom/Collide.h"
#include "kivMath/Math.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/DebugTimer.h"

#include <cmath>

namespace kiv
{
namespace
{
DebugTimeRecord s_paraVsSegTimer("Player", "Markup Detection: Para vs Seg");

const char* const kTag = "[MarkUpDetClosestPt]";

Vector3 PathPosition(const ParabolicPath& path, float t)
{
    return path.x + path.v * t + Vector3(0.0f, 0.0f, 0.5f * path.az * t * t, 0.0f);
}

Vector3 PathVelocity(const ParabolicPath& path, float t)
{
    return path.v + Vector3(0.0f, 0.0f, path.az * t, 0.0f);
}

float MinF(float a, float b)
{
    return a < b ? a : b;
}

float MaxF(float a, float b)
{
    return a > b ? a : b;
}

// The markup's point at height z (the segment is near vertical, so s0.z != s1.z).
Vector3 MarkupAtHeight(const Vector3& s0, const Vector3& s1, float z)
{
    const float dz = s1.z - s0.z;
    float f = dz != 0.0f ? (z - s0.z) / dz : 0.0f;
    f = ClampChecked(f, 0.0f, 1.0f);
    const Vector3 p = s0 + (s1 - s0) * f;
    return Vector3(p.x, p.y, z, p.w);
}

// Time at which the path passes height z: the earlier crossing when `first`,
// else the later. A height the path never reaches asserts and gives the peak.
float TimeAtHeight(const ParabolicPath& path, float z, bool first)
{
    const float discr = path.v.z * path.v.z - 2.0f * path.az * (path.x.z - z);
    KIV_ASSERT_MSG(discr >= 0.0f, "discr >= 0.0f");
    if (!(discr >= 0.0f))
        return -path.v.z / path.az;
    const float root = std::sqrt(discr);
    return (-path.v.z + (first ? root : -root)) / path.az;
}

// Time at which the path reaches the markup end p while running along the
// markup (the parallel case).
float AttachmentTime(const ParabolicPath& path, const Vector3& u, const Vector3& p, bool debugReport,
                     bool highest)
{
    float t;
    if (path.az == 0.0f)
    {
        t = Dot3Scalar(p - path.x, u) / Dot3Scalar(path.v, u);
    }
    else
    {
        float discr = Dot3Scalar(path.v, path.v) - 2.0f * path.az * (path.x.z - p.z);
        if (highest)
        {
            KIV_ASSERT_MSG(discr >= 0.0f, "discr >= 0.0f");
        }
        else if (debugReport)
        {
            KIV_ASSERTF(discr > 0.0f,
                        "ParabolaVsSegment failed to solve attachment to markup segment (az %3.2f, v*v %3.2f, z0 "
                        "%3.2f, p1z %3.2f, discr %3.2f)\n",
                        path.az, Dot3Scalar(path.v, path.v), path.x.z, p.z, discr);
        }
        // The first time at or after the start at which the height equation
        // 1/2 az t^2 + s t + (x.z - p.z) = 0 holds, s being the speed signed by
        // the vertical direction of travel. (Taking the larger root for every
        // path would give a falling path the time of a mirrored, rising one.)
        // An unreachable end attaches where the path comes nearest: no root term.
        const float speed = path.v.Length3();
        const float s = path.v.z < 0.0f ? -speed : speed;
        const float root = std::sqrt(MaxF(discr, 0.0f));
        t = (-s + root) / path.az; // the earlier crossing, as az < 0
        if (t < 0.0f)
            t = (-s - root) / path.az;
    }
    KIV_ASSERT_MSG(0.0f <= t, "0.0f <= t");
    return MinF(t, path.tMax);
}

struct Reports
{
    float* times;
    Vector3* points;
    uint32 count;

    void Add(float t, const Vector3& p)
    {
        if (!KIV_VERIFY(count < kMaxPathReports))
            return;
        times[count] = t;
        points[count] = p;
        ++count;
    }
};

uint32 NearVerticalMarkup(Reports& out, const ParabolicPath& path, const Vector3& s0, const Vector3& s1,
                          const Vector3& yb, float c1, bool pathNearVertical, bool highestWanted, bool debugReport)
{
    const float zLow = MinF(s0.z, s1.z);
    const float zHigh = MaxF(s0.z, s1.z);
    const Vector3& x = path.x;
    const Vector3& v = path.v;
    const float az = path.az;

    if (!pathNearVertical)
    {
        const float c0 = Dot3Scalar(v, yb);
        float t = -c0 / c1;
        t = t > 0.0f ? t : 0.0f; // also catches 0 / 0
        t = MinF(t, path.tMax);
        if (debugReport)
            DebugPrintf("%s          Moving parabolic, find intercept.  v [%5.3f %5.3f %5.3f] yb [%5.3f %5.3f %5.3f] "
                        "c0 %5.3f c1 %5.3f t %5.3f\n",
                        kTag, v.x, v.y, v.z, yb.x, yb.y, yb.z, c0, c1, t);
        Vector3 onMarkup;
        COLLIDE_ClosestPointOnSegment(nullptr, &onMarkup, PathPosition(path, t), s0, s1);
        out.Add(t, onMarkup);
        return out.count;
    }

    float t = 0.0f;
    float height = zHigh;
    const char* what = nullptr;
    if (v.z <= 0.0f)
    {
        if (x.z >= zLow && x.z <= zHigh)
        {
            height = x.z;
            what = "Moving downward, takeoff is within markup range, using takeoff point";
        }
        else if (x.z < zLow)
        {
            height = zLow;
            what = "Moving downward, takeoff is below markup low point, using markup low point";
        }
        else
        {
            const float discr = v.z * v.z - 2.0f * az * (x.z - zHigh);
            KIV_ASSERT_MSG(discr >= 0.0f, "discr >= 0.0f");
            t = (-v.z - std::sqrt(MaxF(discr, 0.0f))) / az;
            KIV_ASSERT_MSG(0.0f <= t, "0.0f <= t");
            t = MinF(t, path.tMax);
            what = "Moving downward, takeoff is above markup high point, using markup high point";
        }
    }
    else
    {
        const float tPeak = MinF(-v.z / az, path.tMax);
        const float zPeak = x.z + v.z * tPeak + 0.5f * az * tPeak * tPeak;
        if (zHigh <= x.z)
        {
            what = "Moving upward, markup highest point is below path start point, using highest markup point";
        }
        else if (!highestWanted)
        {
            if (x.z >= zLow)
            {
                height = x.z;
                what = "Moving upward, want soonest point, takeoff is within markup range, using path start";
            }
            else
            {
                // Below the markup: its low point, when the rising path first
                // reaches that height (at the peak when it never does).
                height = zLow;
                t = TimeAtHeight(path, zLow, true);
                KIV_ASSERT_MSG(0.0f <= t, "0.0f <= t");
                t = MinF(MaxF(t, 0.0f), path.tMax);
                what = "Moving upward, want soonest point, takeoff is below markup low point, using path bottom";
            }
        }
        else if (zPeak <= zHigh)
        {
            t = tPeak;
            height = MaxF(zPeak, zLow);
            what = "Moving upward, want highest point, peak is below markup top, using peak";
        }
        else
        {
            t = TimeAtHeight(path, zHigh, true);
            KIV_ASSERT_MSG(0.0f <= t && t <= path.tMax, "0.0f <= t && t <= path->tMax");
            what = "Moving upward, want highest point, peak is above markup top, using markup top";
        }
    }
    if (debugReport)
        DebugPrintf("%s          %s\n", kTag, what);
    out.Add(t, MarkupAtHeight(s0, s1, height));
    return out.count;
}

uint32 ParallelWithoutAcceleration(Reports& out, const ParabolicPath& path, Vector3 s0, Vector3 s1, Vector3 u,
                                   bool highestWanted, bool clampNegative, bool debugReport)
{
    KIV_UNUSED(clampNegative);
    const Vector3& x = path.x;
    const Vector3& v = path.v;
    const Vector3 a(0.0f, 0.0f, path.az, 0.0f);
    if (debugReport)
        DebugPrintf("%s          Path parallel to markup.  v [%5.3f %5.3f %5.3f] az [%5.3f] u [%5.3f %5.3f %5.3f] vDir "
                    "[%5.3f %5.3f %5.3f]\n",
                    kTag, v.x, v.y, v.z, path.az, u.x, u.y, u.z, (v + a).x, (v + a).y, (v + a).z);

    // Run the markup the way the path goes.
    if (Dot3Scalar(v + a, u) < 0.0f)
    {
        const Vector3 swap = s0;
        s0 = s1;
        s1 = swap;
        u = -u;
    }
    const float tEnd = MaxF(path.tMax, 0.0f);
    const float tPeak = ClampChecked(-v.z / path.az, 0.0f, tEnd);
    const Vector3 peak = PathPosition(path, tPeak);
    const float along0 = Dot3Scalar(s0 - x, u);
    const float along1 = Dot3Scalar(s1 - x, u);
    const float alongPeak = Dot3Scalar(peak - x, u);
    const float alongEnd = Dot3Scalar(PathPosition(path, tEnd) - x, u);

    if (!highestWanted)
    {
        if (along1 < 0.0f)
            out.Add(0.0f, s1); // the whole markup lies behind the start
        else if (along0 > alongEnd)
            out.Add(tEnd, s0); // the path ends before the markup
        else if (along0 > 0.0f)
            out.Add(AttachmentTime(path, u, s0, debugReport, false), s0);
        else
            out.Add(0.0f, s0 - u * along0); // the start is beside the markup
        return 1;
    }

    const float toStart = Dot3Scalar(s0 - peak, u);
    const float toEnd = Dot3Scalar(s1 - peak, u);
    const bool useStart = toStart > 0.0f || !(toEnd < 0.0f);
    if (debugReport)
        DebugPrintf("%s            bWantHighestPoint, Intercept %s [fPeakToMarkupStart %3.1f fPeakToMarkupEnd %3.1f] "
                    "path->az = %3.1f\n",
                    kTag, useStart ? "Start" : "End", toStart, toEnd, path.az);
    if (toStart <= 0.0f && 0.0f <= toEnd)
        out.Add(tPeak, s0 - u * toStart); // the peak lies beside the markup
    else if (toStart > 0.0f)
        out.Add(alongEnd <= alongPeak ? tPeak : AttachmentTime(path, u, s0, debugReport, true), s0);
    else
        out.Add(alongEnd >= alongPeak ? tPeak : AttachmentTime(path, u, s1, debugReport, true), s1);
    return 1;
}
} // namespace

uint32 MarkUpDetClosestPt(float* times, Vector3* points, const ParabolicPath& path, const Vector3& s0,
                          const Vector3& s1, bool wantHighestPoint, bool clampNegative, bool debugReport)
{
    DebugTimeScope timer(s_paraVsSegTimer);
    KIV_ASSERT_MSG(path.az < 0.0f, "path->az < 0.0f");
    if (!(path.az < 0.0f))
        return 0;

    const Vector3 seg = s1 - s0;
    if (Abs(seg.x) < kMathEpsilon14 && Abs(seg.y) < kMathEpsilon14 && Abs(seg.z) < kMathEpsilon14)
        return ParabolaVsPoint(times, points, path, s0, clampNegative);

    const Vector3& x = path.x;
    const Vector3& v = path.v;
    const Vector3 a(0.0f, 0.0f, path.az, 0.0f);
    Vector3 u = seg;
    u.Normalize3();
    // The parts of the start offset, the velocity and half the acceleration
    // perpendicular to the markup line.
    const Vector3 y = x - s0;
    const Vector3 yb = y - u * Dot3Scalar(y, u);
    const Vector3 vb = v - u * Dot3Scalar(v, u);
    const Vector3 ab = (a - u * Dot3Scalar(a, u)) * 0.5f;
    const float c1 = Dot3Scalar(yb, a) + Dot3Scalar(vb, v);

    const bool markupNearVertical = Abs(u.x) + Abs(u.y) < 0.05f * MaxF(Abs(u.z), 0.001f);
    const bool pathNearVertical = Abs(v.x) + Abs(v.y) < 0.05f * (Abs(v.z) + 1.0f);
    const bool parallel = Abs(Dot3Scalar(vb, v)) <= 0.001f || Abs(c1) <= 0.001f ||
                          (markupNearVertical && pathNearVertical);
    const bool noAccel = Abs(Dot3Scalar(ab, a)) <= 0.001f;
    const bool highestWanted = wantHighestPoint && markupNearVertical;

    if (debugReport)
    {
        DebugPrintf("%s        Closest point detection x [%3.4f %3.4f %3.4f] v [%3.4f %3.4f %3.4f], c1 %3.4f\n", kTag,
                    x.x, x.y, x.z, v.x, v.y, v.z, c1);
        DebugPrintf("%s        Closest point detection y [%3.4f %3.4f %3.4f] yb [%3.4f %3.4f %3.4f] u [%3.4f %3.4f "
                    "%3.4f] vb [%3.4f %3.4f %3.4f]\n",
                    kTag, y.x, y.y, y.z, yb.x, yb.y, yb.z, u.x, u.y, u.z, vb.x, vb.y, vb.z);
        DebugPrintf("%s        Closest point detection s0 [%3.4f %3.4f %3.4f] s1 [%3.4f %3.4f %3.4f]\n", kTag, s0.x,
                    s0.y, s0.z, s1.x, s1.y, s1.z);
        DebugPrintf("%s        Closest point detection %s %s %s %s %s\n", kTag,
                    markupNearVertical ? "Markup Near Vertical   " : "", pathNearVertical ? "Path Near Vertical    " : "",
                    highestWanted ? "Highest Intercept" : "", parallel ? "Parallel" : "",
                    noAccel ? "No Accel" : "Perpendicular Acceleration");
    }

    Reports out = {times, points, 0};
    if (parallel && noAccel)
        return ParallelWithoutAcceleration(out, path, s0, s1, u, highestWanted, clampNegative, debugReport);
    if (markupNearVertical)
        return NearVerticalMarkup(out, path, s0, s1, yb, c1, pathNearVertical, highestWanted, debugReport);

    if (debugReport)
        DebugPrintf("%s          Markup is not vertical, find intercept\n", kTag);
    // d(t) = yb + vb t + ab t^2 is the offset from the markup line; the
    // derivative of |d|^2 / 2 is this cubic.
    const float k3 = 2.0f * Dot3Scalar(ab, ab);
    const float k2 = 3.0f * Dot3Scalar(vb, ab);
    const float k1 = Dot3Scalar(vb, vb) + 2.0f * Dot3Scalar(yb, ab);
    const float k0 = Dot3Scalar(yb, vb);
    if (debugReport)
        DebugPrintf("%s            Solve Cubic: [%.4f %.4f %.4f %.4f]\n", kTag, k3, k2, k1, k0);
    float roots[3];
    const int numRoots = MathUtil::SolveCubic(roots, k3, k2, k1, k0);

    float minima[2];
    uint32 numMinima = 0;
    for (int i = 0; i < numRoots && numMinima < 2; ++i)
    {
        const float t = MaxF(roots[i], 0.0f);
        const Vector3 p1 = PathPosition(path, t);
        const Vector3 dp1 = PathVelocity(path, t);
        const float lambda = Dot3Scalar(p1 - s0, u);
        // Second-order test of the distance to the markup line, along the path
        // and then without the part that slides along the line.
        const float minor1 = dp1.LengthSq3() + Dot3Scalar(p1 - s0 - u * lambda, a);
        if (minor1 > 0.0f)
        {
            const float along = Dot3Scalar(dp1, u);
            if (minor1 - along * along > 0.0f)
                minima[numMinima++] = MinF(t, path.tMax);
        }
    }

    for (uint32 i = 0; i < numMinima; ++i)
    {
        const float t = minima[i];
        float lambda = 0.0f;
        COLLIDE_ClosestPointOnSegment(&lambda, nullptr, PathPosition(path, t), s0, s1);
        // At an end of the segment the nearest approach is to that end point.
        if (lambda == 0.0f || lambda == 1.0f)
        {
            Vector3 endTimes[kMaxPathReports];
            float endTimeValues[kMaxPathReports];
            const uint32 n = ParabolaVsPoint(endTimeValues, endTimes, path, lambda == 0.0f ? s0 : s1, clampNegative);
            for (uint32 k = 0; k < n; ++k)
                out.Add(endTimeValues[k], endTimes[k]);
        }
        else
        {
            out.Add(t, s0 + seg * lambda);
        }
    }
    KIV_ASSERT_MSG(out.count <= 4, "numReports <= 4");
    return out.count;
}
} // namespace kiv
