#include "kivMath/Euler.h"
#include "kivMath/Quat.h"

#include "MathTestHelpers.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using kiv::test::MatNear;
using kiv::test::QuatNear;
using kiv::test::SameRotation;
using kiv::test::VecNear;

Quat AxisAngle(const Vector3& axis, float angle)
{
    Quat q;
    q.SetAxisAngle(axis, angle);
    return q;
}

TEST(Quat, ProductAppliesTheRightOperandFirst)
{
    const Quat p = AxisAngle(Vector3(0, 0, 1), kHalfPi);
    const Quat q = AxisAngle(Vector3(1, 0, 0), kHalfPi);
    const Vector3 v(0, 1, 0);
    // q first: (0,1,0) -> (0,0,1); then p about Z leaves it. (SetAxisAngle
    // normalises the axis with the 12-bit estimate.)
    EXPECT_TRUE(VecNear(Vector3(0, 0, 1), RotateVectorByQuat(p * q, v), 1e-3f));
    EXPECT_TRUE(VecNear(RotateVectorByQuat(p, RotateVectorByQuat(q, v)), RotateVectorByQuat(p * q, v), 1e-6f));

    // The Hamilton product in terms of matrices: M(p*q) = M(q) then M(p).
    Matrix mp, mq, mpq, product;
    mp.SetRotationFromQuat(p);
    mq.SetRotationFromQuat(q);
    mpq.SetRotationFromQuat(p * q);
    MatrixMultiply(product, mp, mq);
    EXPECT_TRUE(MatNear(product, mpq, 1e-3f));
}

TEST(Quat, RotatingAVectorAgreesWithTheQuaternionsMatrix)
{
    kiv::test::TestRng rng(21);
    for (int i = 0; i < 50; ++i)
    {
        Quat q(rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1));
        q.Normalize();
        const Vector3 v = rng.NextVector(-10.0f, 10.0f);
        Matrix m;
        m.SetRotationFromQuat(q);
        EXPECT_TRUE(VecNear(m.TransformVector(v), RotateVectorByQuat(q, v), 1e-4f));
    }
    // Right-handed about Z, like the matrices.
    EXPECT_TRUE(VecNear(Vector3(0, 1, 0), RotateVectorByQuat(AxisAngle(Vector3(0, 0, 5), kHalfPi), Vector3(1, 0, 0)),
                        1e-3f));
}

TEST(Quat, MatrixRoundTripsCoverEveryBranch)
{
    struct Case
    {
        const char* name;
        Vector3 axis;
        float angle;
    } kCases[] = {
        {"positive trace", Vector3(1, 2, 3), 0.8f},
        {"half turn about X (trace -1)", Vector3(1, 0, 0), kPi},
        {"half turn about Y", Vector3(0, 1, 0), kPi},
        {"half turn about Z", Vector3(0, 0, 1), kPi},
        {"near half turn, X largest", Vector3(1, 0.1f, 0.1f), 3.0f},
        {"near half turn, Z largest", Vector3(0.1f, 0.2f, 1), 3.0f},
        {"identity", Vector3(0, 0, 1), 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Quat q = AxisAngle(c.axis, c.angle);
        q.Normalize();
        Matrix m;
        m.SetRotationFromQuat(q);
        Quat back;
        back.SetFromMatrix(m);
        EXPECT_TRUE(SameRotation(q, back, 1e-5f));
        Matrix again;
        again.SetRotationFromQuat(back);
        EXPECT_TRUE(MatNear(m, again, 1e-5f));
    }
    Matrix halfX;
    halfX.BuildRotationXYZ(Vector3(kPi, 0, 0));
    Quat q;
    q.SetFromMatrix(halfX);
    EXPECT_NEAR(1.0f, std::fabs(q.x), 1e-6f);
    EXPECT_NEAR(0.0f, q.w, 1e-6f);
}

TEST(Quat, AxisAngleAndInverse)
{
    const Quat q = AxisAngle(Vector3(0, 0, 2), 1.0f);
    EXPECT_NEAR(std::sin(0.5f), q.z, 1e-3f);
    EXPECT_NEAR(std::cos(0.5f), q.w, 1e-6f);
    Vector3 axis;
    float angle;
    q.GetAxisAngle(axis, angle);
    EXPECT_NEAR(1.0f, angle, 1e-5f);
    EXPECT_TRUE(VecNear(Vector3(0, 0, 1), axis, 2e-3f));
    Quat().GetAxisAngle(axis, angle);
    EXPECT_EQ(0.0f, angle);
    EXPECT_EQ(Vector3(), axis);

    const Quat s(0.0f, 0.0f, 2.0f * q.z, 2.0f * q.w); // length 2
    EXPECT_TRUE(QuatNear(Quat(), s * s.Inverse(), 1e-6f));

    Quat zero(0, 0, 0, 0);
    zero.SafeNormalize();
    EXPECT_EQ(Quat(0, 0, 0, 0), zero);
#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    Quat bad(0, 0, 0, 0);
    bad.Normalize();
    EXPECT_TRUE(asserts.Contains("CanNormalize4()"));
    EXPECT_FALSE(bad.IsFinite());
    Quat noAxis;
    noAxis.SetAxisAngle(Vector3(0, 0, 0, 1), 1.0f); // w is not part of the axis
    EXPECT_TRUE(asserts.Contains("vAxis.CanNormalize()"));
    EXPECT_TRUE(asserts.Contains("v.CanNormalize3()")); // and the normalisation inside
    EXPECT_EQ(3u, asserts.Count());
#endif
}

TEST(Quat, EulerQuaternionAndMatrixAgree)
{
    kiv::test::TestRng rng(9);
    for (int i = 0; i < 50; ++i)
    {
        const Vector3 angles(rng.Next(-3.1f, 3.1f), rng.Next(-1.5f, 1.5f), rng.Next(-3.1f, 3.1f));
        Quat q;
        q.SetFromEuler(angles);
        Matrix fromQuat, fromEuler;
        fromQuat.SetRotationFromQuat(q);
        fromEuler.BuildRotationXYZ(angles);
        EXPECT_TRUE(MatNear(fromEuler, fromQuat, 1e-5f));
        Vector3 back;
        QuatToEuler(back, q);
        EXPECT_TRUE(VecNear(angles, back, 1e-4f, 3));
    }
}
} // namespace
} // namespace kiv
