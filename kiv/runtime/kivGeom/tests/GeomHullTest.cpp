#include "kivGeom/GeomHull.h"

#include "kivGeom/GeomBox.h"
#include "kivGeom/GeomShapes.h"
#include "kivGeom/GeomSphere.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv;

namespace
{
float EdgeLength(const GeomHullEdge& e)
{
    const float dx = e.m_to[0] - e.m_from[0];
    const float dy = e.m_to[1] - e.m_from[1];
    const float dz = e.m_to[2] - e.m_from[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Number of the edge's coordinates that differ between its ends.
int ChangingAxes(const GeomHullEdge& e)
{
    int n = 0;
    for (int i = 0; i < 3; ++i)
        n += std::fabs(e.m_to[i] - e.m_from[i]) > 1e-4f ? 1 : 0;
    return n;
}
// Every coordinate is +-1 within `tolerance`.
bool IsCorner(const float* p, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(std::fabs(p[i]) - 1.0f) > tolerance)
            return false;
    return true;
}
} // namespace

TEST(GeomHull, PointSets)
{
    struct Case
    {
        const char* name;
        double points[10][3];
        uint32 count;
        bool ok;
        uint32 edges;
    } const kCases[] = {
        {"tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 4, true, 6},
        {"tetrahedron with an inner point and a repeat",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1, 0.1, 0.1}, {1, 0, 0}},
         6,
         true,
         6},
        // Square faces come back as polygons: their edges, never their diagonals.
        {"cube",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0.5, 0.5, 0.5}},
         9,
         true,
         12},
        {"coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.2, 0}}, 5, false, 0},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 4, false, 0},
        {"too few", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3, false, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GeomHullEdgeList edges;
        EXPECT_EQ(c.ok, ComputeHullEdges(&c.points[0][0], c.count, &edges));
        EXPECT_EQ(c.edges, edges.GetCount());
    }
}

TEST(GeomHull, EdgeListKeepsOneEdgePerPair)
{
    GeomHullEdgeList edges;
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, negZero[3] = {-0.0f, 0, 0}, zero[3] = {0, 0, 0};
    EXPECT_TRUE(edges.Add(a, b));
    EXPECT_FALSE(edges.Add(a, b));
    EXPECT_FALSE(edges.Add(b, a));
    EXPECT_TRUE(edges.Add(a, zero));
    EXPECT_FALSE(edges.Add(negZero, a)); // -0 equals +0
    EXPECT_EQ(2u, edges.GetCount());
    // Many edges: the index grows and still finds every one.
    for (int i = 0; i < 500; ++i)
    {
        const float p[3] = {float(i), 0, 0}, q[3] = {float(i), 1, 0};
        EXPECT_TRUE(edges.Add(p, q));
    }
    for (int i = 0; i < 500; ++i)
    {
        const float p[3] = {float(i), 0, 0}, q[3] = {float(i), 1, 0};
        ASSERT_TRUE(edges.Contains(q, p));
    }
    EXPECT_EQ(502u, edges.GetCount());
}

TEST(GeomHull, ShapeDebugView)
{
    // Depth 0 samples only the six axis directions; a box's zero lanes all take
    // +h, so the samples are four corners: a tetrahedron.
    GeomBox coarse(Vector3(1, 2, 3));
    EXPECT_EQ(nullptr, coarse.GetHullEdges());
    coarse.BuildConvexHull(0x00FF00, 0);
    ASSERT_NE(nullptr, coarse.GetHullEdges());
    EXPECT_EQ(6u, coarse.GetHullEdges()->GetCount());

    // Two levels reach every octant: the whole box, kept in shape space so the
    // view follows the box after it moves.
    GeomBox box(Vector3(1, 1, 1));
    box.SetPosition(Vector3(50, -20, 3));
    box.BuildConvexHull(0xFFFFFF, 2);
    const GeomHullEdgeList* edges = box.GetHullEdges();
    ASSERT_NE(nullptr, edges);
    ASSERT_EQ(12u, edges->GetCount());
    for (uint32 i = 0; i < edges->GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(2.0f, EdgeLength(edges->GetEdge(i)), 1e-6f);
        EXPECT_EQ(1, ChangingAxes(edges->GetEdge(i)));
        EXPECT_TRUE(IsCorner(edges->GetEdge(i).m_from, 0.0f));
    }
    // Built once: drawing again keeps the same list.
    box.BuildConvexHull(0xFFFFFF, 4);
    EXPECT_EQ(edges, box.GetHullEdges());
    EXPECT_EQ(12u, edges->GetCount());

    // A turned box: rounding may split its faces into triangles, but every
    // edge still joins two corners in shape space.
    GeomBox turned(Vector3(1, 1, 1));
    turned.SetPosition(Vector3(5, 6, 7));
    Quat turn;
    turn.SetAxisAngle(Vector3(1, 2, 3), 0.7f);
    turned.SetOrientation(turn);
    turned.BuildConvexHull(0xFFFFFF, 2);
    ASSERT_NE(nullptr, turned.GetHullEdges());
    EXPECT_GE(turned.GetHullEdges()->GetCount(), 12u);
    EXPECT_LE(turned.GetHullEdges()->GetCount(), 18u);
    for (uint32 i = 0; i < turned.GetHullEdges()->GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsCorner(turned.GetHullEdges()->GetEdge(i).m_from, 1e-3f));
        EXPECT_TRUE(IsCorner(turned.GetHullEdges()->GetEdge(i).m_to, 1e-3f));
    }

    // A flat shape has no hull: the list exists and stays empty.
    GeomRect rect(2, 3);
    rect.BuildConvexHull(0xFF0000, 2);
    ASSERT_NE(nullptr, rect.GetHullEdges());
    EXPECT_EQ(0u, rect.GetHullEdges()->GetCount());

    // A sphere's view has many edges, all short at depth 3.
    GeomSphere sphere(Vector3(0, 0, 10), 1.0f);
    sphere.BuildConvexHull(0x0000FF, 3);
    ASSERT_NE(nullptr, sphere.GetHullEdges());
    EXPECT_GT(sphere.GetHullEdges()->GetCount(), 100u);
    for (uint32 i = 0; i < sphere.GetHullEdges()->GetCount(); ++i)
        ASSERT_LT(EdgeLength(sphere.GetHullEdges()->GetEdge(i)), 0.6f);
}
