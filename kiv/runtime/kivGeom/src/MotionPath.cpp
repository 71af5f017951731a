// The cubic solver and the point query of the motion-path closest-point
// queries (the segment query is in MarkUpDetection.cpp).

#include "kivGeom/MotionPath.h"

#include "kivMath/Math.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"

#include <cmath>

namespace kiv
{
namespace
{
DebugTimeRecord s_paraVsPointTimer("Player", "Markup Detection: Para vs Point");

float SignedCubeRoot(float x)
{
    const float r = std::pow(std::fabs(x), 0.33333334f);
    return x < 0.0f ? -r : r;
}
} // namespace

int MathUtil::SolveCubic(float roots[3], float a, float b, float c, float d)
{
    KIV_ASSERT_MSG(a > 0.0f, "a > 0.0f");
    if (a != 1.0f)
    {
        KIV_ASSERT_MSG(a != 0.0f, "a != 0.0f");
        if (a == 0.0f)
            return 0;
        b /= a;
        c /= a;
        d /= a;
    }

    // Depressed cubic t^3 + p t + q after t -> t - b/3, with discriminant D.
    const float p = (3.0f * c - b * b) / 3.0f;
    const float q = (2.0f * b * b * b - 9.0f * b * c + 27.0f * d) / 27.0f;
    const float disc = p * p * p / 27.0f + q * q / 4.0f;
    const float offset = b / 3.0f;

    if (disc < 0.0f)
    {
        // Three real roots: the trigonometric form.
        const float r = std::sqrt(-p / 3.0f);
        const float phi = std::atan2(std::sqrt(-disc), -q / 2.0f) / 3.0f;
        const float cosPhi = std::cos(phi);
        const float sinPhi = std::sin(phi);
        const float sqrt3 = 1.7320508f;
        roots[0] = 2.0f * r * cosPhi - offset;
        roots[1] = -r * (cosPhi + sqrt3 * sinPhi) - offset;
        roots[2] = -r * (cosPhi - sqrt3 * sinPhi) - offset;
        return 3;
    }
    if (disc > 0.0f)
    {
        const float s = std::sqrt(disc);
        roots[0] = SignedCubeRoot(s - q / 2.0f) + SignedCubeRoot(-s - q / 2.0f) - offset;
        return 1;
    }
    const float u = SignedCubeRoot(-q / 2.0f);
    roots[0] = 2.0f * u - offset;
    roots[1] = -u - offset;
    roots[2] = -u - offset;
    return 3;
}

uint32 ParabolaVsPoint(float* times, Vector3* points, const ParabolicPath& path, const Vector3& point,
                       bool clampNegative)
{
    DebugTimeScope timer(s_paraVsPointTimer);
    KIV_ASSERT_MSG(path.az < 0.0f, "path->az < 0.0f");
    if (!(path.az < 0.0f))
        return 0;

    // f(t) = 1/2 |y + v t + 1/2 a t^2|^2 with y = x - P and a = (0, 0, az):
    // its derivative is a cubic whose leading coefficient 1/2 az^2 is positive.
    const Vector3 y = path.x - point;
    const float az = path.az;
    const float va = path.v.z * az;
    const float c1 = y.z * az + Dot3Scalar(path.v, path.v);
    float roots[3];
    const int numRoots = MathUtil::SolveCubic(roots, 0.5f * az * az, 1.5f * va, c1, Dot3Scalar(y, path.v));

    uint32 count = 0;
    for (int i = 0; i < numRoots && count < 2; ++i)
    {
        float t = roots[i];
        if (t < 0.0f)
        {
            if (!clampNegative)
                continue;
            t = 0.0f;
        }
        // A minimum where the second derivative is positive.
        const float second = c1 + 3.0f * va * t + 1.5f * az * az * t * t;
        if (second > 0.0f)
        {
            times[count] = t < path.tMax ? t : path.tMax;
            points[count] = point;
            ++count;
        }
    }
    return count;
}
} // namespace kiv
