#include "kivGeom/GeomBox.h"
#include "kivGeom/GeomSegment.h"
#include "kivGeom/GeomShapes.h"
#include "kivGeom/GeomSphere.h"
#include "kivGeom/GeomTriangle.h"

#include "GeomTestUtil.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace
{
const float kTolerance = 0.01f; // what the collision callers pass
const uint32 kIterations = 20;

// A box of half extents h placed at p.
struct PlacedBox : GeomBox
{
    PlacedBox(const Vector3& p, const Vector3& h) : GeomBox(h) { SetPosition(p); }
};
} // namespace

TEST(GeomQuery, Overlap)
{
    const GeomSphere unitAtOrigin(Vector3(0, 0, 0), 1.0f);
    const GeomSphere sameCentre(Vector3(0, 0, 0), 0.25f);
    const GeomSphere deepSphere(Vector3(0.5f, 0.3f, 0.1f), 1.0f);
    const GeomSphere farSphere(Vector3(3, 0.5f, 0), 1.0f);
    const PlacedBox box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const PlacedBox touchingBox(Vector3(1.99f, 0.3f, 0.2f), Vector3(1, 1, 1));
    const PlacedBox separatedBox(Vector3(2.05f, 0.3f, 0.2f), Vector3(1, 1, 1));
    const PlacedBox farBox(Vector3(10, 0, 0), Vector3(1, 1, 1));
    const GeomSphere cornerSphere(Vector3(1.5f, 1.5f, 1.5f), 0.8f); // corner is 0.866 away
    const GeomSphere cornerHit(Vector3(1.4f, 1.4f, 1.4f), 0.8f);    // corner is 0.69 away
    const GeomSegment crossing(Vector3(-5, 0.5f, 0.5f), Vector3(5, 0.5f, 0.5f));
    const GeomSegment passing(Vector3(-5, 1.5f, 0.5f), Vector3(5, 1.5f, 0.5f));
    // Plane z = -1 + 0.1 y (the box's corner at y = 1, z = -1 lies below it).
    const GeomTriangle floor(Vector3(-5, -5, -1.5f), Vector3(5, -5, -1.5f), Vector3(0, 5, -0.5f));
    // Plane z = -1.3 + 0.1 y: 1.29 below the origin.
    const GeomTriangle lowFloor(Vector3(-5, -5, -1.8f), Vector3(5, -5, -1.8f), Vector3(0, 5, -0.8f));

    struct Case
    {
        const char* name;
        const Geom* a;
        const Geom* b;
        bool overlap;
    } const kCases[] = {
        {"same centre", &unitAtOrigin, &sameCentre, true},
        {"deep spheres", &unitAtOrigin, &deepSphere, true},
        {"separated spheres", &unitAtOrigin, &farSphere, false},
        {"boxes just overlapping", &box, &touchingBox, true},
        {"boxes just apart", &box, &separatedBox, false},
        {"boxes far apart on the centre line", &box, &farBox, false},
        {"sphere off a box corner", &box, &cornerSphere, false},
        {"sphere into a box corner", &box, &cornerHit, true},
        {"segment through a box", &box, &crossing, true},
        {"segment past a box", &box, &passing, false},
        {"tilted triangle into a box", &box, &floor, true},
        {"tilted triangle grazing a sphere", &unitAtOrigin, &floor, true},
        {"tilted triangle below a sphere", &unitAtOrigin, &lowFloor, false},
        {"tilted triangle below a box", &box, &lowFloor, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.overlap, Geom::Overlap(*c.a, *c.b, kTolerance, kIterations));
        EXPECT_EQ(c.overlap, Geom::Overlap(*c.b, *c.a, kTolerance, kIterations));
    }
}

TEST(GeomQuery, ContactOfTouchingSpheresIsTheDegenerateEnd)
{
    const GeomSphere a(Vector3(0, 0, 0), 1.0f);
    const GeomSphere b(Vector3(1, 0, 0), 1.0f);
    Vector3 normal, onA, onB;
    float separation = 99.0f;
    ASSERT_TRUE(Geom::Contact(a, b, nullptr, kTolerance, kIterations, &normal, &onA, &onB, &separation));
    ExpectVecNear(Vector3(1, 0, 0), normal, 2e-3f);
    ExpectVecNear(Vector3(1, 0, 0), onA, 2e-3f);
    ExpectVecNear(Vector3(0, 0, 0), onB, 2e-3f);
    EXPECT_EQ(0.0f, separation);
}

TEST(GeomQuery, ContactOfBoxes)
{
    const PlacedBox a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    struct Case
    {
        const char* name;
        Vector3 position;
        bool hit;
        float separation; // along the centre line; 0 when apart
    } const kCases[] = {
        {"deep", Vector3(1.5f, 0.2f, 0.1f), true, -0.5f * 1.5166f / 1.5f},
        {"shallow", Vector3(1.9f, 0.2f, 0.1f), true, -0.1f * 1.9131f / 1.9f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const PlacedBox b(c.position, Vector3(1, 1, 1));
        Vector3 normal, onA, onB;
        float separation = 99.0f;
        EXPECT_EQ(c.hit, Geom::Contact(a, b, nullptr, 1e-4f, 40, &normal, &onA, &onB, &separation));
        ExpectVecNear(Vector3(1, 0, 0), normal, 1e-2f); // from A towards B
        EXPECT_NEAR(c.separation, separation, 1e-2f);
        EXPECT_NEAR(1.0f, onA.x, 1e-2f);                // on A's +x face
        EXPECT_NEAR(c.position.x - 1.0f, onB.x, 1e-2f); // on B's -x face
    }

    // Apart: the search ends before a portal, and nothing is written.
    const PlacedBox b(Vector3(2.5f, 0.2f, 0.1f), Vector3(1, 1, 1));
    Vector3 normal(7, 7, 7);
    float separation = 7.0f;
    EXPECT_FALSE(Geom::Contact(a, b, nullptr, 1e-4f, 40, &normal, nullptr, nullptr, &separation));
    EXPECT_EQ(Vector3(7, 7, 7), normal);
    EXPECT_EQ(7.0f, separation);
}

TEST(GeomQuery, ContactWithoutBudgetWritesNothing)
{
    const PlacedBox a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const PlacedBox b(Vector3(1.5f, 0.2f, 0.1f), Vector3(1, 1, 1));
    const Vector3 untouched(7, 7, 7);
    struct Case
    {
        const char* name;
        uint32 iterations;
    } const kCases[] = {{"no discovery", 0}, {"discovery only", 1}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Vector3 normal = untouched, onA = untouched, onB = untouched;
        float separation = 7.0f;
        EXPECT_FALSE(Geom::Contact(a, b, nullptr, kTolerance, c.iterations, &normal, &onA, &onB, &separation));
        EXPECT_EQ(untouched, normal);
        EXPECT_EQ(untouched, onA);
        EXPECT_EQ(untouched, onB);
        EXPECT_EQ(7.0f, separation);
    }
    // The same pair with a budget does meet.
    EXPECT_TRUE(Geom::Overlap(a, b, kTolerance, kIterations));
}

TEST(GeomQuery, Sweep)
{
    const PlacedBox wall(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const GeomSphere ball(Vector3(0, 0, 0), 0.5f);
    struct Case
    {
        const char* name;
        Vector3 start;
        Vector3 end;
        bool hit;
        float fraction;
    } const kCases[] = {
        {"head on", Vector3(-5, 0.2f, 0), Vector3(5, 0.2f, 0), true, 0.35f},
        {"stops short", Vector3(-5, 0.2f, 0), Vector3(-3, 0.2f, 0), false, 0.0f},
        {"passes above", Vector3(-5, 2, 0), Vector3(5, 2, 0), false, 0.0f},
        {"starts touching", Vector3(-1.2f, 0, 0), Vector3(-4, 0, 0), true, 0.0f},
        {"no travel", Vector3(-1.2f, 0, 0), Vector3(-1.2f, 0, 0), false, 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Vector3 normal, point;
        float fraction = -1.0f;
        const bool hit = Geom::Sweep(wall, ball, c.start, c.end, &normal, &point, &fraction, 1e-4f, 40);
        EXPECT_EQ(c.hit, hit);
        if (c.hit && hit)
        {
            EXPECT_NEAR(c.fraction, fraction, 0.01f);
        }
    }
    // The first touch lies on the wall's -x face.
    Vector3 point;
    ASSERT_TRUE(Geom::Sweep(wall, ball, Vector3(-5, 0.2f, 0), Vector3(5, 0.2f, 0), nullptr, &point, nullptr, 1e-4f,
                            40));
    EXPECT_NEAR(-1.0f, point.x, 0.01f);
}

TEST(GeomQuery, WindowedSweep)
{
    PlacedBox wall(Vector3(0, 0, 0), Vector3(1, 1, 1));
    GeomSphere ball(Vector3(0, 0, 0), 0.5f);
    struct Case
    {
        const char* name;
        Vector3 start;
        Vector3 end;
        float lambdaIn;
        bool hit;
        float lambdaOut;
    } const kCases[] = {
        {"whole travel", Vector3(-5, 0.2f, 0), Vector3(5, 0.2f, 0), 1.0f, true, 0.35f},
        {"window ends before the wall", Vector3(-5, 0.2f, 0), Vector3(5, 0.2f, 0), 0.3f, false, 0.3f},
        {"moving away", Vector3(-2, 0, 0), Vector3(-10, 0, 0), 1.0f, false, 1.0f},
        {"travel below 0.001", Vector3(-1.2f, 0, 0), Vector3(-1.2005f, 0, 0), 0.75f, false, 0.75f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        float lambda = c.lambdaIn;
        Vector3 normal, point;
        EXPECT_EQ(c.hit, Geom::SweepWindowed(wall, ball, c.start, c.end, &normal, &point, &lambda, 1e-4f, 40));
        EXPECT_NEAR(c.lambdaOut, lambda, 0.01f);
        EXPECT_EQ(nullptr, wall.GetCachedTransform());
        EXPECT_EQ(nullptr, ball.GetCachedTransform());
    }
}
