#include "kivRender/debug/DebugDraw.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
DebugDraw* DebugDraw::GetInstance()
{
    static DebugDraw s_draw;
    return &s_draw;
}

DebugDraw::DebugDraw()
    : m_count(0), m_dropped(0), m_eye(), m_farDistance(0.0f), m_hasView(false), m_viewMatrix(), m_textScale{1.0f, 1.0f},
      m_textAlpha(255)
{
}

DebugPrimitive* DebugDraw::Add(uint8 kind, uint32 colour)
{
    if (m_count >= kCapacity)
    {
        ++m_dropped;
        return nullptr;
    }
    DebugPrimitive* p = &m_items[m_count++];
    p->m_kind = kind;
    p->m_colour = colour;
    p->m_orientation = Matrix();
    p->m_a = p->m_b = p->m_c = Vector3();
    p->m_size = 0.0f;
    p->m_text[0] = 0;
    return p;
}

void DebugDraw::DrawLine(const Vector3& from, const Vector3& to, uint32 colour)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kLine, colour))
    {
        p->m_a = from;
        p->m_b = to;
    }
}

void DebugDraw::DrawAABB(const Vector3& minimum, const Vector3& maximum, uint32 colour)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kBox, colour))
    {
        p->m_a = minimum;
        p->m_b = maximum;
    }
}

void DebugDraw::DrawSphere(const Vector3& centre, float radius, uint32 colour)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kSphere, colour))
    {
        p->m_a = centre;
        p->m_size = radius;
    }
}

void DebugDraw::DrawOrientedMarker(const Vector3& position, float size, uint32 colour, const Matrix& orientation)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kMarker, colour))
    {
        p->m_a = position;
        p->m_size = size;
        p->m_orientation = orientation;
    }
}

void DebugDraw::DrawAxes(const Matrix& frame, float length)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kAxes, 0xFFFFFFFFu))
    {
        p->m_orientation = frame;
        p->m_a = frame.GetRow(3);
        p->m_size = length;
    }
}

void DebugDraw::DrawArc(const Matrix& frame, float radius, float startAngle, float endAngle, uint32 colour)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kArc, colour))
    {
        p->m_orientation = frame;
        p->m_a = frame.GetRow(3);
        p->m_b = Vector3(startAngle, endAngle, radius, 0.0f);
        p->m_size = radius;
    }
}

void DebugDraw::DrawText(const Vector3& position, uint32 colour, const char* text)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kText, colour))
    {
        p->m_a = position;
        std::snprintf(p->m_text, sizeof(p->m_text), "%s", text ? text : "");
    }
}

void DebugDraw::DrawTextf(const Vector3& position, uint32 colour, const char* format, ...)
{
    char text[DebugPrimitive::kMaxTextChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DrawText(position, colour, text);
}

void DebugDraw::DrawLine(const Vector3& a, const Vector3& b, const DebugColour& colour)
{
    DrawLine(a, b, PackDebugColour(colour));
}

void DebugDraw::DrawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const DebugColour& colour)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kTriangle, PackDebugColour(colour)))
    {
        p->m_a = a;
        p->m_b = b;
        p->m_c = c;
    }
}

void DebugDraw::DrawSphere(const Vector3& centre, float radius, const DebugColour& colour)
{
    DrawSphere(centre, radius, PackDebugColour(colour));
}

void DebugDraw::DrawSpotVolume(const Vector3& a, const Vector3& b, float farRadius, float nearRadius,
                               const DebugColour& colour)
{
    if (DebugPrimitive* p = Add(DebugPrimitive::kSpotVolume, PackDebugColour(colour)))
    {
        p->m_a = a;
        p->m_b = b;
        p->m_size = farRadius;
        p->m_c = Vector3(nearRadius, 0.0f, 0.0f, 0.0f);
    }
}

uint8 DebugDraw::GetTextKind(TextKind kind)
{
    switch (kind)
    {
    case kTextWindow:
        return DebugPrimitive::kTextWindow;
    case kTextPixels:
        return DebugPrimitive::kTextPixels;
    default:
        return DebugPrimitive::kText;
    }
}

void DebugDraw::AddText(TextKind kind, float x, float y, float z, const DebugColour& colour, const char* text)
{
    if (DebugPrimitive* p = Add(GetTextKind(kind), PackDebugColour(colour)))
    {
        p->m_a = Vector3(x, y, z, 0.0f);
        // Cut to the record's text; a longer line is expected here (the
        // display formats up to its own buffer).
        const size_t n = text ? strnlen(text, DebugPrimitive::kMaxTextChars) : 0;
        std::memcpy(p->m_text, text ? text : "", n);
        p->m_text[n] = 0;
    }
}

void DebugDraw::SetView(const Vector3& eye, float farDistance)
{
    m_eye = eye;
    m_farDistance = farDistance;
    m_hasView = true;
}

bool DebugDraw::IsSphereVisible(const Vector3& centre, float radius) const
{
    if (!m_hasView)
        return true;
    const Vector3 d = centre - m_eye;
    const float reach = m_farDistance + (radius > 0.0f ? radius : 0.0f);
    return d.LengthSq3() <= reach * reach;
}

uint32 DebugDraw::CountOf(uint8 kind) const
{
    uint32 n = 0;
    for (uint32 i = 0; i < m_count; ++i)
        n += m_items[i].m_kind == kind ? 1 : 0;
    return n;
}

const DebugPrimitive* DebugDraw::FindText(const char* text) const
{
    for (uint32 i = 0; text && i < m_count; ++i)
    {
        const uint8 kind = m_items[i].m_kind;
        const bool isText = kind == DebugPrimitive::kText || kind == DebugPrimitive::kTextWindow ||
                            kind == DebugPrimitive::kTextPixels;
        if (isText && std::strstr(m_items[i].m_text, text))
            return &m_items[i];
    }
    return nullptr;
}

void DebugDraw::Clear()
{
    m_count = 0;
    m_dropped = 0;
}
} // namespace kiv
