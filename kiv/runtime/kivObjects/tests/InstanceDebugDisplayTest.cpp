// The instance debug display, the debug primitives and the terrain view's colours.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/DebugPrimitives.h"
#include "kivObjects/InstanceDebugDisplay.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/TransformBuild.h"

#include "ObjectTestServices.h"

#include "kivRender/debug/DebugDraw.h"
#include "kivRender/debug/DebugRender.h"

#include <cstring>

namespace kiv
{
namespace
{
class InstanceDebugDisplayTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        DebugDraw::GetInstance()->Clear();
        DebugDraw::GetInstance()->SetView(Vector3(), 1000.0f);
        DebugRender::GetInstance()->Clear();
    }
    void TearDown() override
    {
        DebugDraw::GetInstance()->Clear();
        DebugDraw::GetInstance()->ClearView();
        DebugRender::GetInstance()->Clear();
        ObjectsFixture::TearDown();
    }
    Instance* Make(const Vector3& at)
    {
        Instance* i = BirthObject([](content::ObjectWriter& w) {
            w.AddModel({});
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        });
        if (i)
        {
            i->position = at;
            TransformBuild::BuildTransforms(i);
        }
        return i;
    }
    const MessageParams m_frame = {1.0f / 30.0f, 0};
};

TEST_F(InstanceDebugDisplayTest, NothingIsDrawnWithTheOptionsOff)
{
    ASSERT_TRUE(Make(Vector3(1.0f, 0.0f, 0.0f, 0.0f)));
    InstanceManager::Get().DrawInstanceStats(m_frame);
    EXPECT_EQ(0u, DebugDraw::GetInstance()->GetCount());
}

TEST_F(InstanceDebugDisplayTest, StatsOfVisibleInstancesWithinTheFarDistance)
{
    Instance* near = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f));
    Instance* far = Make(Vector3(5000.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(near && far);
    test::ScopedOption stats("Debug Draw/Instance Stats", "12");
    test::ScopedOption invisible("Debug Draw/Instance Stats Include Invisible", "true");
    ASSERT_TRUE(stats.Found());
    InstanceManager::Get().DrawInstanceStats(m_frame);
    ASSERT_EQ(1u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kText));
    EXPECT_NE(nullptr, DebugDraw::GetInstance()->FindText("(     10.0"));
    // With animation logging on the far one is labelled too.
    DebugDraw::GetInstance()->Clear();
    test::ScopedOption log("Debug Draw/Log Instance Animations", "true");
    InstanceManager::Get().DrawInstanceStats(m_frame);
    EXPECT_EQ(2u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kText));
    // Not requested by a draw: left out unless invisible ones are included.
    DebugDraw::GetInstance()->Clear();
    test::ScopedOption visibleOnly("Debug Draw/Instance Stats Include Invisible", "false");
    InstanceManager::Get().DrawInstanceStats(m_frame);
    EXPECT_EQ(0u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kText));
}

TEST_F(InstanceDebugDisplayTest, StatTextsAndFilters)
{
    Instance* i = Make(Vector3(3.0f, 4.0f, 0.0f, 0.0f));
    ASSERT_TRUE(i);
    char text[160];
    InstanceDebugDisplay::FormatStat(i, InstanceDebugDisplay::kStatDistanceCamera, text, sizeof(text));
    EXPECT_STREQ("dist 5", text);
    i->rotation = Vector3(0.0f, 0.0f, 1.5707964f, 0.0f);
    InstanceDebugDisplay::FormatStat(i, InstanceDebugDisplay::kStatPositionRotation, text, sizeof(text));
    EXPECT_STREQ("(      3.0       4.0       0.0 )<      0.0       0.0      90.0 >", text);
    InstanceDebugDisplay::FormatStat(i, InstanceDebugDisplay::kStatActive, text, sizeof(text));
    EXPECT_STREQ("ACTIVE", text);
    EXPECT_TRUE(InstanceDebugDisplay::WildcardMatch("th*?", "thing1"));
    EXPECT_FALSE(InstanceDebugDisplay::WildcardMatch("x*", "thing1"));
}

TEST_F(InstanceDebugDisplayTest, PrimitivesTestASphereOfTheirSize)
{
    DebugDraw::GetInstance()->SetView(Vector3(), 100.0f);
    DP_Sphere sphere(Vector3(105.0f, 0.0f, 0.0f, 0.0f), 6.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(sphere.IsVisible());
    DP_Cylinder tall(Vector3(110.0f, 0.0f, 0.0f, 0.0f), 30.0f, 2.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(tall.IsVisible());
    DP_Box box(Vector3(104.0f, 0.0f, 0.0f, 0.0f), Vector3(3.0f, 4.0f, 0.0f, 0.0f), 0xFFFFFFFFu);
    EXPECT_TRUE(box.IsVisible());
    DP_Cube cube(Vector3(110.0f, 0.0f, 0.0f, 0.0f), 5.0f, 0xFFFFFFFFu);
    EXPECT_FALSE(cube.IsVisible());
    DP_Checkpts points{Vector3()};
    points.Add(Vector3());
    points.Add(Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    points.Draw();
    EXPECT_EQ(2u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kSphere));
    DebugDraw::GetInstance()->Clear();
    DebugShapes::DrawCircle(Vector3(), Matrix(), 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(12u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kLine));
}

TEST_F(InstanceDebugDisplayTest, SegmentMarkersAndTheLegend)
{
    InstanceDebugDisplay::DrawSegmentMarkers(Vector3(), Vector3(), 1.0f, 0x80808080u);
    EXPECT_EQ(0u, DebugDraw::GetInstance()->GetCount());
    InstanceDebugDisplay::DrawSegmentMarkers(Vector3(), Vector3(0.0f, 0.0f, 8.0f, 0.0f), 1.0f, 0x80808080u);
    ASSERT_EQ(5u, DebugDraw::GetInstance()->CountOf(DebugPrimitive::kMarker));
    EXPECT_FLOAT_EQ(2.0f, DebugDraw::GetInstance()->Get(1).m_a.z);
    InstanceDebugDisplay::DrawTerrainCollisionLegend(false, 0.0f);
    EXPECT_NE(nullptr, DebugRender::GetInstance()->FindText("Walls\n"));
    DebugRender::GetInstance()->Clear();
    InstanceDebugDisplay::DrawTerrainCollisionLegend(true, 10.0f);
    ASSERT_NE(nullptr, DebugRender::GetInstance()->FindText("TOO SMALL\n"));
    EXPECT_EQ(0xFFFF7F7Fu, DebugRender::GetInstance()->FindText("TOO SMALL\n")->m_colour);
    EXPECT_EQ(14u, DebugRender::GetInstance()->CountOf(DebugScreenItem::kText)); // 11 marks
}

TEST_F(InstanceDebugDisplayTest, PolygonColoursByFlagAndSlope)
{
    uint8 face[16] = {};
    const Vector3 a(0.0f, 0.0f, 0.0f, 0.0f), b(1.0f, 0.0f, 0.0f, 0.0f), c(0.0f, 1.0f, 0.0f, 0.0f);
    // A flat polygon without flags: (200 s, 200 s, 0) with s = 0.5.
    EXPECT_EQ(0x80006464u, InstanceDebugDisplay::TerrainCollisionPolygonColour(face, a, b, c, nullptr));
    const uint16 slide = 1u << 2;
    std::memcpy(&face[14], &slide, 2);
    EXPECT_EQ(0x804B0032u, InstanceDebugDisplay::TerrainCollisionPolygonColour(face, a, b, c, nullptr));
    const uint16 rappel = 1u << 9;
    std::memcpy(&face[14], &rappel, 2);
    EXPECT_EQ(0x80009BFFu, InstanceDebugDisplay::TerrainCollisionPolygonColour(face, a, b, c, nullptr));
    test::ScopedOption slow("Debug Draw/Terrain Collision/Reveal 'Slow Slope' Polys", "true");
    if (slow.Found())
    {
        EXPECT_EQ(0u, InstanceDebugDisplay::TerrainCollisionPolygonColour(face, a, b, c, nullptr));
    }
}
} // namespace
} // namespace kiv
