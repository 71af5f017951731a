#include "kivRender/culling/CullingIntersection.h"

#include "CullingTestSupport.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace kiv;

namespace
{
BasicCullingVolume Prepared(const BasicCullingVolume& v)
{
    BasicCullingVolume out;
    BasicCullingVolume::Prepare(out, v);
    return out;
}

// One volume of every kind number, near the origin (a frustum kind as built).
struct VolumeSet
{
    explicit VolumeSet(CullingAllocator* alloc)
    {
        const CullingCone cone = test::MakeCone(VecConst::kZero, VecConst::kAxisZ, 2.0f, 1.0f, 0.0f);
        const CullingCylinder cylinder(VecConst::kZero, VecConst::kAxisZ, 1.0f, 2.0f);
        m_volumes[0] = BasicCullingVolume(CullingSphere(VecConst::kZero, 1.0f));
        m_volumes[1] = BasicCullingVolume(cone);
        m_volumes[2] = Prepared(BasicCullingVolume(cone));
        m_volumes[3] = BasicCullingVolume(cylinder);
        m_volumes[4] = Prepared(BasicCullingVolume(cylinder));
        m_volumes[5] = BasicCullingVolume(CullingVolumeType::Box);
        m_volumes[6].InitFrustum(alloc).BuildPerspective(1.0f, 1.0f, 1.0f, 2.0f);
        m_volumes[7].SetType(CullingVolumeType(7));
        m_volumes[8].SetType(CullingVolumeType(8));
        m_volumes[9] = BasicCullingVolume(CullingVolumeType::Empty);
        m_volumes[10] = BasicCullingVolume(CullingVolumeType::Infinite);
        m_volumes[11].SetType(CullingVolumeType(11));
    }
    ~VolumeSet() { m_volumes[6].Get<CullingFrustum>().Release(); }

    BasicCullingVolume m_volumes[12];
};
} // namespace

// Every entry point against every kind number, with the fixed shape far away:
// a supported pair answers "apart", the rest answer the conservative value and
// say why ('U' unsupported pair, 'K' unknown kind).
TEST(CullingIntersection, EntryPointsDispatchOnTheVolumeKind)
{
    test::CountingCullingAllocator alloc;
    VolumeSet set(&alloc);
    const Vector3 far(100.0f, 100.0f, 100.0f, 0.0f);
    const CullingSphere sphere(far, 1.0f);
    const CullingCone cone = test::MakeCone(far, VecConst::kAxisZ, 2.0f, 1.0f, 0.0f);
    const CullingCylinder cylinder(far, VecConst::kAxisZ, 1.0f, 2.0f);
    const CullingBox box = CullingBox::FromAabb(CullingAabb(far, Vector3(1.0f, 1.0f, 1.0f, 0.0f)));
    const CullingAabb aabb(far, Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    const CullingPlane plane(1.0f, 0.0f, 0.0f, 100.0f);
    CullingFrustum frustum(&alloc);
    frustum.BuildBox(far, far + Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    CullingHull hull(&alloc);
    hull.BuildFromFrustumAndPoint(frustum, far + Vector3(0.5f, 0.5f, 0.5f, 0.0f), true);
    alignas(16) uint8 block[1024];
    ASSERT_LE(PackedConvexHull::GetPackedSize(hull), sizeof(block));
    const PackedConvexHull* packed = PackedConvexHull::Pack(hull, block, sizeof(block));
    ASSERT_NE(nullptr, packed);

    struct Entry
    {
        const char* m_name;
        std::function<int(const BasicCullingVolume&)> m_call;
        const char* m_expected; // per kind 0..11: the answer digit, then U/K/- for the report
    } kEntries[] = {
        {"IsEntirelyInFront(plane)", [&](const BasicCullingVolume& v) { return int(IsEntirelyInFront(plane, v)); },
         "0-0-1U0-1U0-1U1U1U0-1-1K"},
        {"Intersects(cone)", [&](const BasicCullingVolume& v) { return int(Intersects(cone, v)); },
         "0-1U1U1U1U0-1U1U1U0-1-1K"},
        {"Intersects(cylinder)", [&](const BasicCullingVolume& v) { return int(Intersects(cylinder, v)); },
         "0-1U1U1U1U0-1U1U1U0-1-1K"},
        {"Classify(box)", [&](const BasicCullingVolume& v) { return int(Classify(box, v)); },
         "0-0-0-0-1U0-1U1U1U0-2-1K"},
        {"Classify(aabb)", [&](const BasicCullingVolume& v) { return int(Classify(aabb, v)); },
         "0-0-0-0-0-1U1U1U1U0-2-1K"},
        {"Intersects(frustum)", [&](const BasicCullingVolume& v) { return int(Intersects(frustum, v)); },
         "0-0-1U0-1U0-1K1K1K0-1-1K"},
        {"Intersects(packed hull)", [&](const BasicCullingVolume& v) { return int(Intersects(*packed, v)); },
         "0-1U1U1U1U0-1U1U1U0-1-1K"},
        {"ContainsPoint", [&](const BasicCullingVolume& v) { return int(ContainsPoint(v, far)); },
         "0-0-1U0-1U0-1U1U1U0-1-1K"},
        {"Intersects(sphere)", [&](const BasicCullingVolume& v) { return int(Intersects(sphere, v)); },
         "0-0-1U0-1U0-1U1U1U0-1-1K"},
        {"Intersects(hull)", [&](const BasicCullingVolume& v) { return int(Intersects(hull, v)); },
         "0-1U1U1U1U0-1K1K1K0-1-1U"},
    };
    for (const Entry& e : kEntries)
    {
        for (int kind = 0; kind < 12; ++kind)
        {
            SCOPED_TRACE(std::string(e.m_name) + " against kind " + std::to_string(kind));
            test::ScopedAssertRecorder asserts;
            EXPECT_EQ(e.m_expected[2 * kind] - '0', e.m_call(set.m_volumes[kind]));
#if KIV_DEVELOPMENT
            const char report = e.m_expected[2 * kind + 1];
            EXPECT_EQ(report == '-' ? 0u : 1u, asserts.Count());
            if (report == 'U')
            {
                EXPECT_TRUE(asserts.Contains("Unsupported intersection combination"));
            }
            if (report == 'K')
            {
                EXPECT_TRUE(asserts.Contains("Unknown volume type"));
            }
#endif
        }
    }
    hull.Release();
    frustum.Release();
}

TEST(CullingIntersection, TwoVolumesSwitchOnTheSecond)
{
    const BasicCullingVolume sphere(CullingSphere(VecConst::kZero, 1.0f));
    const BasicCullingVolume nearBox(CullingBox::FromAabb(CullingAabb(Vector3(1.5f, 0.0f, 0.0f, 0.0f),
                                                                      Vector3(1.0f, 1.0f, 1.0f, 0.0f))));
    const BasicCullingVolume farBox(CullingBox::FromAabb(CullingAabb(Vector3(9.0f, 0.0f, 0.0f, 0.0f),
                                                                     Vector3(1.0f, 1.0f, 1.0f, 0.0f))));
    const BasicCullingVolume empty(CullingVolumeType::Empty);
    const BasicCullingVolume infinite(CullingVolumeType::Infinite);
    EXPECT_TRUE(Intersects(sphere, nearBox));
    EXPECT_FALSE(Intersects(sphere, farBox));
    EXPECT_TRUE(Intersects(nearBox, sphere));
    EXPECT_FALSE(Intersects(sphere, empty));
    EXPECT_TRUE(Intersects(sphere, infinite));
    EXPECT_TRUE(Intersects(infinite, infinite));
    EXPECT_FALSE(Intersects(empty, infinite)); // the only way to miss an Infinite volume
}

TEST(CullingIntersection, TouchingIsNotInFrontAndNotCulled)
{
    test::CountingCullingAllocator alloc;
    CullingFrustum box(&alloc);
    box.BuildBox(Vector3(-1.0f, -1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    const CullingPlane right(1.0f, 0.0f, 0.0f, 1.0f);
    const CullingSphere touching(Vector3(3.0f, 0.0f, 0.0f, 0.0f), 2.0f);
    EXPECT_FALSE(IsEntirelyInFront(right, touching));
    EXPECT_FALSE(IsInFront(right, touching));
    EXPECT_TRUE(Intersects(box, touching));
    EXPECT_FALSE(Intersects(box, CullingSphere(Vector3(3.0f, 0.0f, 0.0f, 0.0f), 1.999f)));
    EXPECT_TRUE(IsInFront(right, Vector3(1.001f, 0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(IsInFront(right, Vector3(1.0f, 0.0f, 0.0f, 0.0f)));
    box.Release();
}

TEST(CullingIntersection, SphereAgainstAnAabbIsInsideOnlyWhenTheFarthestCornerIsStrictlyIn)
{
    const CullingAabb aabb(VecConst::kZero, Vector3(1.0f, 2.0f, 2.0f, 0.0f)); // farthest corner at distance 3
    EXPECT_EQ(CullingResult::Intersecting, Classify(aabb, CullingSphere(VecConst::kZero, 3.0f)));
    EXPECT_EQ(CullingResult::Inside, Classify(aabb, CullingSphere(VecConst::kZero, 3.001f)));
    EXPECT_EQ(CullingResult::Outside, Classify(aabb, CullingSphere(Vector3(5.0f, 0.0f, 0.0f, 0.0f), 3.9f)));
    EXPECT_EQ(CullingResult::Intersecting, Classify(aabb, CullingSphere(Vector3(5.0f, 0.0f, 0.0f, 0.0f), 4.0f)));
}

TEST(CullingIntersection, CylinderCornersOnTheSurfaceCountAsInside)
{
    const CullingCylinder cylinder(VecConst::kZero, VecConst::kAxisZ, 5.0f, 2.0f);
    const CullingAabb inscribed(Vector3(0.0f, 0.0f, 1.0f, 0.0f), Vector3(3.0f, 4.0f, 1.0f, 0.0f));
    EXPECT_EQ(CullingResult::Inside, Classify(inscribed, cylinder));
    EXPECT_EQ(CullingResult::Inside, Classify(inscribed, Prepared(BasicCullingVolume(cylinder))));
    const CullingAabb poking(Vector3(0.0f, 0.0f, 1.0f, 0.0f), Vector3(3.0f, 4.0f, 1.001f, 0.0f));
    EXPECT_EQ(CullingResult::Intersecting, Classify(poking, cylinder));
    const CullingAabb beside(Vector3(8.0f, 0.0f, 1.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(CullingResult::Outside, Classify(beside, cylinder));
}

// Corners inside the flat far cap but farther than the range from the apex are
// outside the cone the classifications describe.
TEST(CullingIntersection, ConeClassificationsAreNotFooledByTheFlatFarCap)
{
    const CullingCone cone = test::MakeCone(VecConst::kZero, VecConst::kAxisZ, 10.0f, 10.0f, 0.0f);
    const BasicCullingVolume prepared = Prepared(BasicCullingVolume(cone));
    const CullingAabb nearFarCap(Vector3(0.0f, 0.0f, 9.5f, 0.0f), Vector3(2.0f, 2.0f, 0.4f, 0.0f));
    const CullingBox box = CullingBox::FromAabb(nearFarCap);
    EXPECT_EQ(CullingResult::Intersecting, Classify(nearFarCap, cone));
    EXPECT_EQ(CullingResult::Intersecting, Classify(nearFarCap, prepared));
    EXPECT_EQ(CullingResult::Intersecting, Classify(box, cone));
    EXPECT_EQ(CullingResult::Intersecting, Classify(box, prepared));
    const CullingAabb wellInside(Vector3(0.0f, 0.0f, 6.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(CullingResult::Inside, Classify(wellInside, cone));
    EXPECT_EQ(CullingResult::Inside, Classify(CullingBox::FromAabb(wellInside), prepared));
    // Beside the cone's side, inside its bounds: only the side plane rules it out.
    const CullingAabb beside(Vector3(6.0f, 0.0f, 2.0f, 0.0f), Vector3(0.5f, 0.5f, 0.5f, 0.0f));
    EXPECT_EQ(CullingResult::Outside, Classify(beside, cone));
    EXPECT_EQ(CullingResult::Outside, Classify(CullingBox::FromAabb(beside), cone));
}

TEST(CullingIntersection, ClassifyAgainstEmptyInfiniteAndBox)
{
    const CullingAabb aabb(VecConst::kZero, Vector3(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(CullingResult::Inside, Classify(aabb, BasicCullingVolume(CullingVolumeType::Infinite)));
    EXPECT_EQ(CullingResult::Outside, Classify(aabb, BasicCullingVolume(CullingVolumeType::Empty)));
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(CullingResult::Intersecting, Classify(aabb, BasicCullingVolume(CullingVolumeType::Box)));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Unsupported intersection combination"));
#endif
}

// Swept spheres clip the segment plane by plane; the last plane only answers.
TEST(CullingIntersection, CylinderAgainstAFrustumEndsWithTheLastPlane)
{
    test::CountingCullingAllocator alloc;
    CullingFrustum box(&alloc);
    box.BuildBox(Vector3(-10.0f, -10.0f, -10.0f, 0.0f), Vector3(10.0f, 10.0f, 10.0f, 0.0f));
    const CullingPlane& last = box.GetPlanes()[5];
    ASSERT_EQ(1.0f, last.y); // the +Y face
    struct Case
    {
        float y;
        bool expected;
    } kCases[] = {{0.0f, true}, {10.9f, true}, {11.1f, false}, {30.0f, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.y);
        const CullingCylinder cylinder(Vector3(-5.0f, c.y, 0.0f, 0.0f), VecConst::kAxisX, 1.0f, 10.0f);
        EXPECT_EQ(c.expected, Intersects(box, cylinder));
    }
    // The segment is cut down to the part inside the other planes first.
    const CullingCylinder diagonal(Vector3(-30.0f, -30.0f, 0.0f, 0.0f), Vector3(0.70710678f, 0.70710678f, 0.0f, 0.0f),
                                   0.5f, 40.0f);
    EXPECT_TRUE(Intersects(box, diagonal));
    const CullingCylinder missing(Vector3(-30.0f, 0.0f, 0.0f, 0.0f), Vector3(0.70710678f, 0.70710678f, 0.0f, 0.0f),
                                  0.5f, 60.0f);
    EXPECT_FALSE(Intersects(box, missing));
    box.Release();
}

// Regression: the near cap's rim was not looked at, so a cut cone reaching back
// across the plane counted as wholly in front of it.
TEST(CullingIntersection, AConeIsInFrontOfAPlaneOnlyWithItsNearRim)
{
    const CullingPlane ground(0.0f, 0.0f, 1.0f, 0.0f);
    const Vector3 tilted(0.70710678f, 0.0f, 0.70710678f, 0.0f);
    const CullingCone cut = test::MakeCone(Vector3(0.0f, 0.0f, 0.1f, 0.0f), tilted, 10.0f, 2.0f, 1.0f);
    EXPECT_FALSE(IsEntirelyInFront(ground, cut));
    const CullingCone pointed = test::MakeCone(Vector3(0.0f, 0.0f, 0.1f, 0.0f), tilted, 10.0f, 2.0f, 0.0f);
    EXPECT_TRUE(IsEntirelyInFront(ground, pointed));
    const CullingCone raised = test::MakeCone(Vector3(0.0f, 0.0f, 1.1f, 0.0f), tilted, 10.0f, 2.0f, 1.0f);
    EXPECT_TRUE(IsEntirelyInFront(ground, raised));
}

TEST(CullingIntersection, PointTests)
{
    const CullingCone cone = test::MakeCone(VecConst::kZero, VecConst::kAxisZ, 4.0f, 2.0f, 1.0f);
    EXPECT_TRUE(ContainsPoint(cone, Vector3(0.0f, 1.4f, 2.0f, 0.0f)));   // radius 1.5 at t = 2
    EXPECT_FALSE(ContainsPoint(cone, Vector3(0.0f, 1.6f, 2.0f, 0.0f)));
    EXPECT_FALSE(ContainsPoint(cone, Vector3(0.0f, 0.0f, 4.0f, 0.0f)));  // the far cap is open
    EXPECT_FALSE(ContainsPoint(cone, Vector3(0.0f, 0.0f, -0.1f, 0.0f)));
    const CullingCylinder cylinder(VecConst::kZero, VecConst::kAxisZ, 1.0f, 4.0f);
    EXPECT_TRUE(ContainsPoint(cylinder, Vector3(0.0f, 0.0f, 4.5f, 0.0f))); // the capsule's cap
    EXPECT_FALSE(ContainsPoint(cylinder, Vector3(0.0f, 0.8f, 4.8f, 0.0f)));
    EXPECT_TRUE(ContainsPoint(cylinder, Vector3(0.99f, 0.0f, 2.0f, 0.0f)));
    const CullingBox box = CullingBox::FromAabb(CullingAabb(VecConst::kZero, Vector3(1.0f, 2.0f, 3.0f, 0.0f)));
    EXPECT_TRUE(ContainsPoint(box, Vector3(0.9f, -1.9f, 2.9f, 0.0f)));
    EXPECT_FALSE(ContainsPoint(box, Vector3(1.0f, 0.0f, 0.0f, 0.0f))); // the surface is outside
    EXPECT_TRUE(ContainsPoint(CullingSphere(VecConst::kZero, 2.0f), Vector3(2.0f, 0.0f, 0.0f, 0.0f)));
}
