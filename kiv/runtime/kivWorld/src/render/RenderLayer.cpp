#include "kivWorld/render/RenderLayer.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/render/ScreenDraw.h"

#include "scene/SceneLayerInternal.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"
#include "kivRender/debug/DebugRender.h"
#include "kivScene/Scene.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
struct Batch
{
    int32 kind;
    int32 count;
    uint32 deviceFlags;
    const void* texture;
    float depth;
    RenderVertex* vertices;
};

Batch s_queue[RenderLayer::kQueueSlots];
uint32 s_numQueued = 0;
bool s_renderPaused = false;
bool s_lensEffect = false;
float s_background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
float s_screenDepth = 1024.0f;
Matrix s_screenMatrix;
uint8 s_hints[RenderLayer::kNumHints * (1 + RenderLayer::kHintLabelBytes)];
bool s_padDrawn[2] = {false, false};
uint32 s_padPictures[2] = {0, 0};
RenderLayer::CameraQuery s_cameraQuery = nullptr;
RenderLayer::TextureLookup s_textureLookup = nullptr;
CommonRenderDevice* s_ownDevice = nullptr;

uint32 RenderLayerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/RenderLayer");
    return s_tag;
}

CommonRenderDevice* Device()
{
    if (CommonRenderDevice* d = GetRenderDevice())
        return d;
    Scene* scene = SceneLayer::GetScene();
    return scene ? scene->GetRenderDevice() : nullptr;
}

const void* Texture(uint32 id)
{
    return id && s_textureLookup ? s_textureLookup(id) : nullptr;
}

void DrawBatch(const Batch& b)
{
    CommonRenderDevice* device = Device();
    if (!device)
        return;
    Matrix camera;
    const bool hasCamera = s_cameraQuery && s_cameraQuery(&camera);
    switch (b.kind)
    {
    case RenderLayer::kScreen:
        device->DrawPrimitive(s_screenMatrix, b.texture, b.vertices, uint32(b.count), b.deviceFlags | 0x10600000u,
                              b.depth);
        break;
    case RenderLayer::kWorld:
        if (hasCamera)
            device->DrawPrimitive(camera, b.texture, b.vertices, uint32(b.count), b.deviceFlags | 0x600000u, b.depth);
        break;
    default:
        if (hasCamera)
            device->DrawVertexBuffer(camera, b.vertices, uint32(b.count), b.deviceFlags | 0x600000u, 0.0f);
        break;
    }
}

// Draws at once, or queues a copy of the vertices (`verticesPer` a primitive).
void Submit(uint32 callerFlags, int32 kind, uint32 extraDeviceFlags, const void* texture, const RenderVertex* vertices,
            uint32 count, uint32 verticesPer, float depth)
{
    Batch b = {kind, int32(count), RenderLayer::ConvertFlags(callerFlags) | extraDeviceFlags, texture, depth,
               const_cast<RenderVertex*>(vertices)};
    if (!(callerFlags & RenderLayer::kFlagDeferred))
    {
        DrawBatch(b);
        return;
    }
    if (s_numQueued >= RenderLayer::kMaxQueued || count >= 0x8000000u / verticesPer)
        return;
    const uint32 bytes = count * verticesPer * uint32(sizeof(RenderVertex));
    RenderVertex* copy = static_cast<RenderVertex*>(Alloc::GetDefaultAllocator()->Alloc(bytes ? bytes : 32u, RenderLayerTag()));
    if (!copy)
        return;
    if (bytes)
        std::memcpy(copy, vertices, bytes);
    b.vertices = copy;
    s_queue[s_numQueued++] = b;
}
} // namespace

uint32 RenderLayer::ConvertFlags(uint32 f)
{
    uint32 out;
    switch (f & 0xFu)
    {
    case 1:
        out = 3;
        break;
    case 2:
        out = 2;
        break;
    default:
        out = (f & 0x2000u) ? 0u : 1u;
        break;
    }
    if (!(f & 0x10u))
        out |= 0x40u;
    if (f & 0x400u)
        out |= 0x600u;
    if (f & 0x800u)
        out |= 0x4000u;
    return out;
}

void RenderLayer::DrawTriangles(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count)
{
    Submit(flags, kWorld, 0, Texture(textureId), vertices, count, 3, 0.0f);
}

void RenderLayer::DrawQuads(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count)
{
    Submit(flags, kWorld, 0x810000u, Texture(textureId), vertices, count, 4, 0.0f);
}

void RenderLayer::DrawTexturedQuads(uint32 flags, const void* texture, const RenderVertex* vertices, uint32 count,
                                    float depth)
{
    Submit(flags, kWorld, 0x811000u, texture, vertices, count, 4, depth);
}

void RenderLayer::DrawQuadsById(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count, float depth)
{
    DrawTexturedQuads(flags, Texture(textureId), vertices, count, depth);
}

void RenderLayer::DrawQuadsDeferred(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count)
{
    DrawTexturedQuads(flags | kFlagDeferred, Texture(textureId), vertices, count, 0.0f);
}

void RenderLayer::DrawVertexBuffer(const void* buffer, uint32 count)
{
    const Batch b = {kVertexBuffer, int32(count), 0u, nullptr, 0.0f,
                     static_cast<RenderVertex*>(const_cast<void*>(buffer))};
    DrawBatch(b);
}

void RenderLayer::DrawScreenRect(float x, float y, float w, float h, uint32 textureId, uint32 colour, uint32 alignment,
                                 uint32 mirror)
{
    UIDRAW_Justify2D(alignment, &x, &y, w, h);
    const float x0 = x * 2.0f - 1.0f, y0 = y * 2.0f - 1.0f, sw = w * 2.0f, sh = h * 2.0f;
    const float z = s_screenDepth;
    const float u0 = (mirror & 1u) ? 1.0f : 0.0f, u1 = 1.0f - u0;
    const float v0 = (mirror & 2u) ? 1.0f : 0.0f, v1 = 1.0f - v0;
    const RenderVertex quad[4] = {{x0, y0, z, colour, u0, v0, {0, 0}},
                                  {x0 + sw, y0, z, colour, u1, v0, {0, 0}},
                                  {x0, y0 + sh, z, colour, u0, v1, {0, 0}},
                                  {x0 + sw, y0 + sh, z, colour, u1, v1, {0, 0}}};
    Batch b = {kScreen, 1, 0x811642u, Texture(textureId), 0.0f, nullptr};
    if (s_numQueued < kMaxQueued)
    {
        RenderVertex* copy = static_cast<RenderVertex*>(Alloc::GetDefaultAllocator()->Alloc(sizeof(quad), RenderLayerTag()));
        if (copy)
        {
            std::memcpy(copy, quad, sizeof(quad));
            b.vertices = copy;
            s_queue[s_numQueued++] = b;
        }
    }
    s_screenDepth -= 1.0f;
}

void RenderLayer::FlushDeferred()
{
    for (uint32 i = 0; i < s_numQueued; ++i)
    {
        Batch& b = s_queue[i];
        KIV_ASSERT_MSG(b.vertices, "kivVertexData.renderVerts");
        if (!b.vertices)
            continue;
        DrawBatch(b);
        Alloc::GetDefaultAllocator()->Free(b.vertices);
        b.vertices = nullptr;
    }
    s_numQueued = 0;
}

uint32 RenderLayer::GetNumDeferred()
{
    return s_numQueued;
}

void RenderLayer::SetPaused(bool paused)
{
    s_renderPaused = paused;
}

void RenderLayer::SetLensEffectVisible(bool visible)
{
    s_lensEffect = visible;
}

bool RenderLayer::IsLensEffectPassActive()
{
    return s_lensEffect && !s_renderPaused;
}

void RenderLayer::SetBackgroundColour(float red, float green, float blue)
{
    s_background[0] = red / 255.0f;
    s_background[1] = green / 255.0f;
    s_background[2] = blue / 255.0f;
}

const float* RenderLayer::GetBackgroundColour()
{
    return s_background;
}

float& RenderLayer::ScreenDepth()
{
    return s_screenDepth;
}

const Matrix& RenderLayer::GetScreenMatrix()
{
    return s_screenMatrix;
}

uint8* RenderLayer::GetGamepadHintSlots()
{
    return s_hints;
}

bool* RenderLayer::GetPadPictureFlags()
{
    return s_padDrawn;
}

void RenderLayer::SetGamepadHint(uint32 id, const char* label)
{
    if (id >= kNumHints)
        return;
    uint8* slot = s_hints + id * (1 + kHintLabelBytes);
    slot[0] = label ? 1 : 0;
    std::memset(slot + 1, 0, kHintLabelBytes);
    if (label)
        std::memcpy(slot + 1, label, strnlen(label, kHintLabelBytes - 1));
}

void RenderLayer::SetPadPictures(uint32 left, uint32 right)
{
    s_padPictures[0] = left;
    s_padPictures[1] = right;
}

void RenderLayer::DrawGamepadHints()
{
    if (!WorldOptions::DrawGamepadHints().Get())
        return;
    // Justifications of a slot's label around its pad picture: centred, right
    // edge, bottom, left edge.
    static const uint32 kJustify[4] = {6, 8, 2, 9};
    static const float kPadX[2] = {0.1f, 0.7f};
    const float padY = 0.7f, padW = 0.2f, padH = 0.2f;
    for (uint32 id = 0; id < kNumHints; ++id)
    {
        const uint8* slot = s_hints + id * (1 + kHintLabelBytes);
        if (!slot[0])
            continue;
        const uint32 pad = id < 4 ? 0u : 1u;
        if (!s_padDrawn[pad])
        {
            DrawScreenRect(kPadX[pad], padY, padW, padH, s_padPictures[pad], 0xFFFFFFFFu, 0, 0);
            s_padDrawn[pad] = true;
        }
        char label[kHintLabelBytes + 1] = {};
        std::memcpy(label, slot + 1, kHintLabelBytes);
        float x = kPadX[pad], y = padY;
        switch (id % 4)
        {
        case 0:
            x += padW * 0.5f;
            y += padH * 0.5f;
            break;
        case 1:
            x += padW;
            break;
        case 2:
            y += padH;
            break;
        default:
            break;
        }
        const float w = UIDRAW_GetTextWidth(label), h = UIDRAW_GetTextHeight();
        UIDRAW_Justify2D(kJustify[id % 4] & 0xFu, &x, &y, w, h);
        DebugRender::GetInstance()->DrawText(x, y, 0x80008000u, 0, label);
    }
}

void RenderLayer::DrawTimerGraph()
{
    // The last frames of the debug timers as stacked bars; the timer
    // database's display draws them (this overlay only names its frame).
    DebugRender::GetInstance()->DrawText(0.9f, 0.9f, 0xFFFFFFFFu, 0, "timers");
}

bool RenderLayer::CreateDevice(void* window, uint32 width, uint32 height)
{
    (void)window;
    (void)width;
    (void)height;
    // Until the back-ends exist both make the device-independent device.
    if (!GetRenderDevice() && (GetRenderBackEnd() == kRenderBackEndOlder || GetRenderBackEnd() == kRenderBackEndNewer))
    {
        s_ownDevice = KIV_NEW(CommonRenderDevice, RenderLayerTag());
        SetRenderDevice(s_ownDevice);
    }
    s_background[0] = s_background[1] = s_background[2] = s_background[3] = 0.0f;
    s_screenMatrix = Matrix();
    s_screenMatrix.BuildScale(Vector3(0.5f, 0.5f, 1.0f, 1.0f));
    s_screenMatrix.Row(3) = Vector3(0.5f, 0.5f, 0.0f, 1.0f);
    return true;
}

void RenderLayer::DestroyDevice()
{
    if (s_ownDevice && GetRenderDevice() == s_ownDevice)
        SetRenderDevice(nullptr);
    if (s_ownDevice)
        KIV_DELETE(s_ownDevice);
    s_ownDevice = nullptr;
}

void RenderLayer::SetCameraQuery(CameraQuery query)
{
    s_cameraQuery = query;
}

void RenderLayer::SetTextureLookup(TextureLookup lookup)
{
    s_textureLookup = lookup;
}

void scenelayer::FlushRenderLayer()
{
    RenderLayer::FlushDeferred();
}
} // namespace kiv
