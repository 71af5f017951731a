#pragma once
// kiv::Quat: a quaternion x, y, z (vector part), w (scalar part), stored like a
// kiv::Vector3. Unit quaternions are rotations; q and -q are the same rotation.
// The identity is (0, 0, 0, 1).
//
// Products are Hamilton products: p * q applies q first, then p. Rotations are
// right-handed and agree with kiv::Matrix::SetRotationFromQuat.
//
// Plain value type: no state, any thread.

#include "kivMath/Vector3.h"

namespace kiv
{
class Matrix;

class alignas(16) Quat
{
public:
    float x, y, z, w;

    // The identity.
    constexpr Quat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit Quat(__m128 v) { _mm_store_ps(&x, v); }
    explicit Quat(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}

    __m128 Get128() const { return _mm_load_ps(&x); }
    void Set128(__m128 v) { _mm_store_ps(&x, v); }
    void Set(float x_, float y_, float z_, float w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    void SetIdentity() { Set(0.0f, 0.0f, 0.0f, 1.0f); }
    // The four lanes as a vector (no conversion).
    Vector3 AsVector() const { return Vector3(Get128()); }

    float LengthSq() const { return x * x + y * y + z * z + w * w; }
    float Length() const { return std::sqrt(LengthSq()); }
    bool CanNormalize4() const { return AsVector().CanNormalize4(); }
    // Every lane neither NaN nor infinite.
    bool IsFinite() const { return AsVector().IsFinite4(); }

    // Scales to unit length with the exact 1/sqrt. Asserts "CanNormalize4()"; a
    // zero quaternion continues to non-finite lanes.
    void Normalize();
    // As Normalize, but a quaternion that cannot be normalised becomes (0, 0, 0, 0).
    void SafeNormalize();
    // (-x, -y, -z, w) / (x^2 + y^2 + z^2 + w^2); the conjugate of a unit quaternion.
    Quat Inverse() const;
    // (-x, -y, -z, w).
    Quat Conjugate() const { return Quat(-x, -y, -z, w); }

    // Rotation by `angle` radians about `axis` (any length; x, y, z are used).
    // Asserts "vAxis.CanNormalize()" when the axis has no usable length.
    void SetAxisAngle(const Vector3& axis, float angle);
    // angle = 2 acos(w) (w clamped to [-1, 1]) in [0, 2 pi]; axis = (x, y, z) /
    // sin(angle / 2), or the zero vector when that sine is 0 (no rotation).
    void GetAxisAngle(Vector3& axisOut, float& angleOut) const;

    // From static-order Euler angles (X applied first, then Y, then Z), radians:
    // the product qz * qy * qx. Agrees with kiv::Matrix::BuildRotationXYZ.
    void SetFromEuler(float angleX, float angleY, float angleZ);
    void SetFromEuler(const Vector3& angles) { SetFromEuler(angles.x, angles.y, angles.z); }

    // From the rotation part of a matrix (trace method), normalised. The matrix's
    // 3x3 part must be a rotation; scale or shear gives a meaningless result.
    void SetFromMatrix(const Matrix& m);
};
static_assert(sizeof(Quat) == 16 && alignof(Quat) == 16, "Quat shares the vector storage");

// out = p * q (applies q first, then p). out may alias p or q.
void QuatMultiply(Quat& out, const Quat& p, const Quat& q);
Quat operator*(const Quat& p, const Quat& q);
// Four-lane dot product.
float QuatDot(const Quat& a, const Quat& b);
// out = q (v.x, v.y, v.z, 0) q*; w of out is 0 for a unit q. Equals transforming
// v as a direction by the matrix of q. out may alias v.
void RotateVectorByQuat(Vector3& out, const Quat& q, const Vector3& v);
Vector3 RotateVectorByQuat(const Quat& q, const Vector3& v);

bool operator==(const Quat& a, const Quat& b);
bool operator!=(const Quat& a, const Quat& b);
} // namespace kiv

#include "kivMath/QuatInlines.h"
