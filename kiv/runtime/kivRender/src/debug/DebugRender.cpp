#include "kivRender/debug/DebugRender.h"

#include "kivSys/DebugFont.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
DebugRender* DebugRender::GetInstance()
{
    static DebugRender s_render;
    return &s_render;
}

DebugRender::DebugRender() : m_count(0), m_dropped(0)
{
}

DebugScreenItem* DebugRender::Add(uint8 kind, uint32 colour, int32 layer)
{
    if (m_count >= kCapacity)
    {
        ++m_dropped;
        return nullptr;
    }
    DebugScreenItem* item = &m_items[m_count++];
    std::memset(item, 0, sizeof(*item));
    item->m_kind = kind;
    item->m_colour = colour;
    item->m_layer = layer;
    return item;
}

void DebugRender::DrawText(float x, float y, uint32 colour, int32 layer, const char* text)
{
    if (DebugScreenItem* item = Add(DebugScreenItem::kText, colour, layer))
    {
        item->m_x = x;
        item->m_y = y;
        std::snprintf(item->m_text, sizeof(item->m_text), "%s", text ? text : "");
    }
}

void DebugRender::DrawTextf(float x, float y, uint32 colour, const char* format, ...)
{
    char text[DebugScreenItem::kMaxTextChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DrawText(x, y, colour, 0, text);
}

void DebugRender::DrawFilledRect(float x, float y, float width, float height, uint32 colour, int32 layer)
{
    if (DebugScreenItem* item = Add(DebugScreenItem::kFilledRect, colour, layer))
    {
        item->m_x = x;
        item->m_y = y;
        item->m_w = width;
        item->m_h = height;
    }
}

void DebugRender::DrawRectOutline(float x, float y, float width, float height, uint32 colour, int32 layer)
{
    if (DebugScreenItem* item = Add(DebugScreenItem::kRectOutline, colour, layer))
    {
        item->m_x = x;
        item->m_y = y;
        item->m_w = width;
        item->m_h = height;
    }
}

void DebugRender::DrawLine(float x0, float y0, float x1, float y1, uint32 colour, float width)
{
    if (DebugScreenItem* item = Add(DebugScreenItem::kLine, colour, 0))
    {
        item->m_x = x0;
        item->m_y = y0;
        item->m_w = x1;
        item->m_h = y1;
        item->m_width = width;
    }
}

float DebugRender::GetTextWidth(const char* text)
{
    float sx, sy;
    Font::GetScale(sx, sy);
    return text ? float(std::strlen(text)) * sx / float(kCharsPerScreen) : 0.0f;
}

float DebugRender::GetLineHeight()
{
    float sx, sy;
    Font::GetScale(sx, sy);
    return float(kFontHeight) * sy / 448.0f;
}

uint32 DebugRender::CountOf(uint8 kind) const
{
    uint32 n = 0;
    for (uint32 i = 0; i < m_count; ++i)
        n += m_items[i].m_kind == kind ? 1 : 0;
    return n;
}

const DebugScreenItem* DebugRender::FindText(const char* text) const
{
    for (uint32 i = 0; text && i < m_count; ++i)
    {
        if (m_items[i].m_kind == DebugScreenItem::kText && std::strcmp(m_items[i].m_text, text) == 0)
            return &m_items[i];
    }
    return nullptr;
}

void DebugRender::Clear()
{
    m_count = 0;
    m_dropped = 0;
}
} // namespace kiv
