#pragma once
// kiv::DebugDraw: the development build's one debug draw queue. Any code queues
// world-space lines, triangles, boxes, spheres, spot volumes, oriented markers,
// axes and arcs, and texts at world positions, at pixel positions or printed in
// the default text window, either with packed colours or through the
// kiv::DebugDisplay interface (DebugDisplay.h) with four-float colours. Until
// the renderer has a debug pass, a frame's drawings are kept in a fixed record
// that the debug pass (and tests) read and then clear; drawings beyond the
// record's capacity are dropped and counted. The view set by the game camera
// decides which spheres are worth drawing (IsSphereVisible).
//
// Colours are packed 0xAARRGGBB words (PackDebugColour). Texts are cut to
// kMaxTextChars. Main thread only.

#include "kivMath/Matrix.h"
#include "kivRender/debug/DebugDisplay.h"
#include "kivSys/Types.h"

namespace kiv
{
struct DebugPrimitive
{
    enum Kind : uint8
    {
        kLine = 1,
        kBox = 2,    // m_a minimum corner, m_b maximum corner
        kSphere = 3, // m_a centre, m_size radius
        kMarker = 4, // m_a position, m_size size, m_orientation
        kText = 5,   // m_a position, m_text
        kAxes = 6,   // m_orientation, m_size length
        kArc = 7,    // m_a centre, m_b (start angle, end angle, radius) in radians
        kTriangle = 8,    // m_a, m_b, m_c
        kSpotVolume = 9,  // m_a apex, m_b end of the axis, m_size far radius, m_c.x near radius
        kTextWindow = 10, // m_text, printed at the default text window's cursor
        kTextPixels = 11, // m_a (x, y) pixels, m_text
    };
    enum
    {
        kMaxTextChars = 127,
    };
    Matrix m_orientation;
    Vector3 m_a;
    Vector3 m_b;
    Vector3 m_c;
    float m_size;
    uint32 m_colour;
    uint8 m_kind;
    char m_text[kMaxTextChars + 1];
};

class DebugDraw : public DebugDisplay
{
public:
    enum
    {
        kCapacity = 4096,
    };

    // The one debug draw (created on first use).
    static DebugDraw* GetInstance();

    void DrawLine(const Vector3& from, const Vector3& to, uint32 colour);
    void DrawAABB(const Vector3& minimum, const Vector3& maximum, uint32 colour);
    void DrawSphere(const Vector3& centre, float radius, uint32 colour);
    // A small marker turned by `orientation`'s rotation (its z axis points along it).
    void DrawOrientedMarker(const Vector3& position, float size, uint32 colour, const Matrix& orientation);
    // The three axes of `frame` (rows 0-2 from row 3), each `length` long.
    void DrawAxes(const Matrix& frame, float length);
    // An arc around `centre` in the xy plane of `frame` (radians).
    void DrawArc(const Matrix& frame, float radius, float startAngle, float endAngle, uint32 colour);
    void DrawText(const Vector3& position, uint32 colour, const char* text);
    void DrawTextf(const Vector3& position, uint32 colour, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // The debug display's shapes, recorded with their colour packed.
    void DrawLine(const Vector3& a, const Vector3& b, const DebugColour& colour) override;
    void DrawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const DebugColour& colour) override;
    void DrawSphere(const Vector3& centre, float radius, const DebugColour& colour) override;
    void DrawSpotVolume(const Vector3& a, const Vector3& b, float farRadius, float nearRadius,
                        const DebugColour& colour) override;

    // The view the drawings are seen from: spheres farther than `farDistance`
    // (plus their radius) from `eye` are not worth drawing. Without a view
    // every sphere is.
    void SetView(const Vector3& eye, float farDistance);
    void ClearView() { m_hasView = false; }
    bool IsSphereVisible(const Vector3& centre, float radius) const;
    bool HasView() const { return m_hasView; }
    const Vector3& GetViewPosition() const { return m_eye; }
    // The view's matrix (world to view), identity unless set.
    void SetViewMatrix(const Matrix& view) { m_viewMatrix = view; }
    const Matrix& GetViewMatrix() const { return m_viewMatrix; }
    // The debug text state: its scale on both axes and its colour's alpha.
    void SetTextScale(float x, float y)
    {
        m_textScale[0] = x;
        m_textScale[1] = y;
    }
    float GetTextScale(int32 axis) const { return m_textScale[axis & 1]; }
    void SetTextAlpha(uint8 alpha) { m_textAlpha = alpha; }
    uint8 GetTextAlpha() const { return m_textAlpha; }

    // The record of this frame.
    uint32 GetCount() const { return m_count; }
    const DebugPrimitive& Get(uint32 index) const { return m_items[index]; }
    uint32 GetDropped() const { return m_dropped; }
    // How many recorded drawings are of `kind` (tests, statistics).
    uint32 CountOf(uint8 kind) const;
    // The first recorded text of any kind containing `text`, or null.
    const DebugPrimitive* FindText(const char* text) const;
    // The primitive kind that records texts of `kind`.
    static uint8 GetTextKind(TextKind kind);
    void Clear();

protected:
    void AddText(TextKind kind, float x, float y, float z, const DebugColour& colour, const char* text) override;

private:
    DebugDraw();
    DebugPrimitive* Add(uint8 kind, uint32 colour);

    DebugPrimitive m_items[kCapacity];
    uint32 m_count;
    uint32 m_dropped;
    Vector3 m_eye;
    float m_farDistance;
    bool m_hasView;
    Matrix m_viewMatrix;
    float m_textScale[2];
    uint8 m_textAlpha;
};
} // namespace kiv
