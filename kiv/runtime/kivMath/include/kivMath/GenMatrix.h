#pragma once
// kiv::GenMatrix: a heap-allocated matrix of any size for the small linear
// systems of inverse kinematics and animation fitting — products, transposes,
// inversion through an LUP decomposition and the damped least-squares
// pseudo-inverse.
//
// Storage: an array of row pointers, each row a separate tracked allocation of
// Cols() floats, all under the memory tag "kivMath/GENERICMATRIX". Access is
// row-major: Element(row, col). The matrix owns its rows; copies are deep.
//
// Limits: sizes are >= 1 (asserts). When an allocation fails the matrix is left
// empty (0 x 0) after a verification failure; IsEmpty tells callers. Single
// precision throughout; callers keep the matrices small (joint chains).
// Not thread-safe per object.

#include "kivSys/Types.h"

namespace kiv
{
class GenMatrix
{
public:
    // rows x cols with the identity pattern (1 where row == col, else 0, also
    // for non-square sizes). Asserts "rows > 0 && cols > 0"; a zero size gives
    // an empty matrix.
    GenMatrix(uint32 rows, uint32 cols);
    GenMatrix(const GenMatrix& other);
    GenMatrix(GenMatrix&& other) noexcept;
    GenMatrix& operator=(const GenMatrix& other);
    GenMatrix& operator=(GenMatrix&& other) noexcept;
    ~GenMatrix();

    // Frees the old storage and allocates rows x cols with the identity pattern.
    void Resize(uint32 rows, uint32 cols);

    uint32 Rows() const { return m_rows; }
    uint32 Cols() const { return m_cols; }
    bool IsEmpty() const { return m_data == nullptr; }

    // Both assert "row >= 0 && col >= 0 && row < (int)mRows && col < (int)mCols";
    // out of range, Get returns 0 and Element a scratch float.
    float Get(int row, int col) const;
    float& Element(int row, int col);

    // In place, through a cols x rows temporary.
    void Transpose();

    // this += other; sizes must match (asserts; a mismatch leaves this unchanged).
    void Add(const GenMatrix& other);
    static GenMatrix Add(const GenMatrix& m1, const GenMatrix& m2);

    // m1 x m2 (m1.Rows() x m2.Cols()); asserts "m1.mCols == m2.mRows" (a
    // mismatch gives the identity pattern of the result size). Sums run over
    // k in increasing order in single precision. `out` must already have the
    // result's size and must not be m1 or m2.
    static GenMatrix Multiply(const GenMatrix& m1, const GenMatrix& m2);
    static void Multiply(GenMatrix& out, const GenMatrix& m1, const GenMatrix& m2);
    // this = this x other.
    void Multiply(const GenMatrix& other);

    static GenMatrix Scale(const GenMatrix& m, float s);
    static void Scale(GenMatrix& out, const GenMatrix& m, float s);
    void Scale(float s);

    // In place: L below the diagonal (implied unit diagonal), U on and above.
    // `permutation` receives Rows() entries: row i of the result came from row
    // permutation[i]. A pivot below 1e-6 prints "LUPDecomposition: Singular
    // matrix warning at column %d." to the debug log and goes on. Returns true.
    bool LUPDecomposition(uint32* permutation);

    // In place; asserts "mRows == mCols" (a non-square matrix is left as it is).
    // A zero pivot gives 0 for that component instead of a division, so a
    // singular matrix still yields finite numbers (meaningless ones).
    void Invert();

    // A (rows x cols) becomes (A^T A + lambda^2 I)^-1 A^T (cols x rows).
    void DampedPseudoInverse(float lambda);

    // x = (A^T A)^-1 A^T b: b has A.Rows() entries, x receives A.Cols() floats.
    static void SolveLeastSquares(const GenMatrix& a, const float* b, float* x);

    // The tag all GenMatrix storage is allocated under.
    static uint32 GetMemTag();

private:
    bool Allocate(uint32 rows, uint32 cols);
    void Free();
    void SetIdentityPattern();
    void CopyFrom(const GenMatrix& other);

    uint32 m_rows;
    uint32 m_cols;
    float** m_data;
};
} // namespace kiv
