#include "kivRender/culling/SeparatingAxisVolume.h"

#include "CullingTestSupport.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv;
using kiv::test::CountingCullingAllocator;
using kiv::test::CullRng;
using kiv::test::Dot3f;

namespace
{
void ExpectSameVolume(const SeparatingAxisVolume& a, const SeparatingAxisVolume& b, float tolerance)
{
    ASSERT_EQ(a.GetAxes().size(), b.GetAxes().size());
    ASSERT_EQ(a.GetIntervalPairs().size(), b.GetIntervalPairs().size());
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(a.GetCentre()[c], b.GetCentre()[c], tolerance);
        EXPECT_NEAR(a.GetHalfExtent()[c], b.GetHalfExtent()[c], tolerance);
    }
    for (uint32 i = 0; i < a.GetAxes().size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.GetAxes()[i][c], b.GetAxes()[i][c], tolerance) << "axis " << i;
    for (uint32 i = 0; i < a.GetIntervalPairs().size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.GetIntervalPairs()[i][c], b.GetIntervalPairs()[i][c], tolerance) << "pair " << i;
}
} // namespace

TEST(SeparatingAxisVolume, CameraFrustumGivesFiveNormalsAndDistinctEdgeCrosses)
{
    CountingCullingAllocator alloc;
    CullingFrustum f(&alloc);
    f.BuildFromCamera(1.0f, 50.0f, 1.1f, 1.6f, 0.0f, 0.0f, CullRng(41).RigidMatrix(10.0f));
    SeparatingAxisVolume sav(&alloc);
    EXPECT_EQ(0u, sav.BuildFromFrustum(f));
    const auto& axes = sav.GetAxes();
    ASSERT_GT(axes.size(), 5u);
    for (uint32 i = 0; i < 5; ++i)
        EXPECT_EQ(Vector3(f.GetPlanes()[i + 1].x, f.GetPlanes()[i + 1].y, f.GetPlanes()[i + 1].z, 0.0f), axes[i]);
    for (uint32 i = 5; i < axes.size(); ++i)
    {
        EXPECT_GE(axes[i].LengthSq3(), 0.001f);
        for (uint32 j = 0; j < i; ++j)
            EXPECT_GE(Cross3(axes[j], axes[i]).LengthSq3(), 0.0001f) << i << " repeats " << j;
    }
    EXPECT_LE(axes.size(), 5u + 24u);
    sav.Build(f);
    EXPECT_EQ(0u, sav.GetAxes().size() % 2);
    EXPECT_EQ(sav.GetAxes().size() / 2, sav.GetIntervalPairs().size());
    sav.Release();
    f.Release();
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(SeparatingAxisVolume, AnAxisIsParallelWhileItsCrossIsBelowTheThreshold)
{
    CountingCullingAllocator alloc;
    // The largest y whose cross with X has a squared length below 0.0001, and
    // the next float up.
    float y = std::sqrt(0.0001f);
    while (y * y >= 0.0001f)
        y = std::nextafter(y, 0.0f);
    while (std::nextafter(y, 1.0f) * std::nextafter(y, 1.0f) < 0.0001f)
        y = std::nextafter(y, 1.0f);
    const float above = std::nextafter(y, 1.0f);
    SeparatingAxisVolume sav(&alloc);
    sav.AddAxis(VecConst::kAxisX);
    sav.AddAxis(Vector3(1.0f, y, 0.0f, 0.0f));
    EXPECT_EQ(1u, sav.GetAxes().size());
    sav.AddAxis(Vector3(1.0f, above, 0.0f, 0.0f));
    EXPECT_EQ(2u, sav.GetAxes().size());
    sav.AddAxis(Vector3(-2.0f, 0.0f, 0.0f, 0.0f)); // opposite is parallel too
    EXPECT_EQ(2u, sav.GetAxes().size());
    sav.Release();
}

TEST(SeparatingAxisVolume, AnOddAxisListIsPaddedWithItsLastAxis)
{
    CountingCullingAllocator alloc;
    SeparatingAxisVolume sav(&alloc);
    sav.AddAxisWithInterval(VecConst::kAxisX, -1.0f, 1.0f);
    sav.AddAxisWithInterval(VecConst::kAxisY, -2.0f, 2.0f);
    sav.AddAxisWithInterval(VecConst::kAxisZ, -3.0f, 3.0f);
    ASSERT_EQ(2u, sav.GetIntervalPairs().size());
    EXPECT_EQ(Vector3(-1.0f, 1.0f, -2.0f, 2.0f), sav.GetIntervalPairs()[0]);
    EXPECT_EQ(Vector3(-3.0f, 3.0f, 0.0f, 0.0f), sav.GetIntervalPairs()[1]);
    const Vector3 points[2] = {Vector3(-1.0f, -2.0f, -5.0f, 0.0f), Vector3(1.0f, 2.0f, 4.0f, 0.0f)};
    sav.ComputeBoundsAndIntervals(points, 2, 3);
    ASSERT_EQ(4u, sav.GetAxes().size());
    EXPECT_EQ(sav.GetAxes()[2], sav.GetAxes()[3]);
    EXPECT_EQ(Vector3(-1.0f, 1.0f, -2.0f, 2.0f), sav.GetIntervalPairs()[0]); // kept
    EXPECT_EQ(Vector3(-5.0f, 4.0f, -5.0f, 4.0f), sav.GetIntervalPairs()[1]); // recomputed whole
    EXPECT_EQ(Vector3(0.0f, 0.0f, -0.5f, 0.0f), sav.GetCentre());
    EXPECT_EQ(Vector3(1.0f, 2.0f, 4.5f, 0.0f), sav.GetHalfExtent());
    sav.Release();
}

TEST(SeparatingAxisVolume, TouchingABoxIsNotOutside)
{
    CountingCullingAllocator alloc;
    CullingFrustum cube(&alloc);
    cube.BuildBox(VecConst::kZero, Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    SeparatingAxisVolume sav(&alloc);
    sav.Build(cube);
    FixedSeparatingAxisVolume fixed;
    sav.Freeze(fixed);
    const CullingAabb touching(Vector3(1.5f, 0.5f, 0.5f, 0.0f), Vector3(0.5f, 0.5f, 0.5f, 0.0f));
    const CullingAabb apart(Vector3(1.5f, 0.5f, 0.5f, 0.0f), Vector3(0.49f, 0.5f, 0.5f, 0.0f));
    const CullingAabb inside(Vector3(0.5f, 0.5f, 0.5f, 0.0f), Vector3(0.5f, 0.5f, 0.5f, 0.0f));
    EXPECT_EQ(CullingResult::Intersecting, Classify(touching, sav));
    EXPECT_EQ(CullingResult::Intersecting, Classify(touching, fixed));
    EXPECT_EQ(CullingResult::Outside, Classify(apart, sav));
    EXPECT_EQ(CullingResult::Outside, Classify(CullingBox::FromAabb(apart), fixed));
    EXPECT_EQ(CullingResult::Inside, Classify(inside, sav));
    EXPECT_EQ(CullingResult::Inside, Classify(CullingBox::FromAabb(inside), fixed));
    sav.Release();
    cube.Release();
}

TEST(SeparatingAxisVolume, FreezeKeepsAtMostSixtyFourAxes)
{
    CountingCullingAllocator alloc;
    SeparatingAxisVolume sav(&alloc);
    for (int i = 0; i < 70; ++i)
        sav.AddAxisWithInterval(Vector3(float(i), 1.0f, 0.0f, 0.0f), float(-i), float(i));
    const Vector3 point(0.0f, 0.0f, 0.0f, 0.0f);
    sav.ComputeBoundsAndIntervals(&point, 1, 70);
    ASSERT_EQ(70u, sav.GetAxes().size());
    FixedSeparatingAxisVolume fixed;
    sav.Freeze(fixed);
    EXPECT_EQ(64u, fixed.m_numAxes);
    EXPECT_EQ(32u, fixed.m_numPairs);
    EXPECT_EQ(Vector3(63.0f, 1.0f, 0.0f, 0.0f), fixed.m_axes[63]);
    EXPECT_EQ(Vector3(-62.0f, 62.0f, -63.0f, 63.0f), fixed.m_pairs[31]);
    sav.Release();
}

// The offset and matrix forms describe the moved source.
TEST(SeparatingAxisVolume, MovedBuildsMatchBuildsOfMovedSources)
{
    CountingCullingAllocator alloc;
    CullRng rng(43);
    CullingFrustum f(&alloc);
    f.BuildFromCamera(0.5f, 40.0f, 1.0f, 1.3f, 0.0f, 0.0f, rng.RigidMatrix(10.0f));
    const Vector3 offset(7.0f, -3.0f, 2.0f, 0.0f);
    const Matrix m = rng.RigidMatrix(10.0f);

    SeparatingAxisVolume a(&alloc);
    SeparatingAxisVolume b(&alloc);
    a.Build(f, offset);
    b.Build(f);
    b.Translate(offset);
    ExpectSameVolume(a, b, 1e-3f);

    CullingHull hull(&alloc);
    hull.BuildFromFrustumAndPoint(f, rng.Point(-30.0f, 30.0f), true);
    a.Build(hull, offset);
    b.Build(hull);
    b.Translate(offset);
    ExpectSameVolume(a, b, 2e-3f);

    a.Build(hull, m);
    hull.Transform(m);
    b.Build(hull);
    ExpectSameVolume(a, b, 2e-3f);

    FixedSeparatingAxisVolume fixedA;
    FixedSeparatingAxisVolume fixedB;
    a.Freeze(fixedA);
    b.Freeze(fixedB);
    fixedA.Translate(offset);
    b.Translate(offset);
    b.Freeze(fixedB);
    for (uint32 k = 0; k < fixedA.m_numPairs; ++k)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(fixedB.m_pairs[k][c], fixedA.m_pairs[k][c], 2e-3f);
    a.Release();
    b.Release();
    hull.Release();
    f.Release();
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

// The axis-aligned classification runs two axes at a time in four lanes; it
// must answer exactly as the oriented form does for the same box.
TEST(SeparatingAxisVolume, FourLaneAabbClassificationMatchesTheOrientedForm)
{
    CountingCullingAllocator alloc;
    CullRng rng(47);
    int counts[3] = {0, 0, 0};
    for (int n = 0; n < 50; ++n)
    {
        CullingFrustum f(&alloc);
        f.BuildFromCamera(0.5f, 40.0f, rng.Range(0.5f, 2.0f), 1.3f, 0.0f, 0.0f, rng.RigidMatrix(10.0f));
        CullingHull hull(&alloc);
        hull.BuildFromFrustumAndPoint(f, rng.Point(-30.0f, 30.0f), true);
        SeparatingAxisVolume sav(&alloc);
        if (n & 1)
            sav.Build(f);
        else
            sav.Build(hull);
        FixedSeparatingAxisVolume fixed;
        sav.Freeze(fixed);
        for (int b = 0; b < 200; ++b)
        {
            const CullingAabb aabb(rng.Point(-40.0f, 40.0f),
                                   Vector3(rng.Range(0.0f, 8.0f), rng.Range(0.0f, 8.0f), rng.Range(0.0f, 8.0f), 0.0f));
            const CullingResult r = Classify(aabb, sav);
            ASSERT_EQ(r, Classify(CullingBox::FromAabb(aabb), sav));
            ASSERT_EQ(r, Classify(aabb, fixed));
            ++counts[int(r)];
        }
        sav.Release();
        hull.Release();
        f.Release();
    }
    EXPECT_GT(counts[0], 100);
    EXPECT_GT(counts[1], 100);
    EXPECT_GT(counts[2], 100);
}
