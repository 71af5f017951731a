#pragma once
// Euler angles: a kiv::Vector3 with the angles about X, Y and Z in radians in x,
// y and z. Two orders are used:
//   static order (code 0):    X applied first, then Y, then Z
//                             (kiv::Matrix::BuildRotationXYZ);
//   rotating order (code 21): Z applied first, then Y, then X
//                             (kiv::Matrix::BuildRotationZYX).
// Where the order is part of the value, w holds the order code as a 32-bit
// integer (kiv::G2EulerFromMatrix); otherwise w is 0.
//
// Order codes: ((axis * 2 + parity) * 2 + repetition) * 2 + frame.

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"

namespace kiv
{
enum G2EulerAxis
{
    G2Euler_XAxis = 0,
    G2Euler_YAxis = 1,
    G2Euler_ZAxis = 2,
};

constexpr int G2EulerOrder(int axis, int parity, int repetition, int frame)
{
    return ((axis * 2 + parity) * 2 + repetition) * 2 + frame;
}
// X first, even parity, no repetition, static frame.
constexpr int kEulerOrderStatic = G2EulerOrder(G2Euler_XAxis, 0, 0, 0);
// Axis Z, odd parity, no repetition, rotating frame.
constexpr int kEulerOrderRotating = G2EulerOrder(G2Euler_ZAxis, 1, 0, 1);
static_assert(kEulerOrderStatic == 0 && kEulerOrderRotating == 21, "stored Euler order codes");

// Static-order angles of a rotation matrix, the inverse of BuildRotationXYZ
// (fast arc tangent). For |y| < 90 degrees the angles come back to within about
// 1e-5 rad; at y = +-90 degrees z is 0 and x carries the combined rotation.
// out.w = 0.
void MatrixToEuler(Vector3& out, const Matrix& m);
// Rotating-order angles of a rotation matrix, the inverse of BuildRotationZYX
// (library asin and atan2). out.w = 0.
void MatrixToEulerRotating(Vector3& out, const Matrix& m);
// order 0: MatrixToEuler; order 21: MatrixToEulerRotating; the order code is
// stored as an integer in w. Any other order asserts and returns the zero vector.
void G2EulerFromMatrix(Vector3& out, const Matrix& m, int order);
// The order code stored in w by G2EulerFromMatrix.
int G2EulerGetOrder(const Vector3& angles);

// Static-order angles of a unit quaternion (through its matrix). out.w = 0.
void QuatToEuler(Vector3& out, const Quat& q);
// Rotating-order angles of a unit quaternion (through its matrix), with the
// order code (21) in w as G2EulerFromMatrix stores it.
void QuatToEulerRotating(Vector3& out, const Quat& q);

// Static-order angles to the rotating-order angles of the same rotation: in
// place, or into `out` with w = 0.
void EulerStaticToRotating(Vector3& angles);
void EulerStaticToRotating(Vector3& out, const Vector3& angles);
// Rotating-order angles to the static-order angles of the same rotation.
void EulerRotatingToStatic(Vector3& out, const Vector3& angles);

// Rotating-order angles held as a vector with w = 0.
class Euler : public Vector3
{
public:
    constexpr Euler() = default;
    constexpr Euler(float ax, float ay, float az) : Vector3(ax, ay, az, 0.0f) {}
    explicit Euler(const Matrix& m) { SetFromMatrix(m); }

    // Rotating-order angles of the matrix; w = 0.
    void SetFromMatrix(const Matrix& m);
};
static_assert(sizeof(Euler) == 16, "Euler is a vector");
} // namespace kiv
