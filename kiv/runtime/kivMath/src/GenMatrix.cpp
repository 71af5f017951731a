#include "kivMath/GenMatrix.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cmath>
#include <utility>

namespace kiv
{
namespace
{
// Registers the tag during start-up, not on first use by some frame.
const uint32 s_tagAtStartup = GenMatrix::GetMemTag();

Allocator* Heap()
{
    return Alloc::GetDefaultAllocator();
}

float s_outOfRange = 0.0f;
} // namespace

uint32 GenMatrix::GetMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivMath/GENERICMATRIX");
    return s_tag;
}

GenMatrix::GenMatrix(uint32 rows, uint32 cols) : m_rows(0), m_cols(0), m_data(nullptr)
{
    KIV_UNUSED(s_tagAtStartup);
    Resize(rows, cols);
}

GenMatrix::GenMatrix(const GenMatrix& other) : m_rows(0), m_cols(0), m_data(nullptr)
{
    CopyFrom(other);
}

GenMatrix::GenMatrix(GenMatrix&& other) noexcept : m_rows(other.m_rows), m_cols(other.m_cols), m_data(other.m_data)
{
    other.m_rows = 0;
    other.m_cols = 0;
    other.m_data = nullptr;
}

GenMatrix& GenMatrix::operator=(const GenMatrix& other)
{
    if (this != &other)
    {
        Free();
        CopyFrom(other);
    }
    return *this;
}

GenMatrix& GenMatrix::operator=(GenMatrix&& other) noexcept
{
    if (this != &other)
    {
        Free();
        std::swap(m_rows, other.m_rows);
        std::swap(m_cols, other.m_cols);
        std::swap(m_data, other.m_data);
    }
    return *this;
}

GenMatrix::~GenMatrix()
{
    Free();
}

bool GenMatrix::Allocate(uint32 rows, uint32 cols)
{
    m_data = static_cast<float**>(KIV_ALLOC(Heap(), rows * sizeof(float*), GetMemTag()));
    if (!KIV_VERIFY(m_data != nullptr))
        return false;
    m_rows = rows;
    m_cols = cols;
    for (uint32 r = 0; r < rows; ++r)
        m_data[r] = nullptr;
    for (uint32 r = 0; r < rows; ++r)
    {
        m_data[r] = static_cast<float*>(KIV_ALLOC(Heap(), cols * sizeof(float), GetMemTag()));
        if (!KIV_VERIFY(m_data[r] != nullptr))
        {
            Free();
            return false;
        }
    }
    return true;
}

void GenMatrix::Free()
{
    if (m_data)
    {
        for (uint32 r = 0; r < m_rows; ++r)
            KIV_FREE(Heap(), m_data[r]);
        KIV_FREE(Heap(), m_data);
    }
    m_data = nullptr;
    m_rows = 0;
    m_cols = 0;
}

void GenMatrix::SetIdentityPattern()
{
    for (uint32 r = 0; r < m_rows; ++r)
        for (uint32 c = 0; c < m_cols; ++c)
            m_data[r][c] = (r == c) ? 1.0f : 0.0f;
}

void GenMatrix::CopyFrom(const GenMatrix& other)
{
    if (other.IsEmpty() || !Allocate(other.m_rows, other.m_cols))
        return;
    for (uint32 r = 0; r < m_rows; ++r)
        for (uint32 c = 0; c < m_cols; ++c)
            m_data[r][c] = other.m_data[r][c];
}

void GenMatrix::Resize(uint32 rows, uint32 cols)
{
    KIV_ASSERT_MSG(rows > 0 && cols > 0, "rows > 0 && cols > 0");
    Free();
    if (rows == 0 || cols == 0)
        return;
    // Sizes beyond this overflow the 32-bit byte counts.
    if (!KIV_VERIFY(rows < 0x10000000u && cols < 0x10000000u))
        return;
    if (Allocate(rows, cols))
        SetIdentityPattern();
}

float GenMatrix::Get(int row, int col) const
{
    const bool inRange = row >= 0 && col >= 0 && row < (int)m_rows && col < (int)m_cols;
    KIV_ASSERT_MSG(inRange, "row >= 0 && col >= 0 && row < (int)mRows && col < (int)mCols");
    return inRange ? m_data[row][col] : 0.0f;
}

float& GenMatrix::Element(int row, int col)
{
    const bool inRange = row >= 0 && col >= 0 && row < (int)m_rows && col < (int)m_cols;
    KIV_ASSERT_MSG(inRange, "row >= 0 && col >= 0 && row < (int)mRows && col < (int)mCols");
    if (!inRange)
    {
        s_outOfRange = 0.0f;
        return s_outOfRange;
    }
    return m_data[row][col];
}

void GenMatrix::Transpose()
{
    if (IsEmpty())
        return;
    GenMatrix t(m_cols, m_rows);
    if (t.IsEmpty())
        return;
    for (uint32 r = 0; r < m_rows; ++r)
        for (uint32 c = 0; c < m_cols; ++c)
            t.m_data[c][r] = m_data[r][c];
    *this = std::move(t);
}

void GenMatrix::Add(const GenMatrix& other)
{
    const bool same = m_cols == other.m_cols && m_rows == other.m_rows;
    KIV_ASSERT_MSG(same, "mCols == other.mCols && mRows == other.mRows");
    if (!same)
        return;
    for (uint32 r = 0; r < m_rows; ++r)
        for (uint32 c = 0; c < m_cols; ++c)
            m_data[r][c] += other.m_data[r][c];
}

GenMatrix GenMatrix::Add(const GenMatrix& m1, const GenMatrix& m2)
{
    const bool same = m1.m_cols == m2.m_cols && m1.m_rows == m2.m_rows;
    KIV_ASSERT_MSG(same, "m1.mCols == m2.mCols && m1.mRows == m2.mRows");
    GenMatrix out(m1);
    if (same)
        out.Add(m2);
    return out;
}

void GenMatrix::Multiply(GenMatrix& out, const GenMatrix& m1, const GenMatrix& m2)
{
    const bool fits = m1.m_cols == m2.m_rows;
    KIV_ASSERT_MSG(fits, "m1.mCols == m2.mRows");
    const bool outFits = out.m_rows == m1.m_rows && out.m_cols == m2.m_cols && &out != &m1 && &out != &m2;
    KIV_ASSERT_MSG(outFits, "out.mRows == m1.mRows && out.mCols == m2.mCols");
    if (!fits || !outFits)
        return;
    const uint32 n = m1.m_cols;
    for (uint32 r = 0; r < out.m_rows; ++r)
    {
        const float* a = m1.m_data[r];
        for (uint32 c = 0; c < out.m_cols; ++c)
        {
            // Four terms per step, each added in turn: the same order as a
            // plain loop over k.
            float sum = 0.0f;
            uint32 k = 0;
            for (; k + 4 <= n; k += 4)
            {
                sum += a[k] * m2.m_data[k][c];
                sum += a[k + 1] * m2.m_data[k + 1][c];
                sum += a[k + 2] * m2.m_data[k + 2][c];
                sum += a[k + 3] * m2.m_data[k + 3][c];
            }
            for (; k < n; ++k)
                sum += a[k] * m2.m_data[k][c];
            out.m_data[r][c] = sum;
        }
    }
}

GenMatrix GenMatrix::Multiply(const GenMatrix& m1, const GenMatrix& m2)
{
    GenMatrix out(m1.m_rows, m2.m_cols);
    if (!out.IsEmpty())
        Multiply(out, m1, m2);
    return out;
}

void GenMatrix::Multiply(const GenMatrix& other)
{
    const bool fits = m_cols == other.m_rows;
    KIV_ASSERT_MSG(fits, "m1.mCols == m2.mRows");
    if (!fits)
        return;
    *this = Multiply(*this, other);
}

void GenMatrix::Scale(GenMatrix& out, const GenMatrix& m, float s)
{
    const bool same = out.m_rows == m.m_rows && out.m_cols == m.m_cols;
    KIV_ASSERT_MSG(same, "mCols == other.mCols && mRows == other.mRows");
    if (!same)
        return;
    for (uint32 r = 0; r < m.m_rows; ++r)
        for (uint32 c = 0; c < m.m_cols; ++c)
            out.m_data[r][c] = m.m_data[r][c] * s;
}

GenMatrix GenMatrix::Scale(const GenMatrix& m, float s)
{
    GenMatrix out(m);
    out.Scale(s);
    return out;
}

void GenMatrix::Scale(float s)
{
    Scale(*this, *this, s);
}
} // namespace kiv
