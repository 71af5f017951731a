#include "kivGeom/MotionPath.h"

#include "kivGeom/Collide.h"

#include "GeomTestUtil.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kiv;

namespace
{
ParabolicPath MakePath(const Vector3& x, const Vector3& v, float az, float tMax)
{
    ParabolicPath p;
    p.x = x;
    p.v = v;
    p.az = az;
    p.tMax = tMax;
    return p;
}
} // namespace

TEST(MotionPath, SolveCubic)
{
    struct Case
    {
        const char* name;
        float a, b, c, d;
        int count;
        float roots[3]; // sorted
    } const kCases[] = {
        {"three distinct", 1, -6, 11, -6, 3, {1, 2, 3}},
        {"scaled leading coefficient", 2, -12, 22, -12, 3, {1, 2, 3}},
        {"one real", 1, 0, 0, -8, 1, {2, 0, 0}},
        {"triple", 1, -3, 3, -1, 3, {1, 1, 1}},
        {"double", 1, 0, -3, 2, 3, {-2, 1, 1}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        float roots[3] = {};
        ASSERT_EQ(c.count, MathUtil::SolveCubic(roots, c.a, c.b, c.c, c.d));
        if (c.count == 3)
            std::sort(roots, roots + 3);
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(c.roots[i], roots[i], 1e-4f);
    }

    test::ScopedAssertRecorder asserts;
    float roots[3];
    EXPECT_EQ(0, MathUtil::SolveCubic(roots, 0.0f, 1, 2, 3));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("a > 0.0f"));
    EXPECT_TRUE(asserts.Contains("a != 0.0f"));
#endif
}

TEST(MotionPath, ParabolaVsPoint)
{
    // Path (t, 0, 5t - 5t^2) against (1, 0, 0): the distance has minima at
    // t = 0.0438447 and t = 1 (where the path passes through the point).
    struct Case
    {
        const char* name;
        Vector3 v;
        float az;
        float tMax;
        Vector3 point;
        bool clampNegative;
        uint32 count;
        float times[2];
    } const kCases[] = {
        {"two minima", Vector3(1, 0, 5), -10, 10, Vector3(1, 0, 0), false, 2, {0.0438447f, 1.0f}},
        {"limited to tMax", Vector3(1, 0, 5), -10, 0.5f, Vector3(1, 0, 0), false, 2, {0.0438447f, 0.5f}},
        {"only a negative root, dropped", Vector3(5, 0, 0), -1, 10, Vector3(-10, 0, 0), false, 0, {}},
        {"only a negative root, clamped", Vector3(5, 0, 0), -1, 10, Vector3(-10, 0, 0), true, 1, {0.0f}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const ParabolicPath path = MakePath(Vector3(), c.v, c.az, c.tMax);
        float times[kMaxPathReports];
        Vector3 points[kMaxPathReports];
        ASSERT_EQ(c.count, ParabolaVsPoint(times, points, path, c.point, c.clampNegative));
        std::sort(times, times + (c.count < 2 ? c.count : 2)); // reported in the solver's root order
        for (uint32 i = 0; i < c.count; ++i)
        {
            EXPECT_NEAR(c.times[i], times[i], 1e-4f);
            EXPECT_EQ(c.point, points[i]);
        }
    }

    test::ScopedAssertRecorder asserts;
    float times[kMaxPathReports];
    Vector3 points[kMaxPathReports];
    EXPECT_EQ(0u, ParabolaVsPoint(times, points, MakePath(Vector3(), Vector3(1, 0, 0), 0.0f, 1), Vector3(), true));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("path->az < 0.0f"));
#endif
}

TEST(MotionPath, MarkUpDetClosestPt)
{
    const ParabolicPath arc = MakePath(Vector3(), Vector3(4, 0, 5), -10, 3); // crosses x = 2 at t = 0.5, z = 1.25
    const ParabolicPath down = MakePath(Vector3(), Vector3(0, 0, -1), -10, 3);
    const ParabolicPath up = MakePath(Vector3(), Vector3(0, 0, 10), -10, 5); // peak z = 5 at t = 1
    const ParabolicPath upShort = MakePath(Vector3(), Vector3(0, 0, 10), -10, 1);
    struct Case
    {
        const char* name;
        const ParabolicPath* path;
        Vector3 s0, s1;
        bool wantHighest;
        uint32 count;
        float time;
        Vector3 point;
    } const kCases[] = {
        {"horizontal bar across the arc", &arc, Vector3(2, -3, 1), Vector3(2, 3, 1), false, 1, 0.5f, Vector3(2, 0, 1)},
        // The nearest approach lies beyond the bar's end: the end point's own query answers.
        {"arc passes beside the bar's end", &arc, Vector3(2, 1, 1), Vector3(2, 3, 1), false, 1, 0.5f,
         Vector3(2, 1, 1)},
        {"arc past a pole", &arc, Vector3(2, 0, -5), Vector3(2, 0, 10), false, 1, 0.5f, Vector3(2, 0, 1.25f)},
        {"dropping past a pole above the takeoff", &down, Vector3(0.5f, 0, 2), Vector3(0.5f, 0, 5), false, 1, 0.0f,
         Vector3(0.5f, 0, 2)},
        {"jumping up a tall pole, highest point", &up, Vector3(0.5f, 0, 1), Vector3(0.5f, 0, 8), true, 1, 1.0f,
         Vector3(0.5f, 0, 5)},
        // Regression: the rising path reaches the pole's foot at 1 = 10t - 5t^2, t = 0.10557, not on its way back.
        {"jumping up to a pole's foot, soonest point", &upShort, Vector3(0.5f, 0, 1), Vector3(0.5f, 0, 8), false, 1,
         0.1055728f, Vector3(0.5f, 0, 1)},
        // Regression: falling to the top of a pole below, -t - 5t^2 = -2: t = 0.54031.
        {"falling onto a pole top below", &down, Vector3(0.5f, 0, -2), Vector3(0.5f, 0, -8), false, 1, 0.5403124f,
         Vector3(0.5f, 0, -2)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        float times[kMaxPathReports];
        Vector3 points[kMaxPathReports];
        ASSERT_EQ(c.count, MarkUpDetClosestPt(times, points, *c.path, c.s0, c.s1, c.wantHighest, true, false));
        EXPECT_NEAR(c.time, times[0], 1e-3f);
        ExpectVecNear(c.point, points[0], 1e-3f);
    }

    // A segment whose ends coincide is the point query.
    float segTimes[kMaxPathReports], pointTimes[kMaxPathReports];
    Vector3 segPoints[kMaxPathReports], pointPoints[kMaxPathReports];
    const Vector3 p(1, 0, 0);
    const ParabolicPath hop = MakePath(Vector3(), Vector3(1, 0, 5), -10, 10);
    const uint32 n = MarkUpDetClosestPt(segTimes, segPoints, hop, p, p + Vector3(1e-5f, 0, 0), false, false, false);
    ASSERT_EQ(ParabolaVsPoint(pointTimes, pointPoints, hop, p, false), n);
    for (uint32 i = 0; i < n; ++i)
    {
        EXPECT_EQ(pointTimes[i], segTimes[i]);
        EXPECT_EQ(pointPoints[i], segPoints[i]);
    }
}

TEST(MotionPath, DebugReport)
{
    test::ScopedTraceCapture trace;
    const ParabolicPath arc = MakePath(Vector3(), Vector3(4, 0, 5), -10, 3);
    float times[kMaxPathReports];
    Vector3 points[kMaxPathReports];
    MarkUpDetClosestPt(times, points, arc, Vector3(2, -3, 1), Vector3(2, 3, 1), false, true, true);
    const std::string text = trace.Text();
    SCOPED_TRACE(text);
    EXPECT_NE(std::string::npos, text.find("[MarkUpDetClosestPt]        Closest point detection x [0.0000 0.0000 0.0000] "
                                           "v [4.0000 0.0000 5.0000], c1 51.0000"));
    EXPECT_NE(std::string::npos, text.find("Perpendicular Acceleration"));
    EXPECT_NE(std::string::npos, text.find("Solve Cubic: [50.0000 -75.0000 51.0000 -13.0000]"));
}

TEST(MotionPath, ClosestPointOnSegment)
{
    struct Case
    {
        const char* name;
        Vector3 p, a, b;
        float t;
        Vector3 point;
        float distSq;
    } const kCases[] = {
        {"inside", Vector3(1, 1, 0), Vector3(0, 0, 0), Vector3(4, 0, 0), 0.25f, Vector3(1, 0, 0), 1.0f},
        {"before a", Vector3(-2, 0, 0), Vector3(0, 0, 0), Vector3(4, 0, 0), 0.0f, Vector3(0, 0, 0), 4.0f},
        {"beyond b", Vector3(6, 0, 0), Vector3(0, 0, 0), Vector3(4, 0, 0), 1.0f, Vector3(4, 0, 0), 4.0f},
        {"zero length", Vector3(0, 3, 0), Vector3(1, 0, 0), Vector3(1, 0, 0), 0.0f, Vector3(1, 0, 0), 10.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        float t = -1.0f;
        Vector3 point;
        EXPECT_EQ(c.distSq, COLLIDE_ClosestPointOnSegment(&t, &point, c.p, c.a, c.b));
        EXPECT_EQ(c.t, t);
        EXPECT_EQ(c.point, point);
        EXPECT_EQ(c.distSq, COLLIDE_ClosestPointOnSegment(nullptr, nullptr, c.p, c.a, c.b));
    }
}
