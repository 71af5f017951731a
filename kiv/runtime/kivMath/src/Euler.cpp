#include "kivMath/Euler.h"

#include <cstring>

namespace kiv
{
namespace
{
// Above this |y| (just under 90 degrees) the rotating-order extraction treats
// X and Z as one rotation and puts it all in X.
constexpr float kRotatingGimbalLimit = 1.5702964f;
// 2^-19: below this the static-order extraction treats Y as +-90 degrees.
constexpr float kStaticGimbalLimit = 1.9073486e-6f;

void StoreOrder(Vector3& v, int order)
{
    const int32 code = order;
    std::memcpy(&v.w, &code, sizeof(code));
}
} // namespace

void MatrixToEuler(Vector3& out, const Matrix& m)
{
    const float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const float d = Sqrt(m00 * m00 + m01 * m01);
    float x, z;
    if (d > kStaticGimbalLimit)
    {
        x = FastAtan2(m(1, 2), m(2, 2));
        z = FastAtan2(m01, m00);
    }
    else
    {
        x = FastAtan2(-m(2, 1), m(1, 1));
        z = 0.0f;
    }
    const float y = FastAtan2(-m02, d);
    out.Set(x, y, z, 0.0f);
}

void MatrixToEulerRotating(Vector3& out, const Matrix& m)
{
    float s = m(2, 0);
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    const float y = std::asin(s);
    float x, z;
    if (y >= kRotatingGimbalLimit)
    {
        x = std::atan2(m(0, 1), m(1, 1));
        z = 0.0f;
    }
    else if (y > -kRotatingGimbalLimit)
    {
        x = std::atan2(-m(2, 1), m(2, 2));
        z = std::atan2(-m(1, 0), m(0, 0));
    }
    else
    {
        x = -std::atan2(m(0, 1), m(1, 1));
        z = 0.0f;
    }
    out.Set(x, y, z, 0.0f);
}

void G2EulerFromMatrix(Vector3& out, const Matrix& m, int order)
{
    KIV_ASSERT_MSG(order == kEulerOrderStatic || order == kEulerOrderRotating,
                   "(order == ((((((( G2Euler_XAxis ) << 1 ) + ( 0 )) << 1 ) + ( 0 )) << 1 ) + ( 0 ))) || "
                   "(order == ((((((( G2Euler_ZAxis ) << 1 ) + ( 1 )) << 1 ) + ( 0 )) << 1 ) + ( 1 )))");
    if (order == kEulerOrderStatic)
        MatrixToEuler(out, m);
    else if (order == kEulerOrderRotating)
        MatrixToEulerRotating(out, m);
    else
    {
        out = Vector3();
        return;
    }
    StoreOrder(out, order);
}

int G2EulerGetOrder(const Vector3& angles)
{
    int32 code;
    std::memcpy(&code, &angles.w, sizeof(code));
    return code;
}

void QuatToEuler(Vector3& out, const Quat& q)
{
    Matrix m;
    m.SetRotationFromQuat(q);
    MatrixToEuler(out, m);
}

void QuatToEulerRotating(Vector3& out, const Quat& q)
{
    Matrix m;
    m.SetRotationFromQuat(q);
    G2EulerFromMatrix(out, m, kEulerOrderRotating);
}

void EulerStaticToRotating(Vector3& out, const Vector3& angles)
{
    Matrix m;
    m.BuildRotationXYZ(angles);
    MatrixToEulerRotating(out, m);
}

void EulerStaticToRotating(Vector3& angles)
{
    EulerStaticToRotating(angles, Vector3(angles));
}

void EulerRotatingToStatic(Vector3& out, const Vector3& angles)
{
    Matrix m;
    m.BuildRotationZYX(angles);
    MatrixToEuler(out, m);
}

void Euler::SetFromMatrix(const Matrix& m)
{
    G2EulerFromMatrix(*this, m, kEulerOrderRotating);
    w = 0.0f;
}
} // namespace kiv
