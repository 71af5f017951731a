// The geometry debug view over the collision world.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/GeometryDebugView.h"

#include "ObjectTestServices.h"

#include "kivCollide/CollideComponent.h"
#include "kivCollide/CollisionWorld.h"
#include "kivRender/debug/DebugDraw.h"

#include <cmath>

namespace kiv
{
namespace
{
class GeometryDebugViewTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        CollisionWorld::Get().Clear();
        DebugDraw::GetInstance()->Clear();
        DebugDraw::GetInstance()->SetView(Vector3(), 100000.0f);
    }
    void TearDown() override
    {
        CollisionWorld::Get().Clear();
        DebugDraw::GetInstance()->Clear();
        DebugDraw::GetInstance()->ClearView();
        ObjectsFixture::TearDown();
    }
    static CollisionGeometry Geometry(float x, uint8 kind = 0)
    {
        CollisionGeometry g = {};
        g.m_position = Vector3(x, 0.0f, 0.0f, 0.0f);
        g.m_shape.m_kind = kind;
        g.m_shape.m_min = Vector3(x - 1.0f, -1.0f, -1.0f, 0.0f);
        g.m_shape.m_max = Vector3(x + 1.0f, 1.0f, 1.0f, 0.0f);
        g.m_kindColours = 1;
        return g;
    }
    static uint32 Boxes() { return DebugDraw::GetInstance()->CountOf(DebugPrimitive::kBox); }
};

TEST_F(GeometryDebugViewTest, TheTreeIsDrawnAtTheChosenDepthOnly)
{
    CollisionTreeNode leafA = {Vector3(), Vector3(1.0f, 1.0f, 1.0f, 0.0f), {nullptr, nullptr}};
    CollisionTreeNode leafB = leafA;
    CollisionTreeNode root = {Vector3(), Vector3(2.0f, 2.0f, 2.0f, 0.0f), {&leafA, &leafB}};
    CollisionWorld::Get().SetTreeRoot(&root);
    DEBUGDRAW_Geometries();
    EXPECT_EQ(0u, Boxes());
    {
        test::ScopedOption depth("Debug Draw/Draw Geometries AABB Tree", "0");
        DEBUGDRAW_Geometries();
        EXPECT_EQ(1u, Boxes());
    }
    DebugDraw::GetInstance()->Clear();
    test::ScopedOption depth("Debug Draw/Draw Geometries AABB Tree", "1");
    DEBUGDRAW_Geometries();
    EXPECT_EQ(2u, Boxes());
}

TEST_F(GeometryDebugViewTest, GeometriesWithinTheDistanceAreDrawnInTheirKindColours)
{
    test::ScopedOption on("Debug Draw/Draw Geometries", "true");
    test::ScopedOption distance("Debug Draw/Draw Geometries Distance", "10");
    const float edge = std::sqrt(3.0f) * 10.0f;
    CollisionGeometry near = Geometry(edge * 0.999f, 15);
    CollisionGeometry far = Geometry(edge * 1.01f, 31);
    CollisionGeometry plain = Geometry(1.0f, 0);
    CollisionWorld::Get().AddGeometry(&near);
    CollisionWorld::Get().AddGeometry(&far);
    CollisionWorld::Get().AddGeometry(&plain);
    DEBUGDRAW_Geometries();
    ASSERT_EQ(2u, Boxes());
    EXPECT_EQ(0xFFFFFFFFu, DebugDraw::GetInstance()->Get(0).m_colour);
    EXPECT_EQ(0xFF303030u, DebugDraw::GetInstance()->Get(1).m_colour);
    EXPECT_EQ(127, DebugDraw::GetInstance()->GetTextAlpha());

    // A disabled prim draws dark whatever its kind.
    DebugDraw::GetInstance()->Clear();
    HitPrim prim = {};
    near.m_owner.m_prim = &prim;
    DEBUGDRAW_Geometry(&near, 0, 0, false);
    EXPECT_EQ(0x20202020u, DebugDraw::GetInstance()->Get(0).m_colour);
}

TEST_F(GeometryDebugViewTest, WithOnlyTheBoxesOnEachNearGeometryShowsItsBoxButNotItsShape)
{
    test::ScopedOption boxes("Debug Draw/Draw Geometries AABB", "true");
    CollisionGeometry a = Geometry(1.0f, 15);
    a.m_boundsFlags = 1;
    CollisionWorld::Get().AddGeometry(&a);
    DEBUGDRAW_Geometries();
    ASSERT_EQ(1u, Boxes());
    EXPECT_NE(0xFFFFFFFFu, DebugDraw::GetInstance()->Get(0).m_colour);
    // Direct drawing skips the box and the options.
    DebugDraw::GetInstance()->Clear();
    DEBUGDRAW_Geometry(&a, 0x12345678u, 1, true);
    ASSERT_EQ(1u, Boxes());
    EXPECT_EQ(0x12345678u, DebugDraw::GetInstance()->Get(0).m_colour);
}

TEST_F(GeometryDebugViewTest, OverlappingPairsAreJoined)
{
    test::ScopedOption pairs("Debug Draw/Draw Geometries AABB Pairs", "true");
    CollisionGeometry a = Geometry(1.0f);
    CollisionGeometry b = Geometry(2.0f);
    a.m_overlaps[0] = &b;
    a.m_numOverlaps = 1;
    CollisionWorld::Get().AddGeometry(&a);
    CollisionWorld::Get().AddGeometry(&b);
    DEBUGDRAW_Geometries();
    EXPECT_EQ(1u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kLine));
    EXPECT_EQ(0xFFFF00FFu, DebugDraw::GetInstance()->Get(0).m_colour);
}
} // namespace
} // namespace kiv
