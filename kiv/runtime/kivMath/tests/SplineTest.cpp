#include "kivMath/Spline.h"

#include "kivMath/QuatInterp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv;

namespace
{
// A spline as it sits in resource data: the header, then its keys.
template <uint32 N>
struct alignas(16) VectorSplineData
{
    VectorSpline spline;
    VectorSplineKey keys[N];
};
template <uint32 N>
struct alignas(16) RotationSplineData
{
    RotationSpline spline;
    RotationSplineKey keys[N];
};

void SetTiming(float& t0, float& tf, float& duration, float& invDuration, float start, float end)
{
    t0 = start;
    tf = end;
    duration = end - start;
    invDuration = duration != 0.0f ? 1.0f / duration : 0.0f;
}

// Keys at `points` with segment k covering [times[k], times[k+1]]; the last key
// is a zero-length segment at the end time. Hermite tangents equal the chord,
// which makes every segment a straight line with constant speed.
template <uint32 N>
void BuildLinear(VectorSplineData<N>& d, const Vector3 (&points)[N], const float (&times)[N], uint8 flags = 0)
{
    d.spline = VectorSpline();
    d.spline.numKeys = N;
    d.spline.flags = flags;
    d.spline.count = times[N - 1];
    for (uint32 k = 0; k < N; ++k)
    {
        VectorSplineKey& key = d.keys[k];
        key.point = points[k];
        const float end = k + 1 < N ? times[k + 1] : times[k];
        SetTiming(key.t0, key.tf, key.duration, key.invDuration, times[k], end);
        const Vector3 out = k + 1 < N ? points[k + 1] - points[k] : Vector3();
        const Vector3 in = k > 0 ? points[k] - points[k - 1] : Vector3();
        key.tangentA = out;
        key.tangentB = in;
    }
}

void ExpectNear(const Vector3& expected, const Vector3& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

struct LShape
{
    LShape()
    {
        const Vector3 points[3] = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 20, 0)};
        const float times[3] = {0.0f, 10.0f, 30.0f};
        BuildLinear(data, points, times);
    }
    VectorSplineData<3> data;
    const VectorSpline& spline() const { return data.spline; }
};
} // namespace

TEST(VectorSpline, HermiteEvaluation)
{
    LShape l;
    struct Case
    {
        uint32 key;
        float time;
        Vector3 position;
        Vector3 velocity;
    } const kCases[] = {
        {0, 0.0f, Vector3(0, 0, 0), Vector3(1, 0, 0)},
        {0, 2.5f, Vector3(2.5f, 0, 0), Vector3(1, 0, 0)},
        {0, 10.0f, Vector3(10, 0, 0), Vector3(1, 0, 0)}, // u = 1: the next key exactly
        {1, 10.0f, Vector3(10, 0, 0), Vector3(0, 1, 0)},
        {1, 20.0f, Vector3(10, 10, 0), Vector3(0, 1, 0)},
        {2, 30.0f, Vector3(10, 20, 0), Vector3(0, 0, 0)}, // last key: its point, no motion
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " time " << c.time);
        ExpectNear(c.position, l.spline().EvaluatePosition(c.key, c.time), 1e-5f);
        ExpectNear(c.velocity, l.spline().EvaluateVelocity(c.key, c.time), 1e-5f);
        ExpectNear(Vector3(), l.spline().EvaluateAcceleration(c.key, c.time), 1e-5f);
    }
    // Key values come back bit for bit at u = 0 and u = 1.
    EXPECT_EQ(l.data.keys[1].point, l.spline().EvaluatePosition(0, 10.0f));
    EXPECT_EQ(l.data.keys[1].point, l.spline().EvaluatePosition(1, 10.0f));
}

TEST(VectorSpline, CurvedSegments)
{
    VectorSplineData<2> d;
    const Vector3 points[2] = {Vector3(0, 0, 0), Vector3(4, 0, 0)};
    const float times[2] = {0.0f, 2.0f};
    BuildLinear(d, points, times);
    // Hermite: tangents (0, 8, 0) out of P0 and (0, -8, 0) into P1.
    d.keys[0].tangentA = Vector3(0, 8, 0);
    d.keys[1].tangentB = Vector3(0, -8, 0);
    // u = 0.5: h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125.
    ExpectNear(Vector3(2, 2, 0), d.spline.EvaluatePosition(0, 1.0f), 1e-5f);
    // d/du at 0 is A0 = (0, 8, 0); per time unit halves it (duration 2).
    ExpectNear(Vector3(0, 4, 0), d.spline.EvaluateVelocity(0, 0.0f), 1e-5f);
    // d2/du2 at 0 = -6 P0 + 6 P1 - 4 A0 - 2 B1 = (24, -16, 0); / duration^2.
    ExpectNear(Vector3(6, -4, 0), d.spline.EvaluateAcceleration(0, 0.0f), 1e-5f);

    // Bezier: control points B0 = (0, 4, 0) (outgoing of key 0), A1 = (4, 4, 0).
    d.spline.flags = kSplineFlagBezier;
    d.keys[0].tangentB = Vector3(0, 4, 0);
    d.keys[1].tangentA = Vector3(4, 4, 0);
    // u = 0.5: (P0 + 3 B0 + 3 A1 + P1) / 8 = (16, 24, 0) / 8.
    ExpectNear(Vector3(2, 3, 0), d.spline.EvaluatePosition(0, 1.0f), 1e-5f);
    // d/du at 0 = 3 (B0 - P0); at 1 = 3 (P1 - A1).
    ExpectNear(Vector3(0, 6, 0), d.spline.EvaluateVelocity(0, 0.0f), 1e-5f);
    ExpectNear(Vector3(0, -6, 0), d.spline.EvaluateVelocity(0, 2.0f), 1e-5f);
    // d2/du2 at 0 = 6 P0 - 12 B0 + 6 A1 = (24, -24, 0); / 4.
    ExpectNear(Vector3(6, -6, 0), d.spline.EvaluateAcceleration(0, 0.0f), 1e-5f);
}

TEST(VectorSpline, ZeroDurationSegmentHasNoMotion)
{
    VectorSplineData<3> d;
    const Vector3 points[3] = {Vector3(0, 0, 0), Vector3(5, 0, 0), Vector3(5, 5, 0)};
    const float times[3] = {0.0f, 0.0f, 10.0f};
    BuildLinear(d, points, times);
    d.keys[0].invDuration = INFINITY; // what a naive 1 / 0 stores
    ExpectNear(Vector3(), d.spline.EvaluateVelocity(0, 0.0f), 0.0f);
    ExpectNear(Vector3(), d.spline.EvaluateAcceleration(0, 0.0f), 0.0f);
    EXPECT_EQ(d.keys[0].point, d.spline.EvaluatePosition(0, 0.0f));
}

TEST(VectorSpline, SetTimeAndFindKey)
{
    LShape l;
    struct Case
    {
        float time;
        float storedTime;
        uint32 key;
    } const kCases[] = {
        {-5.0f, 0.0f, 0}, {0.0f, 0.0f, 0},   {9.5f, 9.5f, 0},    {10.0f, 10.0f, 0}, // shared boundary: earlier key
        {10.5f, 10.5f, 1}, {30.0f, 30.0f, 1}, {99.0f, 30.0f, 1}, {NAN, 0.0f, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        SplineState state = {123.0f, 2};
        l.spline().SetTime(&state, c.time);
        EXPECT_EQ(c.storedTime, state.t);
        EXPECT_EQ(c.key, state.currKey);
        EXPECT_EQ(c.key, l.spline().FindKey(c.time));
    }
}

TEST(VectorSpline, Advance)
{
    struct Case
    {
        const char* name;
        bool looping;
        float t;
        uint16 key;
        float dt;
        float expectedT;
        uint16 expectedKey;
        bool ended;
    } const kCases[] = {
        {"inside", false, 5.0f, 0, 3.0f, 8.0f, 0, false},
        {"onto boundary", false, 5.0f, 0, 5.0f, 10.0f, 1, false},
        {"next segment", false, 5.0f, 0, 20.0f, 25.0f, 1, false},
        {"past end", false, 25.0f, 1, 10.0f, 30.0f, 2, true},
        {"stays ended", false, 30.0f, 2, 0.5f, 30.0f, 2, true},
        {"zero step", false, 12.0f, 1, 0.0f, 12.0f, 1, false},
        {"backward", false, 12.0f, 1, -4.0f, 8.0f, 0, false},
        {"before start", false, 3.0f, 0, -5.0f, 0.0f, 0, true},
        {"loop forward", true, 25.0f, 1, 10.0f, 5.0f, 0, true},
        {"loop backward", true, 3.0f, 0, -5.0f, 28.0f, 1, true},
        {"loop many times", true, 5.0f, 0, 30.0f * 1000.0f + 7.0f, 12.0f, 1, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LShape l;
        l.data.spline.flags = c.looping ? 0x02 : 0;
        SplineState state = {c.t, c.key};
        EXPECT_EQ(c.ended, l.spline().Advance(&state, c.dt));
        EXPECT_NEAR(c.expectedT, state.t, 1e-3f);
        EXPECT_EQ(c.expectedKey, state.currKey);
    }

    // Count 100, t = 95, step 10 on a looping spline: t = 5 on the key holding 5.
    VectorSplineData<3> d;
    const Vector3 points[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)};
    const float times[3] = {0.0f, 50.0f, 100.0f};
    BuildLinear(d, points, times, 0x04);
    SplineState state = {95.0f, 1};
    EXPECT_TRUE(d.spline.Advance(&state, 10.0f));
    EXPECT_EQ(5.0f, state.t);
    EXPECT_EQ(0, state.currKey);
}

TEST(VectorSpline, OneKeySpline)
{
    VectorSplineData<1> d;
    const Vector3 points[1] = {Vector3(3, 4, 5)};
    const float times[1] = {0.0f};
    BuildLinear(d, points, times);
    SplineState state = {0.0f, 0};
    EXPECT_FALSE(d.spline.Advance(&state, 2.0f));
    EXPECT_EQ(0.0f, state.t);
    EXPECT_EQ(points[0], d.spline.EvaluatePosition(0, 0.0f));

    state = {0.0f, 0};
    EXPECT_EQ(points[0], d.spline.FindTargetGlobal(&state, Vector3(100, 0, 0)));
    EXPECT_EQ(0.0f, state.t);
    EXPECT_EQ(0, state.currKey);
    EXPECT_EQ(points[0], d.spline.FindTargetLocal(&state, Vector3(-100, 0, 0)));
    EXPECT_EQ(0, state.currKey);
}

TEST(VectorSpline, FindTarget)
{
    LShape l;
    struct Case
    {
        const char* name;
        Vector3 target;
        SplineState start;
        float expectedT;
        uint16 expectedKey;
    } const kCases[] = {
        // Beside the first segment at x = 4 (nearest key 0: key 0 alone is sampled).
        {"first segment", Vector3(4, -3, 0), {0.0f, 0}, 4.0f, 0},
        // Beside the second segment at y = 7 (nearest key 1: keys 0 and 1 are sampled).
        {"second segment", Vector3(13, 7, 0), {12.0f, 1}, 17.0f, 1},
        // Nearest the last key: its own segment is never sampled; the one before ends there.
        {"past the end", Vector3(10, 25, 0), {29.0f, 1}, 30.0f, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SplineState global = {0.0f, 0};
        const Vector3 p = l.spline().FindTargetGlobal(&global, c.target);
        EXPECT_EQ(c.expectedT, global.t);
        EXPECT_EQ(c.expectedKey, global.currKey);
        EXPECT_EQ(l.spline().EvaluatePosition(global.currKey, global.t), p);

        SplineState local = c.start;
        const Vector3 q = l.spline().FindTargetLocal(&local, c.target);
        EXPECT_NEAR(c.expectedT, local.t, 1.0f); // stops within a unit of the target path point
        ExpectNear(l.spline().EvaluatePosition(local.currKey, local.t), q, 1e-5f);
    }

    // A target more than 1000 units away: the local search hands over to the global one.
    const Vector3 far(10, 5000, 0);
    SplineState global = {0.0f, 0};
    const Vector3 expected = l.spline().FindTargetGlobal(&global, far);
    SplineState local = {2.0f, 0};
    EXPECT_EQ(expected, l.spline().FindTargetLocal(&local, far));
    EXPECT_EQ(global.t, local.t);
    EXPECT_EQ(global.currKey, local.currKey);
}

TEST(RotationSpline, EvaluateAndCursor)
{
    RotationSplineData<2> d;
    d.spline = RotationSpline();
    d.spline.numKeys = 2;
    d.spline.count = 4.0f;
    d.keys[0].rotation = Quat();
    SetTiming(d.keys[0].t0, d.keys[0].tf, d.keys[0].duration, d.keys[0].invDuration, 0.0f, 4.0f);
    Quat quarter;
    quarter.SetAxisAngle(Vector3(0, 0, 1), kHalfPi);
    d.keys[1].rotation = quarter;
    SetTiming(d.keys[1].t0, d.keys[1].tf, d.keys[1].duration, d.keys[1].invDuration, 4.0f, 4.0f);

    EXPECT_EQ(Quat(), d.spline.EvaluateRotation(0, 0.0f));
    EXPECT_EQ(quarter, d.spline.EvaluateRotation(0, 4.0f));
    EXPECT_EQ(quarter, d.spline.EvaluateRotation(1, 4.0f));
    const Quat half = d.spline.EvaluateRotation(0, 2.0f);
    EXPECT_NEAR(std::sin(kPi / 8.0f), half.z, 1e-4f);
    EXPECT_NEAR(std::cos(kPi / 8.0f), half.w, 1e-4f);

    SplineState state = {3.0f, 0};
    EXPECT_TRUE(d.spline.Advance(&state, 2.0f));
    EXPECT_EQ(4.0f, state.t);
    EXPECT_EQ(1, state.currKey);
    EXPECT_EQ(0u, d.spline.FindKey(10.0f)); // clamped to the end, which segment 0 holds
}

TEST(MultiSpline, DrivesItsSplinesTogether)
{
    LShape pos;
    LShape second;
    second.data.spline.count = 30.0f;
    MultiSpline multi = {};
    multi.m_positional = &pos.spline();
    multi.m_secondary = &second.spline();

    multi.SetTime(5.0f);
    EXPECT_FALSE(multi.Advance(5.0f));
    EXPECT_EQ(10.0f, multi.m_positionalState.t);
    EXPECT_EQ(10.0f, multi.m_secondaryState.t);
    ExpectNear(Vector3(10, 0, 0), multi.GetPosition(), 1e-5f);

    // Once the positional spline reports its end the secondary is not advanced.
    EXPECT_TRUE(multi.Advance(25.0f));
    EXPECT_EQ(30.0f, multi.m_positionalState.t);
    EXPECT_EQ(10.0f, multi.m_secondaryState.t);

    // A search moves the other cursors to the positional cursor's time.
    const Vector3 p = multi.FindTargetGlobal(Vector3(13, 7, 0));
    ExpectNear(Vector3(10, 7, 0), p, 1e-5f);
    EXPECT_EQ(17.0f, multi.m_secondaryState.t);
    EXPECT_EQ(1, multi.m_secondaryState.currKey);
}
