#include "kivMath/Matrix.h"

#include "kivMath/VectorConstants.h"

namespace kiv
{
void Matrix::BuildScale(const Vector3& s)
{
    SetIdentity();
    PostScale(s);
}

void Matrix::ScaleRows(const Vector3& s)
{
    m_row[0] *= s.x;
    m_row[1] *= s.y;
    m_row[2] *= s.z;
}

void Matrix::ScaleRows3x3(const Vector3& s)
{
    const float k[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i)
    {
        m_row[i].x *= k[i];
        m_row[i].y *= k[i];
        m_row[i].z *= k[i];
    }
}

void Matrix::BuildRotationXYZ(const Vector3& angles)
{
    // Zero angles must give the exact identity; sin/cos of 0 are exact, so the
    // closed formula already does.
    const float sx = std::sin(angles.x), cx = std::cos(angles.x);
    const float sy = std::sin(angles.y), cy = std::cos(angles.y);
    const float sz = std::sin(angles.z), cz = std::cos(angles.z);
    m_row[0] = Vector3(cy * cz, cy * sz, -sy, 0.0f);
    m_row[1] = Vector3(sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f);
    m_row[2] = Vector3(cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f);
    m_row[3] = VecConst::kAxisW;
}

void Matrix::RotateZYX(const Vector3& angles)
{
    RotateZ(angles.z);
    RotateY(angles.y);
    RotateX(angles.x);
}

void Matrix::BuildRotationZYX(const Vector3& angles)
{
    SetIdentity();
    RotateZYX(angles);
}

void Matrix::SetRotationFromQuat(const Quat& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m_row[0] = Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
    m_row[1] = Vector3(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    m_row[2] = Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f);
    m_row[3] = VecConst::kAxisW;
}

void Matrix::SetFromQuatAndTranslation(const Quat& q, const Vector3& t)
{
    SetRotationFromQuat(q);
    SetTranslation(t);
}

void Matrix::SetFromEulerAndTranslation(const Vector3& angles, const Vector3& t)
{
    BuildRotationXYZ(angles);
    SetTranslation(t);
}

void Matrix::BuildPerspective(float fovY, float aspect, float zNear, float zFar)
{
    const float e = zNear * std::tan(fovY * 0.5f);
    const float depth = zFar - zNear;
    m_row[0] = Vector3(zNear / (e * aspect), 0.0f, 0.0f, 0.0f);
    m_row[1] = Vector3(0.0f, zNear / e, 0.0f, 0.0f);
    m_row[2] = Vector3(0.0f, 0.0f, -zFar / depth, -1.0f);
    m_row[3] = Vector3(0.0f, 0.0f, -zFar * zNear / depth, 0.0f);
}

void Matrix::Transpose(Matrix& out) const
{
    __m128 r0 = m_row[0].Get128(), r1 = m_row[1].Get128(), r2 = m_row[2].Get128(), r3 = m_row[3].Get128();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out.m_row[0].Set128(r0);
    out.m_row[1].Set128(r1);
    out.m_row[2].Set128(r2);
    out.m_row[3].Set128(r3);
}

void Matrix::Transpose3x3(Matrix& out) const
{
    Matrix t;
    Transpose(t);
    const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (int i = 0; i < 3; ++i)
        out.m_row[i].Set128(_mm_and_ps(t.m_row[i].Get128(), mask));
    out.m_row[3] = VecConst::kAxisW;
}

void Matrix::InvertOrthonormal(Matrix& out) const
{
    const Vector3 t = m_row[3];
    const Vector3 translation(-Dot3Scalar(t, m_row[0]), -Dot3Scalar(t, m_row[1]), -Dot3Scalar(t, m_row[2]), 1.0f);
    Transpose3x3(out);
    out.m_row[3] = translation;
}

void Matrix::AffineInverse(Matrix& out) const
{
    Matrix m = *this;
    for (int i = 0; i < 3; ++i)
        m.m_row[i].w = 0.0f;
    m.m_row[3].w = 1.0f;
    MatrixInverse(out, m);
}

float Matrix::Determinant3x3() const
{
    return Dot3Scalar(Cross3(m_row[0], m_row[1]), m_row[2]);
}

float Matrix::Determinant4x4() const
{
    // Expansion along column 0: sum of m[r][0] * (-1)^r * minor(r, 0).
    float det = 0.0f;
    for (int r = 0; r < 4; ++r)
    {
        int rows[3];
        for (int i = 0, k = 0; i < 4; ++i)
            if (i != r)
                rows[k++] = i;
        const Vector3& a = m_row[rows[0]];
        const Vector3& b = m_row[rows[1]];
        const Vector3& c = m_row[rows[2]];
        // Minor over columns 1..3.
        const float minor = a.y * (b.z * c.w - b.w * c.z) - a.z * (b.y * c.w - b.w * c.y) + a.w * (b.y * c.z - b.z * c.y);
        det += ((r & 1) ? -1.0f : 1.0f) * m_row[r].x * minor;
    }
    return det;
}

bool Matrix::IsFinite() const
{
    for (int i = 0; i < 4; ++i)
        if (!m_row[i].IsFinite4())
            return false;
    return true;
}

bool Matrix::IsIdentity() const
{
    return m_row[0] == VecConst::kAxisX && m_row[1] == VecConst::kAxisY && m_row[2] == VecConst::kAxisZ &&
           m_row[3] == VecConst::kAxisW;
}

bool Matrix::IsNearIdentity() const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const float target = (r == c) ? 1.0f : 0.0f;
            // NaN fails the comparison, so it counts as beyond the tolerance.
            if (!(std::fabs((&m_row[r].x)[c] - target) <= kMathEpsilon14))
                return false;
        }
    return true;
}

void MatrixMultiply3x3(Matrix& out, const Matrix& a, const Matrix& b)
{
    const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 a0 = _mm_and_ps(a.GetRow(0).Get128(), mask);
    const __m128 a1 = _mm_and_ps(a.GetRow(1).Get128(), mask);
    const __m128 a2 = _mm_and_ps(a.GetRow(2).Get128(), mask);
    __m128 r[3];
    for (int i = 0; i < 3; ++i)
    {
        const __m128 bi = b.GetRow(i).Get128();
        r[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(0, 0, 0, 0)), a0),
                                     _mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(1, 1, 1, 1)), a1)),
                          _mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(2, 2, 2, 2)), a2));
    }
    for (int i = 0; i < 3; ++i)
        out.Row(i).Set128(r[i]);
    out.Row(3) = VecConst::kAxisW;
}

void MatrixScale(Matrix& out, const Matrix& m, float s)
{
    for (int i = 0; i < 4; ++i)
        out.Row(i) = m.GetRow(i) * s;
}

void MatrixScale(Matrix& out, float s, const Matrix& m)
{
    MatrixScale(out, m, s);
}

void MatrixAdd(Matrix& out, const Matrix& a, const Matrix& b)
{
    for (int i = 0; i < 4; ++i)
        out.Row(i) = a.GetRow(i) + b.GetRow(i);
}

void MatrixSubtract(Matrix& out, const Matrix& a, const Matrix& b)
{
    for (int i = 0; i < 4; ++i)
        out.Row(i) = a.GetRow(i) - b.GetRow(i);
}
} // namespace kiv
