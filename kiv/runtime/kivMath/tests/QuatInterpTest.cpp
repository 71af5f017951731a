#include "kivMath/QuatInterp.h"

#include "MathTestHelpers.h"
#include "SimdTrig.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using kiv::test::MatNear;
using kiv::test::QuatNear;
using kiv::test::SameRotation;
using kiv::test::VecNear;

Quat UnitAxisAngle(const Vector3& axis, float angle)
{
    Vector3 n = axis;
    n.SafeNormalize3();
    const float s = std::sin(angle * 0.5f);
    return Quat(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

// The rotation angle between two unit quaternions, in [0, pi].
float RotationAngle(const Quat& a, const Quat& b)
{
    const float d = std::fabs(QuatDot(a, b));
    return 2.0f * std::acos(d > 1.0f ? 1.0f : d);
}

TEST(QuatSlerp, EndsMidpointAndShorterArc)
{
    const Quat a = UnitAxisAngle(Vector3(0, 0, 1), 0.2f);
    const Quat b = UnitAxisAngle(Vector3(1, 1, 0), 1.4f);
    struct Case
    {
        float t;
    } kCases[] = {{0.0f}, {0.25f}, {0.5f}, {1.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.t);
        Quat out;
        QuatSlerp(out, a, b, c.t);
        EXPECT_NEAR(1.0f, out.Length(), 1e-6f);
        // Constant angular speed: the angle from a grows linearly with t.
        EXPECT_NEAR(c.t * RotationAngle(a, b), RotationAngle(a, out), 1e-4f);
        // -b is the same rotation: same result.
        Quat viaNeg;
        QuatSlerp(viaNeg, a, Quat(-b.x, -b.y, -b.z, -b.w), c.t);
        EXPECT_TRUE(QuatNear(out, viaNeg, 1e-6f));
    }
    Quat out;
    QuatSlerp(out, a, b, 0.0f);
    EXPECT_TRUE(QuatNear(a, out, 1e-6f));
    QuatSlerp(out, a, b, 1.0f);
    EXPECT_TRUE(QuatNear(b, out, 1e-6f));
}

TEST(QuatSlerp, OfQAndMinusQIsQForEveryT)
{
    const Quat q = UnitAxisAngle(Vector3(1, 2, 3), 0.9f);
    const Quat minusQ(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(t);
        Quat out;
        QuatSlerp(out, q, minusQ, t);
        EXPECT_TRUE(QuatNear(q, out, 1e-6f));
    }
}

TEST(QuatSlerp, NearlyEqualInputsBlendLinearly)
{
    const Quat a = UnitAxisAngle(Vector3(0, 1, 0), 0.5f);
    const Quat b = UnitAxisAngle(Vector3(0, 1, 0), 0.5f + 1e-3f); // dot > 0.99999
    Quat out;
    QuatSlerp(out, a, b, 0.5f);
    EXPECT_TRUE(out.IsFinite());
    EXPECT_NEAR(1.0f, out.Length(), 1e-6f);
    EXPECT_NEAR(RotationAngle(a, out), RotationAngle(out, b), 1e-4f);
    QuatSlerp(out, a, a, 0.5f);
    EXPECT_EQ(a, out);
}

TEST(QuatSlerp, SetupFormMatchesThePlainForm)
{
    kiv::test::TestRng rng(4);
    for (int i = 0; i < 30; ++i)
    {
        Quat a = UnitAxisAngle(rng.NextVector(-1, 1), rng.Next(-3.0f, 3.0f));
        Quat b = UnitAxisAngle(rng.NextVector(-1, 1), rng.Next(-3.0f, 3.0f));
        QuatSlerpSetupData setup = {};
        QuatSlerpSetup(setup, a, b);
        EXPECT_GE(QuatDot(a, b), 0.0f); // b was moved to a's side
        for (float t : {0.0f, 0.4f, 1.0f})
        {
            Quat plain, fast;
            QuatSlerp(plain, a, b, t);
            QuatSlerpWithSetup(fast, a, b, t, setup);
            EXPECT_TRUE(QuatNear(plain, fast, 1e-4f)) << "i=" << i << " t=" << t;
        }
    }
    // Equal inputs: the setup leaves theta alone and the slerp returns b.
    const Quat a = UnitAxisAngle(Vector3(0, 0, 1), 1.0f);
    Quat b = a;
    QuatSlerpSetupData setup = {0.0f, 7.0f, 7.0f};
    QuatSlerpSetup(setup, a, b);
    EXPECT_EQ(7.0f, setup.m_theta);
    Quat out;
    QuatSlerpWithSetup(out, a, b, 0.3f, setup);
    EXPECT_TRUE(QuatNear(a, out, 1e-6f));
}

TEST(QuatRotateTowards, StepsByTheHalfAngleAndStopsAtTheTarget)
{
    const Quat a;
    const Quat b = UnitAxisAngle(Vector3(0, 0, 1), 1.0f); // theta = 0.5
    Quat out;
    QuatRotateTowards(out, a, b, 0.1f);
    EXPECT_NEAR(0.2f, RotationAngle(a, out), 1e-5f); // the step is in half-angle measure
    QuatRotateTowards(out, a, b, 0.6f);
    EXPECT_EQ(b, out); // step beyond the remaining angle: exactly b
    QuatRotateTowards(out, b, b, 0.1f);
    EXPECT_EQ(b, out);
}

TEST(QuatFromTo, TurnsFromOntoTo)
{
    struct Case
    {
        Vector3 from, to;
    } kCases[] = {
        {Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {Vector3(3, 0, 0), Vector3(0, 0, 0.5f)},
        {Vector3(1, 2, 3), Vector3(-2, 0.5f, 1)},
        {Vector3(0, 0, 1), Vector3(0, 0.01f, 1)},
        {Vector3(1, 1, 1), Vector3(2, 2, 2)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << "," << c.from.z);
        Quat q;
        QuatFromTo(q, c.from, c.to);
        EXPECT_NEAR(1.0f, q.Length(), 1e-6f);
        Vector3 dir = RotateVectorByQuat(q, c.from), want = c.to;
        dir.SafeNormalize3();
        want.SafeNormalize3();
        EXPECT_TRUE(VecNear(want, dir, 1e-3f, 3)); // the inputs go through the 12-bit normalise
    }
}

TEST(QuatFromTo, OppositeAndZeroVectors)
{
    struct Case
    {
        Vector3 from;
        Quat expected;
    } kCases[] = {
        {Vector3(1, 0, 0), Quat(0, 0, 1, 0)},  // half turn about Z
        {Vector3(0, 0, 1), Quat(1, 0, 0, 0)},  // half turn about X
        {Vector3(0, 1, 0.2f), Quat(1, 0, 0, 0)}, // (m.y, -m.x, 0) normalised
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << "," << c.from.z);
        Quat q;
        QuatFromTo(q, c.from, -c.from);
        EXPECT_TRUE(QuatNear(c.expected, q, 1e-6f));
        Vector3 back = RotateVectorByQuat(q, c.from);
        EXPECT_TRUE(VecNear(-c.from, back, 1e-5f, 3));
    }
    Quat q(1, 2, 3, 4);
    QuatFromTo(q, Vector3(), Vector3(1, 0, 0));
    EXPECT_EQ(Quat(), q);
}

TEST(RotationVector, ConversionsRoundTrip)
{
    Vector3 v;
    QuatToRotationVector(v, Quat());
    EXPECT_EQ(Vector3(), v);
    QuatToRotationVector(v, Quat(0, 0, 1, 0)); // a half turn about Z
    EXPECT_TRUE(VecNear(Vector3(0, 0, kPi), v, 1e-5f));

    Quat q;
    QuatFromRotationVector(q, Vector3());
    EXPECT_EQ(Quat(), q);

    kiv::test::TestRng rng(8);
    for (int i = 0; i < 50; ++i)
    {
        const Vector3 r = rng.NextVector(-1.5f, 1.5f);
        QuatFromRotationVector(q, r);
        Vector3 back;
        QuatToRotationVector(back, q);
        EXPECT_TRUE(VecNear(r, back, 1e-4f));
        // The matrix form (series below pi/6) agrees with the quaternion.
        Matrix fromVector, fromQuat;
        MatrixFromRotationVector(fromVector, r);
        fromQuat.SetRotationFromQuat(q);
        EXPECT_TRUE(MatNear(fromQuat, fromVector, 2e-6f));
    }
    // Each side of the series limit, and below the identity threshold.
    struct Case
    {
        float angle;
    } kCases[] = {{0.01f}, {0.5235f}, {0.5237f}, {2.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.angle);
        const Vector3 r = Vector3(0.6f, 0.0f, 0.8f) * c.angle;
        Matrix m, expected;
        MatrixFromRotationVector(m, r);
        QuatFromRotationVector(q, r);
        expected.SetRotationFromQuat(q);
        EXPECT_TRUE(MatNear(expected, m, 1e-6f));
    }
    Matrix tiny;
    MatrixFromRotationVector(tiny, Vector3(1e-4f, 0, 0));
    EXPECT_TRUE(tiny.IsIdentity());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// The interpolations take their sines four at a time; hold that against the library.
TEST(QuatSlerp, SimdSinesAgreeWithTheLibrary)
{
    float worst = 0.0f;
    for (int i = -2000; i <= 2000; ++i)
    {
        const float x0 = (float)i * 0.01f;
        float lanes[4];
        _mm_storeu_ps(lanes, SimdTrig::Sin4(_mm_setr_ps(x0, x0 + 0.003f, -x0 * 0.5f, x0 * 3.0f)));
        const float expected[4] = {std::sin(x0), std::sin(x0 + 0.003f), std::sin(-x0 * 0.5f), std::sin(x0 * 3.0f)};
        for (int k = 0; k < 4; ++k)
            worst = std::fmax(worst, std::fabs(lanes[k] - expected[k]));
    }
    EXPECT_LT(worst, 5e-7f);

    worst = 0.0f;
    for (int i = 0; i <= 10000; ++i)
    {
        const float x = (float)i / 10000.0f;
        worst = std::fmax(worst, std::fabs(SimdTrig::AcosUnit(x) - std::acos(x)));
    }
    EXPECT_EQ(0.0f, SimdTrig::AcosUnit(1.0f));
    EXPECT_LT(worst, 5e-7f);
}

TEST(QuatSlerp, MatchesTheScalarFormula)
{
    kiv::test::TestRng rng(12);
    for (int i = 0; i < 100; ++i)
    {
        const Quat a = UnitAxisAngle(rng.NextVector(-1, 1), rng.Next(-3.0f, 3.0f));
        Quat b = UnitAxisAngle(rng.NextVector(-1, 1), rng.Next(-3.0f, 3.0f));
        const float t = rng.Next(-0.5f, 1.5f); // extrapolation too
        Quat out;
        QuatSlerp(out, a, b, t);

        // Scalar reference: shorter arc, library trigonometry, normalised.
        if (QuatDot(a, b) < 0.0f)
            b = Quat(-b.x, -b.y, -b.z, -b.w);
        const double theta = std::acos((double)QuatDot(a, b));
        const double wa = std::sin((1.0 - t) * theta) / std::sin(theta);
        const double wb = std::sin(t * theta) / std::sin(theta);
        Quat ref((float)(wa * a.x + wb * b.x), (float)(wa * a.y + wb * b.y), (float)(wa * a.z + wb * b.z),
                 (float)(wa * a.w + wb * b.w));
        ref.Normalize();
        EXPECT_TRUE(QuatNear(ref, out, 2e-6f)) << "i=" << i << " t=" << t;
    }
}
} // namespace
} // namespace kiv
