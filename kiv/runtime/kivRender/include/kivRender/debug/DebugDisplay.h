#pragma once
// kiv::DebugDisplay: the interface of the debug draw queue, through which
// debug displays draw in the development build: text in the default text
// window (printed lines at its cursor), at pixel positions and at world
// positions, and world-space lines, triangles, spheres and spot volumes.
// kiv::DebugDraw (DebugDraw.h) is its one implementation.

#include "kivMath/Matrix.h"

namespace kiv
{
// Four floats 0..1.
struct DebugColour
{
    float r, g, b, a;
};

// alpha << 24 | red << 16 | green << 8 | blue, each component clamped to 0..1
// and x 255 truncated.
uint32 PackDebugColour(float red, float green, float blue, float alpha);
inline uint32 PackDebugColour(const DebugColour& c) { return PackDebugColour(c.r, c.g, c.b, c.a); }

class DebugDisplay
{
public:
    enum TextKind
    {
        kTextWindow = 0,  // printed at the default text window's cursor
        kTextPixels = 1,  // at a pixel position
        kText3D = 2,      // at a world position
    };

    virtual ~DebugDisplay() {}

    // Formatted text (at most 2047 characters; the text is then taken literally).
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintColor(const DebugColour& colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void DrawTextPixels(int32 x, int32 y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void DrawTextPixelsColor(int32 x, int32 y, float red, float green, float blue, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    void DrawText3D(const Vector3& position, const DebugColour& colour, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    virtual void DrawLine(const Vector3& a, const Vector3& b, const DebugColour& colour) = 0;
    virtual void DrawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const DebugColour& colour) = 0;
    virtual void DrawSphere(const Vector3& centre, float radius, const DebugColour& colour) = 0;
    // A cone from a (near radius) to b (far radius), closed by a cap.
    virtual void DrawSpotVolume(const Vector3& a, const Vector3& b, float farRadius, float nearRadius,
                                const DebugColour& colour) = 0;

    // The box with corners (+-x, +-y, +-z) of `extents` under `matrix`: its 12
    // edges as lines (DrawBox), or 12 triangles (DrawSolidBox).
    void DrawBox(const Matrix& matrix, const DebugColour& colour, const Vector3& extents);
    void DrawSolidBox(const Matrix& matrix, const DebugColour& colour, const Vector3& extents);
    // A wire capsule along the frame's z axis: two caps of rings at 30 and 60
    // degrees (16 segments) joined by lines; a negative radius is half the half length.
    void DrawCapsule(const Matrix& frame, const DebugColour& colour, float halfLength, float radius);

protected:
    // A finished text: `x`, `y` pixels for kTextPixels, (x, y, z) world for kText3D.
    virtual void AddText(TextKind kind, float x, float y, float z, const DebugColour& colour, const char* text) = 0;
};
} // namespace kiv
