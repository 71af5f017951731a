#include "kivRender/common/DebugDisplayQueue.h"

#include "kivSys/Alloc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const uint32 kDebugTextChars = 2048;

// Each text keeps a copy until the flush.
const char* CopyDebugText(const char* text)
{
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(n), kMemTagDebug));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}
} // namespace

DebugDisplayQueue* DebugDisplayQueue::s_instance = nullptr;

uint32 PackDebugColour(const DebugColour& c)
{
    return (uint32(c.a * 255.0f) & 0xFF) << 24 | (uint32(c.r * 255.0f) & 0xFF) << 16 |
           (uint32(c.g * 255.0f) & 0xFF) << 8 | (uint32(c.b * 255.0f) & 0xFF);
}

void DebugDisplay::Print(const char* format, ...)
{
    char text[kDebugTextChars];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AddText(kTextWindow, 0, 0, 0, DebugColour{1, 1, 1, 1}, text);
}

void DebugDisplay::PrintColor(const DebugColour& colour, const char* format, ...)
{
    char text[kDebugTextChars];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AddText(kTextWindow, 0, 0, 0, colour, text);
}

void DebugDisplay::DrawTextPixels(int32 x, int32 y, const char* format, ...)
{
    char text[kDebugTextChars];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AddText(kTextPixels, float(x), float(y), 0, DebugColour{1, 1, 1, 1}, text);
}

void DebugDisplay::DrawTextPixelsColor(int32 x, int32 y, float red, float green, float blue, const char* format, ...)
{
    char text[kDebugTextChars];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AddText(kTextPixels, float(x), float(y), 0, DebugColour{red, green, blue, 1}, text);
}

void DebugDisplay::DrawText3D(const Vector3& position, const DebugColour& colour, const char* format, ...)
{
    char text[kDebugTextChars];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AddText(kText3D, position.x, position.y, position.z, colour, text);
}

DebugDisplayQueue* DebugDisplayQueue::Create()
{
    KIV_ASSERT_MSG(s_instance == nullptr, "s_instance == 0");
    if (!s_instance)
        s_instance = KIV_NEW(DebugDisplayQueue, kMemTagDebug);
    return s_instance;
}

void DebugDisplayQueue::Destroy()
{
    KIV_ASSERT_MSG(s_instance != nullptr, "s_instance != 0");
    KIV_DELETE(s_instance);
    s_instance = nullptr;
}

DebugDisplayQueue* DebugDisplayQueue::GetInstance()
{
    KIV_ASSERT_MSG(s_instance != nullptr, "s_instance != 0");
    return s_instance;
}

DebugDisplayQueue::~DebugDisplayQueue()
{
    Flush();
}

void DebugDisplayQueue::AddText(TextKind kind, float x, float y, float z, const DebugColour& colour, const char* text)
{
    if (const char* copy = CopyDebugText(text))
        m_texts.push_back(Text{kind, x, y, z, colour, copy});
}

void DebugDisplayQueue::DrawLine(const Vector3& a, const Vector3& b, const DebugColour& colour)
{
    m_records.push_back(Record{kCodeLine, {a, b, Vector3()}, 0.0f, 0.0f, colour});
}

void DebugDisplayQueue::DrawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const DebugColour& colour)
{
    m_records.push_back(Record{kCodeTriangle, {a, b, c}, 0.0f, 0.0f, colour});
}

void DebugDisplayQueue::DrawSphere(const Vector3& centre, float radius, const DebugColour& colour)
{
    m_records.push_back(Record{kCodeSphere, {centre, Vector3(), Vector3()}, radius, 0.0f, colour});
}

void DebugDisplayQueue::DrawSpotVolume(const Vector3& a, const Vector3& b, float farRadius, float nearRadius,
                               const DebugColour& colour)
{
    m_records.push_back(Record{kCodeSpotVolume, {a, b, Vector3()}, farRadius, nearRadius, colour});
}

void DebugDisplay::DrawBox(const Matrix& matrix, const DebugColour& colour, const Vector3& extents)
{
    Vector3 corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = matrix.TransformPoint(Vector3((k & 1) ? extents.x : -extents.x, (k & 2) ? extents.y : -extents.y,
                                                   (k & 4) ? extents.z : -extents.z, 1.0f));
    for (int k = 0; k < 8; ++k)
    {
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            if (!(k & bit))
                DrawLine(corners[k], corners[k | bit], colour);
        }
    }
}

void DebugDisplay::DrawSolidBox(const Matrix& matrix, const DebugColour& colour, const Vector3& extents)
{
    Vector3 c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = matrix.TransformPoint(Vector3((k & 1) ? extents.x : -extents.x, (k & 2) ? extents.y : -extents.y,
                                             (k & 4) ? extents.z : -extents.z, 1.0f));
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const int* f : kFaces)
    {
        DrawTriangle(c[f[0]], c[f[1]], c[f[2]], colour);
        DrawTriangle(c[f[0]], c[f[2]], c[f[3]], colour);
    }
}

void DebugDisplay::DrawCapsule(const Matrix& frame, const DebugColour& colour, float halfLength, float radius)
{
    if (radius < 0.0f)
        radius = 0.5f * halfLength;
    const float pi = 3.14159265f;
    const float rings[2] = {pi / 6.0f, pi / 3.0f};  // 30 and 60 degrees from the axis
    for (int end = 0; end < 2; ++end)
    {
        const float sign = end ? 1.0f : -1.0f;
        const float z0 = sign * (halfLength - radius);
        for (float angle : rings)
        {
            const float r = radius * std::sin(angle), z = z0 + sign * radius * std::cos(angle);
            for (int s = 0; s < 16; ++s)
            {
                const float a0 = 2.0f * pi * float(s) / 16.0f, a1 = 2.0f * pi * float(s + 1) / 16.0f;
                DrawLine(frame.TransformPoint(Vector3(r * std::cos(a0), r * std::sin(a0), z, 1)),
                         frame.TransformPoint(Vector3(r * std::cos(a1), r * std::sin(a1), z, 1)), colour);
            }
        }
    }
    for (int s = 0; s < 16; s += 4)
    {
        const float a = 2.0f * pi * float(s) / 16.0f;
        const float z = halfLength - radius;
        DrawLine(frame.TransformPoint(Vector3(radius * std::cos(a), radius * std::sin(a), -z, 1)),
                 frame.TransformPoint(Vector3(radius * std::cos(a), radius * std::sin(a), z, 1)), colour);
    }
}

uint32 DebugDisplayQueue::Flush()
{
    const uint32 n = m_records.size();
    m_records.clear();
    for (const Text& t : m_texts)
        KIV_FREE(Alloc::GetDefaultAllocator(), const_cast<char*>(t.m_text));
    m_texts.clear();
    return n;
}

uint32 DebugDisplayQueue::CountRecords(uint32 code) const
{
    uint32 n = 0;
    for (const Record& r : m_records)
        n += r.m_code == code;
    return n;
}
} // namespace kiv
