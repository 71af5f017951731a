#include "kivRender/culling/CullingFrustum.h"

#include "CullingTestSupport.h"
#include "kivMath/VectorConstants.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kiv;
using kiv::test::CountingCullingAllocator;

namespace
{

Vector3 Centroid(const CullingFrustum& f)
{
    Vector3 sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const Vector3& v : f.GetVertices())
        sum += Vector3(v.x, v.y, v.z, 0.0f);
    return sum * (1.0f / float(f.GetVertices().size()));
}

// The frustum invariants: n + 2 unit planes facing away from the inside; the near
// plane through the near ring, the far plane through the far ring, side plane
// 2 + i through near vertices i - 1, i and the far vertices behind them.
void ExpectFrustumInvariants(const CullingFrustum& f, float tolerance)
{
    const uint32 n = f.GetRingSize();
    ASSERT_GE(n, 3u);
    ASSERT_EQ(2 * n, f.GetVertices().size());
    ASSERT_EQ(n + 2, f.GetPlanes().size());
    const Vector3 inside = Centroid(f);
    const auto& v = f.GetVertices();
    for (uint32 p = 0; p < n + 2; ++p)
    {
        SCOPED_TRACE(testing::Message() << "plane " << p);
        const CullingPlane& plane = f.GetPlanes()[p];
        EXPECT_NEAR(1.0f, plane.Length3(), 1e-4f);
        EXPECT_LT(plane.DistanceTo(inside), 0.0f);
        std::vector<uint32> on;
        if (p == 0 || p == 1)
        {
            for (uint32 i = 0; i < n; ++i)
                on.push_back(p * n + i);
        }
        else
        {
            const uint32 i = p - 2;
            const uint32 prev = (i + n - 1) % n;
            on = {prev, i, n + prev, n + i};
        }
        for (uint32 k : on)
            EXPECT_NEAR(0.0f, plane.DistanceTo(v[k]), tolerance) << "vertex " << k;
        for (uint32 k = 0; k < 2 * n; ++k)
            EXPECT_LE(plane.DistanceTo(v[k]), tolerance) << "vertex " << k;
    }
}

// A projection of view space looking down +Z (row vectors, clip w = view z,
// depth 0 at near and 1 at far).
Matrix ForwardProjection(float fovY, float aspect, float nearZ, float farZ)
{
    const float t = std::tan(fovY * 0.5f);
    return Matrix(Vector3(1.0f / (t * aspect), 0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f / t, 0.0f, 0.0f),
                  Vector3(0.0f, 0.0f, farZ / (farZ - nearZ), 1.0f),
                  Vector3(0.0f, 0.0f, -nearZ * farZ / (farZ - nearZ), 0.0f));
}

bool Near3(const Vector3& a, const Vector3& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}
} // namespace

TEST(CullingFrustum, PerspectiveNinetyDegrees)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildPerspective(kHalfPi, 1.0f, 1.0f, 10.0f);
    EXPECT_TRUE(f.IsPerspective());
    EXPECT_EQ(VecConst::kZero, f.GetEye());
    const Vector3 expected[8] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                 {-10, -10, 10}, {10, -10, 10}, {10, 10, 10}, {-10, 10, 10}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near3(expected[i], f.GetVertices()[i], 1e-5f)) << i;
    EXPECT_TRUE(Near3(Vector3(0.0f, 0.0f, -1.0f, 0.0f), f.GetPlanes()[0], 1e-6f));
    EXPECT_TRUE(Near3(Vector3(0.0f, 0.0f, 1.0f, 0.0f), f.GetPlanes()[1], 1e-6f));
    EXPECT_FLOAT_EQ(-1.0f, f.GetPlanes()[0].w);
    EXPECT_FLOAT_EQ(10.0f, f.GetPlanes()[1].w);
    ExpectFrustumInvariants(f, 1e-4f);
    f.Release();
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(CullingFrustum, EveryBuilderKeepsTheInvariants)
{
    CountingCullingAllocator alloc;
    test::CullRng rng(3);
    const Matrix world = rng.RigidMatrix(20.0f);
    const Vector3 square[4] = {{-1, -1, 2}, {-1, 1, 2}, {1, 1, 2}, {1, -1, 2}};
    struct Case
    {
        const char* name;
        std::function<void(CullingFrustum&)> build;
    } kCases[] = {
        {"perspective", [](CullingFrustum& f) { f.BuildPerspective(1.2f, 1.7f, 0.5f, 50.0f); }},
        {"orthographic", [](CullingFrustum& f) { f.BuildOrthographic(8.0f, 4.0f, 1.0f, 30.0f); }},
        {"camera", [&](CullingFrustum& f) { f.BuildFromCamera(0.5f, 50.0f, 1.2f, 1.7f, 0.0f, 0.0f, world); }},
        {"orthographic camera", [&](CullingFrustum& f) { f.BuildFromCamera(1.0f, 30.0f, 0.0f, 1.0f, 8.0f, 4.0f, world); }},
        {"projection",
         [&](CullingFrustum& f) {
             f.BuildFromProjection(0.5f, 50.0f, -1.0f, -1.0f, 1.0f, 1.0f, ForwardProjection(1.2f, 1.7f, 0.5f, 50.0f),
                                   world);
         }},
        {"off-centre projection",
         [&](CullingFrustum& f) {
             f.BuildFromProjection(0.5f, 50.0f, -0.2f, -1.0f, 1.0f, 0.5f, ForwardProjection(1.2f, 1.7f, 0.5f, 50.0f),
                                   Matrix::Identity());
         }},
        {"box", [](CullingFrustum& f) { f.BuildBox(Vector3(-1, -2, -3), Vector3(4, 5, 6)); }},
        {"polygon", [&](CullingFrustum& f) { f.BuildFromPolygon(VecConst::kZero, VecConst::kAxisZ, 1.0f, 10.0f, square, 4, true); }},
        {"parallel polygon", [&](CullingFrustum& f) { f.BuildFromPolygon(VecConst::kZero, VecConst::kAxisZ, 1.0f, 10.0f, square, 4, false); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CullingFrustum f(&alloc);
        c.build(f);
        ExpectFrustumInvariants(f, 2e-3f);
        f.Release();
    }
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

// Regression: the box's planes were wound to face inwards and its view
// direction came out as -Z.
TEST(CullingFrustum, BoxIsAParallelFrustumLookingDownPlusZ)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildBox(Vector3(-1.0f, -2.0f, -3.0f, 0.0f), Vector3(4.0f, 5.0f, 6.0f, 0.0f));
    EXPECT_FALSE(f.IsPerspective());
    EXPECT_EQ(Vector3(0.0f, 0.0f, 1.0f, 6.0f), f.GetEye());
    EXPECT_EQ(CullingPlane(0.0f, 0.0f, -1.0f, 3.0f), f.GetPlanes()[0]);
    EXPECT_EQ(CullingPlane(-1.0f, 0.0f, 0.0f, 1.0f), f.GetPlanes()[2]);
    EXPECT_TRUE(test::InPlanes(f, Vector3(0.0f, 0.0f, 0.0f, 0.0f), 0.0f));
    EXPECT_FALSE(test::InPlanes(f, Vector3(0.0f, 0.0f, 6.5f, 0.0f), 0.0f));
    f.Release();
}

TEST(CullingFrustum, BuildFromProjectionMatchesTheSameCamera)
{
    CountingCullingAllocator alloc;
    test::CullRng rng(5);
    const Matrix world = rng.RigidMatrix(10.0f);
    CullingFrustum a(&alloc);
    CullingFrustum b(&alloc);
    a.BuildFromCamera(0.3f, 80.0f, 0.9f, 1.5f, 0.0f, 0.0f, world);
    b.BuildFromProjection(0.3f, 80.0f, -1.0f, -1.0f, 1.0f, 1.0f, ForwardProjection(0.9f, 1.5f, 0.3f, 80.0f), world);
    for (uint32 i = 0; i < 8; ++i)
        EXPECT_TRUE(Near3(a.GetVertices()[i], b.GetVertices()[i], 2e-3f)) << i;
    for (uint32 i = 0; i < 6; ++i)
        EXPECT_TRUE(Near3(a.GetPlanes()[i], b.GetPlanes()[i], 1e-3f)) << i;
    EXPECT_TRUE(Near3(a.GetEye(), world.GetTranslation(), 1e-4f));
    a.Release();
    b.Release();
}

TEST(CullingFrustum, TransformReversesTheRingsOnlyForAPositiveDeterminant)
{
    CountingCullingAllocator alloc;
    CullingFrustum built(&alloc);
    built.BuildPerspective(1.0f, 1.3f, 1.0f, 10.0f);

    CullingFrustum turned(&alloc);
    turned.BuildPerspective(1.0f, 1.3f, 1.0f, 10.0f);
    turned.Transform(Matrix::Identity());
    for (uint32 i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Near3(built.GetVertices()[3 - i], turned.GetVertices()[i], 0.0f));
        EXPECT_TRUE(Near3(built.GetVertices()[7 - i], turned.GetVertices()[4 + i], 0.0f));
    }
    ExpectFrustumInvariants(turned, 1e-4f);

    CullingFrustum mirrored(&alloc);
    mirrored.BuildPerspective(1.0f, 1.3f, 1.0f, 10.0f);
    Matrix mirror;
    mirror.BuildScale(Vector3(-1.0f, 1.0f, 1.0f, 0.0f));
    mirrored.Transform(mirror);
    for (uint32 i = 0; i < 8; ++i)
    {
        const Vector3& v = built.GetVertices()[i];
        EXPECT_TRUE(Near3(Vector3(-v.x, v.y, v.z, 0.0f), mirrored.GetVertices()[i], 0.0f));
    }
    ExpectFrustumInvariants(mirrored, 1e-4f);
    built.Release();
    turned.Release();
    mirrored.Release();
}

// Regression: moving a frustum left its eye behind.
TEST(CullingFrustum, TranslateMovesVerticesPlanesAndTheEye)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildPerspective(1.0f, 1.0f, 1.0f, 10.0f);
    const Vector3 offset(5.0f, -2.0f, 3.0f, 0.0f);
    const Vector3 v0 = f.GetVertices()[0];
    f.Translate(offset);
    EXPECT_EQ(v0 + offset, f.GetVertices()[0]);
    EXPECT_EQ(offset, f.GetEye());
    ExpectFrustumInvariants(f, 1e-4f);
    EXPECT_TRUE(test::InPlanes(f, Vector3(5.0f, -2.0f, 8.0f, 0.0f), 0.0f));

    f.BuildOrthographic(2.0f, 2.0f, 1.0f, 10.0f);
    f.Translate(offset);
    EXPECT_EQ(VecConst::kAxisZ, f.GetEye()); // a direction does not move
    f.Release();
}

TEST(CullingFrustum, PolygonFrusta)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    const Vector3 square[4] = {{-1, -1, 2}, {-1, 1, 2}, {1, 1, 2}, {1, -1, 2}};
    f.BuildFromPolygon(VecConst::kZero, VecConst::kAxisZ, 1.0f, 10.0f, square, 4, true);
    EXPECT_TRUE(f.IsPerspective());
    EXPECT_TRUE(Near3(Vector3(-0.5f, -0.5f, 1.0f, 0.0f), f.GetVertices()[0], 1e-6f));
    EXPECT_TRUE(Near3(Vector3(5.0f, -5.0f, 10.0f, 0.0f), f.GetVertices()[7], 1e-5f));

    f.BuildFromPolygon(Vector3(0.0f, 0.0f, 1.0f, 0.0f), VecConst::kAxisZ, 1.0f, 10.0f, square, 4, false);
    EXPECT_FALSE(f.IsPerspective());
    EXPECT_EQ(VecConst::kAxisZ, f.GetEye());
    EXPECT_EQ(square[1], f.GetVertices()[1]);
    EXPECT_TRUE(Near3(Vector3(-1.0f, 1.0f, 11.0f, 0.0f), f.GetVertices()[5], 1e-6f));
    f.Release();
}

TEST(CullingFrustum, PolygonVertexInTheEyePlaneIsReportedAndStaysFinite)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    const Vector3 polygon[4] = {{-1, -1, 2}, {-1, 1, 0}, {1, 1, 2}, {1, -1, 2}};
    test::ScopedAssertRecorder asserts;
    f.BuildFromPolygon(VecConst::kZero, VecConst::kAxisZ, 1.0f, 10.0f, polygon, 4, true);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Abs(n) > EPS_FLOAT"));
#endif
    for (const Vector3& v : f.GetVertices())
        EXPECT_TRUE(v.IsFinite3());
    for (const CullingPlane& p : f.GetPlanes())
        EXPECT_TRUE(p.IsFinite4());
    f.Release();
}

namespace
{
// A camera frustum in world space (its rings wound as world frusta are) and a
// polygon wound the same way, seen from its eye.
void BuildWorldCamera(CullingFrustum& f, bool perspective)
{
    if (perspective)
        f.BuildFromCamera(1.0f, 20.0f, kHalfPi, 1.0f, 0.0f, 0.0f, Matrix::Identity());
    else
        f.BuildFromCamera(1.0f, 20.0f, 0.0f, 1.0f, 8.0f, 8.0f, Matrix::Identity());
}

std::vector<Vector3> SquareAt(float cx, float cy, float half, float z)
{
    return {{cx - half, cy + half, z}, {cx + half, cy + half, z}, {cx + half, cy - half, z}, {cx - half, cy - half, z}};
}
} // namespace

TEST(CullingFrustum, ClipByPolygonKeepsWhatIsSeenThroughIt)
{
    CountingCullingAllocator alloc;
    for (bool perspective : {true, false})
    {
        SCOPED_TRACE(perspective ? "perspective" : "parallel");
        CullingFrustum source(&alloc);
        BuildWorldCamera(source, perspective);
        CullingFrustum clipped(&alloc);
        const std::vector<Vector3> window = SquareAt(0.5f, 0.0f, 1.0f, 5.0f);
        ASSERT_TRUE(clipped.ClipByPolygon(source, window.data(), 4));
        EXPECT_EQ(4u, clipped.GetRingSize());
        EXPECT_EQ(perspective, clipped.IsPerspective());
        ExpectFrustumInvariants(clipped, 1e-3f);
        EXPECT_TRUE(test::InPlanes(clipped, Vector3(0.5f, 0.0f, 5.0f, 0.0f), 0.0f));
        EXPECT_TRUE(test::InPlanes(clipped, Vector3(1.4f, 0.9f, 5.0f, 0.0f), 0.0f));
        EXPECT_FALSE(test::InPlanes(clipped, Vector3(1.6f, 0.0f, 5.0f, 0.0f), 0.0f));
        EXPECT_FALSE(test::InPlanes(clipped, Vector3(0.5f, 1.1f, 5.0f, 0.0f), 0.0f));

        // Half outside the source: cut to the source.
        const std::vector<Vector3> edge = SquareAt(perspective ? 5.0f : 4.0f, 0.0f, 1.0f, 5.0f);
        ASSERT_TRUE(clipped.ClipByPolygon(source, edge.data(), 4));
        ExpectFrustumInvariants(clipped, 1e-3f);

        // Wholly outside: false, and the frustum keeps what it had.
        const Vector3 before = clipped.GetVertices()[0];
        const std::vector<Vector3> away = SquareAt(50.0f, 0.0f, 1.0f, 5.0f);
        EXPECT_FALSE(clipped.ClipByPolygon(source, away.data(), 4));
        EXPECT_EQ(before, clipped.GetVertices()[0]);

        // Clipping a frustum by a polygon into itself.
        ASSERT_TRUE(source.ClipByPolygon(source, window.data(), 4));
        ExpectFrustumInvariants(source, 1e-3f);
        source.Release();
        clipped.Release();
    }
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

// Regression: a many-sided polygon grew the clipped rings past their fixed buffers.
TEST(CullingFrustum, ClipByAManySidedPolygonStaysWithinTheRingLimit)
{
    CountingCullingAllocator alloc;
    CullingFrustum source(&alloc);
    BuildWorldCamera(source, true);
    std::vector<Vector3> circle;
    for (int i = 0; i < 60; ++i)
    {
        const float a = -6.2831853f * float(i) / 60.0f; // wound like the ring
        circle.push_back(Vector3(2.0f * std::cos(a), 2.0f * std::sin(a), 5.0f, 0.0f));
    }
    CullingFrustum clipped(&alloc);
    ASSERT_TRUE(clipped.ClipByPolygon(source, circle.data(), uint32(circle.size())));
    EXPECT_LE(clipped.GetRingSize(), CullingFrustum::kMaxClipRing);
    ExpectFrustumInvariants(clipped, 1e-3f);
    for (const Vector3& q : circle) // everything seen through the polygon stays
        EXPECT_TRUE(test::InPlanes(clipped, q * 0.99f + Vector3(0.0f, 0.0f, 0.05f, 0.0f), 1e-4f));
    EXPECT_FALSE(test::InPlanes(clipped, Vector3(2.2f, 0.0f, 5.0f, 0.0f), 0.0f));
    source.Release();
    clipped.Release();
}

TEST(CullingFrustum, OverlapsFindsSeparatedFrusta)
{
    CountingCullingAllocator alloc;
    CullingFrustum a(&alloc);
    CullingFrustum b(&alloc);
    a.BuildPerspective(1.0f, 1.0f, 1.0f, 10.0f);
    b.BuildBox(Vector3(-1.0f, -1.0f, 5.0f, 0.0f), Vector3(1.0f, 1.0f, 6.0f, 0.0f));
    EXPECT_TRUE(Overlaps(a, b));
    b.BuildBox(Vector3(20.0f, -1.0f, 5.0f, 0.0f), Vector3(21.0f, 1.0f, 6.0f, 0.0f));
    EXPECT_FALSE(Overlaps(a, b));
    EXPECT_FALSE(Overlaps(b, a));
    a.Release();
    b.Release();
}
