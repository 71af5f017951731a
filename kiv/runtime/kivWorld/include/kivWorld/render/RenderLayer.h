#pragma once
// kiv::RenderLayer: the world's immediate drawing service. Lists of textured,
// coloured primitives go to the render device at once, or, with caller flag
// 0x400, into a queue of 8191 batches (each with its own copy of the
// vertices) that the game's frame rendering flushes. It keeps three pieces of
// frame state (paused, the lens-effect flag and the background colour), the
// screen depth counter of 2D rectangles, the eight gamepad-hint slots, and
// draws the gamepad hints and the timer graph. Main thread only.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
class CommonRenderDevice;

// The vertex the device expects (32 bytes).
struct RenderVertex
{
    float x, y, z;
    uint32 colour;
    float u, v;
    uint32 unused[2];
};
static_assert(sizeof(RenderVertex) == 32, "render layer vertices are 32 bytes");

class RenderLayer
{
public:
    enum : uint32
    {
        kQueueSlots = 8192,
        kMaxQueued = 8191,
        kFlagDeferred = 0x400,
        kNumHints = 8,
        kHintLabelBytes = 16,
    };
    enum Kind : int32
    {
        kScreen = 0,
        kWorld = 1,
        kVertexBuffer = 2,
    };

    // Caller primitive flags to device flags (blend mode from the low four
    // bits, 0x40 without bit 4, 0x600 with 0x400, 0x4000 with 0x800).
    static uint32 ConvertFlags(uint32 callerFlags);

    static void DrawTriangles(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count);
    static void DrawQuads(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count);
    static void DrawTexturedQuads(uint32 flags, const void* texture, const RenderVertex* vertices, uint32 count,
                                  float depth);
    static void DrawQuadsById(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count, float depth);
    static void DrawQuadsDeferred(uint32 flags, uint32 textureId, const RenderVertex* vertices, uint32 count);
    static void DrawVertexBuffer(const void* buffer, uint32 count);
    // A rectangle in 0..1 screen units placed by the justification flags, at
    // the screen depth (which then goes down by one), queued.
    static void DrawScreenRect(float x, float y, float w, float h, uint32 textureId, uint32 colour, uint32 alignment,
                               uint32 mirror);
    // Draws every queued batch in order, frees the vertex copies, empties the queue.
    static void FlushDeferred();
    static uint32 GetNumDeferred();

    static void SetPaused(bool paused);
    static void SetLensEffectVisible(bool visible);
    static bool IsLensEffectPassActive();
    static void SetBackgroundColour(float red, float green, float blue);
    static const float* GetBackgroundColour();
    static float& ScreenDepth();
    static const Matrix& GetScreenMatrix();

    // Gamepad hints: slot `id` (0..3 the left pad picture, 4..7 the right) shows `label`.
    static void SetGamepadHint(uint32 id, const char* label);
    static uint8* GetGamepadHintSlots(); // 136 bytes: a flag byte and a 16-character label per slot
    static bool* GetPadPictureFlags();   // [0] left drawn, [1] right drawn
    static void DrawGamepadHints();
    static void DrawTimerGraph();

    // Creates the render device for the window (the global render device),
    // clears the background and sets the fixed screen matrix. True in every
    // case; a back-end that fails leaves the device unset.
    static bool CreateDevice(void* window, uint32 width, uint32 height);
    static void DestroyDevice();

    // The current camera's matrix (false: no camera; then only screen batches draw).
    typedef bool (*CameraQuery)(Matrix* out);
    static void SetCameraQuery(CameraQuery query);
    // A render resource by id (null: none).
    typedef const void* (*TextureLookup)(uint32 id);
    static void SetTextureLookup(TextureLookup lookup);
    // The pictures of the two pads' hints (texture ids of the global info).
    static void SetPadPictures(uint32 left, uint32 right);
};
} // namespace kiv
