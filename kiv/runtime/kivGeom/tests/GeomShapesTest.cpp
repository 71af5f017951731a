#include "kivGeom/GeomBox.h"
#include "kivGeom/GeomCone.h"
#include "kivGeom/GeomSegment.h"
#include "kivGeom/GeomShapes.h"
#include "kivGeom/GeomSphere.h"
#include "kivGeom/GeomSweep.h"
#include "kivGeom/GeomTriangle.h"

#include "GeomTestUtil.h"

#include "kivSys/Alloc.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

using namespace kiv;

TEST(GeomShapes, LocalSupports)
{
    GeomBox box(Vector3(1, 2, 3));
    GeomRect rect(4, 5);
    GeomDisc disc(Vector3(), Vector3(0, 0, 7), 2.0f);
    GeomSegment segment(Vector3(1, 0, 0), Vector3(3, 0, 0));
    GeomTriangle triangle(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    GeomPoint point(Vector3(5, 5, 5));

    struct Case
    {
        const char* name;
        const Geom* shape;
        Vector3 dir;
        Vector3 expected;
        float tolerance; // the sphere-like supports use the 12-bit reciprocal square root
    } const kCases[] = {
        {"box mixed signs", &box, Vector3(-1, 2, -3), Vector3(-1, 2, -3), 0.0f},
        {"box zero lanes give +h", &box, Vector3(0, 0, -1), Vector3(1, 2, -3), 0.0f},
        {"rect stays flat", &rect, Vector3(-1, 1, 5), Vector3(-4, 5, 0), 0.0f},
        {"disc rim", &disc, Vector3(3, 4, 9), Vector3(1.2f, 1.6f, 0), 2e-3f},
        {"disc along its axis", &disc, Vector3(0, 0, 1), Vector3(), 0.0f},
        {"segment toward b", &segment, Vector3(1, 1, 0), Vector3(3, 0, 0), 0.0f},
        {"segment perpendicular gives a", &segment, Vector3(0, 1, 0), Vector3(1, 0, 0), 0.0f},
        {"triangle q2", &triangle, Vector3(-1, 1, 0), Vector3(0, 2, 0), 0.0f},
        {"triangle q1", &triangle, Vector3(1, 0.5f, 0), Vector3(2, 0, 0), 0.0f},
        {"triangle q0", &triangle, Vector3(-1, -1, 0), Vector3(0, 0, 0), 0.0f},
        {"point local support is its origin", &point, Vector3(1, 0, 0), Vector3(), 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ExpectVecNear(c.expected, c.shape->LocalSupport(c.dir), c.tolerance);
    }
    ExpectVecNear(Vector3(2, 0, 0), segment.LocalCentre(), 0.0f);
    ExpectVecNear(Vector3(2.0f / 3.0f, 2.0f / 3.0f, 0), triangle.LocalCentre(), 1e-6f);
}

TEST(GeomShapes, WorldSupportsFollowPlacement)
{
    GeomSphere sphere(Vector3(10, 0, 0), 2.0f);
    ExpectVecNear(Vector3(10, 2, 0), sphere.WorldSupport(Vector3(0, 5, 0)), 2e-3f);
    ExpectVecNear(Vector3(10, 0, 0), sphere.WorldCentre(), 0.0f);

    GeomPoint point(Vector3(5, 6, 7));
    ExpectVecNear(Vector3(5, 6, 7), point.WorldSupport(Vector3(1, 1, 1)), 0.0f);

    // A box turned a quarter about Z: its local x extent now lies along world y.
    GeomBox box(Vector3(1, 2, 3));
    box.SetPosition(Vector3(10, 20, 30));
    Quat quarter;
    quarter.SetAxisAngle(Vector3(0, 0, 1), kHalfPi);
    box.SetOrientation(quarter);
    const Vector3 dir(1, 1, 1);
    const Vector3 expected(12, 21, 33);
    const float kRotated = 1e-3f; // a quarter turn through the quaternion is not exact
    ExpectVecNear(expected, box.WorldSupport(dir), kRotated);

    GeomTransformCache cache;
    box.CacheTransform(&cache);
    EXPECT_EQ(&cache, box.GetCachedTransform());
    ExpectVecNear(expected, box.WorldSupport(dir), kRotated);
    box.ClearCachedTransform();
    EXPECT_EQ(nullptr, box.GetCachedTransform());

    Vector3 min, max;
    box.GetBoundingBox(&min, &max);
    ExpectVecNear(Vector3(8, 19, 27), min, kRotated);
    ExpectVecNear(Vector3(12, 21, 33), max, kRotated);

    // A disc facing +X, built from its axis.
    GeomDisc disc(Vector3(0, 0, 5), Vector3(3, 0, 0), 1.0f);
    ExpectVecNear(Vector3(0, 0, 4), disc.WorldSupport(Vector3(0.1f, 0, -1)), 2e-3f);
    ExpectVecNear(Vector3(0, 0, 6), disc.WorldSupport(Vector3(0.1f, 0, 1)), 2e-3f);

    // Segments and triangles are centred on their data, not their origin.
    GeomSegment segment(Vector3(4, 0, 0), Vector3(6, 2, 0));
    ExpectVecNear(Vector3(5, 1, 0), segment.WorldCentre(), 0.0f);
}

TEST(GeomShapes, CompositeShapes)
{
    GeomSphere ball(Vector3(0, 0, 0), 1.0f);
    GeomSegment path(Vector3(0, 0, 0), Vector3(10, 0, 0));
    GeomSweep capsule(&ball, &path);
    ExpectVecNear(Vector3(5, 0, 0), capsule.WorldCentre(), 0.0f);
    ExpectVecNear(Vector3(11, 0, 0), capsule.WorldSupport(Vector3(1, 0, 0)), 2e-3f);
    ExpectVecNear(Vector3(0, 1, 0), capsule.WorldSupport(Vector3(-0.001f, 1, 0)), 2e-3f);

    // A wrap owns its children: the hull of two points is a segment.
    GeomWrap wrap(KIV_NEW(GeomPoint, kMemTagMisc, Vector3(0, 0, 0)),
                  KIV_NEW(GeomPoint, kMemTagMisc, Vector3(0, 4, 0)), Vector3(1, 0, 0), Vector3(0, 0, 0));
    ExpectVecNear(Vector3(0.5f, 2, 0), wrap.WorldCentre(), 0.0f);
    ExpectVecNear(Vector3(1, 0, 0), wrap.WorldSupport(Vector3(1, -1, 0)), 0.0f);
    ExpectVecNear(Vector3(0, 4, 0), wrap.WorldSupport(Vector3(-1, 1, 0)), 0.0f);

    // The cone: apex when strictly farther, else the base rim.
    GeomCone cone(Vector3(0, 0, 4), Vector3(0, 0, 0), Vector3(0, 0, 1), 2.0f);
    ExpectVecNear(Vector3(0, 0, 4), cone.WorldSupport(Vector3(0, 0, 1)), 0.0f);
    ExpectVecNear(Vector3(2, 0, 0), cone.WorldSupport(Vector3(1, 0, 0)), 2e-3f);
    ExpectVecNear(Vector3(0, 0, 2), cone.WorldCentre(), 0.0f);
}

TEST(GeomShapes, BoundingBoxNeedsOutputs)
{
    test::ScopedAssertRecorder asserts;
    GeomSphere sphere(Vector3(), 1.0f);
    Vector3 min;
    sphere.GetBoundingBox(&min, nullptr);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("min != 0 && max != 0"));
#endif
}
