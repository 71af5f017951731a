// Headings, pitches and angle arithmetic in the world's XY plane.

#include "kivMath/MathUtil.h"

namespace kiv
{
namespace MathUtil
{
namespace
{
float ClampUnit(float x)
{
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

// Exact unit direction over x, y, z. The fast Normalize3 estimate is only good
// to about 12 bits, which turns the dot product of two parallel vectors into
// 0.9993 and so an angle of two degrees; angle tests need the exact form.
Vector3 Direction3(const Vector3& v)
{
    Vector3 d(v.x, v.y, v.z, 0.0f);
    d.SafeNormalize3();
    return d;
}
} // namespace

float Wrap2Pi(float a)
{
    const float turns = a / kTwoPi;
    float r = (turns - std::floor(turns)) * kTwoPi;
    // Rounding can land exactly on 2 pi for tiny negative input.
    if (r >= kTwoPi)
        r = 0.0f;
    return r;
}

float WrapPi(float a)
{
    const float r = Wrap2Pi(a);
    return (r > kPi) ? r - kTwoPi : r;
}

float HeadingOfVector(const Vector3& v)
{
    return Wrap2Pi(std::atan2(-v.y, -v.x) - kHalfPi);
}

float HeadingFromTo(const Vector3& p, const Vector3& q)
{
    return HeadingOfVector(q - p);
}

float PitchOfVector(const Vector3& v)
{
    return Wrap2Pi(-std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
}

float PitchFromTo(const Vector3& p, const Vector3& q)
{
    return PitchOfVector(q - p);
}

Vector3 OrientationOfVector(const Vector3& v)
{
    return Vector3(PitchOfVector(v), 0.0f, HeadingOfVector(v), 0.0f);
}

Vector3 OrientationFromTo(const Vector3& p, const Vector3& q)
{
    return OrientationOfVector(q - p);
}

float AngleDifference(float a, float b)
{
    return WrapPi(b - a);
}

Vector3 VectorFromHeading(float h)
{
    return Vector3(std::sin(h), -std::cos(h), 0.0f, 0.0f);
}

float HeadingDelta(const Vector3& a, const Vector3& b)
{
    if (!a.CanNormalize2() || !b.CanNormalize2())
        return 0.0f;
    return HeadingOfVector(b) - HeadingOfVector(a);
}

bool AngleInArc(float from, float to, float angle)
{
    from = Wrap2Pi(from);
    to = Wrap2Pi(to);
    angle = Wrap2Pi(angle);
    if (to >= from)
        return from <= angle && angle <= to;
    return angle >= from || angle <= to;
}

float ClampAngleToArc(float from, float to, float angle)
{
    const float e = Wrap2Pi(angle - from); // how far past `from`
    const float g = Wrap2Pi(to - angle);   // how far before `to`
    if (e + g > kTwoPi)
        return (g < e) ? from : to;
    return angle;
}

void ApproachAngle(float& current, float target, float maxStep)
{
    const float d = WrapPi(target - current);
    if (d != 0.0f && maxStep <= std::fabs(d))
        current = Wrap2Pi(current + (d > 0.0f ? maxStep : -maxStep));
    else
        current = target;
}

float SafeAsin(float x)
{
    return std::asin(ClampUnit(x));
}

float SafeAcos(float x)
{
    return std::acos(ClampUnit(x));
}

float AngleBetweenVectors(const Vector3& a, const Vector3& b)
{
    if (!a.CanNormalize3() || !b.CanNormalize3())
        return 0.0f;
    const Vector3 na = Direction3(a);
    const Vector3 nb = Direction3(b);
    const float d = Dot3Scalar(na, nb);
    if (d >= 1.0f)
        return 0.0f;
    if (d <= -1.0f)
        return kPi;
    // acos(d) loses the small angles: a float dot product of two parallel unit
    // vectors is 1 - 6e-8 at best, whose acos is 3.5e-4 rad. The sine from the
    // cross product keeps them, so exactly parallel vectors give exactly 0.
    return std::atan2(Cross3(na, nb).Length3(), d);
}

bool AngleBetweenVectorsXY(const Vector3& a, const Vector3& b, float& angle)
{
    if (!a.CanNormalize2() || !b.CanNormalize2())
        return false;
    Vector3 u(a.x, a.y, 0.0f, 0.0f), v(b.x, b.y, 0.0f, 0.0f);
    u.SafeNormalize2();
    v.SafeNormalize2();
    angle = SafeAcos(u.x * v.x + u.y * v.y);
    return true;
}

bool Parallel(const Vector3& a, const Vector3& b)
{
    if (!a.CanNormalize3() || !b.CanNormalize3())
        return false;
    const float d = std::fabs(Dot3Scalar(Direction3(a), Direction3(b)));
    // ApproxEqual(1, d): strictly within 1e-5 below 1, within 1e-5 inclusive above.
    return ApproxEqual(1.0f, d);
}
} // namespace MathUtil
} // namespace kiv
