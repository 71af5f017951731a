#pragma once
// kiv::Matrix: four rows of four floats (64 bytes, 16-byte aligned), each row a
// kiv::Vector3. Vectors are row vectors:
//   point p     -> p.x*row0 + p.y*row1 + p.z*row2 + row3
//   direction d -> d.x*row0 + d.y*row1 + d.z*row2
// Rows 0..2 are the images of the X, Y and Z axes (w 0); row 3 is the
// translation (w 1). Element (r, c) is lane c of row r.
//
// Rotations are right-handed: about Z, (1,0,0) -> (cos a, sin a, 0); about X,
// (0,1,0) -> (0, cos a, sin a); about Y, (0,0,1) -> (sin a, 0, cos a).
//
// No error returns. A singular matrix inverts to non-finite elements: callers
// check with IsFinite.

#include "kivMath/Quat.h"
#include "kivMath/Vector3.h"

namespace kiv
{
class alignas(16) Matrix
{
public:
    // The identity.
    constexpr Matrix()
        : m_row{Vector3(1.0f, 0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f, 0.0f),
                Vector3(0.0f, 0.0f, 0.0f, 1.0f)}
    {
    }
    constexpr Matrix(const Vector3& r0, const Vector3& r1, const Vector3& r2, const Vector3& r3) : m_row{r0, r1, r2, r3} {}

    static const Matrix& Identity();

    // Row i (0..3); asserts "row >= 0 && row <= 3".
    const Vector3& GetRow(int row) const;
    Vector3& Row(int row);
    void SetRow(int row, const Vector3& v) { Row(row) = v; }
    // Element (row, col); asserts "row >= 0 && row <= 3" and "col >= 0 && col <= 3".
    float Get(int row, int col) const;
    float& Element(int row, int col);
    float operator()(int row, int col) const { return Get(row, col); }
    float& operator()(int row, int col) { return Element(row, col); }

    const Vector3& GetTranslation() const { return m_row[3]; }
    // Row 3 = (t.x, t.y, t.z, 1).
    void SetTranslation(const Vector3& t) { m_row[3] = Vector3(t.x, t.y, t.z, 1.0f); }

    void SetIdentity() { *this = Matrix(); }
    // The four rows verbatim.
    void SetRows(const Vector3& r0, const Vector3& r1, const Vector3& r2, const Vector3& r3);
    // Rows 0..2 from the axes with w = 0, row 3 from t with w = 1.
    void SetAxesAndTranslation(const Vector3& ax, const Vector3& ay, const Vector3& az, const Vector3& t);
    // Identity 3x3, row 3 = (t, 1).
    void BuildTranslation(const Vector3& t);
    // Identity, then PostScale(s).
    void BuildScale(const Vector3& s);
    // Lanes x, y, z of all four rows times s.x, s.y, s.z (w lanes untouched);
    // the copying form writes the scaled matrix to `out` (which may be this).
    void PostScale(const Vector3& s);
    void PostScale(const Vector3& s, Matrix& out) const;
    // Row 0 times s.x, row 1 times s.y, row 2 times s.z, all four lanes of the
    // row; the 3x3 form scales x, y, z only. Row 3 is kept.
    void ScaleRows(const Vector3& s);
    void ScaleRows3x3(const Vector3& s);

    // Post-multiplies by a rotation about the axis: every row (translation
    // included) is rotated as kiv::Vector3::RotateAboutX/Y/Z does.
    void RotateX(float sine, float cosine);
    void RotateY(float sine, float cosine);
    void RotateZ(float sine, float cosine);
    void RotateX(float angle) { RotateX(std::sin(angle), std::cos(angle)); }
    void RotateY(float angle) { RotateY(std::sin(angle), std::cos(angle)); }
    void RotateZ(float angle) { RotateZ(std::sin(angle), std::cos(angle)); }

    // Static-order rotation (x, y, z of `angles`, radians): X applied first, then
    // Y, then Z; row 3 = (0, 0, 0, 1). Three zero angles give the exact identity.
    void BuildRotationXYZ(const Vector3& angles);
    // Rotating-order rotation: identity, then RotateZ, RotateY, RotateX by the
    // angles, so Z applies first. Three zero angles give the exact identity.
    void BuildRotationZYX(const Vector3& angles);
    // RotateZ, RotateY, RotateX applied to this matrix as it is.
    void RotateZYX(const Vector3& angles);

    // Rotation rows from a unit quaternion; w of rows 0..2 = 0; row 3 = (0,0,0,1)
    // or (t, 1).
    void SetRotationFromQuat(const Quat& q);
    void SetFromQuatAndTranslation(const Quat& q, const Vector3& t);
    // BuildRotationXYZ(angles), then row 3 = (t, 1).
    void SetFromEulerAndTranslation(const Vector3& angles, const Vector3& t);

    // Perspective projection: the camera looks down its -Z axis, clip w = -z,
    // depth runs 0 (near) to 1 (far). fovY in radians.
    void BuildPerspective(float fovY, float aspect, float zNear, float zFar);

    // Full 4x4 transpose into `out` (which may be this).
    void Transpose(Matrix& out) const;
    // Transposed 3x3 into `out`; w of rows 0..2 = 0, row 3 = (0,0,0,1).
    void Transpose3x3(Matrix& out) const;
    // Inverse of a rigid transform (rotation + translation only) into `out`.
    void InvertOrthonormal(Matrix& out) const;
    // Copy with the w column forced to (0,0,0,1), then the general inverse.
    void AffineInverse(Matrix& out) const;

    // row0 x row1 . row2.
    float Determinant3x3() const;
    // Cofactor expansion along the first column.
    float Determinant4x4() const;

    // All 16 elements neither NaN nor infinite.
    bool IsFinite() const;
    // Each row exactly the matching unit axis.
    bool IsIdentity() const;
    // Off-diagonal |m| <= 2^-14 and diagonal |m - 1| <= 2^-14.
    bool IsNearIdentity() const;

    // p.x*row0 + p.y*row1 + p.z*row2 + row3 (the result's w is row3.w for w-0 axes).
    Vector3 TransformPoint(const Vector3& p) const;
    // d.x*row0 + d.y*row1 + d.z*row2.
    Vector3 TransformVector(const Vector3& d) const;
    // v.x*row0 + v.y*row1 + v.z*row2 + v.w*row3 (homogeneous).
    Vector3 Transform4(const Vector3& v) const;

    Matrix& operator+=(const Matrix& b);
    Matrix& operator-=(const Matrix& b);

private:
    Vector3 m_row[4];
};
static_assert(sizeof(Matrix) == 64 && alignof(Matrix) == 16, "Matrix is four vector rows");

// out = the transform that applies b first, then a:
//   row i of out = b[i][0]*row0(a) + b[i][1]*row1(a) + b[i][2]*row2(a) + b[i][3]*row3(a).
// out may alias a or b.
void MatrixMultiply(Matrix& out, const Matrix& a, const Matrix& b);
// The same over the 3x3 parts; w of rows 0..2 = 0, row 3 = (0,0,0,1).
void MatrixMultiply3x3(Matrix& out, const Matrix& a, const Matrix& b);
// All 16 elements times s.
void MatrixScale(Matrix& out, const Matrix& m, float s);
void MatrixScale(Matrix& out, float s, const Matrix& m);
// Element-wise.
void MatrixAdd(Matrix& out, const Matrix& a, const Matrix& b);
void MatrixSubtract(Matrix& out, const Matrix& a, const Matrix& b);
// General inverse: adjugate times 1/determinant in single precision. The
// determinant is not tested: a singular matrix gives non-finite elements.
void MatrixInverse(Matrix& out, const Matrix& m);
// The same inverse by the SIMD pairwise-product scheme over the transposed
// source; agrees with MatrixInverse to within float rounding.
void MatrixInverseSimd(Matrix& out, const Matrix& m);

// Exact over all 16 elements.
bool operator==(const Matrix& a, const Matrix& b);
bool operator!=(const Matrix& a, const Matrix& b);

extern const Matrix g_identityMatrix;
} // namespace kiv

#include "kivMath/MatrixInlines.h"
