#include "kivRender/debug/DebugDisplay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const uint32 kDebugTextChars = 2048;

uint32 DebugColourByte(float v)
{
    const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint32(c * 255.0f);
}
} // namespace

uint32 PackDebugColour(float red, float green, float blue, float alpha)
{
    return DebugColourByte(alpha) << 24 | DebugColourByte(red) << 16 | DebugColourByte(green) << 8 |
           DebugColourByte(blue);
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

} // namespace kiv
