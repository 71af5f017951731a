#pragma once
// kiv::DebugRender: the development build's screen-space debug drawing: texts,
// filled and outlined rectangles and lines, in fractions of the screen (x to
// the right, y downward), each on a layer. The debug font gives text widths
// and the line height. Like kiv::DebugDraw, a frame's drawings are recorded
// for the debug pass (and tests) until the renderer draws them.
//
// Colours are packed 0xAARRGGBB words. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct DebugScreenItem
{
    enum Kind : uint8
    {
        kText = 1,
        kFilledRect = 2,
        kRectOutline = 3,
        kLine = 4,
    };
    enum
    {
        kMaxTextChars = 95,
    };
    float m_x, m_y;   // text position, rectangle corner, line start
    float m_w, m_h;   // rectangle size, line end (x, y)
    float m_width;    // line width
    uint32 m_colour;
    int32 m_layer;
    uint8 m_kind;
    char m_text[kMaxTextChars + 1];
};

class DebugRender
{
public:
    enum
    {
        kCapacity = 2048,
        // Characters per screen width of the debug font at scale 1.
        kCharsPerScreen = 160,
        // The debug font's height in pixels of a 448-line screen.
        kFontHeight = 16,
    };

    static DebugRender* GetInstance();

    void DrawText(float x, float y, uint32 colour, int32 layer, const char* text);
    void DrawTextf(float x, float y, uint32 colour, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void DrawFilledRect(float x, float y, float width, float height, uint32 colour, int32 layer);
    void DrawRectOutline(float x, float y, float width, float height, uint32 colour, int32 layer);
    void DrawLine(float x0, float y0, float x1, float y1, uint32 colour, float width);

    // The width of `text` in screen fractions at the debug font's scale.
    static float GetTextWidth(const char* text);
    // The debug font's line height (font height / 448) at its scale.
    static float GetLineHeight();

    uint32 GetCount() const { return m_count; }
    const DebugScreenItem& Get(uint32 index) const { return m_items[index]; }
    uint32 CountOf(uint8 kind) const;
    // The first recorded text equal to `text`, or null.
    const DebugScreenItem* FindText(const char* text) const;
    void Clear();

private:
    DebugRender();
    DebugScreenItem* Add(uint8 kind, uint32 colour, int32 layer);

    DebugScreenItem m_items[kCapacity];
    uint32 m_count;
    uint32 m_dropped;
};
} // namespace kiv
