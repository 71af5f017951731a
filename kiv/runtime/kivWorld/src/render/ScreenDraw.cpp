#include "kivWorld/render/ScreenDraw.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/render/RenderLayer.h"

#include "kivMath/Quat.h"
#include "kivMath/QuatInterp.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"
#include "kivRender/debug/DebugRender.h"
#include "kivScene/Scene.h"
#include "kivSys/Assert.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
WideScreenQuery s_wideScreen = nullptr;
float s_viewNear = 5.0f;
float s_viewAspect = 1.0f;

const float kPiOver8 = 0.39269909262657166f;

CommonRenderDevice* ScreenDevice()
{
    if (CommonRenderDevice* d = GetRenderDevice())
        return d;
    Scene* scene = SceneLayer::GetScene();
    return scene ? scene->GetRenderDevice() : nullptr;
}

RenderVertex Vertex32(float x, float y, float z, uint32 colour)
{
    RenderVertex v = {x, y, z, colour, 0.0f, 0.0f, {0, 0}};
    return v;
}

RenderVertex Vertex32(const Vector3& p, uint32 colour)
{
    return Vertex32(p.x, p.y, p.z, colour);
}

bool WideScreen()
{
    return s_wideScreen && s_wideScreen();
}

// The two axes across a direction, or false when it cannot be normalised.
bool AxesAcross(const Vector3& n, Vector3* u, Vector3* v)
{
    const Vector3 reference = std::fabs(n.y) >= std::fabs(n.x) ? Vector3(1, 0, 0, 0) : Vector3(0, 1, 0, 0);
    Vector3 a = Cross3(n, reference);
    if (!a.CanNormalize3())
        return false;
    a.Normalize3();
    Vector3 b = Cross3(n, a);
    if (!b.CanNormalize3())
        return false;
    b.Normalize3();
    *u = a;
    *v = b;
    return true;
}

void SolidBox(const Vector3& lo, const Vector3& hi, const Matrix& frame, uint32 colour)
{
    (void)frame;
    (void)colour;
    UIDRAW_ShapeRecord& r = UIDRAW_GetShapeRecord();
    ++r.boxes;
    r.lastBoxMin = lo;
    r.lastBoxMax = hi;
}

void SolidCylinder(const Vector3& centre, const Quat& orientation, float radius, float length, uint32 colour)
{
    (void)centre;
    (void)orientation;
    (void)radius;
    (void)colour;
    UIDRAW_ShapeRecord& r = UIDRAW_GetShapeRecord();
    ++r.cylinders;
    r.lastCylinderLength = length;
}
} // namespace

UIDRAW_ShapeRecord& UIDRAW_GetShapeRecord()
{
    static UIDRAW_ShapeRecord s_record = {};
    return s_record;
}

void UIDRAW_SetWideScreenQuery(WideScreenQuery query)
{
    s_wideScreen = query;
}

void UIDRAW_SetView(float nearDistance, float aspect)
{
    s_viewNear = nearDistance;
    s_viewAspect = aspect;
}

UIDRAW_Vertex* UIDRAW_InitVertex(UIDRAW_Vertex* v, float x, float y, float z, uint32 colour)
{
    v->x = x;
    v->y = y;
    v->z = z;
    v->colour = colour;
    return v;
}

UIDRAW_Vertex* UIDRAW_InitVertex(UIDRAW_Vertex* v, const Vector3& p, uint32 colour)
{
    return UIDRAW_InitVertex(v, p.x, p.y, p.z, colour);
}

UIDRAW_Segment* UIDRAW_InitSegment(UIDRAW_Segment* s, const Vector3& start, const Vector3& end, float a, float b)
{
    s->start = start;
    s->end = end;
    s->a = a;
    s->b = b;
    return s;
}

float UIDRAW_GetAspectScale()
{
    return WideScreen() ? 0.5625f : 0.75f;
}

Vector3* UIDRAW_AspectCorrect(Vector3* out, const Vector3& point)
{
    *out = Vector3(point.x * UIDRAW_GetAspectScale(), point.y, 0.0f, 0.0f);
    return out;
}

void UIDRAW_Justify2D(uint32 flags, float* x, float* y, float width, float height)
{
    switch (flags & 3u)
    {
    case 1:
        *x -= width;
        break;
    case 2:
        *x -= width * 0.5f;
        break;
    case 3:
        FatalError("draw2D: more than one horizontal justification");
        break;
    default:
        break;
    }
    switch ((flags >> 2) & 3u)
    {
    case 1:
        *y -= height;
        break;
    case 2:
        *y -= height * 0.5f;
        break;
    case 3:
        FatalError("draw2D: more than one vertical justification");
        break;
    default:
        break;
    }
}

bool UIDRAW_IsLeftPadHint(uint32 id)
{
    return id <= 3;
}

bool UIDRAW_IsRightPadHint(uint32 id)
{
    return id >= 4 && id <= 7;
}

void UIDRAW_ClearGamepadHints()
{
    std::memset(RenderLayer::GetGamepadHintSlots(), 0, RenderLayer::kNumHints * (1 + RenderLayer::kHintLabelBytes));
    RenderLayer::GetPadPictureFlags()[0] = RenderLayer::GetPadPictureFlags()[1] = false;
}

void UIDRAW_ResetDepth()
{
    RenderLayer::ScreenDepth() = 1024.0f;
}

float UIDRAW_GetTextHeight()
{
    return DebugRender::GetLineHeight();
}

float UIDRAW_GetTextWidth(const char* text)
{
    // The font's width measures a 512-unit screen; a wide screen shows three quarters of it.
    const float scale = (WideScreen() ? 0.75f : 1.0f) * (1.0f / 512.0f);
    return scale * DebugRender::GetTextWidth(text) * 512.0f;
}

void UIDRAW_DrawRect(float x, float y, float w, float h, uint32 colour, uint32 flags)
{
    const float z = RenderLayer::ScreenDepth();
    UIDRAW_Justify2D(flags, &x, &y, w, h);
    const RenderVertex v[4] = {Vertex32(x, y, z, colour), Vertex32(x + w, y, z, colour), Vertex32(x, y + h, z, colour),
                               Vertex32(x + w, y + h, z, colour)};
    if (CommonRenderDevice* d = ScreenDevice())
        d->DrawPrimitive(Matrix(), nullptr, v, 4, 0x10020642u, 0.0f);
    RenderLayer::ScreenDepth() -= 1.0f;
}

void UIDRAW_DrawRectOutline(float x, float y, float w, float h, uint32 colour, uint32 flags)
{
    const float z = RenderLayer::ScreenDepth();
    UIDRAW_Justify2D(flags, &x, &y, w, h);
    UIDRAW_Vertex v[8];
    UIDRAW_InitVertex(&v[0], x, y, z, colour);
    UIDRAW_InitVertex(&v[1], x + w, y, z, colour);
    UIDRAW_InitVertex(&v[2], x + w, y, z, colour);
    UIDRAW_InitVertex(&v[3], x + w, y + h, z, colour);
    UIDRAW_InitVertex(&v[4], x + w, y + h, z, colour);
    UIDRAW_InitVertex(&v[5], x, y + h, z, colour);
    UIDRAW_InitVertex(&v[6], x, y + h, z, colour);
    UIDRAW_InitVertex(&v[7], x, y, z, colour);
    if (CommonRenderDevice* d = ScreenDevice())
        d->DrawLines(Matrix(), v, 4, 0x10000642u, 0.0f);
    RenderLayer::ScreenDepth() -= 1.0f;
}

void UIDRAW_DrawCameraRectEx(const UIDRAW_Camera& camera, float x, float y, float w, float h, const void* texture,
                             const void* extra, uint32 flags)
{
    UIDRAW_Justify2D(flags, &x, &y, w, h);
    const float a = s_viewAspect;
    const float n = s_viewNear + 0.01f;
    const float t = std::tan(camera.fieldOfView * 0.5f);
    const float x0 = (2.0f * x - 1.0f) * n * t * a, y0 = (2.0f * y - 1.0f) * n * t;
    const float cw = 2.0f * n * t * a * w, ch = 2.0f * n * t * h;
    const float quad[4][8] = {{x0, y0, n, 0, 0, 0, 0, -1},
                              {x0, y0 + ch, n, 0, 0, 0, 0, -1},
                              {x0 + cw, y0, n, 0, 0, 0, 0, -1},
                              {x0 + cw, y0 + ch, n, 0, 0, 0, 0, -1}};
    if (CommonRenderDevice* d = ScreenDevice())
    {
        d->SetState(1, 0, 0, 0, 0, -1, 0);
        d->DrawImmediate(camera.matrix, texture, quad, 4, 0x20640u, 0.0f, extra, 0xBEBB);
    }
}

void UIDRAW_DrawCameraRect(const UIDRAW_Camera& camera, float x, float y, float w, float h, const void* texture,
                           uint32 flags)
{
    UIDRAW_DrawCameraRectEx(camera, x, y, w, h, texture, nullptr, flags);
}

void UIDRAW_DrawSphere(const Vector3& centre, float r, uint32 colour)
{
    Matrix m;
    m.Row(3) = Vector3(centre.x, centre.y, centre.z, 1.0f);
    Matrix m2;
    m2.SetAxesAndTranslation(Vector3(1, 0, 0, 0), Vector3(0, 1, 0, 0), Vector3(0, 0, -1, 0), centre);
    RenderVertex strip[34];
    for (uint32 k = 0; k < 16; ++k)
        strip[2 * k] = Vertex32(0.0f, 0.0f, r, colour);
    CommonRenderDevice* d = ScreenDevice();
    const float pi = 3.14159265358979f;
    for (uint32 i = 1; i <= 8; ++i)
    {
        const float theta = float(i) * 0.5f * pi * 0.125f;
        const float zr = r * std::cos(theta), rho = r * std::sin(theta);
        const uint32 p = i & 1u;
        for (uint32 k = 0; k < 16; ++k)
        {
            const float phi = float(p + 2 * k) * 2.0f * pi * 0.03125f;
            strip[p + 2 * k] = Vertex32(rho * std::cos(phi), rho * std::sin(phi), zr, colour);
        }
        strip[32] = strip[0];
        strip[33] = strip[1];
        if (d)
        {
            d->DrawPrimitive(m, nullptr, strip, 34, 0x20042u, 0.0f);
            d->DrawPrimitive(m2, nullptr, strip, 34, 0x20042u, 0.0f);
        }
    }
}

void UIDRAW_DrawRoundedBox(const Vector3& c, const Vector3& e, const Vector3& angles, float r, uint32 colour)
{
    Matrix frame;
    frame.SetFromEulerAndTranslation(angles, c);
    if (e.x > r)
        SolidBox(Vector3(-e.x, r - e.y, r - e.z, 0), Vector3(e.x, e.y - r, e.z - r, 0), frame, colour);
    if (e.y > r)
        SolidBox(Vector3(r - e.x, -e.y, r - e.z, 0), Vector3(e.x - r, e.y, e.z - r, 0), frame, colour);
    if (e.z > r)
        SolidBox(Vector3(r - e.x, r - e.y, -e.z, 0), Vector3(e.x - r, e.y - r, e.z, 0), frame, colour);
    if (!(r > 0.1f))
        return;
    Matrix rotation;
    rotation.BuildRotationXYZ(angles);
    Quat alongZ;
    alongZ.SetFromEuler(angles);
    Quat alongY, alongX;
    QuatFromTo(alongY, Vector3(0, 0, 1, 0), rotation.TransformVector(Vector3(0, 1, 0, 0)));
    QuatFromTo(alongX, Vector3(0, 0, 1, 0), rotation.TransformVector(Vector3(1, 0, 0, 0)));
    const float sx = e.x - r, sy = e.y - r, sz = e.z - r;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& s : signs)
        SolidCylinder(rotation.TransformVector(Vector3(s[0] * sx, s[1] * sy, 0, 0)) + c, alongZ, r, 2.0f * sz, colour);
    for (const auto& s : signs)
        SolidCylinder(rotation.TransformVector(Vector3(s[0] * sx, 0, s[1] * sz, 0)) + c, alongY, r, 2.0f * sy, colour);
    for (const auto& s : signs)
        SolidCylinder(rotation.TransformVector(Vector3(0, s[0] * sy, s[1] * sz, 0)) + c, alongX, r, 2.0f * sx, colour);
}

void UIDRAW_DrawCone(const Vector3& a, const Vector3& b, float r, uint32 colour)
{
    Vector3 n = b - a;
    if (Dot3Scalar(n, n) < 1.0f || !n.CanNormalize3())
        return;
    n.Normalize3();
    Vector3 u, v;
    if (!AxesAcross(n, &u, &v))
        return;
    Vector3 rim[16];
    for (uint32 k = 0; k < 16; ++k)
        rim[k] = a + (u * std::cos(float(k) * kPiOver8) + v * std::sin(float(k) * kPiOver8)) * r;
    RenderVertex tris[48];
    for (uint32 k = 0; k < 16; ++k)
    {
        tris[3 * k] = Vertex32(b, colour);
        tris[3 * k + 1] = Vertex32(rim[k], colour);
        tris[3 * k + 2] = Vertex32(rim[(k + 1) % 16], colour);
    }
    if (CommonRenderDevice* d = ScreenDevice())
        d->DrawPrimitive(Matrix(), nullptr, tris, 16, 0x42u, 0.0f);
}

void UIDRAW_DrawTube(const Vector3& a, float ra, const Vector3& b, float rb, uint32 colour)
{
    Vector3 n = b - a;
    if (Dot3Scalar(n, n) < 1.0f || !n.CanNormalize3())
        return;
    n.Normalize3();
    Vector3 u, v;
    if (!AxesAcross(n, &u, &v))
        return;
    RenderVertex strip[34];
    for (uint32 k = 0; k <= 16; ++k)
    {
        const Vector3 e = u * std::cos(float(k % 16) * kPiOver8) + v * std::sin(float(k % 16) * kPiOver8);
        strip[2 * k] = Vertex32(a + e * ra, colour);
        strip[2 * k + 1] = Vertex32(b + e * rb, colour);
    }
    if (CommonRenderDevice* d = ScreenDevice())
        d->DrawPrimitive(Matrix(), nullptr, strip, 34, 0x20042u, 0.0f);
}

void UIDRAW_DrawFacingSquare(const UIDRAW_Camera& camera, const Vector3& p, const Vector3& n, float s,
                             uint32 frontColour, uint32 backColour)
{
    const Vector3 eye = camera.matrix.GetRow(3);
    const uint32 colour = Dot3Scalar(eye - p, n) < 0.0f ? backColour : frontColour;
    if (std::fabs(Dot3Scalar(camera.matrix.GetRow(2), n)) < 0.01f)
        return;
    Vector3 u = Cross3(camera.matrix.GetRow(0), n);
    if (!u.CanNormalize3())
        return;
    u.Normalize3();
    Vector3 v = Cross3(u, n);
    if (!v.CanNormalize3())
        return;
    v.Normalize3();
    const RenderVertex q[4] = {Vertex32(p + (u - v) * s, colour), Vertex32(p + (u + v) * s, colour),
                               Vertex32(p - (u + v) * s, colour), Vertex32(p - (u - v) * s, colour)};
    if (CommonRenderDevice* d = ScreenDevice())
        d->DrawPrimitive(Matrix(), nullptr, q, 4, 0x40020042u, 0.0f);
}

void UIDRAW_Nop()
{
}
} // namespace kiv
