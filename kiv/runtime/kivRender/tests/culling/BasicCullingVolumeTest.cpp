#include "kivRender/culling/BasicCullingVolume.h"

#include "CullingTestSupport.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/CullingFrustum.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv;
using kiv::test::CullRng;
using kiv::test::Dot3f;

namespace
{
// Points of the cone's surface as the tests see it: the near cap disc, the side
// up to the far rim, and the spherical far cap.
std::vector<Vector3> ConeSurfaceSamples(const CullingCone& cone)
{
    Vector3 u = Cross3(cone.m_axis, std::fabs(cone.m_axis.x) < 0.9f ? VecConst::kAxisX : VecConst::kAxisY);
    u.SafeNormalize3();
    const Vector3 w = Cross3(cone.m_axis, u);
    const Vector3 apex = cone.GetApex();
    const float theta = std::atan2(cone.m_farRadius - cone.m_nearRadius, cone.m_length);
    const float range = cone.GetRange();
    std::vector<Vector3> out;
    const int kRound = 96;
    for (int i = 0; i < kRound; ++i)
    {
        const float phi = 6.2831853f * float(i) / kRound;
        const Vector3 radial = u * std::cos(phi) + w * std::sin(phi);
        out.push_back(cone.m_origin + radial * cone.m_nearRadius); // near rim
        for (int j = 0; j <= 16; ++j) // spherical cap from the axis to the far rim
        {
            const float a = theta * float(j) / 16.0f;
            out.push_back(apex + (cone.m_axis * std::cos(a) + radial * std::sin(a)) * range);
        }
    }
    return out;
}
} // namespace

TEST(BasicCullingVolume, DefaultsOfEachKind)
{
    const BasicCullingVolume empty;
    EXPECT_EQ(CullingVolumeType::Empty, empty.GetType());

    const BasicCullingVolume sphere(CullingVolumeType::Sphere);
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f, 1.0f), sphere.Get<CullingSphere>().m_sphere);

    const BasicCullingVolume cone(CullingVolumeType::Cone);
    const CullingCone& c = cone.Get<CullingCone>();
    EXPECT_EQ(Vector3(0.0f, 0.0f, -1.0f, 0.0f), c.m_axis);
    EXPECT_EQ(0.0f, c.m_nearRadius);
    EXPECT_EQ(1.0f, c.m_farRadius);
    EXPECT_EQ(1.0f, c.m_length);
    EXPECT_EQ(0.0f, c.m_apexOffset);
    EXPECT_FLOAT_EQ(0.5f, c.m_cosSqHalfAngle);
    EXPECT_FLOAT_EQ(0.5f, c.m_sinSqHalfAngle);
    EXPECT_FLOAT_EQ(std::sqrt(0.5f), c.m_slantCos);

    const BasicCullingVolume cylinder(CullingVolumeType::Cylinder);
    EXPECT_EQ(1.0f, cylinder.Get<CullingCylinder>().m_radius);
    EXPECT_EQ(Vector3(0.0f, 0.0f, -1.0f, 0.0f), cylinder.Get<CullingCylinder>().m_axis);

    const BasicCullingVolume box(CullingVolumeType::Box);
    EXPECT_TRUE(box.Get<CullingBox>().m_box.IsIdentity());

    EXPECT_EQ(CullingVolumeType::Infinite, BasicCullingVolume(CullingVolumeType::Infinite).GetType());
}

TEST(BasicCullingVolume, ConeDerivedFieldsFollowTheNearRadius)
{
    const CullingCone cone = test::MakeCone(Vector3(1.0f, 2.0f, 3.0f, 0.0f), VecConst::kAxisX, 4.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(2.0f, cone.m_apexOffset); // 4 * 1 / (3 - 1)
    EXPECT_FLOAT_EQ(16.0f, cone.m_lengthSq);
    EXPECT_FLOAT_EQ(9.0f, cone.m_farRadiusSq);
    EXPECT_FLOAT_EQ(0.8f, cone.m_cosSqHalfAngle); // 16 / (16 + 4)
    EXPECT_FLOAT_EQ(6.0f * std::sqrt(0.8f), cone.m_slantCos);
    EXPECT_FLOAT_EQ(6.0f * std::sqrt(0.2f), cone.m_slantSin);
    EXPECT_FLOAT_EQ(-1.0f, cone.GetApex().x);
}

#if KIV_DEVELOPMENT
TEST(BasicCullingVolume, WrongKindsAreReportedAndTheCallGoesOn)
{
    test::ScopedAssertRecorder asserts;
    const BasicCullingVolume none(CullingVolumeType::PreparedCone);
    EXPECT_TRUE(asserts.Contains("Unsupported volume type for construction"));
    EXPECT_EQ(CullingVolumeType::Empty, none.GetType());

    const BasicCullingVolume sphere(CullingVolumeType::Sphere);
    EXPECT_EQ(1.0f, sphere.Get<CullingBox>().m_box.GetRow(0).w); // the sphere's radius, read as a box
    EXPECT_TRUE(asserts.Contains("m_type == T::type"));

    const BasicCullingVolume empty;
    const Vector3 range = empty.GetInterval(VecConst::kAxisX);
    EXPECT_TRUE(asserts.Contains("Unsupported volume type"));
    EXPECT_EQ(VecConst::kZero, range);
    EXPECT_EQ(0.0f, BasicCullingVolume(CullingVolumeType::Cone).GetDistanceSquaredFromPoint(VecConst::kAxisX));
    EXPECT_TRUE(asserts.Contains("Culling volume type 1 not supported for GetDistanceSquaredFromPoint() !"));
}
#endif

TEST(BasicCullingVolume, PrepareTurnsConesAndCylindersIntoTheirFastForms)
{
    const CullingCone cone = test::MakeCone(Vector3(1.0f, 0.0f, 0.0f, 0.0f), VecConst::kAxisY, 4.0f, 3.0f, 1.0f);
    BasicCullingVolume prepared;
    BasicCullingVolume::Prepare(prepared, BasicCullingVolume(cone));
    ASSERT_EQ(CullingVolumeType::PreparedCone, prepared.GetType());
    const CullingPreparedCone& pc = prepared.Get<CullingPreparedCone>();
    EXPECT_FLOAT_EQ(-2.0f, pc.m_apex.y); // two units behind the near cap
    EXPECT_FLOAT_EQ(36.0f, pc.m_rangeSq);
    EXPECT_FLOAT_EQ(0.5f, pc.m_tanHalfAngle);
    EXPECT_FLOAT_EQ(0.0f, pc.m_boundsMin.w);
    EXPECT_FLOAT_EQ(4.0f, pc.m_boundsMax.w);
    const Vector3 iy = GetInterval(cone, VecConst::kAxisY);
    EXPECT_FLOAT_EQ(iy.x, pc.m_boundsMin.y);
    EXPECT_FLOAT_EQ(iy.y, pc.m_boundsMax.y);

    BasicCullingVolume cylinder(CullingCylinder(Vector3(0.0f, 0.0f, 1.0f, 0.0f), VecConst::kAxisZ, 2.0f, 3.0f));
    BasicCullingVolume::Prepare(cylinder, cylinder); // in place
    ASSERT_EQ(CullingVolumeType::PreparedCylinder, cylinder.GetType());
    const CullingPreparedCylinder& py = cylinder.Get<CullingPreparedCylinder>();
    EXPECT_EQ(Vector3(-2.0f, -2.0f, 1.0f, 1.0f), py.m_boundsMin);
    EXPECT_EQ(Vector3(2.0f, 2.0f, 4.0f, 4.0f), py.m_boundsMax);
    EXPECT_EQ(4.0f, py.m_radiusSq);

    BasicCullingVolume sphere(CullingSphere(Vector3(1.0f, 2.0f, 3.0f, 0.0f), 4.0f));
    BasicCullingVolume copy;
    BasicCullingVolume::Prepare(copy, sphere);
    EXPECT_EQ(CullingVolumeType::Sphere, copy.GetType());
    EXPECT_EQ(sphere.Get<CullingSphere>().m_sphere, copy.Get<CullingSphere>().m_sphere);
}

TEST(BasicCullingVolume, TranslateAndTransformMoveEachKind)
{
    const Vector3 offset(1.0f, 2.0f, 3.0f, 0.0f);
    Matrix m;
    m.BuildRotationXYZ(Vector3(0.0f, 0.0f, 1.5707964f, 0.0f)); // +X -> +Y
    m.SetTranslation(Vector3(10.0f, 0.0f, 0.0f, 0.0f));

    BasicCullingVolume sphere(CullingSphere(Vector3(1.0f, 0.0f, 0.0f, 0.0f), 2.0f));
    sphere.Translate(offset);
    EXPECT_EQ(Vector3(2.0f, 2.0f, 3.0f, 2.0f), sphere.Get<CullingSphere>().m_sphere);
    sphere.Transform(m);
    EXPECT_NEAR(8.0f, sphere.Get<CullingSphere>().m_sphere.x, 1e-5f);
    EXPECT_NEAR(2.0f, sphere.Get<CullingSphere>().m_sphere.y, 1e-5f);
    EXPECT_EQ(2.0f, sphere.Get<CullingSphere>().GetRadius()); // no scale applied

    BasicCullingVolume cylinder(CullingCylinder(VecConst::kZero, VecConst::kAxisX, 1.0f, 2.0f));
    cylinder.Transform(m);
    EXPECT_NEAR(10.0f, cylinder.Get<CullingCylinder>().m_base.x, 1e-5f);
    EXPECT_NEAR(1.0f, cylinder.Get<CullingCylinder>().m_axis.y, 1e-5f);

    BasicCullingVolume box(CullingBox(Matrix::Identity()));
    box.Transform(m);
    EXPECT_NEAR(1.0f, box.Get<CullingBox>().m_box.GetRow(0).y, 1e-5f);
    EXPECT_NEAR(10.0f, box.Get<CullingBox>().GetCentre().x, 1e-5f);
    box.Translate(offset);
    EXPECT_NEAR(11.0f, box.Get<CullingBox>().GetCentre().x, 1e-5f);

    // Frusta, Empty and Infinite stay where they are.
    test::CountingCullingAllocator alloc;
    BasicCullingVolume frustumVolume;
    CullingFrustum& frustum = frustumVolume.InitFrustum(&alloc);
    frustum.BuildPerspective(1.0f, 1.0f, 1.0f, 10.0f);
    const Vector3 before = frustum.GetVertices()[0];
    frustumVolume.Translate(offset);
    frustumVolume.Transform(m);
    EXPECT_EQ(before, frustumVolume.Get<CullingFrustum>().GetVertices()[0]);
    frustumVolume.Get<CullingFrustum>().Release();
    BasicCullingVolume infinite(CullingVolumeType::Infinite);
    infinite.Translate(offset);
    EXPECT_EQ(CullingVolumeType::Infinite, infinite.GetType());
}

TEST(BasicCullingVolume, BoundingSphereOfBoxesAndSpheresOnly)
{
    Vector3 centre;
    float radius = -1.0f;
    const BasicCullingVolume box(CullingBox(Matrix(Vector3(1.0f, 0.0f, 0.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f, 0.0f),
                                                   Vector3(0.0f, 0.0f, 2.0f, 0.0f), Vector3(5.0f, 0.0f, 0.0f, 1.0f))));
    box.GetBoundingSphere(centre, radius);
    EXPECT_EQ(5.0f, centre.x);
    EXPECT_FLOAT_EQ(3.0f, radius);
    BasicCullingVolume(CullingVolumeType::Cone).GetBoundingSphere(centre, radius);
    EXPECT_EQ(VecConst::kZero, centre);
    EXPECT_EQ(0.0f, radius);
}

TEST(BasicCullingVolume, IntervalsOfCylindersAndBoxes)
{
    const CullingCylinder cylinder(Vector3(1.0f, 2.0f, 3.0f, 0.0f), VecConst::kAxisZ, 2.0f, 5.0f);
    EXPECT_EQ(Vector3(3.0f, 8.0f, 0.0f, 0.0f), GetInterval(cylinder, VecConst::kAxisZ));  // along the axis
    EXPECT_EQ(Vector3(-1.0f, 3.0f, 0.0f, 0.0f), GetInterval(cylinder, VecConst::kAxisX)); // across it
    EXPECT_EQ(Vector3(-8.0f, -3.0f, 0.0f, 0.0f), GetInterval(cylinder, Vector3(0.0f, 0.0f, -1.0f, 0.0f)));
    // An axis a hair longer than 1 must not turn the cap width into NaN.
    const Vector3 along = GetInterval(cylinder, Vector3(0.0f, 0.0f, 1.0000001f, 0.0f));
    EXPECT_FALSE(std::isnan(along.x) || std::isnan(along.y));

    Matrix rot;
    rot.BuildRotationXYZ(Vector3(0.3f, 0.7f, -0.4f, 0.0f));
    CullingBox box(Matrix(rot.GetRow(0) * 3.0f, rot.GetRow(1) * 1.0f, rot.GetRow(2) * 0.5f,
                          Vector3(1.0f, 1.0f, 1.0f, 1.0f)));
    Vector3 dir = rot.GetRow(0);
    const Vector3 range = GetInterval(box, dir);
    const float c = Dot3f(dir, box.GetCentre());
    EXPECT_NEAR(c - 3.0f, range.x, 1e-5f);
    EXPECT_NEAR(c + 3.0f, range.y, 1e-5f);
    EXPECT_EQ(Vector3(-3.4028235e38f, 3.4028235e38f, 0.0f, 0.0f),
              BasicCullingVolume(CullingVolumeType::Infinite).GetInterval(dir));
}

// The cone's interval is the exact extent of the cone with a spherical far cap:
// it contains every point of that surface and gives nothing away, for narrow and
// wide cones, pointed and cut, along any direction.
TEST(BasicCullingVolume, ConeIntervalIsTheExtentOfTheConeInEveryBranch)
{
    struct Case
    {
        float length, farRadius, nearRadius;
    } kCases[] = {
        {4.0f, 1.0f, 0.0f}, // narrow, pointed
        {4.0f, 2.0f, 0.5f}, // narrow, cut
        {1.0f, 4.0f, 0.0f}, // wide, pointed
        {1.0f, 5.0f, 1.0f}, // wide, cut
        {2.0f, 2.0f, 0.0f}, // exactly 45 degrees
    };
    CullRng rng(7);
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(testing::Message() << "length " << k.length << " far " << k.farRadius << " near " << k.nearRadius);
        const CullingCone cone = test::MakeCone(rng.Point(-5.0f, 5.0f), rng.UnitVector(), k.length, k.farRadius, k.nearRadius);
        const std::vector<Vector3> samples = ConeSurfaceSamples(cone);
        std::vector<Vector3> dirs = {cone.m_axis, -cone.m_axis, VecConst::kAxisX, VecConst::kAxisY, VecConst::kAxisZ};
        for (int i = 0; i < 200; ++i)
            dirs.push_back(rng.UnitVector());
        const float tolerance = 0.02f * cone.GetRange();
        for (const Vector3& d : dirs)
        {
            float lo = 3e38f;
            float hi = -3e38f;
            for (const Vector3& p : samples)
            {
                lo = std::fmin(lo, Dot3f(p, d));
                hi = std::fmax(hi, Dot3f(p, d));
            }
            const Vector3 range = GetInterval(cone, d);
            EXPECT_LE(range.x, lo + 1e-4f);
            EXPECT_GE(range.y, hi - 1e-4f);
            EXPECT_GE(range.x, lo - tolerance);
            EXPECT_LE(range.y, hi + tolerance);
        }
    }
}

TEST(BasicCullingVolume, DistanceFromAPointIsTheDistanceItself)
{
    const BasicCullingVolume sphere(CullingSphere(VecConst::kZero, 2.0f));
    EXPECT_EQ(0.0f, sphere.GetDistanceSquaredFromPoint(Vector3(1.0f, 0.0f, 0.0f, 0.0f))); // inside: 0, not negative
    EXPECT_FLOAT_EQ(3.0f, sphere.GetDistanceSquaredFromPoint(Vector3(0.0f, 5.0f, 0.0f, 0.0f)));

    const BasicCullingVolume box(CullingBox::FromAabb(CullingAabb(VecConst::kZero, Vector3(1.0f, 2.0f, 3.0f, 0.0f))));
    EXPECT_EQ(0.0f, box.GetDistanceSquaredFromPoint(Vector3(0.5f, 0.5f, 0.5f, 0.0f)));
    EXPECT_FLOAT_EQ(5.0f, box.GetDistanceSquaredFromPoint(Vector3(4.0f, 6.0f, 0.0f, 0.0f))); // corner offset (3, 4)
}

// Regression: a flat box (a zero half axis) gave NaN through a division by zero.
TEST(BasicCullingVolume, DistanceToAFlatBoxIsFinite)
{
    const BasicCullingVolume flat(CullingBox::FromAabb(CullingAabb(VecConst::kZero, Vector3(1.0f, 1.0f, 0.0f, 0.0f))));
    EXPECT_FLOAT_EQ(2.0f, flat.GetDistanceSquaredFromPoint(Vector3(0.0f, 0.0f, 2.0f, 0.0f)));
    EXPECT_EQ(0.0f, flat.GetDistanceSquaredFromPoint(Vector3(0.5f, 0.5f, 0.0f, 0.0f)));
}
