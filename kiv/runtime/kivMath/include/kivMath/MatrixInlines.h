#pragma once
// Inline bodies of kiv::Matrix (included by Matrix.h only).

namespace kiv
{
inline const Matrix& Matrix::Identity()
{
    return g_identityMatrix;
}

inline const Vector3& Matrix::GetRow(int row) const
{
    KIV_ASSERT_MSG(row >= 0 && row <= 3, "row >= 0 && row <= 3");
    return m_row[row & 3];
}

inline Vector3& Matrix::Row(int row)
{
    KIV_ASSERT_MSG(row >= 0 && row <= 3, "row >= 0 && row <= 3");
    return m_row[row & 3];
}

inline float Matrix::Get(int row, int col) const
{
    KIV_ASSERT_MSG(row >= 0 && row <= 3, "row >= 0 && row <= 3");
    KIV_ASSERT_MSG(col >= 0 && col <= 3, "col >= 0 && col <= 3");
    return (&m_row[row & 3].x)[col & 3];
}

inline float& Matrix::Element(int row, int col)
{
    KIV_ASSERT_MSG(row >= 0 && row <= 3, "row >= 0 && row <= 3");
    KIV_ASSERT_MSG(col >= 0 && col <= 3, "col >= 0 && col <= 3");
    return (&m_row[row & 3].x)[col & 3];
}

inline void Matrix::SetRows(const Vector3& r0, const Vector3& r1, const Vector3& r2, const Vector3& r3)
{
    m_row[0] = r0;
    m_row[1] = r1;
    m_row[2] = r2;
    m_row[3] = r3;
}

inline void Matrix::SetAxesAndTranslation(const Vector3& ax, const Vector3& ay, const Vector3& az, const Vector3& t)
{
    m_row[0] = Vector3(ax.x, ax.y, ax.z, 0.0f);
    m_row[1] = Vector3(ay.x, ay.y, ay.z, 0.0f);
    m_row[2] = Vector3(az.x, az.y, az.z, 0.0f);
    m_row[3] = Vector3(t.x, t.y, t.z, 1.0f);
}

inline void Matrix::BuildTranslation(const Vector3& t)
{
    SetIdentity();
    SetTranslation(t);
}

inline void Matrix::PostScale(const Vector3& s, Matrix& out) const
{
    const __m128 k = Vector3(s.x, s.y, s.z, 1.0f).Get128();
    for (int i = 0; i < 4; ++i)
        out.m_row[i].Set128(_mm_mul_ps(m_row[i].Get128(), k));
}

inline void Matrix::PostScale(const Vector3& s)
{
    PostScale(s, *this);
}

namespace MatrixDetail
{
// Each row r -> r * kc + swizzle(r) * ks, the swizzle exchanging the two lanes
// in the plane of the rotation.
template <int kShuffle>
inline void RotateRows(Vector3* rows, __m128 kc, __m128 ks)
{
    for (int i = 0; i < 4; ++i)
    {
        const __m128 r = rows[i].Get128();
        const __m128 sw = _mm_shuffle_ps(r, r, kShuffle);
        rows[i].Set128(_mm_add_ps(_mm_mul_ps(r, kc), _mm_mul_ps(sw, ks)));
    }
}
} // namespace MatrixDetail

inline void Matrix::RotateX(float sine, float cosine)
{
    // (y, z) -> (y c - z s, z c + y s)
    MatrixDetail::RotateRows<_MM_SHUFFLE(3, 1, 2, 0)>(m_row, _mm_setr_ps(1.0f, cosine, cosine, 1.0f),
                                                      _mm_setr_ps(0.0f, -sine, sine, 0.0f));
}

inline void Matrix::RotateY(float sine, float cosine)
{
    // (x, z) -> (x c + z s, z c - x s)
    MatrixDetail::RotateRows<_MM_SHUFFLE(3, 0, 1, 2)>(m_row, _mm_setr_ps(cosine, 1.0f, cosine, 1.0f),
                                                      _mm_setr_ps(sine, 0.0f, -sine, 0.0f));
}

inline void Matrix::RotateZ(float sine, float cosine)
{
    // (x, y) -> (x c - y s, y c + x s)
    MatrixDetail::RotateRows<_MM_SHUFFLE(3, 2, 0, 1)>(m_row, _mm_setr_ps(cosine, cosine, 1.0f, 1.0f),
                                                      _mm_setr_ps(-sine, sine, 0.0f, 0.0f));
}

inline Vector3 Matrix::TransformVector(const Vector3& d) const
{
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(d.x), m_row[0].Get128()),
                                           _mm_mul_ps(_mm_set1_ps(d.y), m_row[1].Get128())),
                                _mm_mul_ps(_mm_set1_ps(d.z), m_row[2].Get128()));
    return Vector3(r);
}

inline Vector3 Matrix::TransformPoint(const Vector3& p) const
{
    return Vector3(_mm_add_ps(TransformVector(p).Get128(), m_row[3].Get128()));
}

inline Vector3 Matrix::Transform4(const Vector3& v) const
{
    return Vector3(_mm_add_ps(TransformVector(v).Get128(), _mm_mul_ps(_mm_set1_ps(v.w), m_row[3].Get128())));
}

inline Matrix& Matrix::operator+=(const Matrix& b)
{
    for (int i = 0; i < 4; ++i)
        m_row[i] += b.m_row[i];
    return *this;
}

inline Matrix& Matrix::operator-=(const Matrix& b)
{
    for (int i = 0; i < 4; ++i)
        m_row[i] -= b.m_row[i];
    return *this;
}

inline void MatrixMultiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    // Broadcast each lane of b's row and accumulate the four rows of a. All of
    // a is loaded before out is written, so out may alias either operand.
    const Vector3* ar = &a.GetRow(0);
    const Vector3* br = &b.GetRow(0);
    const __m128 a0 = ar[0].Get128(), a1 = ar[1].Get128();
    const __m128 a2 = ar[2].Get128(), a3 = ar[3].Get128();
    __m128 r[4];
    for (int i = 0; i < 4; ++i)
    {
        const __m128 bi = br[i].Get128();
        const __m128 s0 = _mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(0, 0, 0, 0)), a0);
        const __m128 s1 = _mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(1, 1, 1, 1)), a1);
        const __m128 s2 = _mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(2, 2, 2, 2)), a2);
        const __m128 s3 = _mm_mul_ps(_mm_shuffle_ps(bi, bi, _MM_SHUFFLE(3, 3, 3, 3)), a3);
        r[i] = _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3));
    }
    Vector3* outRows = &out.Row(0);
    for (int i = 0; i < 4; ++i)
        outRows[i].Set128(r[i]);
}

inline bool operator==(const Matrix& a, const Matrix& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.GetRow(i) != b.GetRow(i))
            return false;
    return true;
}

inline bool operator!=(const Matrix& a, const Matrix& b)
{
    return !(a == b);
}
} // namespace kiv
