// The one debug draw queue: drawings made with packed colours and through the
// debug display interface land in the same record, in order.
#include "kivRender/debug/DebugDraw.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv
{
namespace
{
class DebugDrawTest : public testing::Test
{
protected:
    void SetUp() override { m_draw.Clear(); }
    void TearDown() override { m_draw.Clear(); }
    DebugDraw& m_draw = *DebugDraw::GetInstance();
};

TEST_F(DebugDrawTest, BothInterfacesRecordIntoOneQueueInOrder)
{
    DebugDisplay& display = m_draw;
    m_draw.DrawLine(Vector3(0, 0, 0, 1), Vector3(1, 0, 0, 1), 0xFF00FF00u);
    display.DrawLine(Vector3(0, 0, 0, 1), Vector3(0, 1, 0, 1), DebugColour{1, 0, 0, 1});
    display.DrawTriangle(Vector3(0, 0, 0, 1), Vector3(1, 0, 0, 1), Vector3(0, 1, 0, 1), DebugColour{0, 0, 1, 0.5f});
    display.DrawSpotVolume(Vector3(0, 0, 0, 1), Vector3(0, 0, 4, 1), 2.0f, 0.5f, DebugColour{1, 1, 1, 1});
    display.DrawSphere(Vector3(5, 0, 0, 1), 3.0f, DebugColour{0, 1, 1, 1});
    display.Print("line %d\n", 1);
    display.DrawTextPixels(12, 34, "at %s", "pixels");
    display.DrawText3D(Vector3(1, 2, 3, 1), DebugColour{1, 1, 0, 1}, "%s", "world");
    m_draw.DrawText(Vector3(4, 5, 6, 1), 0xFFFFFFFFu, "packed");

    struct Expect
    {
        uint8 kind;
        uint32 colour;
        const char* text;
    } kExpected[] = {
        {DebugPrimitive::kLine, 0xFF00FF00u, ""},
        {DebugPrimitive::kLine, 0xFFFF0000u, ""},
        {DebugPrimitive::kTriangle, 0x7F0000FFu, ""},
        {DebugPrimitive::kSpotVolume, 0xFFFFFFFFu, ""},
        {DebugPrimitive::kSphere, 0xFF00FFFFu, ""},
        {DebugPrimitive::kTextWindow, 0xFFFFFFFFu, "line 1\n"},
        {DebugPrimitive::kTextPixels, 0xFFFFFFFFu, "at pixels"},
        {DebugPrimitive::kText, 0xFFFFFF00u, "world"},
        {DebugPrimitive::kText, 0xFFFFFFFFu, "packed"},
    };
    ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), m_draw.GetCount());
    for (uint32 i = 0; i < m_draw.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(kExpected[i].kind, m_draw.Get(i).m_kind);
        EXPECT_EQ(kExpected[i].colour, m_draw.Get(i).m_colour);
        EXPECT_STREQ(kExpected[i].text, m_draw.Get(i).m_text);
    }
    EXPECT_EQ(2.0f, m_draw.Get(3).m_size);
    EXPECT_EQ(0.5f, m_draw.Get(3).m_c.x);
    EXPECT_EQ(12.0f, m_draw.Get(6).m_a.x);
    EXPECT_EQ(34.0f, m_draw.Get(6).m_a.y);
    EXPECT_EQ(DebugPrimitive::kTextPixels, DebugDraw::GetTextKind(DebugDisplay::kTextPixels));
    EXPECT_NE(nullptr, m_draw.FindText("pixels"));
}

TEST_F(DebugDrawTest, ShapesOfTheInterfaceAreMadeOfItsLinesAndTriangles)
{
    Matrix m;
    m.SetIdentity();
    m_draw.DrawBox(m, DebugColour{1, 1, 1, 1}, Vector3(1, 2, 3, 0));
    EXPECT_EQ(12u, m_draw.CountOf(DebugPrimitive::kLine));
    m_draw.DrawSolidBox(m, DebugColour{1, 1, 1, 1}, Vector3(1, 2, 3, 0));
    EXPECT_EQ(12u, m_draw.CountOf(DebugPrimitive::kTriangle));
}

TEST_F(DebugDrawTest, ColoursAreClampedAndTruncatedAndLongTextsCut)
{
    EXPECT_EQ(0x7F7F7F7Fu, PackDebugColour(DebugColour{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(0xFF000000u, PackDebugColour(-1.0f, -0.5f, 0.0f, 2.0f));
    const std::string longText(300, 'x');
    m_draw.Print("%s", longText.c_str());
    ASSERT_EQ(1u, m_draw.GetCount());
    EXPECT_EQ(size_t(DebugPrimitive::kMaxTextChars), std::string(m_draw.Get(0).m_text).size());
}

TEST_F(DebugDrawTest, DrawingsPastTheCapacityAreDroppedAndCounted)
{
    for (uint32 i = 0; i < DebugDraw::kCapacity + 3; ++i)
        m_draw.DrawLine(Vector3(0, 0, 0, 1), Vector3(1, 1, 1, 1), DebugColour{1, 1, 1, 1});
    EXPECT_EQ(uint32(DebugDraw::kCapacity), m_draw.GetCount());
    EXPECT_EQ(3u, m_draw.GetDropped());
}
} // namespace
} // namespace kiv
