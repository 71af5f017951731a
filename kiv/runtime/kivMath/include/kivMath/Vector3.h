#pragma once
// kiv::Vector3: four single-precision lanes x, y, z, w in one 16-byte aligned
// SIMD register's worth of storage. Operations named ...2 use x and y, ...3 use
// x, y and z, ...4 all four lanes. Addition, subtraction and scaling act on all
// four lanes; a cross product yields w = 0.
//
// Points and directions share the type: as a point w is usually 1 (what a
// matrix's translation row produces), as a direction 0. Nothing enforces it.
//
// Plain value type: no state, any thread. Storage must be 16-byte aligned (the
// engine allocators and the stack honour alignas(16)).

#include "kivMath/Math.h"

#include <emmintrin.h>

namespace kiv
{
class alignas(16) Vector3
{
public:
    float x, y, z, w;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector3(float x_, float y_, float z_, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}
    explicit Vector3(__m128 v) { _mm_store_ps(&x, v); }

    __m128 Get128() const { return _mm_load_ps(&x); }
    void Set128(__m128 v) { _mm_store_ps(&x, v); }
    void Set(float x_, float y_, float z_, float w_ = 0.0f)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    static Vector3 Splat(float s) { return Vector3(_mm_set1_ps(s)); }

    // Lane i (0..3); asserts "i >= 0 && i <= 3".
    float operator[](int i) const;
    float& operator[](int i);

    // Sums of squares and their square roots over the named lanes.
    float LengthSq2() const { return x * x + y * y; }
    float LengthSq3() const { return x * x + y * y + z * z; }
    float LengthSq4() const { return x * x + y * y + z * z + w * w; }
    float Length2() const { return std::sqrt(LengthSq2()); }
    float Length3() const { return std::sqrt(LengthSq3()); }
    float Length4() const { return std::sqrt(LengthSq4()); }
    // x*x + y*y + z*z copied into all four lanes.
    Vector3 LengthSq3Splat() const { return Vector3::Splat(LengthSq3()); }

    // True when the squared length over the lanes is finite and greater than
    // the smallest normal float (1.1754944e-38); false for NaN.
    bool CanNormalize2() const { return CanNormalizeSq(LengthSq2()); }
    bool CanNormalize3() const { return CanNormalizeSq(LengthSq3()); }
    bool CanNormalize4() const { return CanNormalizeSq(LengthSq4()); }
    bool CanNormalize() const { return CanNormalize4(); }

    // Fast normalisation: all four lanes times the hardware reciprocal square
    // root estimate (about 12 significant bits, no refinement) of the 3-lane (or
    // 2-lane) squared length. Asserts "v.CanNormalize3()" ("v.CanNormalize2()");
    // a zero vector continues to non-finite lanes.
    void Normalize3();
    void Normalize2();

    // Exact normalisation over the named lanes (all four lanes are scaled); a
    // vector that cannot be normalised becomes all zero.
    void SafeNormalize2();
    void SafeNormalize3();
    void SafeNormalize4();

    // x, y and z all exactly 0.
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    // Every named lane neither NaN nor infinite.
    bool IsFinite2() const { return std::isfinite(x) && std::isfinite(y); }
    bool IsFinite3() const { return IsFinite2() && std::isfinite(z); }
    bool IsFinite4() const { return IsFinite3() && std::isfinite(w); }

    // Copies rotated by an angle in radians (right-handed):
    //   about X (y, z) -> (y cos a - z sin a, z cos a + y sin a)
    //   about Y (x, z) -> (x cos a + z sin a, z cos a - x sin a)
    //   about Z (x, y) -> (x cos a - y sin a, y cos a + x sin a)
    // The other lanes are copied.
    Vector3 RotateAboutX(float angle) const;
    Vector3 RotateAboutY(float angle) const;
    Vector3 RotateAboutZ(float angle) const;
    Vector3 RotateAboutX(const float* angle) const { return RotateAboutX(*angle); }
    Vector3 RotateAboutY(const float* angle) const { return RotateAboutY(*angle); }
    Vector3 RotateAboutZ(const float* angle) const { return RotateAboutZ(*angle); }

    // Copy with z set to 0.
    Vector3 WithZeroZ() const { return Vector3(x, y, 0.0f, w); }
    // x, y from `xy`, z, w from `zw`.
    static Vector3 CombineXYZW(const Vector3& xy, const Vector3& zw) { return Vector3(xy.x, xy.y, zw.z, zw.w); }

    Vector3& operator+=(const Vector3& b);
    Vector3& operator-=(const Vector3& b);
    Vector3& operator*=(float s);
    // Divides all four lanes; asserts "valB != 0".
    Vector3& operator/=(float valB);

private:
    static bool CanNormalizeSq(float sq) { return sq > kMinNormalFloat && sq <= 3.4028235e38f; }
};
static_assert(sizeof(Vector3) == 16 && alignof(Vector3) == 16, "Vector3 is one 16-byte SIMD register");

// Element-wise over all four lanes.
Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a);
Vector3 operator*(const Vector3& a, float s);
Vector3 operator*(float s, const Vector3& a);
// Divides all four lanes by valB; asserts "valB != 0".
Vector3 operator/(const Vector3& a, float valB);
// Lane-by-lane product.
Vector3 MulPerElem(const Vector3& a, const Vector3& b);
// All four lanes of a divided by the scalar held in t (splatted, as Dot3 makes
// it; lane x is used). Asserts "t != KIV_SCALAR_ZERO".
Vector3 DivByScalar(const Vector3& a, const Vector3& t);
Vector3 MinPerElem(const Vector3& a, const Vector3& b);
Vector3 MaxPerElem(const Vector3& a, const Vector3& b);

// x*x' + y*y' + z*z' in all four lanes, and as a scalar.
Vector3 Dot3(const Vector3& a, const Vector3& b);
float Dot3Scalar(const Vector3& a, const Vector3& b);
float Dot4Scalar(const Vector3& a, const Vector3& b);
// (y z' - z y', z x' - x z', x y' - y x', 0).
Vector3 Cross3(const Vector3& a, const Vector3& b);

// Exact equality of all four lanes.
bool operator==(const Vector3& a, const Vector3& b);
bool operator!=(const Vector3& a, const Vector3& b);
// Exact equality of x, y, z of two consecutive vectors a[0], a[1] with b[0], b[1]
// (compares scale/offset pairs against g_unitScaleZeroOffset).
bool IsEqualXYZPair(const Vector3* a, const Vector3* b);
// x < x', y < y' and z < z'.
bool AllLess3(const Vector3& a, const Vector3& b);
// boxMin <= p <= boxMax on x, y and z.
bool IsInsideBox(const Vector3& p, const Vector3& boxMin, const Vector3& boxMax);
// Length of a - b over x, y, z.
float Distance3(const Vector3& a, const Vector3& b);
float DistanceSq3(const Vector3& a, const Vector3& b);

// The unit-scale/zero-offset pair: (1, 1, 1, 0) followed by (0, 0, 0, 0).
extern const Vector3 g_unitScaleZeroOffset[2];
} // namespace kiv

#include "kivMath/Vector3Inlines.h"
