#include "kivMath/Quat.h"

#include "kivMath/Matrix.h"

namespace kiv
{
void Quat::SetAxisAngle(const Vector3& axis, float angle)
{
    // Only x, y, z of the axis are normalised, so only they must have a length.
    KIV_ASSERT_MSG(axis.CanNormalize3(), "vAxis.CanNormalize()");
    Vector3 n(axis.x, axis.y, axis.z, 0.0f);
    n.Normalize3();
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    Set(n.x * s, n.y * s, n.z * s, std::cos(half));
}

void Quat::GetAxisAngle(Vector3& axisOut, float& angleOut) const
{
    const float cw = w < -1.0f ? -1.0f : (w > 1.0f ? 1.0f : w);
    const float a = std::acos(cw);
    angleOut = 2.0f * a;
    const float s = std::sin(a);
    if (s != 0.0f)
        axisOut = Vector3(x / s, y / s, z / s, 0.0f);
    else
        axisOut = Vector3();
}

void Quat::SetFromEuler(float angleX, float angleY, float angleZ)
{
    const float hx = angleX * 0.5f, hy = angleY * 0.5f, hz = angleZ * 0.5f;
    const float sx = std::sin(hx), cx = std::cos(hx);
    const float sy = std::sin(hy), cy = std::cos(hy);
    const float sz = std::sin(hz), cz = std::cos(hz);
    // qz * qy * qx: X applies first.
    Set(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
        cx * cy * cz + sx * sy * sz);
}

void Quat::SetFromMatrix(const Matrix& m)
{
    const float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const float m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
    const float m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);
    const float t = m00 + m11 + m22;
    if (t > 0.0f)
    {
        Set(m12 - m21, m20 - m02, m01 - m10, t + 1.0f);
    }
    else
    {
        // Largest diagonal element; the strict comparisons keep the lower index on ties.
        int index = (m00 < m11) ? 1 : 0;
        const float largest = index ? m11 : m00;
        if (m22 > largest)
            index = 2;
        switch (index)
        {
        case 0:
            Set(1.0f + m00 - m11 - m22, m10 + m01, m20 + m02, m12 - m21);
            break;
        case 1:
            Set(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m20 - m02);
            break;
        default:
            Set(m20 + m02, m21 + m12, 1.0f - m00 - m11 + m22, m01 - m10);
            break;
        }
    }
    Normalize();
}
} // namespace kiv
