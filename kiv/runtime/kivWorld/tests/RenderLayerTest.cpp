// The render layer's flag conversion, deferred queue and screen rectangles,
// and the screen drawing unit's justification, text metrics and shapes, as
// the recording render device receives them.

#include "kivWorld/SceneLayer.h"
#include "kivWorld/render/RenderLayer.h"
#include "kivWorld/render/ScreenDraw.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
struct RenderLayerTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(RenderLayer::CreateDevice(nullptr, 640, 480));
        m_device = GetRenderDevice();
        ASSERT_NE(nullptr, m_device);
        RenderLayer::SetCameraQuery(nullptr);
        RenderLayer::FlushDeferred();
        UIDRAW_SetWideScreenQuery(nullptr);
    }
    void TearDown() override
    {
        RenderLayer::FlushDeferred();
        RenderLayer::SetCameraQuery(nullptr);
        RenderLayer::DestroyDevice();
    }
    CommonRenderDevice* m_device = nullptr;
};

TEST_F(RenderLayerTest, CallerFlagsBecomeDeviceFlags)
{
    struct Case
    {
        uint32 caller;
        uint32 device;
    } const kCases[] = {{0x1, 0x43}, {0x2011, 0x3}, {0x2000, 0x40}, {0x2, 0x42}, {0x10, 0x1},
                        {0x410, 0x601}, {0x810, 0x4001}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.caller);
        EXPECT_EQ(c.device, RenderLayer::ConvertFlags(c.caller));
    }
}

TEST_F(RenderLayerTest, TheDeferredQueueHoldsCopiesUntilFlushedAndDropsBeyond8191)
{
    RenderVertex quad[4] = {};
    for (uint32 i = 0; i < RenderLayer::kMaxQueued; ++i)
        RenderLayer::DrawQuads(RenderLayer::kFlagDeferred, 0, quad, 1);
    EXPECT_EQ(uint32(RenderLayer::kMaxQueued), RenderLayer::GetNumDeferred());
    RenderLayer::DrawQuads(RenderLayer::kFlagDeferred, 0, quad, 1);
    EXPECT_EQ(uint32(RenderLayer::kMaxQueued), RenderLayer::GetNumDeferred());
    // World batches need a camera.
    const uint32 before = m_device->GetNumPrimitiveDraws();
    RenderLayer::FlushDeferred();
    EXPECT_EQ(0u, RenderLayer::GetNumDeferred());
    EXPECT_EQ(before, m_device->GetNumPrimitiveDraws());
    RenderLayer::SetCameraQuery([](Matrix* out) {
        *out = Matrix();
        return true;
    });
    RenderLayer::DrawQuads(RenderLayer::kFlagDeferred, 0, quad, 1);
    quad[0].x = 99.0f; // the queue holds its own copy
    RenderLayer::FlushDeferred();
    EXPECT_EQ(before + 1, m_device->GetNumPrimitiveDraws());
    EXPECT_EQ(0x810600u | 0x40u | 0x1u | 0x600000u, m_device->GetLastPrimitiveFlags());
}

TEST_F(RenderLayerTest, ScreenRectanglesOfOneFrameLieOneApartTheLaterInFront)
{
    UIDRAW_ResetDepth();
    RenderLayer::DrawScreenRect(0.5f, 0.5f, 0.2f, 0.1f, 0, 0xFFFFFFFFu, 0, 0);
    RenderLayer::DrawScreenRect(0.5f, 0.5f, 0.2f, 0.1f, 0, 0xFFFFFFFFu, 0, 1);
    EXPECT_FLOAT_EQ(1022.0f, RenderLayer::ScreenDepth());
    RenderLayer::FlushDeferred();
    const RenderVertex* last = static_cast<const RenderVertex*>(m_device->GetLastPrimitiveVertices());
    EXPECT_EQ(0x811642u | 0x10600000u, m_device->GetLastPrimitiveFlags());
    (void)last; // freed by the flush; the flags and count say what was drawn
    EXPECT_EQ(1u, m_device->GetLastPrimitiveCount());

    UIDRAW_ResetDepth();
    UIDRAW_DrawRect(0.1f, 0.1f, 0.2f, 0.2f, 0xFF0000FFu, 0);
    const RenderVertex* v = static_cast<const RenderVertex*>(m_device->GetLastPrimitiveVertices());
    (void)v;
    EXPECT_FLOAT_EQ(1023.0f, RenderLayer::ScreenDepth());
    UIDRAW_DrawRectOutline(0.1f, 0.1f, 0.2f, 0.2f, 0xFF0000FFu, 0);
    EXPECT_FLOAT_EQ(1022.0f, RenderLayer::ScreenDepth());
    EXPECT_EQ(0x10000642u, m_device->GetLastPrimitiveFlags());
}

TEST_F(RenderLayerTest, JustificationMovesByTheSizeAndTextWidthsFollowTheScreenShape)
{
    struct Case
    {
        uint32 flags;
        float x, y;
    } const kCases[] = {{0, 0.5f, 0.5f}, {6, 0.4f, 0.4f}, {1, 0.3f, 0.5f}, {4, 0.5f, 0.4f}, {10, 0.4f, 0.45f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.flags);
        float x = 0.5f, y = 0.5f;
        UIDRAW_Justify2D(c.flags, &x, &y, 0.2f, 0.1f);
        EXPECT_FLOAT_EQ(c.x, x);
        EXPECT_FLOAT_EQ(c.y, y);
    }
    const float narrow = UIDRAW_GetTextWidth("hello");
    UIDRAW_SetWideScreenQuery([] { return true; });
    EXPECT_FLOAT_EQ(narrow * 0.75f, UIDRAW_GetTextWidth("hello"));
    EXPECT_FLOAT_EQ(0.5625f, UIDRAW_GetAspectScale());
    UIDRAW_SetWideScreenQuery(nullptr);
    EXPECT_FLOAT_EQ(0.75f, UIDRAW_GetAspectScale());
    EXPECT_TRUE(UIDRAW_IsLeftPadHint(3));
    EXPECT_FALSE(UIDRAW_IsLeftPadHint(4));
    EXPECT_TRUE(UIDRAW_IsRightPadHint(7));
}

TEST_F(RenderLayerTest, ConesTubesAndSquaresDrawOnlyWhatTheyCan)
{
    const uint32 before = m_device->GetNumPrimitiveDraws();
    UIDRAW_DrawCone(Vector3(0, 0, 0, 0), Vector3(0, 0, 0.9f, 0), 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(before, m_device->GetNumPrimitiveDraws());
    UIDRAW_DrawCone(Vector3(0, 0, 0, 0), Vector3(0, 0, 1.0f, 0), 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(before + 1, m_device->GetNumPrimitiveDraws());
    EXPECT_EQ(16u, m_device->GetLastPrimitiveCount());
    UIDRAW_DrawTube(Vector3(0, 0, 0, 0), 1.0f, Vector3(5, 0, 0, 0), 2.0f, 0xFFFFFFFFu);
    EXPECT_EQ(34u, m_device->GetLastPrimitiveCount());
    EXPECT_EQ(0x20042u, m_device->GetLastPrimitiveFlags());
    UIDRAW_DrawSphere(Vector3(), 2.0f, 0xFFFFFFFFu);
    EXPECT_EQ(before + 2 + 16, m_device->GetNumPrimitiveDraws());

    UIDRAW_Camera camera;
    camera.matrix.Row(3) = Vector3(0, -10, 0, 1); // looking along +z (forward row 2)
    const uint32 squares = m_device->GetNumPrimitiveDraws();
    UIDRAW_DrawFacingSquare(camera, Vector3(), Vector3(0, 0, 1, 0), 1.0f, 0xFF00FF00u, 0xFFFF0000u);
    EXPECT_EQ(squares + 1, m_device->GetNumPrimitiveDraws());
    const RenderVertex* q = static_cast<const RenderVertex*>(m_device->GetLastPrimitiveVertices());
    (void)q;
    // Seen edge-on (the normal across the forward axis): nothing.
    UIDRAW_DrawFacingSquare(camera, Vector3(), Vector3(0, 1, 0, 0), 1.0f, 0xFF00FF00u, 0xFFFF0000u);
    EXPECT_EQ(squares + 1, m_device->GetNumPrimitiveDraws());
}

TEST_F(RenderLayerTest, RoundedBoxesAreSlabsAndEdges)
{
    UIDRAW_ShapeRecord& r = UIDRAW_GetShapeRecord();
    r = UIDRAW_ShapeRecord();
    UIDRAW_DrawRoundedBox(Vector3(), Vector3(2, 2, 2, 0), Vector3(), 0.1f, 0xFFFFFFFFu);
    EXPECT_EQ(3u, r.boxes);
    EXPECT_EQ(0u, r.cylinders);
    r = UIDRAW_ShapeRecord();
    UIDRAW_DrawRoundedBox(Vector3(), Vector3(1, 1, 1, 0), Vector3(), 1.0f, 0xFFFFFFFFu);
    EXPECT_EQ(0u, r.boxes);
    EXPECT_EQ(12u, r.cylinders);
    EXPECT_FLOAT_EQ(0.0f, r.lastCylinderLength);
}

TEST_F(RenderLayerTest, DeviceCreationSetsTheScreenMatrixAndHintsClearWhole)
{
    EXPECT_FLOAT_EQ(0.5f, RenderLayer::GetScreenMatrix().GetRow(0).x);
    EXPECT_FLOAT_EQ(0.5f, RenderLayer::GetScreenMatrix().GetRow(3).y);
    EXPECT_FLOAT_EQ(1.0f, RenderLayer::GetScreenMatrix().GetRow(2).z);
    RenderLayer::SetGamepadHint(5, "Jump");
    EXPECT_EQ(1, RenderLayer::GetGamepadHintSlots()[5 * 17]);
    UIDRAW_ClearGamepadHints();
    for (uint32 i = 0; i < 136; ++i)
        ASSERT_EQ(0, RenderLayer::GetGamepadHintSlots()[i]);
    RenderLayer::SetPaused(false);
    RenderLayer::SetLensEffectVisible(true);
    EXPECT_TRUE(RenderLayer::IsLensEffectPassActive());
    RenderLayer::SetPaused(true);
    EXPECT_FALSE(RenderLayer::IsLensEffectPassActive());
    RenderLayer::SetPaused(false);
    RenderLayer::SetLensEffectVisible(false);
    RenderLayer::SetBackgroundColour(255.0f, 0.0f, 127.5f);
    EXPECT_FLOAT_EQ(1.0f, RenderLayer::GetBackgroundColour()[0]);
    EXPECT_FLOAT_EQ(0.5f, RenderLayer::GetBackgroundColour()[2]);
}
} // namespace
} // namespace kiv
