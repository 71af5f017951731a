// The general 4x4 inverse, twice: a plain cofactor version that reads as the
// textbook formula, and a SIMD version that computes the same adjugate from
// the transposed source with pairwise products (two cofactor terms per lane).
// Both multiply the adjugate by 1/determinant without testing the determinant:
// a singular matrix yields infinities or NaN, which callers detect with
// Matrix::IsFinite. The tests hold the two versions against each other.

#include "kivMath/Matrix.h"

namespace kiv
{
namespace
{
// Determinant of the 3x3 minor of m that leaves out row `skipRow` and column `skipCol`.
float Minor3(const float m[4][4], int skipRow, int skipCol)
{
    int r[3], c[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != skipRow)
            r[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != skipCol)
            c[k++] = i;
    return m[r[0]][c[0]] * (m[r[1]][c[1]] * m[r[2]][c[2]] - m[r[1]][c[2]] * m[r[2]][c[1]]) -
           m[r[0]][c[1]] * (m[r[1]][c[0]] * m[r[2]][c[2]] - m[r[1]][c[2]] * m[r[2]][c[0]]) +
           m[r[0]][c[2]] * (m[r[1]][c[0]] * m[r[2]][c[1]] - m[r[1]][c[1]] * m[r[2]][c[0]]);
}
} // namespace

void MatrixInverse(Matrix& out, const Matrix& src)
{
    float m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = src.Get(r, c);

    float cof[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cof[r][c] = (((r + c) & 1) ? -1.0f : 1.0f) * Minor3(m, r, c);

    const float det = m[0][0] * cof[0][0] + m[1][0] * cof[1][0] + m[2][0] * cof[2][0] + m[3][0] * cof[3][0];
    const float invDet = 1.0f / det;
    // The adjugate is the transposed cofactor matrix.
    for (int r = 0; r < 4; ++r)
        out.Row(r) = Vector3(cof[0][r] * invDet, cof[1][r] * invDet, cof[2][r] * invDet, cof[3][r] * invDet);
}

void MatrixInverseSimd(Matrix& out, const Matrix& m)
{
    const float* src = &m.GetRow(0).x;
    // Transpose while loading; rows 1 and 3 come out with their halves swapped,
    // which the shuffles below account for.
    __m128 tmp1 = _mm_setzero_ps();
    __m128 row1 = _mm_setzero_ps();
    __m128 row3 = _mm_setzero_ps();
    tmp1 = _mm_loadh_pi(_mm_loadl_pi(tmp1, reinterpret_cast<const __m64*>(src)), reinterpret_cast<const __m64*>(src + 4));
    row1 = _mm_loadh_pi(_mm_loadl_pi(row1, reinterpret_cast<const __m64*>(src + 8)),
                        reinterpret_cast<const __m64*>(src + 12));
    __m128 row0 = _mm_shuffle_ps(tmp1, row1, 0x88);
    row1 = _mm_shuffle_ps(row1, tmp1, 0xDD);
    tmp1 = _mm_loadh_pi(_mm_loadl_pi(tmp1, reinterpret_cast<const __m64*>(src + 2)),
                        reinterpret_cast<const __m64*>(src + 6));
    row3 = _mm_loadh_pi(_mm_loadl_pi(row3, reinterpret_cast<const __m64*>(src + 10)),
                        reinterpret_cast<const __m64*>(src + 14));
    __m128 row2 = _mm_shuffle_ps(tmp1, row3, 0x88);
    row3 = _mm_shuffle_ps(row3, tmp1, 0xDD);

    __m128 minor0, minor1, minor2, minor3;

    tmp1 = _mm_mul_ps(row2, row3);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
    minor0 = _mm_mul_ps(row1, tmp1);
    minor1 = _mm_mul_ps(row0, tmp1);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
    minor0 = _mm_sub_ps(_mm_mul_ps(row1, tmp1), minor0);
    minor1 = _mm_sub_ps(_mm_mul_ps(row0, tmp1), minor1);
    minor1 = _mm_shuffle_ps(minor1, minor1, 0x4E);

    tmp1 = _mm_mul_ps(row1, row2);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
    minor0 = _mm_add_ps(_mm_mul_ps(row3, tmp1), minor0);
    minor3 = _mm_mul_ps(row0, tmp1);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
    minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row3, tmp1));
    minor3 = _mm_sub_ps(_mm_mul_ps(row0, tmp1), minor3);
    minor3 = _mm_shuffle_ps(minor3, minor3, 0x4E);

    tmp1 = _mm_mul_ps(_mm_shuffle_ps(row1, row1, 0x4E), row3);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
    row2 = _mm_shuffle_ps(row2, row2, 0x4E);
    minor0 = _mm_add_ps(_mm_mul_ps(row2, tmp1), minor0);
    minor2 = _mm_mul_ps(row0, tmp1);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
    minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row2, tmp1));
    minor2 = _mm_sub_ps(_mm_mul_ps(row0, tmp1), minor2);
    minor2 = _mm_shuffle_ps(minor2, minor2, 0x4E);

    tmp1 = _mm_mul_ps(row0, row1);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
    minor2 = _mm_add_ps(_mm_mul_ps(row3, tmp1), minor2);
    minor3 = _mm_sub_ps(_mm_mul_ps(row2, tmp1), minor3);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
    minor2 = _mm_sub_ps(_mm_mul_ps(row3, tmp1), minor2);
    minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row2, tmp1));

    tmp1 = _mm_mul_ps(row0, row3);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
    minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row2, tmp1));
    minor2 = _mm_add_ps(_mm_mul_ps(row1, tmp1), minor2);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
    minor1 = _mm_add_ps(_mm_mul_ps(row2, tmp1), minor1);
    minor2 = _mm_sub_ps(minor2, _mm_mul_ps(row1, tmp1));

    tmp1 = _mm_mul_ps(row0, row2);
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0xB1);
    minor1 = _mm_add_ps(_mm_mul_ps(row3, tmp1), minor1);
    minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row1, tmp1));
    tmp1 = _mm_shuffle_ps(tmp1, tmp1, 0x4E);
    minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row3, tmp1));
    minor3 = _mm_add_ps(_mm_mul_ps(row1, tmp1), minor3);

    // Determinant: row 0 of the (transposed) source against its cofactors.
    __m128 det = _mm_mul_ps(row0, minor0);
    det = _mm_add_ps(_mm_shuffle_ps(det, det, 0x4E), det);
    det = _mm_add_ss(_mm_shuffle_ps(det, det, 0xB1), det);
    det = _mm_div_ss(_mm_set_ss(1.0f), det);
    det = _mm_shuffle_ps(det, det, 0x00);

    out.Row(0).Set128(_mm_mul_ps(det, minor0));
    out.Row(1).Set128(_mm_mul_ps(det, minor1));
    out.Row(2).Set128(_mm_mul_ps(det, minor2));
    out.Row(3).Set128(_mm_mul_ps(det, minor3));
}
} // namespace kiv
