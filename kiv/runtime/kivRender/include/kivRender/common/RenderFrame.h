#pragma once
// The rendered frame as full-screen code drives it (movies, loading screens):
// begin a frame, draw screen-space quads, end and present it. Until the
// renderer's back-ends exist these are stand-ins that keep a record of the
// calls (frame counts, the clear colour, the last quads drawn), which tests
// and tools read. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class DynamicTexture;

// One corner of a screen quad: position in normalised device coordinates
// (-1..1, y up) and depth, packed 0xAARRGGBB colour, texture coordinates.
struct ScreenQuadVertex
{
    float m_x, m_y, m_z;
    uint32 m_color;
    float m_u, m_v;
};

class RenderFrame
{
public:
    enum
    {
        kMaxRecordedQuads = 4, // quads of the last draw the record keeps
    };

    // Starts a frame.
    static void Begin();
    // Ends the frame and presents it; `flags` are passed to the back-end.
    static void End(uint32 flags);
    // The colour the next frames are cleared to (0..255 each).
    static void SetClearColor(uint8 red, uint8 green, uint8 blue);
    // Draws `numQuads` quads, four vertices each (lower left, lower right,
    // upper left, upper right), textured with `texture` (may be null), with
    // the back-end's draw `flags`.
    static void DrawScreenQuads(uint32 flags, DynamicTexture* texture, const ScreenQuadVertex* vertices,
                                uint32 numQuads, float depth);

    // The record.
    static uint32 GetNumBegun();
    static uint32 GetNumEnded();
    static uint32 GetClearColor(); // 0x00RRGGBB
    static uint32 GetNumQuadDraws();
    // The last draw: its flags, texture, quad count and (up to
    // kMaxRecordedQuads quads of) vertices.
    static uint32 GetLastQuadFlags();
    static DynamicTexture* GetLastQuadTexture();
    static uint32 GetLastQuadCount();
    static const ScreenQuadVertex* GetLastQuadVertices();
    static void ClearRecord();
};
} // namespace kiv
