#include "kivGeom/Geom.h"

#include "kivGeom/GeomBox.h"
#include "kivGeom/GeomSegment.h"
#include "kivGeom/GeomShapes.h"
#include "kivGeom/GeomSphere.h"
#include "kivGeom/GeomSweep.h"
#include "kivGeom/GeomTriangle.h"

#include "GeomTestUtil.h"

#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv;

namespace
{
GeomDescription Describe(int16 type, const Vector3& position, const Vector3& a = Vector3(),
                         const Vector3& b = Vector3(), const Vector3& c = Vector3())
{
    GeomDescription d;
    std::memset(&d, 0, sizeof(d));
    d.m_type = type;
    const Vector3* src[4] = {&position, &a, &b, &c};
    float* dst[4] = {d.m_position, d.m_a, d.m_b, d.m_c};
    for (int i = 0; i < 4; ++i)
    {
        dst[i][0] = src[i]->x;
        dst[i][1] = src[i]->y;
        dst[i][2] = src[i]->z;
    }
    return d;
}
} // namespace

TEST(GeomFactory, BuildsEveryType)
{
    struct Case
    {
        const char* name;
        GeomDescription desc;
        const GeomOps* ops;
        Vector3 dir;
        Vector3 support;
    } kCases[] = {
        {"sphere", Describe(0, Vector3(1, 2, 3), Vector3(2, 0, 0)), &GeomSphere::s_ops, Vector3(0, 0, 1),
         Vector3(1, 2, 5)},
        {"box turned a quarter about z", Describe(1, Vector3(10, 0, 0), Vector3(0, 0, kHalfPi), Vector3(1, 2, 3)),
         &GeomBox::s_ops, Vector3(1, 1, 1), Vector3(12, 1, 3)},
        {"rect", Describe(2, Vector3(0, 0, 1), Vector3(), Vector3(4, 5, 0)), &GeomRect::s_ops, Vector3(1, -1, 1),
         Vector3(4, -5, 1)},
        {"disc tilted to face +x", Describe(3, Vector3(0, 0, 0), Vector3(0, kHalfPi, 0), Vector3(2, 0, 0)),
         &GeomDisc::s_ops, Vector3(0.2f, 0, 1), Vector3(0, 0, 2)},
        {"point", Describe(4, Vector3(3, 3, 3)), &GeomPoint::s_ops, Vector3(1, 0, 0), Vector3(3, 3, 3)},
        {"segment relative to its position", Describe(7, Vector3(10, 0, 0), Vector3(1, 0, 0), Vector3(-1, 0, 0)),
         &GeomSegment::s_ops, Vector3(-1, 0, 0), Vector3(9, 0, 0)},
        {"triangle relative to its position",
         Describe(8, Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), &GeomTriangle::s_ops,
         Vector3(0, 1, 0), Vector3(0, 1, 5)},
    };
    for (Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Geom* shape = Geom::Create(&c.desc);
        ASSERT_NE(nullptr, shape);
        EXPECT_EQ(c.ops, shape->GetOps());
        EXPECT_EQ(c.desc.m_position, c.desc.m_params);
        ExpectVecNear(c.support, shape->WorldSupport(c.dir), 2e-3f);
        KIV_DELETE(shape);
    }
}

TEST(GeomFactory, CompositesOwnTheirChildren)
{
    GeomDescription ball = Describe(0, Vector3(0, 0, 0), Vector3(1, 0, 0));
    GeomDescription path = Describe(7, Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 10, 0));
    for (int16 type : {int16(5), int16(6)})
    {
        SCOPED_TRACE(type);
        GeomDescription composite = Describe(type, Vector3(100, 0, 0));
        composite.m_child0 = &ball;
        composite.m_child1 = &path;
        Geom* shape = Geom::Create(&composite);
        ASSERT_NE(nullptr, shape);
        // Sweep: the ball's and the path's supports add up; wrap: the farther one wins.
        const Vector3 expected = type == 5 ? Vector3(100, 11, 0) : Vector3(100, 10, 0);
        ExpectVecNear(expected, shape->WorldSupport(Vector3(0, 1, 0)), 2e-3f);
        KIV_DELETE(shape); // the leak check at exit would name the children otherwise
    }
}

TEST(GeomFactory, RefusesBadDescriptions)
{
    GeomDescription bad = Describe(9, Vector3());
    EXPECT_EQ(nullptr, Geom::Create(&bad));
    bad.m_type = -1;
    EXPECT_EQ(nullptr, Geom::Create(&bad));
    EXPECT_EQ(nullptr, Geom::Create(nullptr));

    // A composite with a child that cannot be built is not built.
    GeomDescription ball = Describe(0, Vector3(), Vector3(1, 0, 0));
    GeomDescription broken = Describe(42, Vector3());
    GeomDescription sweep = Describe(5, Vector3());
    sweep.m_child0 = &ball;
    sweep.m_child1 = &broken;
    EXPECT_EQ(nullptr, Geom::Create(&sweep));
    sweep.m_child1 = nullptr;
    EXPECT_EQ(nullptr, Geom::Create(&sweep));

    // A description that contains itself ends instead of recursing for ever.
    GeomDescription cyclic = Describe(6, Vector3());
    cyclic.m_child0 = &cyclic;
    cyclic.m_child1 = &ball;
    EXPECT_EQ(nullptr, Geom::Create(&cyclic));
}
