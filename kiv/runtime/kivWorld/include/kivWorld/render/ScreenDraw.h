#pragma once
// The world's screen drawing unit: 2D rectangles and outlines placed by
// justification flags, text metrics of the debug font in screen units, a
// textured rectangle in front of a camera, and solid 3D debug shapes
// (sphere, rounded box, cone, truncated cone, facing square). Every draw goes
// straight to the render device's immediate draws. Main thread, inside a
// scene of the device.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
struct RenderVertex;

struct UIDRAW_Vertex
{
    float x, y, z;
    uint32 colour; // ARGB
};
static_assert(sizeof(UIDRAW_Vertex) == 16, "line vertices are 16 bytes");

struct UIDRAW_Segment
{
    Vector3 start, end;
    float a, b;
};

// The camera the camera-relative draws take: its camera-to-world matrix
// (rows right, up, forward, position) and field of view (radians).
struct UIDRAW_Camera
{
    Matrix matrix;
    float fieldOfView = 0.959931f;
};

UIDRAW_Vertex* UIDRAW_InitVertex(UIDRAW_Vertex* v, float x, float y, float z, uint32 colour);
UIDRAW_Vertex* UIDRAW_InitVertex(UIDRAW_Vertex* v, const Vector3& p, uint32 colour);
UIDRAW_Segment* UIDRAW_InitSegment(UIDRAW_Segment* s, const Vector3& start, const Vector3& end, float a, float b);
// 0.5625 on a wide-screen display, else 0.75.
float UIDRAW_GetAspectScale();
Vector3* UIDRAW_AspectCorrect(Vector3* out, const Vector3& point);
// Bits 0-1 horizontal (1 right edge, 2 centre), bits 2-3 vertical (1 bottom,
// 2 centre); 3 in either stops the program.
void UIDRAW_Justify2D(uint32 flags, float* x, float* y, float width, float height);
bool UIDRAW_IsLeftPadHint(uint32 id);
bool UIDRAW_IsRightPadHint(uint32 id);
void UIDRAW_ClearGamepadHints();
void UIDRAW_ResetDepth();
float UIDRAW_GetTextHeight();
float UIDRAW_GetTextWidth(const char* text);
void UIDRAW_DrawRect(float x, float y, float w, float h, uint32 colour, uint32 flags);
void UIDRAW_DrawRectOutline(float x, float y, float w, float h, uint32 colour, uint32 flags);
void UIDRAW_DrawCameraRect(const UIDRAW_Camera& camera, float x, float y, float w, float h, const void* texture,
                           uint32 flags);
void UIDRAW_DrawCameraRectEx(const UIDRAW_Camera& camera, float x, float y, float w, float h, const void* texture,
                             const void* extra, uint32 flags);
void UIDRAW_DrawSphere(const Vector3& centre, float radius, uint32 colour);
void UIDRAW_DrawRoundedBox(const Vector3& centre, const Vector3& halfExtents, const Vector3& angles, float radius,
                           uint32 colour);
void UIDRAW_DrawCone(const Vector3& baseCentre, const Vector3& apex, float radius, uint32 colour);
void UIDRAW_DrawTube(const Vector3& a, float radiusA, const Vector3& b, float radiusB, uint32 colour);
void UIDRAW_DrawFacingSquare(const UIDRAW_Camera& camera, const Vector3& centre, const Vector3& normal, float halfSize,
                             uint32 frontColour, uint32 backColour);
// The menu screen's call at the start of its update; it does nothing.
void UIDRAW_Nop();

// Hooks of the drawing: the display's wide-screen query, the current view's
// near-plane distance and aspect ratio, and the solid box and cylinder
// primitives of the debug drawing (none installed: they are only counted).
typedef bool (*WideScreenQuery)();
void UIDRAW_SetWideScreenQuery(WideScreenQuery query);
void UIDRAW_SetView(float nearDistance, float aspect);
struct UIDRAW_ShapeRecord
{
    uint32 boxes;
    uint32 cylinders;
    float lastCylinderLength;
    Vector3 lastBoxMin, lastBoxMax;
};
UIDRAW_ShapeRecord& UIDRAW_GetShapeRecord();
} // namespace kiv
