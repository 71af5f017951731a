#include "kivMath/DampingFilter.h"
#include "kivMath/SincFilter.h"
#include "kivMath/SmoothFunction.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv
{
namespace
{
TEST(DampingFilter, StepResponseDecaysWithoutOvershootWhenCriticallyDamped)
{
    DampingFilter f = {0.0f, 0.0f, 0.0f, 2.0f, 1.0f};
    f.Update(1.0f, 1.0f / 60.0f);
    // The target jump first becomes a displacement of -1 (the value stays at
    // 0), then the spring has already pulled it slightly back.
    EXPECT_EQ(1.0f, f.m_target);
    EXPECT_LT(f.m_displacement, 0.0f);
    EXPECT_GT(f.m_displacement, -1.0f);
    float previous = f.m_displacement;
    for (int i = 0; i < 240; ++i)
    {
        f.Update(1.0f, 1.0f / 60.0f);
        EXPECT_LE(previous, f.m_displacement); // monotonic: no overshoot
        EXPECT_LE(f.m_displacement, 0.0f);
        previous = f.m_displacement;
    }
    EXPECT_NEAR(1.0f, f.GetValue(), 1e-4f);
}

TEST(DampingFilter, FirstStepMatchesTheImplicitEulerFormula)
{
    struct Case
    {
        float frequency, ratio, dt;
    } kCases[] = {{1.0f, 1.0f, 0.1f}, {3.0f, 0.2f, 1.0f / 30.0f}, {0.5f, 2.0f, 2.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.frequency << " " << c.ratio << " " << c.dt);
        DampingFilter f = {0.0f, 0.0f, 0.0f, c.frequency, c.ratio};
        f.Update(1.0f, c.dt);
        const float w = 6.2831855f * c.frequency;
        const float k = c.dt * w * w;
        const float v = (0.0f + 1.0f * k) / (1.0f + c.dt * 2.0f * c.ratio * w + c.dt * k);
        EXPECT_FLOAT_EQ(v, f.m_velocity);
        EXPECT_FLOAT_EQ(-1.0f + c.dt * v, f.m_displacement);
    }
}

TEST(DampingFilter, UnderDampedOvershootsAndLongStepsStayStable)
{
    DampingFilter f = {0.0f, 0.0f, 0.0f, 2.0f, 0.2f};
    bool overshot = false;
    for (int i = 0; i < 120; ++i)
    {
        f.Update(1.0f, 1.0f / 60.0f);
        overshot = overshot || f.GetValue() > 1.0f;
    }
    EXPECT_TRUE(overshot);
    DampingFilter slow = {0.0f, 0.0f, 0.0f, 5.0f, 1.0f};
    for (int i = 0; i < 10; ++i)
        slow.Update(1.0f, 1.0f); // far longer than the period: implicit Euler still converges
    EXPECT_NEAR(1.0f, slow.GetValue(), 1e-3f);
#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    slow.Update(1.0f, 0.0f);
    EXPECT_TRUE(asserts.Contains("dt > 0.0f"));
#endif
}

TEST(SmoothFunction, LinearExtrapolationOverTheWindow)
{
    SmoothFunction f;
    ASSERT_TRUE(f.Construct(SmoothFunction::kModeLinear, 3));
    EXPECT_EQ(0.0f, f.Evaluate(1.0f));
    f.AddSample(0.0f, 1.0f);
    f.AddSample(1.0f, 1.0f);
    f.AddSample(2.0f, 1.0f);
    for (float x : {0.0f, 0.5f, 3.0f})
        EXPECT_FLOAT_EQ(2.0f + x * (2.0f - 0.0f) / 3.0f, f.Evaluate(x));
    EXPECT_FLOAT_EQ(1.0f, f.GetAverage());

    // The ring wraps: the oldest sample is now 1.
    f.AddSample(3.0f, 1.0f);
    EXPECT_EQ(4, f.GetTotalCount());
    EXPECT_EQ(3, f.GetNumSamples());
    EXPECT_FLOAT_EQ(3.0f + 1.0f * 2.0f / 3.0f, f.Evaluate(1.0f));
    EXPECT_FLOAT_EQ(10.0f + (f.Evaluate(1.0f) - 10.0f) * 0.75f, f.Blend(10.0f, 1.0f, 0.25f));

    f.Reset();
    EXPECT_EQ(0.0f, f.Evaluate(1.0f));
    f.AddSample(7.0f, 0.0f);
    EXPECT_EQ(7.0f, f.Evaluate(5.0f)); // a window shorter than 0.001 s holds its newest value
}

TEST(SmoothFunction, MeanSlopeAndUnknownModes)
{
    SmoothFunction f;
    ASSERT_TRUE(f.Construct(SmoothFunction::kModeMeanSlope, 4));
    f.AddSample(0.0f, 1.0f);
    f.AddSample(1.0f, 1.0f);
    f.AddSample(2.0f, 1.0f);
    // Two slopes of 1 over three samples: (2/3) * (x + 3/2) + 1.
    EXPECT_FLOAT_EQ(2.0f, f.Evaluate(0.0f));
    EXPECT_FLOAT_EQ((2.0f / 3.0f) * 2.5f + 1.0f, f.Evaluate(1.0f));

    // A sample given with a zero step adds no (infinite) slope.
    f.AddSample(2.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(f.Evaluate(1.0f)));

    SmoothFunction other;
    ASSERT_TRUE(other.Construct(7, 2));
    other.AddSample(1.0f, 1.0f);
    other.AddSample(2.0f, 1.0f);
    EXPECT_EQ(0.0f, other.Evaluate(1.0f));
}

TEST(SmoothFunction, InvalidUseFailsCleanly)
{
    kiv::test::ScopedAssertRecorder asserts;
    SmoothFunction f;
    f.AddSample(1.0f, 1.0f); // never constructed
    EXPECT_EQ(0.0f, f.Evaluate(1.0f));
    EXPECT_FALSE(f.Construct(0, 0));
    f.Destroy();
    f.Destroy();
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
#endif
}

TEST(SincFilter, WeightsTheWindowAndPassesConstants)
{
    SincFilter f;
    f.m_ringSize = 8;
    f.m_windowLength = 5;
    f.m_stepDivisor = 4;
    f.m_cutoff = 1;
    for (int i = 0; i < 8; ++i)
        f.AddSample(3.0f);
    EXPECT_FLOAT_EQ(3.0f, f.m_output); // weights are normalised

    // Against the formula: positions -1, -0.75, ... -0 for the five newest.
    const float values[] = {1, 4, 2, 8, 5, 7, 3, 6, 9, 0, 2};
    for (float v : values)
        f.AddSample(v);
    float num = 0.0f, den = 0.0f, g = -1.0f;
    for (int j = 0; j < 5; ++j)
    {
        float a = 3.14159265f * g;
        if (std::fabs(a) < 1e-7f)
            a = 1e-7f;
        const float w = std::sin(a) / a;
        num += w * values[6 + j];
        den += w;
        g += 0.25f;
    }
    EXPECT_NEAR(num / den, f.m_output, 1e-5f);

    // A shifted filter fed shifted samples stays the unshifted one plus the shift.
    SincFilter unshifted = f;
    f.Shift(10.0f);
    EXPECT_NEAR(unshifted.m_output + 10.0f, f.m_output, 1e-5f);
    unshifted.AddSample(4.0f);
    f.AddSample(14.0f);
    EXPECT_NEAR(unshifted.m_output + 10.0f, f.m_output, 1e-4f);
}

TEST(SincFilter, WrappedWindowTakesTheEndOfTheRingFirst)
{
    SincFilter f;
    f.m_ringSize = 4;
    f.m_windowLength = 3;
    f.m_stepDivisor = 1;
    f.m_cutoff = 1;
    f.m_samples[2] = 10.0f; // oldest of the window, at the end of the ring
    f.m_samples[3] = 20.0f;
    f.m_writeIndex = 0;
    f.AddSample(30.0f); // slot 0; window = slots 2, 3, 0
    // Positions -1, 0, 1: sinc(-pi) and sinc(pi) are ~0, the middle weight is 1.
    EXPECT_NEAR(20.0f, f.m_output, 1e-3f);
    EXPECT_EQ(1, f.m_writeIndex);
}

TEST(SincFilter, BadSettingsStayInsideTheRing)
{
    kiv::test::ScopedAssertRecorder asserts;
    SincFilter f;
    f.m_ringSize = 500;
    f.m_windowLength = 900;
    f.m_stepDivisor = 0;
    f.m_writeIndex = 777;
    for (int i = 0; i < 250; ++i)
        f.AddSample(1.0f);
    EXPECT_NEAR(1.0f, f.m_output, 1e-5f);
    EXPECT_LT(f.m_writeIndex, (int)SincFilter::kMaxSamples);
}
} // namespace
} // namespace kiv
