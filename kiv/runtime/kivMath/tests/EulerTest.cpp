#include "kivMath/Euler.h"

#include "MathTestHelpers.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using kiv::test::MatNear;
using kiv::test::VecNear;

TEST(Euler, StaticOrderRoundTripsAwayFromTheGimbal)
{
    kiv::test::TestRng rng(1);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3 a(rng.Next(-3.14f, 3.14f), rng.Next(-1.56f, 1.56f), rng.Next(-3.14f, 3.14f));
        Matrix m;
        m.BuildRotationXYZ(a);
        Vector3 back;
        MatrixToEuler(back, m);
        EXPECT_TRUE(VecNear(a, back, 1e-4f)) << "i=" << i;
    }
}

TEST(Euler, StaticOrderAtThePole)
{
    // y = +90 degrees: X and Z rotate about the same axis; z comes back 0 and x
    // carries x - z.
    Matrix m;
    m.BuildRotationXYZ(Vector3(0.7f, kHalfPi, 0.2f));
    Vector3 back;
    MatrixToEuler(back, m);
    EXPECT_EQ(0.0f, back.z);
    EXPECT_NEAR(kHalfPi, back.y, 1e-3f);
    EXPECT_NEAR(0.5f, back.x, 1e-3f);
    Matrix again;
    again.BuildRotationXYZ(back);
    EXPECT_TRUE(MatNear(m, again, 2e-3f));
}

TEST(Euler, RotatingOrderRoundTripsIncludingThePoles)
{
    kiv::test::TestRng rng(2);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3 a(rng.Next(-3.14f, 3.14f), rng.Next(-1.56f, 1.56f), rng.Next(-3.14f, 3.14f));
        Matrix m;
        m.BuildRotationZYX(a);
        const Euler back(m);
        EXPECT_TRUE(VecNear(a, back, 1e-4f)) << "i=" << i;
    }
    struct Case
    {
        float y;
    } kCases[] = {{kHalfPi}, {-kHalfPi}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.y);
        Matrix m;
        m.BuildRotationZYX(Vector3(0.4f, c.y, 0.3f));
        Vector3 back;
        MatrixToEulerRotating(back, m);
        EXPECT_EQ(0.0f, back.z);
        Matrix again;
        again.BuildRotationZYX(back);
        EXPECT_TRUE(MatNear(m, again, 1e-3f));
    }
    // m20 = 1 exactly: y = asin(1), above the pole limit.
    Matrix pole(Vector3(0, 1, 0, 0), Vector3(0, 0, 1, 0), Vector3(1, 0, 0, 0), Vector3(0, 0, 0, 1));
    Vector3 back;
    MatrixToEulerRotating(back, pole);
    EXPECT_GE(back.y, 1.5702964f);
    EXPECT_EQ(0.0f, back.z);
}

TEST(Euler, OrderCodesAndConversions)
{
    const Vector3 a(0.3f, 0.4f, -0.5f);
    Matrix m;
    m.BuildRotationZYX(a);
    Vector3 out;
    G2EulerFromMatrix(out, m, kEulerOrderRotating);
    EXPECT_EQ(21, G2EulerGetOrder(out));
    EXPECT_TRUE(VecNear(a, out, 1e-5f, 3));
    G2EulerFromMatrix(out, m, kEulerOrderStatic);
    EXPECT_EQ(0, G2EulerGetOrder(out));

    // Static and rotating angles describe the same rotation.
    Vector3 rotating, staticAgain;
    EulerStaticToRotating(rotating, a);
    EulerRotatingToStatic(staticAgain, rotating);
    EXPECT_TRUE(VecNear(a, staticAgain, 1e-5f, 3));
    Matrix ms, mr;
    ms.BuildRotationXYZ(a);
    mr.BuildRotationZYX(rotating);
    EXPECT_TRUE(MatNear(ms, mr, 1e-5f));
    Vector3 inPlace = a;
    EulerStaticToRotating(inPlace);
    EXPECT_TRUE(VecNear(rotating, inPlace, 0.0f, 3));

    Quat q;
    q.SetFromMatrix(mr);
    Vector3 fromQuat;
    QuatToEulerRotating(fromQuat, q);
    EXPECT_TRUE(VecNear(rotating, fromQuat, 1e-4f, 3));
    EXPECT_EQ(21, G2EulerGetOrder(fromQuat)) << "the order is part of the value";

#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    G2EulerFromMatrix(out, m, 5);
    EXPECT_TRUE(asserts.Contains("G2Euler_ZAxis"));
    EXPECT_EQ(Vector3(), out);
#endif
}
} // namespace
} // namespace kiv
