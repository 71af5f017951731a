// LUP decomposition, inversion and least squares for kiv::GenMatrix.

#include "kivMath/GenMatrix.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cmath>
#include <utility>

namespace kiv
{
namespace
{
// Below this magnitude a pivot makes the decomposition unreliable; it is
// reported but used, as the callers' damped systems rarely hit it exactly.
constexpr float kSingularPivot = 1e-6f;
} // namespace

bool GenMatrix::LUPDecomposition(uint32* permutation)
{
    // Square only: the row swaps and eliminations run over n = Rows() columns.
    if (!KIV_VERIFY(m_rows == m_cols && permutation != nullptr))
        return false;
    const uint32 n = m_rows;
    for (uint32 i = 0; i < n; ++i)
        permutation[i] = i;

    for (uint32 c = 0; c < n; ++c)
    {
        // Partial pivoting: the first row with the strictly largest magnitude.
        uint32 p = c;
        float largest = std::fabs(m_data[c][c]);
        for (uint32 r = c + 1; r < n; ++r)
        {
            const float v = std::fabs(m_data[r][c]);
            if (v > largest)
            {
                largest = v;
                p = r;
            }
        }
        if (largest < kSingularPivot)
            DebugPrintf("LUPDecomposition: Singular matrix warning at column %d.\n", (int)c);

        std::swap(permutation[c], permutation[p]);
        std::swap(m_data[c], m_data[p]); // whole rows: swapping the row pointers

        // A pivot of exactly 0 is the largest magnitude of its column, so the
        // column below it is all zero already and there is nothing to
        // eliminate; dividing would only turn those zeros into NaN and poison
        // every later column.
        if (m_data[c][c] == 0.0f)
            continue;
        for (uint32 r = c + 1; r < n; ++r)
        {
            m_data[r][c] = m_data[r][c] / m_data[c][c];
            for (uint32 k = c + 1; k < n; ++k)
                m_data[r][k] = m_data[r][k] - m_data[c][k] * m_data[r][c];
        }
    }
    return true;
}

void GenMatrix::Invert()
{
    const bool square = m_rows == m_cols;
    KIV_ASSERT_MSG(square, "mRows == mCols");
    if (!square || IsEmpty())
        return;
    const uint32 n = m_rows;

    GenMatrix lu(*this);
    GenMatrix result(n, n);
    Allocator* heap = Alloc::GetDefaultAllocator();
    uint32* perm = static_cast<uint32*>(KIV_ALLOC(heap, n * sizeof(uint32), GetMemTag()));
    float* y = static_cast<float*>(KIV_ALLOC(heap, n * sizeof(float), GetMemTag()));
    float* x = static_cast<float*>(KIV_ALLOC(heap, n * sizeof(float), GetMemTag()));
    const bool ok = !lu.IsEmpty() && !result.IsEmpty() && perm && y && x;
    if (KIV_VERIFY(ok))
    {
        lu.LUPDecomposition(perm);
        float** m = lu.m_data;
        for (uint32 j = 0; j < n; ++j)
        {
            // L y = P e_j (unit diagonal).
            for (uint32 i = 0; i < n; ++i)
            {
                float s = (perm[i] == j) ? 1.0f : 0.0f;
                for (uint32 k = 0; k < i; ++k)
                    s -= m[i][k] * y[k];
                y[i] = s;
            }
            // U x = y; an exactly zero pivot gives 0 rather than a division.
            for (uint32 i = n; i-- > 0;)
            {
                float s = y[i];
                for (uint32 k = i + 1; k < n; ++k)
                    s -= m[i][k] * x[k];
                x[i] = (m[i][i] != 0.0f) ? s / m[i][i] : 0.0f;
            }
            for (uint32 i = 0; i < n; ++i)
                result.m_data[i][j] = x[i];
        }
        *this = std::move(result);
    }
    KIV_FREE(heap, x);
    KIV_FREE(heap, y);
    KIV_FREE(heap, perm);
}

void GenMatrix::DampedPseudoInverse(float lambda)
{
    if (IsEmpty())
        return;
    GenMatrix at(*this);
    at.Transpose();
    GenMatrix ata = Multiply(at, *this); // cols x cols
    const float damping = lambda * lambda;
    for (uint32 i = 0; i < ata.m_rows; ++i)
        ata.m_data[i][i] += damping;
    ata.Invert();
    *this = Multiply(ata, at); // cols x rows
}

void GenMatrix::SolveLeastSquares(const GenMatrix& a, const float* b, float* x)
{
    if (a.IsEmpty() || !KIV_VERIFY(b != nullptr && x != nullptr))
        return;
    GenMatrix pinv(a);
    pinv.DampedPseudoInverse(0.0f);
    for (uint32 r = 0; r < pinv.m_rows; ++r)
    {
        float sum = 0.0f;
        for (uint32 k = 0; k < pinv.m_cols; ++k)
            sum += pinv.m_data[r][k] * b[k];
        x[r] = sum;
    }
}
} // namespace kiv
