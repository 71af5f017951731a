#include "kivObjects/DebugPrimitives.h"

#include "kivRender/debug/DebugDraw.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
DebugDraw* Canvas()
{
    return DebugDraw::GetInstance();
}

void Frame(const Vector3& centre, Matrix& out)
{
    out = Matrix();
    out.SetTranslation(centre);
}
} // namespace

bool DP_Obj::IsVisible() const
{
    return Canvas()->IsSphereVisible(m_centre, Radius());
}

DP_Text::DP_Text(const Vector3& at, uint32 colour, const char* text) : DP_Obj(at, colour)
{
    std::strncpy(m_text, text ? text : "", sizeof(m_text) - 1);
    m_text[sizeof(m_text) - 1] = '\0';
}

void DP_Text::Draw() const
{
    Canvas()->DrawText(m_centre, m_colour, m_text);
}

float DP_Segment::Radius() const
{
    const Vector3 d = m_to - m_centre;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void DP_Segment::Draw() const
{
    Canvas()->DrawLine(m_centre, m_to, m_colour);
}

void DP_Vector::Draw() const
{
    DP_Segment::Draw();
    Canvas()->DrawSphere(m_to, 0.5f, m_colour);
}

void DP_Sphere::Draw() const
{
    Canvas()->DrawSphere(m_centre, m_size, m_colour);
}

void DP_Cube::Draw() const
{
    const Vector3 h(m_size, m_size, m_size, 0.0f);
    Canvas()->DrawAABB(m_centre - h, m_centre + h, m_colour);
}

float DP_Box::Radius() const
{
    const Vector3& h = m_halfExtent;
    return std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
}

void DP_Box::Draw() const
{
    Canvas()->DrawAABB(m_centre - m_halfExtent, m_centre + m_halfExtent, m_colour);
}

void DP_Cone::Draw() const
{
    Matrix f;
    Frame(m_centre, f);
    DebugShapes::DrawCircle(m_centre, f, m_radius, m_colour);
    Canvas()->DrawLine(m_centre + Vector3(m_radius, 0.0f, 0.0f, 0.0f), m_centre + Vector3(0.0f, 0.0f, m_height, 0.0f),
                          m_colour);
    Canvas()->DrawLine(m_centre - Vector3(m_radius, 0.0f, 0.0f, 0.0f), m_centre + Vector3(0.0f, 0.0f, m_height, 0.0f),
                          m_colour);
}

void DP_Cylinder::Draw() const
{
    Matrix f;
    Frame(m_centre, f);
    const Vector3 top = m_centre + Vector3(0.0f, 0.0f, m_height, 0.0f);
    DebugShapes::DrawCircle(m_centre, f, m_radius, m_colour);
    DebugShapes::DrawCircle(top, f, m_radius, m_colour);
    Canvas()->DrawLine(m_centre + Vector3(m_radius, 0.0f, 0.0f, 0.0f), top + Vector3(m_radius, 0.0f, 0.0f, 0.0f),
                          m_colour);
}

void DP_Capsule::Draw() const
{
    const Vector3 top = m_centre + Vector3(0.0f, 0.0f, m_height, 0.0f);
    Canvas()->DrawSphere(m_centre, m_radius, m_colour);
    Canvas()->DrawSphere(top, m_radius, m_colour);
    Canvas()->DrawLine(m_centre, top, m_colour);
}

void DP_Wedge::Draw() const
{
    const Vector3 a = m_centre, b = m_centre + Vector3(m_radius, 0.0f, 0.0f, 0.0f);
    const Vector3 c = m_centre + Vector3(0.0f, 0.0f, m_height, 0.0f);
    Canvas()->DrawLine(a, b, m_colour);
    Canvas()->DrawLine(b, c, m_colour);
    Canvas()->DrawLine(c, a, m_colour);
}

void DP_Axes::Draw() const
{
    Canvas()->DrawAxes(m_frame, m_size);
}

void DP_Quat::Draw() const
{
    Matrix m;
    m.SetFromQuatAndTranslation(m_quat, m_centre);
    Canvas()->DrawAxes(m, m_size);
}

void DP_Parabola::Draw() const
{
    const int32 steps = 16;
    Vector3 previous = m_centre;
    for (int32 k = 1; k <= steps; ++k)
    {
        const float t = m_seconds * float(k) / float(steps);
        const Vector3 p = m_centre + m_velocity * t + Vector3(0.0f, 0.0f, -0.5f * m_gravity * t * t, 0.0f);
        Canvas()->DrawLine(previous, p, m_colour);
        previous = p;
    }
}

DP_Checkpts::DP_Checkpts(const Vector3& centre) : DP_Obj(centre, 0xFFFFFFFFu), m_count(0)
{
    // The debug draw's defaults: reached, current and pending points.
    m_colours[0] = 0xFF00FF00u;
    m_colours[1] = 0xFFFFFF00u;
    m_colours[2] = 0xFFFF0000u;
}

bool DP_Checkpts::Add(const Vector3& point)
{
    if (m_count >= kMaxPoints)
        return false;
    m_points[m_count++] = point;
    return true;
}

void DP_Checkpts::Draw() const
{
    for (uint32 i = 0; i < m_count; ++i)
    {
        const uint32 colour = m_colours[i == 0 ? 0 : (i + 1 == m_count ? 2 : 1)];
        Canvas()->DrawSphere(m_points[i], 1.0f, colour);
        if (i > 0)
            Canvas()->DrawLine(m_points[i - 1], m_points[i], colour);
    }
}

void DebugShapes::DrawCircle(const Vector3& centre, const Matrix& frame, float radius, uint32 colour)
{
    const Vector3& x = frame.GetRow(0);
    const Vector3& y = frame.GetRow(1);
    Vector3 previous = centre + x * radius;
    for (int32 k = 1; k <= 12; ++k)
    {
        const float a = 6.2831853f * float(k) / 12.0f;
        const Vector3 p = centre + x * (radius * std::cos(a)) + y * (radius * std::sin(a));
        Canvas()->DrawLine(previous, p, colour);
        previous = p;
    }
}

void DebugShapes::DrawMatrixAxes(const Vector3& position, const Matrix* rotation, float length)
{
    Matrix m = rotation ? *rotation : Matrix();
    m.SetTranslation(position);
    Canvas()->DrawAxes(m, length);
}
} // namespace kiv
