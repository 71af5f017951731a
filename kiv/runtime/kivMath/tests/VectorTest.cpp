#include "kivMath/Math.h"
#include "kivMath/Vector3.h"
#include "kivMath/VectorConstants.h"

#include "MathTestHelpers.h"
#include "testsupport/AssertRecorder.h"

#include <cfloat>
#include <cstring>
#include <limits>

namespace kiv
{
namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(MathScalar, ClampCheckedAndApproxEqualAtTheirEdges)
{
    EXPECT_EQ(1.0f, ClampChecked(kNaN, 0.0f, 1.0f)); // a NaN never passes a clamp
    EXPECT_EQ(0.0f, ClampChecked(-5.0f, 0.0f, 1.0f));
    EXPECT_EQ(0.25f, ClampChecked(0.25f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, ClampChecked(kInf, 0.0f, 1.0f));

    struct Case
    {
        float a, b;
        bool equal;
    } kCases[] = {
        {1.0f, 1.0f, true},
        {0.0f, 9.9e-6f, true},
        {0.0f, 1e-5f, true},  // a < b: within 1e-5 inclusive
        {1e-5f, 0.0f, false}, // a >= b: strictly below 1e-5
        {0.0f, 1.1e-5f, false},
        {kNaN, kNaN, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(c.equal, ApproxEqual(c.a, c.b));
    }
}

#if KIV_DEVELOPMENT
TEST(MathScalar, CheckedFunctionsReportTheirPreconditions)
{
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_TRUE(std::isnan(Sqrt(-1.0f)));
    EXPECT_TRUE(asserts.Contains("x >= 0.f"));
    EXPECT_TRUE(std::isinf(RecipSqrt(0.0f)));
    EXPECT_TRUE(asserts.Contains("x > 0.f"));
    EXPECT_EQ(3.0f, ClampChecked(0.5f, 3.0f, 2.0f)); // max(minVal, min(x, maxVal))
    EXPECT_TRUE(asserts.Contains("minVal <= maxVal"));
    EXPECT_EQ(3u, asserts.Count());
}
#endif

TEST(MathScalar, FastAtan2MatchesTheLibraryEverywhere)
{
    EXPECT_NEAR(kPi / 4.0f, FastAtan2(1.0f, 1.0f), 1e-6f);
    EXPECT_NEAR(-3.0f * kPi / 4.0f, FastAtan2(-1.0f, -1.0f), 1e-6f);
    EXPECT_EQ(0.0f, FastAtan2(0.0f, 0.0f));
    EXPECT_NEAR(kPi, FastAtan2(0.0f, -1.0f), 1e-6f);
    EXPECT_NEAR(-kPi, FastAtan2(-0.0f, -1.0f), 1e-6f); // the sign bit of y counts
    EXPECT_NEAR(kHalfPi, FastAtan2(3.0f, 0.0f), 1e-6f);

    // The fast form against the library over every octant.
    float worst = 0.0f;
    for (int i = 0; i < 3600; ++i)
    {
        const float a = -kPi + (float)i * (kTwoPi / 3600.0f) + 1e-4f;
        for (float radius : {0.01f, 1.0f, 1000.0f})
        {
            const float y = radius * std::sin(a), x = radius * std::cos(a);
            const float err = std::fabs(FastAtan2(y, x) - std::atan2(y, x));
            worst = err > worst ? err : worst;
        }
    }
    EXPECT_LT(worst, 1e-6f);
}

TEST(Vector3, LayoutAndConstants)
{
    static_assert(offsetof(Vector3, w) == 12, "lanes in order");
    EXPECT_EQ(Vector3(1, 0, 0, 0), VecConst::kAxisX);
    EXPECT_EQ(Vector3(0, 0, 0, 1), VecConst::kAxisW);
    Vector3 m(VecConst::LoadMask(VecConst::kMaskAllButY));
    uint32 bits[4];
    std::memcpy(bits, &m, sizeof(bits));
    EXPECT_EQ(0xFFFFFFFFu, bits[0]);
    EXPECT_EQ(0u, bits[1]);
    EXPECT_TRUE(IsEqualXYZPair(g_unitScaleZeroOffset, g_unitScaleZeroOffset));
    const Vector3 scaled[2] = {Vector3(1, 1, 2, 0), Vector3(0, 0, 0, 0)};
    EXPECT_FALSE(IsEqualXYZPair(scaled, g_unitScaleZeroOffset));
}

TEST(Vector3, LengthsAndNormalisability)
{
    const Vector3 v(3.0f, 4.0f, 12.0f, 84.0f);
    EXPECT_EQ(25.0f, v.LengthSq2());
    EXPECT_EQ(5.0f, v.Length2());
    EXPECT_EQ(13.0f, v.Length3());
    EXPECT_EQ(85.0f, v.Length4());
    EXPECT_EQ(Vector3(169, 169, 169, 169), v.LengthSq3Splat());

    struct Case
    {
        Vector3 v;
        bool can3;
    } kCases[] = {
        {Vector3(1e-20f, 0, 0), false}, // square 1e-40 is below the smallest normal float
        {Vector3(1.1e-19f, 0, 0), true},
        {Vector3(0, 0, 0), false},
        {Vector3(kNaN, 1, 0), false},
        {Vector3(kInf, 0, 0), false},
        {Vector3(2e19f, 2e19f, 0), false}, // squares overflow to infinity
        {Vector3(0, 0, 1), true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y << ", " << c.v.z);
        EXPECT_EQ(c.can3, c.v.CanNormalize3());
        Vector3 s = c.v;
        s.SafeNormalize3();
        if (c.can3)
            EXPECT_NEAR(1.0f, s.Length3(), 1e-6f);
        else
            EXPECT_EQ(Vector3(), s);
    }
}

TEST(Vector3, FastNormalizeIsTheTwelveBitEstimate)
{
    kiv::test::TestRng rng(7);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3 v = rng.NextVector(-100.0f, 100.0f, 1.0f);
        if (!v.CanNormalize3())
            continue;
        Vector3 fast = v, exact = v;
        fast.Normalize3();
        exact.SafeNormalize3();
        // All four lanes are scaled by the same estimate of 1/|v|.
        EXPECT_NEAR(1.0f, fast.Length3(), 1e-3f);
        EXPECT_NEAR(fast.w / v.w, fast.x / v.x, 1e-6f);
        EXPECT_TRUE(kiv::test::VecNear(fast, exact, 1e-3f * (1.0f + std::fabs(exact.w))));
    }
    Vector3 xy(3.0f, 4.0f, 100.0f, 0.0f);
    xy.Normalize2();
    EXPECT_NEAR(0.6f, xy.x, 1e-3f);
    EXPECT_NEAR(20.0f, xy.z, 2e-2f);
}

#if KIV_DEVELOPMENT
TEST(Vector3, PreconditionsAreReportedAndExecutionGoesOn)
{
    kiv::test::ScopedAssertRecorder asserts;
    Vector3 zero;
    zero.Normalize3();
    EXPECT_TRUE(asserts.Contains("v.CanNormalize3()"));
    EXPECT_FALSE(zero.IsFinite3());
    Vector3 d = Vector3(1, 2, 3) / 0.0f;
    EXPECT_TRUE(asserts.Contains("valB != 0"));
    EXPECT_FALSE(d.IsFinite3());
    DivByScalar(Vector3(1, 1, 1), Vector3());
    EXPECT_TRUE(asserts.Contains("t != KIV_SCALAR_ZERO"));
    Vector3 flat(0, 0, 5);
    flat.Normalize2();
    EXPECT_TRUE(asserts.Contains("v.CanNormalize2()"));
    EXPECT_EQ(4u, asserts.Count());
}
#endif

TEST(Vector3, ArithmeticCrossAndComparisons)
{
    const Vector3 a(1, 2, 3, 4), b(-2, 0.5f, 4, 1);
    EXPECT_EQ(Vector3(-1, 2.5f, 7, 5), a + b);
    EXPECT_EQ(Vector3(3, 1.5f, -1, 3), a - b);
    EXPECT_EQ(Vector3(2, 4, 6, 8), a * 2.0f);
    EXPECT_EQ(Vector3(0.5f, 1, 1.5f, 2), a / 2.0f);
    EXPECT_EQ(Vector3(-1, -2, -3, -4), -a);
    EXPECT_EQ(11.0f, Dot3Scalar(a, b));
    EXPECT_EQ(Vector3(11, 11, 11, 11), Dot3(a, b));

    // Against the scalar formula, and w is always 0.
    const Vector3 c = Cross3(a, b);
    EXPECT_EQ(Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f), c);
    EXPECT_EQ(0.0f, Dot3Scalar(c, a));
    EXPECT_EQ(Vector3(0, 0, 1, 0), Cross3(VecConst::kAxisX, VecConst::kAxisY)); // right-handed

    EXPECT_TRUE(AllLess3(Vector3(0, 0, 0, 9), Vector3(1, 1, 1, 0)));
    EXPECT_FALSE(AllLess3(Vector3(0, 1, 0), Vector3(1, 1, 1)));
    const Vector3 lo(-1, -1, -1), hi(1, 1, 1);
    EXPECT_TRUE(IsInsideBox(Vector3(1, -1, 0, 55), lo, hi)); // faces count as inside, w ignored
    EXPECT_FALSE(IsInsideBox(Vector3(0, 0, 1.01f), lo, hi));
    EXPECT_EQ(5.0f, Distance3(Vector3(1, 1, 1), Vector3(4, 5, 1, 7)));
    EXPECT_TRUE(Vector3(0, 0, 0, 1).IsZero());
    EXPECT_FALSE(Vector3(0, 0, kNaN).IsFinite3());
    EXPECT_TRUE(Vector3(0, 0, 0, kNaN).IsFinite3());
    EXPECT_FALSE(Vector3(0, 0, 0, kNaN).IsFinite4());
    EXPECT_NE(Vector3(0, 0, 0, 1), Vector3(0, 0, 0, 0));
    EXPECT_EQ(Vector3(1, 2, 0, 4), a.WithZeroZ());
    EXPECT_EQ(Vector3(1, 2, 4, 1), Vector3::CombineXYZW(a, b));
}

TEST(Vector3, RotationsAboutEachAxisAreRightHanded)
{
    const float q = kHalfPi;
    EXPECT_TRUE(kiv::test::VecNear(Vector3(0, 1, 0, 7), Vector3(1, 0, 0, 7).RotateAboutZ(q), 1e-6f));
    EXPECT_TRUE(kiv::test::VecNear(Vector3(0, 0, 1), Vector3(0, 1, 0).RotateAboutX(q), 1e-6f));
    EXPECT_TRUE(kiv::test::VecNear(Vector3(1, 0, 0), Vector3(0, 0, 1).RotateAboutY(&q), 1e-6f));
    const Vector3 v(0.3f, -2.0f, 5.0f);
    EXPECT_NEAR(v.Length3(), v.RotateAboutX(1.1f).Length3(), 1e-5f);
}
} // namespace
} // namespace kiv
