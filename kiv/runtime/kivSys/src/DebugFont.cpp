#include "kivSys/DebugFont.h"

#include <cstdarg>
#include <cstdio>

namespace kiv
{
namespace
{
struct FontState
{
    float m_originX, m_originY;
    float m_scaleX, m_scaleY;
    float m_cursorX, m_cursorY;
    uint32 m_color;
    float m_textDepth;
};

// Debug text is drawn from the main thread only.
FontState s_font = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 1.0f};
Font::PrintHandler s_printHandler = nullptr;

uint8 ClampComponent(int c)
{
    return uint8(c < 0 ? 0 : (c > 255 ? 255 : c));
}
} // namespace

void Font::GetOrigin(float& x, float& y)
{
    x = s_font.m_originX;
    y = s_font.m_originY;
}

void Font::GetScale(float& x, float& y)
{
    x = s_font.m_scaleX;
    y = s_font.m_scaleY;
}

void Font::GetCursor(float& x, float& y)
{
    x = s_font.m_cursorX;
    y = s_font.m_cursorY;
}

uint32 Font::GetColor()
{
    return s_font.m_color;
}

float Font::GetTextDepth()
{
    return s_font.m_textDepth;
}

void Font::SetOrigin(float x, float y)
{
    s_font.m_originX = x;
    s_font.m_originY = y;
}

void Font::SetScale(float x, float y)
{
    s_font.m_scaleX = x;
    s_font.m_scaleY = y;
}

void Font::SetCursor(float x, float y)
{
    s_font.m_cursorX = x;
    s_font.m_cursorY = y;
}

void Font::SetColorRGB(int r, int g, int b)
{
    s_font.m_color = 0xFF000000u | (uint32(ClampComponent(r)) << 16) | (uint32(ClampComponent(g)) << 8) |
                     uint32(ClampComponent(b));
}

void Font::SetColor(uint32 packed)
{
    s_font.m_color = packed;
}

void Font::SetTextDepth(float depth)
{
    s_font.m_textDepth = depth;
}

void Font::SetPrintHandler(PrintHandler handler)
{
    s_printHandler = handler;
}

Font::PrintHandler Font::GetPrintHandler()
{
    return s_printHandler;
}
} // namespace kiv

namespace
{
void PrintToHandler(const char* format, va_list args)
{
    kiv::Font::PrintHandler handler = kiv::s_printHandler;
    if (!handler)
        return;
    char text[512];
    if (std::vsnprintf(text, sizeof(text), format ? format : "", args) < 0)
        text[0] = 0;
    handler(text);
}
} // namespace

void FONT_Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToHandler(format, args);
    va_end(args);
}

void DEBUGDRAW_Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToHandler(format, args);
    va_end(args);
}
