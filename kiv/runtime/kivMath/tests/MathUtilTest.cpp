#include "kivMath/MathUtil.h"

#include "MathTestHelpers.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using kiv::test::MatNear;
using kiv::test::VecNear;
using namespace MathUtil;

TEST(MathUtilAngles, HeadingsPitchesAndWrapping)
{
    struct Case
    {
        Vector3 v;
        float heading;
    } kCases[] = {
        {Vector3(0, -1, 0), 0.0f},
        {Vector3(1, 0, 0), kHalfPi},
        {Vector3(0, 1, 0), kPi},
        {Vector3(-1, 0, 0), 3.0f * kHalfPi},
        {Vector3(1, -1, 5), kHalfPi * 0.5f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.v.x << "," << c.v.y);
        const float h = HeadingOfVector(c.v);
        EXPECT_NEAR(c.heading, h, 1e-5f);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, kTwoPi);
        Vector3 dir = c.v.WithZeroZ();
        dir.SafeNormalize3();
        EXPECT_TRUE(VecNear(dir, VectorFromHeading(h), 1e-5f, 3));
    }
    EXPECT_NEAR(kHalfPi, HeadingFromTo(Vector3(5, 5, 0), Vector3(6, 5, 9)), 1e-6f);
    EXPECT_NEAR(kTwoPi - kHalfPi * 0.5f, PitchOfVector(Vector3(1, 0, 1)), 1e-5f); // looking up
    EXPECT_NEAR(kHalfPi * 0.5f, PitchFromTo(Vector3(0, 0, 1), Vector3(0, -1, 0)), 1e-5f);
    const Vector3 o = OrientationOfVector(Vector3(1, 0, -1));
    EXPECT_NEAR(kHalfPi * 0.5f, o.x, 1e-5f);
    EXPECT_EQ(0.0f, o.y);
    EXPECT_NEAR(kHalfPi, o.z, 1e-5f);

    EXPECT_NEAR(-0.2f, AngleDifference(0.1f, kTwoPi - 0.1f), 1e-5f);
    EXPECT_NEAR(0.2f, AngleDifference(kTwoPi - 0.1f, 0.1f), 1e-5f);
    EXPECT_NEAR(kTwoPi - 0.5f, Wrap2Pi(-0.5f), 1e-6f);
    EXPECT_NEAR(0.5f, Wrap2Pi(0.5f + 3.0f * kTwoPi), 1e-5f);
    const float w = Wrap2Pi(-1e-9f);
    EXPECT_TRUE(w >= 0.0f && w < kTwoPi);
    EXPECT_EQ(0.0f, HeadingDelta(Vector3(0, 0, 1), Vector3(1, 0, 0)));
    EXPECT_NEAR(kHalfPi, HeadingDelta(Vector3(0, -1, 0), Vector3(1, 0, 0)), 1e-6f);
}

TEST(MathUtilAngles, ArcsAndApproach)
{
    EXPECT_TRUE(AngleInArc(0.0f, kHalfPi, 1.0f));
    EXPECT_FALSE(AngleInArc(0.0f, kHalfPi, 2.0f));
    EXPECT_TRUE(AngleInArc(5.0f, 1.0f, 0.2f)); // arc across 0
    EXPECT_TRUE(AngleInArc(5.0f, 1.0f, -0.5f));
    EXPECT_FALSE(AngleInArc(5.0f, 1.0f, 3.0f));

    struct Case
    {
        float from, to, angle, expected;
    } kCases[] = {
        {0.0f, kHalfPi, -0.1f, 0.0f},
        {0.0f, kHalfPi, kHalfPi + 0.1f, kHalfPi},
        {0.0f, kHalfPi, 1.0f, 1.0f},
        {0.0f, kHalfPi, kPi + 0.5f, kHalfPi}, // nearer the end of the arc
        {0.0f, kHalfPi, kPi + 1.0f, 0.0f},   // nearer the start
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(c.expected, ClampAngleToArc(c.from, c.to, c.angle), 1e-6f);
    }

    float current = 0.1f;
    ApproachAngle(current, kTwoPi - 0.1f, 0.05f); // the short way is backwards
    EXPECT_NEAR(0.05f, current, 1e-6f);
    ApproachAngle(current, kTwoPi - 0.1f, 0.05f);
    EXPECT_NEAR(0.0f, current, 1e-6f);
    ApproachAngle(current, 0.3f, 1.0f);
    EXPECT_EQ(0.3f, current);
}

TEST(MathUtilAngles, AnglesBetweenVectorsAndParallel)
{
    EXPECT_EQ(0.0f, AngleBetweenVectors(Vector3(1, 2, 3), Vector3(2, 4, 6))); // exactly parallel
    EXPECT_NEAR(kPi, AngleBetweenVectors(Vector3(1, 2, 3), Vector3(-1, -2, -3)), 1e-3f);
    EXPECT_NEAR(kHalfPi, AngleBetweenVectors(Vector3(3, 0, 0), Vector3(0, 0, 0.1f)), 1e-6f);
    EXPECT_EQ(0.0f, AngleBetweenVectors(Vector3(), Vector3(1, 0, 0)));
    float a = -1.0f;
    EXPECT_FALSE(AngleBetweenVectorsXY(Vector3(0, 0, 1), Vector3(1, 0, 0), a));
    EXPECT_EQ(-1.0f, a);
    EXPECT_TRUE(AngleBetweenVectorsXY(Vector3(1, 0, 5), Vector3(0, 2, -3), a));
    EXPECT_NEAR(kHalfPi, a, 1e-6f);

    EXPECT_TRUE(Parallel(Vector3(1, 2, 3), Vector3(-3, -6, -9)));
    EXPECT_TRUE(Parallel(Vector3(0.3f, 0.7f, 0.1f), Vector3(3, 7, 1)));
    EXPECT_FALSE(Parallel(Vector3(1, 0, 0), Vector3(1, 0.01f, 0)));
    EXPECT_FALSE(Parallel(Vector3(), Vector3(1, 0, 0)));
    EXPECT_NEAR(kHalfPi, SafeAcos(0.0f), 1e-6f);
    EXPECT_EQ(0.0f, SafeAcos(1.0001f));
    EXPECT_NEAR(-kHalfPi, SafeAsin(-1.5f), 1e-6f);
}

TEST(MathUtilGeometry, ClosestPoints)
{
    Vector3 out;
    struct Case
    {
        Vector3 p;
        bool clamp;
        float t;
        Vector3 point;
    } kCases[] = {
        {Vector3(5, 3, 0), true, 0.5f, Vector3(5, 0, 0)},
        {Vector3(-4, 1, 0), true, 0.0f, Vector3(0, 0, 0)},
        {Vector3(14, 1, 0), true, 1.0f, Vector3(10, 0, 0)},
        {Vector3(-4, 1, 0), false, -0.4f, Vector3(-4, 0, 0)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.p.x);
        EXPECT_NEAR(c.t, ClosestPointOnSegment(out, Vector3(0, 0, 0), Vector3(10, 0, 0), c.p, c.clamp), 1e-6f);
        EXPECT_TRUE(VecNear(c.point, out, 1e-5f, 3));
    }
    EXPECT_EQ(0.0f, ClosestPointOnSegment(out, Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(), false));
    EXPECT_NEAR(5.0f, DistanceToSegment(Vector3(13, 4, 0), Vector3(0, 0, 0), Vector3(10, 0, 0)), 1e-5f);

    Vector3 onP, onQ;
    float s = 0.0f, t = 0.0f;
    ASSERT_TRUE(ClosestPointsOfLines(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, -1, 2), Vector3(3, 1, 2), onP, onQ,
                                     s, t));
    EXPECT_TRUE(VecNear(Vector3(3, 0, 0), onP, 1e-5f, 3));
    EXPECT_TRUE(VecNear(Vector3(3, 0, 2), onQ, 1e-5f, 3));
    EXPECT_NEAR(3.0f, s, 1e-5f);
    EXPECT_NEAR(0.5f, t, 1e-5f);
    EXPECT_FALSE(ClosestPointsOfLines(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(2, 1, 0), onP, onQ,
                                      s, t)); // parallel
    EXPECT_FALSE(ClosestPointsOfLines(Vector3(0, 0, 0), Vector3(0, 0, 1e-6f), Vector3(0, 1, 0), Vector3(2, 1, 0), onP,
                                      onQ, s, t)); // degenerate
}

TEST(MathUtilGeometry, PlanesAndRelativeVectors)
{
    EXPECT_TRUE(VecNear(Vector3(1, 2, 3), ProjectPointOntoPlane(Vector3(0, 0, 1), Vector3(1, 2, 7), 3.0f), 1e-6f, 3));
    const Vector3 q = ProjectPointOntoPlane(Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2), Vector3(5, 6, -4));
    EXPECT_TRUE(VecNear(Vector3(5, 6, 2), q, 1e-2f, 3)); // normal from the 12-bit normalise

    Matrix m;
    m.BuildRotationXYZ(Vector3(0, 0, kHalfPi)); // local X is world Y
    EXPECT_TRUE(VecNear(Vector3(1, 0, 0), RelativeVector(m, Vector3(2, 2, 2), Vector3(2, 3, 2)), 1e-6f));
}

TEST(MathUtilGeometry, SegmentAgainstBox)
{
    const Vector3 lo(0, 0, 0), hi(1, 1, 1);
    struct Case
    {
        const char* name;
        Vector3 a, b;
        bool overlap, hit;
    } kCases[] = {
        {"end inside", Vector3(0.5f, 0.5f, 0.5f), Vector3(5, 5, 5), true, true},
        {"through the x faces", Vector3(-1, 0.5f, 0.5f), Vector3(2, 0.5f, 0.5f), true, true},
        {"through the z faces only", Vector3(0.5f, 0.5f, -3), Vector3(0.5f, 0.5f, 3), true, true},
        {"bounds overlap, segment misses", Vector3(-1, 0.5f, 0.5f), Vector3(0.5f, 0.5f, 3), true, false},
        {"far away", Vector3(3, 3, 3), Vector3(4, 4, 4), false, false},
        {"diagonal past a corner", Vector3(-0.5f, 0.8f, 0.5f), Vector3(0.3f, 1.6f, 0.5f), true, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.overlap, SegmentBoxOverlap(c.a, c.b, lo, hi));
        EXPECT_EQ(c.hit, SegmentBoxIntersect(c.a, c.b, lo, hi));
        EXPECT_EQ(c.hit, SegmentBoxIntersect(c.b, c.a, lo, hi));
    }
}

TEST(MathUtilMatrices, BlendsMovesAndUnscaledInverse)
{
    Matrix a, b, out;
    a.BuildTranslation(Vector3(0, 0, 0));
    b.BuildScale(Vector3(3, 3, 3));
    b.SetTranslation(Vector3(10, 0, 0));
    b.Row(1).w = 7.0f;
    MatrixBlend(out, a, b, 0.25f);
    EXPECT_EQ(Vector3(1.5f, 0, 0, 0), out.GetRow(0));
    EXPECT_EQ(Vector3(0, 1.5f, 0, 0), out.GetRow(1)); // w column forced
    EXPECT_EQ(Vector3(2.5f, 0, 0, 1), out.GetRow(3));
    EXPECT_EQ(Vector3(1, 0, 0, 0), VectorBlend(Vector3(1, 0, 0, 5), Vector3(0, 0, 0, 5), 1.0f)); // t = 1 gives a

    Matrix r;
    r.SetFromEulerAndTranslation(Vector3(0, 0, kHalfPi), Vector3(1, 1, 1));
    MoveAlongLocalAxes(out, r, Vector3(1, 0, 0), 2.0f);
    EXPECT_TRUE(VecNear(Vector3(1, 3, 1, 1), out.GetTranslation(), 1e-6f));
    EXPECT_EQ(r.GetRow(0), out.GetRow(0));

    // Uniform scale is removed before the rigid inverse.
    Matrix scaled = r;
    scaled.ScaleRows3x3(Vector3(2, 2, 2));
    scaled.SetTranslation(Vector3(2, 2, 2));
    Matrix inv, expected;
    InverseWithoutScale(inv, scaled);
    r.InvertOrthonormal(expected);
    EXPECT_TRUE(MatNear(expected, inv, 1e-6f));
}

TEST(MathUtilTwoBone, ReachesTargetsWithinReachAndStraightensBeyond)
{
    const Vector3 root(0, 0, 0), joint(1, 0, 0), end(1, -1, 0);
    struct Case
    {
        const char* name;
        Vector3 target;
        Vector3 start;
    } kCases[] = {
        {"bent limb, closer target", Vector3(0.5f, 0.5f, 0.2f), end},
        {"bent limb, farther target", Vector3(-1.2f, 0.3f, 0.5f), end},
        {"straight limb with a hint", Vector3(1.0f, 1.0f, 0.0f), Vector3(2, 0, 0)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Quat rootRot, jointRot;
        SolveTwoBone(root, joint, c.start, c.target, Vector3(0, 1, 0), rootRot, jointRot);
        const Vector3 lower = RotateVectorByQuat(jointRot, c.start - joint);
        const Vector3 newEnd = root + RotateVectorByQuat(rootRot, (joint - root) + lower);
        EXPECT_TRUE(VecNear(c.target, newEnd, 5e-3f, 3));
    }

    // Out of reach: the limb straightens and points at the target.
    Quat rootRot, jointRot;
    const Vector3 far(0, 10, 0);
    SolveTwoBone(root, joint, end, far, Vector3(0, 1, 0), rootRot, jointRot);
    const Vector3 newEnd = RotateVectorByQuat(rootRot, (joint - root) + RotateVectorByQuat(jointRot, end - joint));
    EXPECT_TRUE(VecNear(Vector3(0, 2, 0), newEnd, 5e-3f, 3));

    // A straight limb with no usable bending plane keeps its joint.
    SolveTwoBone(root, joint, Vector3(2, 0, 0), Vector3(1, 1, 0), Vector3(), rootRot, jointRot);
    EXPECT_EQ(Quat(), jointRot);
    EXPECT_TRUE(rootRot.IsFinite());
}

TEST(MathUtilCurves, NormalisedAndAbsoluteForms)
{
    const DATCurvePoint points[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
    struct Case
    {
        float x, expected;
    } kCases[] = {
        {-5.0f, 10.0f}, {10.0f, 10.0f}, {15.0f, 30.0f}, {20.0f, 20.0f}, {25.0f, 20.0f}, {17.5f, 25.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.x);
        // x in [10, 20] maps to [0, 1]; y in [0, 1] maps to [10, 30].
        EXPECT_NEAR(c.expected, EvaluateDATCurve(c.x, 10.0f, 20.0f, 10.0f, 30.0f, points, 3), 1e-5f);
    }
    const DATCurvePoint absolute[] = {{10.0f, 10.0f}, {15.0f, 30.0f}, {20.0f, 20.0f}};
    const DATCurve curve = {10.0f, 20.0f, 10.0f, 30.0f, 3, absolute};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(c.expected, EvaluateDATCurve(c.x, &curve), 1e-5f);
    }
    EXPECT_EQ(0.0f, EvaluateDATCurve(1.0f, nullptr));
}

TEST(MathUtilCurves, BadCurvesAreReportedAndStillEvaluate)
{
    kiv::test::ScopedAssertRecorder asserts;
    const DATCurvePoint one[] = {{0.5f, 0.5f}};
    EXPECT_EQ(0.0f, EvaluateDATCurve(0.5f, 0.0f, 1.0f, 0.0f, 1.0f, one, 1));
    const DATCurvePoint two[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    const float flipped = EvaluateDATCurve(0.5f, 1.0f, 0.0f, 0.0f, 1.0f, two, 2);
    EXPECT_EQ(0.0f, flipped); // below min_x: the first point
    EXPECT_EQ(0.0f, EvaluateDATCurve(0.5f, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 4));
    const DATCurve flippedY = {0.0f, 1.0f, 1.0f, 0.0f, 2, two};
    EXPECT_NEAR(0.5f, EvaluateDATCurve(0.5f, &flippedY), 1e-6f);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Your DAT Curve has less than 2 points. Need to add points."));
    EXPECT_TRUE(asserts.Contains("Your DAT Curve has min_x greater than max_x. Flip the values."));
    EXPECT_TRUE(asserts.Contains("Your DAT Curve has min_y greater than max_y. Flip the values."));
    EXPECT_EQ(4u, asserts.Count());
#endif
}

class FixedProjection : public IProjectionSource
{
public:
    bool GetCurrentProjection(Matrix& out) override
    {
        out = m_projection;
        return m_hasView;
    }
    Matrix m_projection;
    bool m_hasView = true;
};

TEST(MathUtilScreen, ProjectsThroughViewAndCurrentProjection)
{
    Matrix view;
    view.BuildTranslation(Vector3(0, 0, -10)); // camera 10 units back along +Z
    SetViewMatrix(view);
    FixedProjection source;
    source.m_projection.BuildPerspective(kHalfPi, 1.0f, 1.0f, 100.0f);
    SetProjectionSource(&source);

    Vector3 out(7, 7, 7);
    ProjectToScreen(Vector3(0, 0, 0), out, true);
    EXPECT_NEAR(0.5f, out.x, 1e-6f);
    EXPECT_NEAR(0.5f, out.y, 1e-6f);
    EXPECT_EQ(-10.0f, out.z);
    ProjectToScreen(Vector3(5, 0, 0), out, false);
    EXPECT_NEAR(0.75f * kDebugScreenWidth, out.x, 1e-3f);
    EXPECT_NEAR(0.5f * kDebugScreenHeight, out.y, 1e-3f);

    // A point in the camera's plane (clip w = 0) leaves x and y as they were.
    out = Vector3(7, 8, 9);
    ProjectToScreen(Vector3(3, 3, 10), out, true);
    EXPECT_EQ(7.0f, out.x);
    EXPECT_EQ(8.0f, out.y);
    EXPECT_EQ(0.0f, out.z);

    // Without a current view the stored projection stays.
    source.m_hasView = false;
    Matrix stored;
    stored.BuildScale(Vector3(2, 2, 2));
    SetProjectionMatrix(stored);
    EXPECT_EQ(stored, GetProjectionMatrix());
    SetProjectionSource(nullptr);
    SetViewMatrix(Matrix());
    SetProjectionMatrix(Matrix());
    EXPECT_TRUE(VecNear(Vector3(1, 2, 3, 1), TransformByView(1, 2, 3), 0.0f));
}
} // namespace
} // namespace kiv
