#include "kivRender/culling/CullingHull.h"

#include "CullingTestSupport.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kiv;
using kiv::test::CountingCullingAllocator;
using kiv::test::CullRng;
using kiv::test::Dot3f;

namespace
{
// Each interval is the extent of the vertices along its (unit) normal.
void ExpectIntervalsMatchVertices(const CullingHull& hull, float tolerance)
{
    ASSERT_EQ(hull.GetPlaneNormals().size(), hull.GetIntervals().size());
    for (uint32 i = 0; i < hull.GetPlaneNormals().size(); ++i)
    {
        const Vector3& n = hull.GetPlaneNormals()[i];
        EXPECT_NEAR(1.0f, n.Length3(), 2e-3f) << "normal " << i;
        const Vector3 range = hull.GetInterval(n);
        EXPECT_NEAR(range.x, hull.GetIntervals()[i].m_min, tolerance) << "normal " << i;
        EXPECT_NEAR(range.y, hull.GetIntervals()[i].m_max, tolerance) << "normal " << i;
    }
}

// Each normal is a face of the hull: at least three vertices reach its extent.
void ExpectNormalsAreFaces(const CullingHull& hull, float tolerance)
{
    for (uint32 i = 0; i < hull.GetPlaneNormals().size(); ++i)
    {
        const Vector3& n = hull.GetPlaneNormals()[i];
        const CullingInterval& range = hull.GetIntervals()[i];
        int atMin = 0;
        int atMax = 0;
        for (const Vector3& v : hull.GetVertices())
        {
            atMin += std::fabs(Dot3f(n, v) - range.m_min) <= tolerance ? 1 : 0;
            atMax += std::fabs(Dot3f(n, v) - range.m_max) <= tolerance ? 1 : 0;
        }
        EXPECT_TRUE(atMin >= 3 || atMax >= 3) << "normal " << i << " touches " << atMin << " / " << atMax;
    }
}

bool HullHoldsPoint(const CullingHull& hull, const Vector3& p, float grow)
{
    for (uint32 i = 0; i < hull.GetIntervals().size(); ++i)
    {
        const float d = Dot3f(hull.GetPlaneNormals()[i], p);
        if (d < hull.GetIntervals()[i].m_min - grow || d > hull.GetIntervals()[i].m_max + grow)
            return false;
    }
    return true;
}
} // namespace

TEST(CullingHull, PointInsideGivesTheFrustumItself)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildPerspective(1.5707964f, 1.0f, 1.0f, 10.0f);
    CullingHull hull(&alloc);
    hull.BuildFromFrustumAndPoint(f, Vector3(0.0f, 0.0f, 5.0f, 0.0f), true);
    ASSERT_EQ(8u, hull.GetVertices().size());
    ASSERT_EQ(6u, hull.GetPlaneNormals().size());
    EXPECT_EQ(12u, hull.GetEdgeDirections().size());
    for (uint32 i = 0; i < 8; ++i)
        EXPECT_EQ(f.GetVertices()[i], hull.GetVertices()[i]);
    for (uint32 i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(f.GetPlanes()[i][c], hull.GetPlaneNormals()[i][c], 1e-3f);
    EXPECT_NEAR(-10.0f, hull.GetIntervals()[0].m_min, 1e-2f); // along (0, 0, -1)
    EXPECT_NEAR(-1.0f, hull.GetIntervals()[0].m_max, 1e-3f);
    hull.Release();
    f.Release();
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(CullingHull, PointBehindTheEyeGivesAPyramidOverTheFarRing)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildPerspective(1.5707964f, 1.0f, 1.0f, 10.0f);
    CullingHull hull(&alloc);
    const Vector3 p(0.0f, 0.0f, -5.0f, 0.0f);
    hull.BuildFromFrustumAndPoint(f, p, true);
    ASSERT_EQ(5u, hull.GetVertices().size());
    EXPECT_EQ(p, hull.GetVertices()[0]);
    for (uint32 i = 1; i < 5; ++i)
        EXPECT_EQ(10.0f, hull.GetVertices()[i].z);
    ASSERT_EQ(5u, hull.GetPlaneNormals().size());
    EXPECT_NEAR(1.0f, hull.GetPlaneNormals()[0].z, 1e-3f); // the far plane
    EXPECT_EQ(20u, hull.GetEdgeDirections().size());
    ExpectIntervalsMatchVertices(hull, 1e-3f);
    ExpectNormalsAreFaces(hull, 1e-2f);
    hull.Release();
    f.Release();
}

// Regression: facing the near plane and three side planes needed 23 edge
// directions where 21 had been reserved; the fixed push asserted and dropped two.
TEST(CullingHull, EveryFacingCombinationFitsItsArrays)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildPerspective(1.5707964f, 1.0f, 1.0f, 10.0f);
    CullingHull hull(&alloc);
    hull.BuildFromFrustumAndPoint(f, Vector3(-8.0f, 0.0f, -5.0f, 0.0f), true); // any assertion fails the test
    EXPECT_EQ(23u, hull.GetEdgeDirections().size());
    EXPECT_EQ(hull.GetEdgeDirections().capacity(), hull.GetEdgeDirections().size());
    EXPECT_EQ(hull.GetPlaneNormals().capacity(), hull.GetPlaneNormals().size());
    EXPECT_EQ(hull.GetVertices().capacity(), hull.GetVertices().size());
    for (const Vector3& v : f.GetVertices())
        EXPECT_TRUE(HullHoldsPoint(hull, v, 1e-3f));
    hull.Release();
    f.Release();
}

// Against the exact convex hull of the frustum and the point, or of the swept
// frustum: the hull holds all of it, and every hull vertex belongs to it.
TEST(CullingHull, RandomHullsHoldTheirSourceAndNothingElse)
{
    CountingCullingAllocator alloc;
    CullRng rng(11);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        SCOPED_TRACE(iteration);
        CullingFrustum f(&alloc);
        test::BuildRandomCamera(rng, f);
        CullingHull hull(&alloc);
        const bool isPoint = iteration % 3 != 0;
        const Vector3 p = isPoint ? rng.Point(-30.0f, 30.0f) : rng.UnitVector() * rng.Range(1.0f, 1000.0f);
        hull.BuildFromFrustumAndPoint(f, p, isPoint);
        ASSERT_FALSE(hull.GetVertices().empty());
        ExpectIntervalsMatchVertices(hull, 1e-2f);
        const float grow = 1e-3f * (1.0f + p.Length3());
        for (const Vector3& v : f.GetVertices())
        {
            EXPECT_TRUE(HullHoldsPoint(hull, v, grow));
            EXPECT_TRUE(isPoint || HullHoldsPoint(hull, v + p, grow));
        }
        EXPECT_TRUE(!isPoint || HullHoldsPoint(hull, p, grow));
        for (const Vector3& v : hull.GetVertices())
            EXPECT_TRUE(isPoint ? test::InFrustumAndPoint(f, p, v, grow) : test::InFrustumSwept(f, p, v, grow));
        if (isPoint)
        {
            ExpectNormalsAreFaces(hull, grow * 10.0f);
        }
        hull.Release();
        f.Release();
    }
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(CullingHull, ClippedHulls)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildPerspective(1.5707964f, 1.0f, 1.0f, 10.0f);
    CullingHull hull(&alloc);
    const Vector3 light(0.0f, 20.0f, 5.0f, 0.0f);

    // The plane behind the whole frustum: nothing is left.
    {
        test::ScopedAssertRecorder asserts;
        hull.BuildFromFrustumPointAndPlane(f, CullingPlane(0.0f, 0.0f, 1.0f, 20.0f), light, true);
        EXPECT_TRUE(hull.GetVertices().empty());
        EXPECT_TRUE(hull.GetPlaneNormals().empty());
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("!m_vertices.empty() && !m_planeNormals.empty()"));
#endif
        // An empty hull rules nothing out.
        EXPECT_TRUE(Intersects(hull, CullingSphere(Vector3(100.0f, 0.0f, 0.0f, 0.0f), 1.0f)));
    }

    // The whole frustum in front of the plane: the plain hull.
    hull.BuildFromFrustumPointAndPlane(f, CullingPlane(0.0f, 0.0f, 1.0f, 0.5f), light, true);
    CullingHull plain(&alloc);
    plain.BuildFromFrustumAndPoint(f, light, true);
    ASSERT_EQ(plain.GetVertices().size(), hull.GetVertices().size());
    for (uint32 i = 0; i < plain.GetVertices().size(); ++i)
        EXPECT_EQ(plain.GetVertices()[i], hull.GetVertices()[i]);

    // Cut through: the part with z >= 5 joined with the light, or swept away from it.
    const CullingPlane cut(0.0f, 0.0f, 1.0f, 5.0f);
    for (bool isPoint : {true, false})
    {
        SCOPED_TRACE(isPoint ? "point" : "swept");
        hull.BuildFromFrustumPointAndPlane(f, cut, isPoint ? light : Vector3(0.0f, -1000.0f, 0.0f, 0.0f), isPoint);
        ASSERT_FALSE(hull.GetVertices().empty());
        ExpectIntervalsMatchVertices(hull, 1e-2f);
        EXPECT_TRUE(HullHoldsPoint(hull, Vector3(0.0f, 0.0f, 7.0f, 0.0f), 0.0f));
        EXPECT_FALSE(HullHoldsPoint(hull, Vector3(0.0f, 0.0f, 4.0f, 0.0f), 0.0f)); // behind the cut
    }
    hull.Release();
    plain.Release();
    f.Release();
}

// Random frusta cut by random planes, against the exact hull of the kept part
// and the point (or the kept part swept).
TEST(CullingHull, RandomClippedHullsHoldTheKeptPartAndNothingElse)
{
    CountingCullingAllocator alloc;
    CullRng rng(31);
    int cutThrough = 0;
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        SCOPED_TRACE(iteration);
        CullingFrustum f(&alloc);
        test::BuildRandomCamera(rng, f);
        const Vector3 inside = test::RandomConvexCombination(rng, f.GetVertices().data(), 8);
        const Vector3 normal = rng.UnitVector();
        const CullingPlane plane(normal.x, normal.y, normal.z, Dot3f(normal, inside));
        const bool isPoint = iteration % 3 != 0;
        const Vector3 p = isPoint ? rng.Point(-30.0f, 30.0f) : rng.UnitVector() * rng.Range(1.0f, 1000.0f);
        CullingHull hull(&alloc);
        hull.BuildFromFrustumPointAndPlane(f, plane, p, isPoint);
        ASSERT_FALSE(hull.GetVertices().empty());
        ExpectIntervalsMatchVertices(hull, 1e-2f);
        test::PlaneList kept = test::PlanesOf(f);
        kept.Add(CullingPlane(-plane.x, -plane.y, -plane.z, -plane.w));
        const float grow = 2e-3f * (1.0f + p.Length3());
        for (int i = 0; i < 40; ++i)
        {
            const Vector3 q = test::RandomConvexCombination(rng, f.GetVertices().data(), 8);
            if (plane.DistanceTo(q) >= 0.0f)
            {
                EXPECT_TRUE(HullHoldsPoint(hull, q, grow));
                EXPECT_TRUE(isPoint || HullHoldsPoint(hull, q + p, grow));
            }
        }
        for (const Vector3& v : hull.GetVertices())
            EXPECT_TRUE(isPoint ? test::InPlanesAndPoint(kept, p, v, grow) : test::InPlanesSwept(kept, p, v, grow));
        bool mixed = false;
        for (const Vector3& v : f.GetVertices())
            mixed = mixed || plane.DistanceTo(v) < 0.0f;
        cutThrough += mixed ? 1 : 0;
        hull.Release();
        f.Release();
    }
    EXPECT_GT(cutThrough, 250);
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(CullingHull, TranslateAndTransformKeepIntervalsInStep)
{
    CountingCullingAllocator alloc;
    CullRng rng(23);
    CullingFrustum f(&alloc);
    test::BuildRandomCamera(rng, f);
    CullingHull hull(&alloc);
    hull.BuildFromFrustumAndPoint(f, rng.Point(-30.0f, 30.0f), true);
    const std::vector<Vector3> before(hull.GetVertices().begin(), hull.GetVertices().end());
    hull.Translate(Vector3(3.0f, -4.0f, 5.0f, 0.0f));
    ExpectIntervalsMatchVertices(hull, 1e-2f);
    const Matrix m = rng.RigidMatrix(10.0f);
    hull.Transform(m);
    ExpectIntervalsMatchVertices(hull, 2e-2f);
    for (uint32 i = 0; i < before.size(); ++i)
    {
        const Vector3 expected = m.TransformPoint(before[i] + Vector3(3.0f, -4.0f, 5.0f, 0.0f));
        EXPECT_NEAR(expected.x, hull.GetVertices()[i].x, 1e-3f);
        EXPECT_NEAR(expected.z, hull.GetVertices()[i].z, 1e-3f);
    }
    hull.Release();
    f.Release();
}

TEST(CullingHull, PackedHullAnswersLikeTheHull)
{
    CountingCullingAllocator alloc;
    CullRng rng(29);
    CullingFrustum f(&alloc);
    test::BuildRandomCamera(rng, f);
    CullingHull hull(&alloc);
    hull.BuildFromFrustumAndPoint(f, rng.Point(-30.0f, 30.0f), true);
    const uint32 size = PackedConvexHull::GetPackedSize(hull);
    EXPECT_EQ(0u, size % 16);
    EXPECT_EQ(PackedConvexHull::GetPackedSize(hull.GetVertices().size(), hull.GetPlaneNormals().size()), size);
    std::vector<Vector3> block(size / 16 + 1);
    EXPECT_EQ(nullptr, PackedConvexHull::Pack(hull, block.data(), size - 16));
    const PackedConvexHull* packed = PackedConvexHull::Pack(hull, block.data(), size);
    ASSERT_NE(nullptr, packed);
    EXPECT_EQ(hull.GetVertices().size(), packed->m_numVertices);
    EXPECT_EQ(hull.GetPlaneNormals().size(), packed->m_numAxes);
    EXPECT_EQ(reinterpret_cast<const uint8*>(packed) + 16 * (packed->m_intervalStart + 1),
              reinterpret_cast<const uint8*>(packed->GetIntervals()));
    for (int i = 0; i < 2000; ++i)
    {
        const CullingSphere sphere(rng.Point(-40.0f, 40.0f), rng.Range(0.1f, 8.0f));
        EXPECT_EQ(Intersects(hull, sphere), Intersects(*packed, sphere));
        Matrix rot = rng.RigidMatrix(0.0f);
        const CullingBox box(Matrix(rot.GetRow(0) * rng.Range(0.1f, 6.0f), rot.GetRow(1) * rng.Range(0.1f, 6.0f),
                                    rot.GetRow(2) * rng.Range(0.1f, 6.0f), rng.Point(-40.0f, 40.0f) + VecConst::kAxisW));
        EXPECT_EQ(Classify(box, hull), Classify(box, *packed));
    }
    hull.Release();
    f.Release();
}
