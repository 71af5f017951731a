// Random cases against brute force. A test may only answer "outside" (or
// "apart") when no point lies in both shapes, and "inside" only when every
// corner of the box lies in the volume. Witness points are sampled from both
// shapes; a small margin keeps rounding at the surfaces out of the verdict.
#include "kivRender/culling/CullingIntersection.h"

#include "CullingTestSupport.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivRender/culling/SeparatingAxisVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kiv;
using kiv::test::CullRng;
using kiv::test::Dot3f;

namespace
{
constexpr float kMargin = 1e-3f;

Vector3 PerpendicularTo(const Vector3& axis)
{
    Vector3 u = Cross3(axis, std::fabs(axis.x) < 0.9f ? VecConst::kAxisX : VecConst::kAxisY);
    u.SafeNormalize3();
    return u;
}

// A point of the disc of radius r around the axis.
Vector3 InDisc(CullRng& rng, const Vector3& axis, float r)
{
    const Vector3 u = PerpendicularTo(axis);
    const Vector3 w = Cross3(axis, u);
    const float a = rng.Range(0.0f, 6.2831853f);
    const float s = r * std::sqrt(rng.Range(0.0f, 1.0f));
    return u * (s * std::cos(a)) + w * (s * std::sin(a));
}

CullingBox RandomBox(CullRng& rng, const Vector3& centre, float maxHalf)
{
    const Matrix rot = rng.RigidMatrix(0.0f);
    return CullingBox(Matrix(rot.GetRow(0) * rng.Range(0.05f, maxHalf), rot.GetRow(1) * rng.Range(0.05f, maxHalf),
                             rot.GetRow(2) * rng.Range(0.05f, maxHalf),
                             Vector3(centre.x, centre.y, centre.z, 1.0f)));
}

Vector3 InBoxSample(CullRng& rng, const CullingBox& box)
{
    return box.GetCentre() + box.GetAxis(0) * rng.Range(-1.0f, 1.0f) + box.GetAxis(1) * rng.Range(-1.0f, 1.0f) +
           box.GetAxis(2) * rng.Range(-1.0f, 1.0f);
}

// A volume with its brute-force membership and a sampler of its inside.
struct RandomVolume
{
    int m_kind = 0;
    BasicCullingVolume m_volume;
    CullingSphere m_sphere;
    CullingCone m_cone;
    CullingCylinder m_cylinder;
    CullingBox m_box;

    bool Contains(const Vector3& p, float grow) const
    {
        switch (m_kind)
        {
        case 0:
            return test::InSphere(m_sphere, p, grow);
        case 1:
        case 2:
            return test::InConeShape(m_cone, p, grow);
        case 3:
        case 4:
            return test::InCylinder(m_cylinder, p, grow);
        default:
            return test::InBox(m_box, p, grow);
        }
    }

    Vector3 Sample(CullRng& r) const
    {
        switch (m_kind)
        {
        case 0:
            return m_sphere.GetCentre() + r.UnitVector() * (m_sphere.GetRadius() * std::cbrt(r.Range(0.0f, 1.0f)));
        case 1:
        case 2:
            for (int tries = 0; tries < 16; ++tries)
            {
                const float t = r.Range(m_cone.m_apexOffset, m_cone.GetRange());
                const float radius = t * (m_cone.m_farRadius / m_cone.GetRange());
                const Vector3 p = m_cone.GetApex() + m_cone.m_axis * t + InDisc(r, m_cone.m_axis, radius);
                if (test::InConeShape(m_cone, p, 0.0f))
                    return p;
            }
            return m_cone.m_origin + m_cone.m_axis * (0.5f * m_cone.m_length);
        case 3:
        case 4:
            return m_cylinder.m_base + m_cylinder.m_axis * r.Range(0.0f, m_cylinder.m_length) +
                   InDisc(r, m_cylinder.m_axis, m_cylinder.m_radius);
        default:
            return InBoxSample(r, m_box);
        }
    }
};

void MakeRandomVolume(CullRng& rng, int kind, RandomVolume& out)
{
    out.m_kind = kind;
    const Vector3 centre = rng.Point(-8.0f, 8.0f);
    switch (kind)
    {
    case 0:
        out.m_sphere = CullingSphere(centre, rng.Range(0.2f, 8.0f));
        out.m_volume = BasicCullingVolume(out.m_sphere);
        break;
    case 1:
    case 2:
    {
        const float length = rng.Range(0.5f, 12.0f);
        const float nearRadius = rng.Below(2) ? 0.0f : rng.Range(0.0f, 3.0f);
        out.m_cone.Setup(centre, rng.UnitVector(), length, nearRadius + rng.Range(0.1f, 10.0f), nearRadius);
        out.m_volume = BasicCullingVolume(out.m_cone);
        if (kind == 2)
            BasicCullingVolume::Prepare(out.m_volume, out.m_volume);
        break;
    }
    case 3:
    case 4:
        out.m_cylinder = CullingCylinder(centre, rng.UnitVector(), rng.Range(0.2f, 6.0f), rng.Range(0.2f, 12.0f));
        out.m_volume = BasicCullingVolume(out.m_cylinder);
        if (kind == 4)
            BasicCullingVolume::Prepare(out.m_volume, out.m_volume);
        break;
    default:
        out.m_box = RandomBox(rng, centre, 6.0f);
        out.m_volume = BasicCullingVolume(out.m_box);
        break;
    }
}

// Points of a box: corners, centre, face centres, edge middles and a few inside.
void BoxWitnesses(CullRng& rng, const CullingBox& box, std::vector<Vector3>& out)
{
    out.clear();
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                out.push_back(box.GetCentre() + box.GetAxis(0) * float(i) + box.GetAxis(1) * float(j) +
                              box.GetAxis(2) * float(k));
    for (int n = 0; n < 4; ++n)
        out.push_back(InBoxSample(rng, box));
}

struct Tally
{
    int m_count[3] = {0, 0, 0};
    void Add(CullingResult r) { ++m_count[int(r)]; }
};

struct BoxCorners
{
    explicit BoxCorners(const CullingBox& box)
    {
        for (int k = 0; k < 8; ++k)
            m_corner[k] = box.GetCentre() + box.GetAxis(0) * ((k & 1) ? 1.0f : -1.0f) +
                          box.GetAxis(1) * ((k & 2) ? 1.0f : -1.0f) + box.GetAxis(2) * ((k & 4) ? 1.0f : -1.0f);
    }
    const Vector3* begin() const { return m_corner; }
    const Vector3* end() const { return m_corner + 8; }

    Vector3 m_corner[8];
};

// The checks of one classification: `inVolume(p, grow)` and `inBox(p, grow)` are
// the brute-force memberships, `witnesses` points of both shapes. The label and
// case number name a failure.
template <class InVolume, class InBox>
void CheckClassification(const char* label, int caseNumber, CullingResult result,
                         const std::vector<Vector3>& witnesses, const InVolume& inVolume, const InBox& inBox,
                         const BoxCorners& corners)
{
    if (result == CullingResult::Outside)
    {
        for (const Vector3& w : witnesses)
        {
            if (inVolume(w, -kMargin) && inBox(w, -kMargin))
            {
                ADD_FAILURE() << label << " case " << caseNumber << ": outside, yet (" << w.x << ", " << w.y << ", "
                              << w.z << ") is in both";
                return;
            }
        }
    }
    if (result == CullingResult::Inside)
    {
        for (const Vector3& c : corners)
        {
            if (!inVolume(c, kMargin))
            {
                ADD_FAILURE() << label << " case " << caseNumber << ": inside, yet corner (" << c.x << ", " << c.y
                              << ", " << c.z << ") is not";
                return;
            }
        }
    }
}

const char* const kKindNames[6] = {"sphere", "cone", "prepared cone", "cylinder", "prepared cylinder", "box"};
} // namespace

TEST(CullingRandom, BoxesAgainstVolumesAgreeWithBruteForce)
{
    CullRng rng(2024);
    Tally boxTally[6];
    Tally aabbTally[6];
    std::vector<Vector3> witnesses;
    std::vector<Vector3> fromVolume;
    RandomVolume volume;
    const int kCases = 100000;
    for (int n = 0; n < kCases; ++n)
    {
        const int kind = n % 6;
        MakeRandomVolume(rng, kind, volume);
        // A third of the boxes are small ones around a point of the volume, so
        // that "inside" is answered often too.
        const bool small = (n / 6) % 3 == 0;
        const Vector3 centre = small ? volume.Sample(rng) : rng.Point(-12.0f, 12.0f);
        const float maxHalf = small ? 1.0f : 6.0f;
        const CullingAabb aabb(centre, Vector3(rng.Range(0.02f, maxHalf), rng.Range(0.02f, maxHalf),
                                               rng.Range(0.02f, maxHalf), 0.0f));
        const CullingBox box = (n & 1) ? RandomBox(rng, centre, maxHalf) : CullingBox::FromAabb(aabb);
        const auto inVolume = [&](const Vector3& p, float g) { return volume.Contains(p, g); };
        // Both boxes share the centre: one set of volume witnesses serves both.
        fromVolume.clear();
        for (int i = 0; i < 8; ++i)
            fromVolume.push_back(volume.Sample(rng));

        if (kind != 4) // an oriented box against a prepared cylinder is not supported
        {
            const CullingResult r = Classify(box, volume.m_volume);
            boxTally[kind].Add(r);
            BoxWitnesses(rng, box, witnesses);
            witnesses.insert(witnesses.end(), fromVolume.begin(), fromVolume.end());
            CheckClassification(kKindNames[kind], n, r, witnesses, inVolume,
                                [&](const Vector3& p, float g) { return test::InBox(box, p, g); }, BoxCorners(box));
        }
        if (kind != 5) // an axis-aligned box against a box is not supported
        {
            const CullingResult r = Classify(aabb, volume.m_volume);
            aabbTally[kind].Add(r);
            const CullingBox aabbBox = CullingBox::FromAabb(aabb);
            BoxWitnesses(rng, aabbBox, witnesses);
            witnesses.insert(witnesses.end(), fromVolume.begin(), fromVolume.end());
            CheckClassification(kKindNames[kind], n, r, witnesses, inVolume,
                                [&](const Vector3& p, float g) { return test::InAabb(aabb, p, g); },
                                BoxCorners(aabbBox));
        }
        if (HasFailure())
            break;
    }
    // Every outcome occurs often enough to have been tested.
    for (int kind = 0; kind < 6; ++kind)
    {
        SCOPED_TRACE(kKindNames[kind]);
        for (int r = 0; r < 3; ++r)
        {
            const bool boxCanBeInside = kind == 1 || kind == 2;
            const bool aabbCanBeInside = kind <= 4;
            if (kind != 4 && (r != 2 || boxCanBeInside))
            {
                EXPECT_GT(boxTally[kind].m_count[r], kCases / 200) << "box outcome " << r;
            }
            if (kind != 5 && (r != 2 || aabbCanBeInside))
            {
                EXPECT_GT(aabbTally[kind].m_count[r], kCases / 200) << "aabb outcome " << r;
            }
        }
    }
}

TEST(CullingRandom, SpheresAgainstVolumesAgreeWithBruteForce)
{
    CullRng rng(77);
    int apart = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const int kind = n % 6;
        if (kind == 2 || kind == 4)
            continue; // prepared kinds are not supported against spheres
        RandomVolume volume;
        MakeRandomVolume(rng, kind, volume);
        const CullingSphere sphere(rng.Point(-12.0f, 12.0f), rng.Range(0.1f, 6.0f));
        if (Intersects(sphere, volume.m_volume))
            continue;
        ++apart;
        for (int i = 0; i < 12; ++i)
        {
            const Vector3 fromSphere =
                sphere.GetCentre() + rng.UnitVector() * (sphere.GetRadius() * std::cbrt(rng.Range(0.0f, 1.0f)));
            const Vector3 fromVolume = volume.Sample(rng);
            for (const Vector3& w : {fromSphere, fromVolume})
                ASSERT_FALSE(volume.Contains(w, -kMargin) && test::InSphere(sphere, w, -kMargin))
                    << kKindNames[kind] << " case " << n << ": apart, yet a point is in both";
        }
    }
    EXPECT_GT(apart, 2000);
}

TEST(CullingRandom, VolumesAgainstFrustaAgreeWithBruteForce)
{
    test::CountingCullingAllocator alloc;
    CullRng rng(99);
    int apart = 0;
    for (int n = 0; n < 2000; ++n)
    {
        CullingFrustum f(&alloc);
        test::BuildRandomCamera(rng, f);
        for (int v = 0; v < 10; ++v)
        {
            static const int kKinds[4] = {0, 1, 3, 5}; // sphere, cone, cylinder, box
            const int kind = kKinds[v % 4];
            RandomVolume volume;
            MakeRandomVolume(rng, kind, volume);
            if (Intersects(f, volume.m_volume))
                continue;
            ++apart;
            for (int i = 0; i < 12; ++i)
            {
                const Vector3 fromFrustum = test::RandomConvexCombination(rng, f.GetVertices().data(), 8);
                const Vector3 fromVolume = volume.Sample(rng);
                for (const Vector3& w : {fromFrustum, fromVolume})
                    ASSERT_FALSE(volume.Contains(w, -kMargin) && test::InPlanes(f, w, -kMargin))
                        << kKindNames[kind] << " case " << n << ": apart, yet a point is in both";
            }
        }
        f.Release();
    }
    EXPECT_GT(apart, 5000);
}

// Hulls of random frusta with a point (or swept), their packed copies, and the
// separating-axis volumes of hulls and frusta, classifying random boxes.
TEST(CullingRandom, BoxesAgainstHullsAndPreparedFrustaAgreeWithBruteForce)
{
    test::CountingCullingAllocator alloc;
    CullRng rng(123);
    Tally tally;
    std::vector<Vector3> witnesses;
    std::vector<uint8> packedBlock;
    for (int n = 0; n < 500; ++n)
    {
        CullingFrustum f(&alloc);
        test::BuildRandomCamera(rng, f);
        const bool isPoint = n % 3 != 0;
        const Vector3 p = isPoint ? rng.Point(-25.0f, 25.0f) : rng.UnitVector() * rng.Range(1.0f, 40.0f);
        CullingHull hull(&alloc);
        hull.BuildFromFrustumAndPoint(f, p, isPoint);
        packedBlock.assign(PackedConvexHull::GetPackedSize(hull) + 16, 0);
        uint8* aligned = reinterpret_cast<uint8*>((uintptr_t(packedBlock.data()) + 15) & ~uintptr_t(15));
        const PackedConvexHull* packed = PackedConvexHull::Pack(hull, aligned, PackedConvexHull::GetPackedSize(hull));
        ASSERT_NE(nullptr, packed);
        SeparatingAxisVolume hullAxes(&alloc);
        hullAxes.Build(hull);
        SeparatingAxisVolume frustumAxes(&alloc);
        frustumAxes.Build(f);
        FixedSeparatingAxisVolume fixed;
        frustumAxes.Freeze(fixed);

        const test::PlaneList planes = test::PlanesOf(f);
        const auto inHull = [&](const Vector3& x, float grow) {
            return isPoint ? test::InPlanesAndPoint(planes, p, x, grow) : test::InPlanesSwept(planes, p, x, grow);
        };
        const auto inFrustum = [&](const Vector3& x, float grow) { return test::InPlanes(f, x, grow); };
        const float hullMargin = kMargin * (1.0f + p.Length3());
        const auto inHullTight = [&](const Vector3& x, float grow) {
            return inHull(x, grow < 0.0f ? -hullMargin : hullMargin);
        };

        for (int b = 0; b < 20; ++b)
        {
            const Vector3 centre = test::RandomConvexCombination(rng, f.GetVertices().data(), 8) + rng.Point(-8.0f, 8.0f);
            const CullingAabb aabb(centre, Vector3(rng.Range(0.05f, 5.0f), rng.Range(0.05f, 5.0f), rng.Range(0.05f, 5.0f), 0.0f));
            const CullingBox box = (b & 1) ? RandomBox(rng, centre, 5.0f) : CullingBox::FromAabb(aabb);
            const CullingBox aabbBox = CullingBox::FromAabb(aabb);
            const auto inAabb = [&](const Vector3& x, float g) { return test::InAabb(aabb, x, g); };
            const auto inBox = [&](const Vector3& x, float g) { return test::InBox(box, x, g); };
            std::vector<Vector3> fromHull;
            std::vector<Vector3> fromFrustum;
            for (int i = 0; i < 10; ++i)
            {
                const Vector3 q = test::RandomConvexCombination(rng, f.GetVertices().data(), 8);
                fromFrustum.push_back(q);
                fromHull.push_back(isPoint ? p + (q - p) * rng.Range(0.0f, 1.0f) : q + p * rng.Range(0.0f, 1.0f));
            }

            BoxWitnesses(rng, aabbBox, witnesses);
            witnesses.insert(witnesses.end(), fromHull.begin(), fromHull.end());
            const CullingResult ra = Classify(aabb, hull);
            tally.Add(ra);
            CheckClassification("aabb/hull", n * 100 + b, ra, witnesses, inHullTight, inAabb, BoxCorners(aabbBox));
            CheckClassification("aabb/hull axes", n * 100 + b, Classify(aabb, hullAxes), witnesses, inHullTight,
                                inAabb, BoxCorners(aabbBox));

            BoxWitnesses(rng, box, witnesses);
            witnesses.insert(witnesses.end(), fromHull.begin(), fromHull.end());
            CheckClassification("box/hull", n * 100 + b, Classify(box, hull), witnesses, inHullTight, inBox,
                                BoxCorners(box));
            CheckClassification("box/packed hull", n * 100 + b, Classify(box, *packed), witnesses, inHullTight,
                                inBox, BoxCorners(box));
            CheckClassification("box/hull axes", n * 100 + b, Classify(box, hullAxes), witnesses, inHullTight,
                                inBox, BoxCorners(box));

            BoxWitnesses(rng, aabbBox, witnesses);
            witnesses.insert(witnesses.end(), fromFrustum.begin(), fromFrustum.end());
            CheckClassification("aabb/frustum axes", n * 100 + b, Classify(aabb, fixed), witnesses, inFrustum,
                                inAabb, BoxCorners(aabbBox));
            BoxWitnesses(rng, box, witnesses);
            witnesses.insert(witnesses.end(), fromFrustum.begin(), fromFrustum.end());
            CheckClassification("box/frustum axes", n * 100 + b, Classify(box, fixed), witnesses, inFrustum,
                                inBox, BoxCorners(box));
            const bool meets = Intersects(f, BasicCullingVolume(box));
            CheckClassification("box/frustum planes", n * 100 + b,
                                meets ? CullingResult::Intersecting : CullingResult::Outside, witnesses, inFrustum,
                                inBox, BoxCorners(box));
        }
        hullAxes.Release();
        frustumAxes.Release();
        hull.Release();
        f.Release();
        if (HasFailure())
            break;
    }
    for (int r = 0; r < 3; ++r)
        EXPECT_GT(tally.m_count[r], 200) << "outcome " << r;
    EXPECT_EQ(0u, alloc.LiveBlocks());
}
