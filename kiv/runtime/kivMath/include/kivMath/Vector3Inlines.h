#pragma once
// Inline bodies of kiv::Vector3 (included by Vector3.h only).

namespace kiv
{
inline float Vector3::operator[](int i) const
{
    KIV_ASSERT_MSG(i >= 0 && i <= 3, "i >= 0 && i <= 3");
    return (&x)[i & 3];
}

inline float& Vector3::operator[](int i)
{
    KIV_ASSERT_MSG(i >= 0 && i <= 3, "i >= 0 && i <= 3");
    return (&x)[i & 3];
}

inline void Vector3::Normalize3()
{
    KIV_ASSERT_MSG(CanNormalize3(), "v.CanNormalize3()");
    const __m128 r = _mm_rsqrt_ss(_mm_set_ss(LengthSq3()));
    Set128(_mm_mul_ps(Get128(), _mm_shuffle_ps(r, r, 0)));
}

inline void Vector3::Normalize2()
{
    KIV_ASSERT_MSG(CanNormalize2(), "v.CanNormalize2()");
    const __m128 r = _mm_rsqrt_ss(_mm_set_ss(LengthSq2()));
    Set128(_mm_mul_ps(Get128(), _mm_shuffle_ps(r, r, 0)));
}

inline void Vector3::SafeNormalize2()
{
    const float sq = LengthSq2();
    *this = CanNormalizeSq(sq) ? *this * (1.0f / std::sqrt(sq)) : Vector3();
}

inline void Vector3::SafeNormalize3()
{
    const float sq = LengthSq3();
    *this = CanNormalizeSq(sq) ? *this * (1.0f / std::sqrt(sq)) : Vector3();
}

inline void Vector3::SafeNormalize4()
{
    const float sq = LengthSq4();
    *this = CanNormalizeSq(sq) ? *this * (1.0f / std::sqrt(sq)) : Vector3();
}

inline Vector3 Vector3::RotateAboutX(float angle) const
{
    const float s = std::sin(angle), c = std::cos(angle);
    return Vector3(x, y * c - z * s, z * c + y * s, w);
}

inline Vector3 Vector3::RotateAboutY(float angle) const
{
    const float s = std::sin(angle), c = std::cos(angle);
    return Vector3(x * c + z * s, y, z * c - x * s, w);
}

inline Vector3 Vector3::RotateAboutZ(float angle) const
{
    const float s = std::sin(angle), c = std::cos(angle);
    return Vector3(x * c - y * s, y * c + x * s, z, w);
}

inline Vector3& Vector3::operator+=(const Vector3& b)
{
    Set128(_mm_add_ps(Get128(), b.Get128()));
    return *this;
}

inline Vector3& Vector3::operator-=(const Vector3& b)
{
    Set128(_mm_sub_ps(Get128(), b.Get128()));
    return *this;
}

inline Vector3& Vector3::operator*=(float s)
{
    Set128(_mm_mul_ps(Get128(), _mm_set1_ps(s)));
    return *this;
}

inline Vector3& Vector3::operator/=(float valB)
{
    KIV_ASSERT_MSG(valB != 0, "valB != 0");
    Set128(_mm_div_ps(Get128(), _mm_set1_ps(valB)));
    return *this;
}

inline Vector3 operator+(const Vector3& a, const Vector3& b)
{
    return Vector3(_mm_add_ps(a.Get128(), b.Get128()));
}

inline Vector3 operator-(const Vector3& a, const Vector3& b)
{
    return Vector3(_mm_sub_ps(a.Get128(), b.Get128()));
}

inline Vector3 operator-(const Vector3& a)
{
    return Vector3(_mm_sub_ps(_mm_setzero_ps(), a.Get128()));
}

inline Vector3 operator*(const Vector3& a, float s)
{
    return Vector3(_mm_mul_ps(a.Get128(), _mm_set1_ps(s)));
}

inline Vector3 operator*(float s, const Vector3& a)
{
    return a * s;
}

inline Vector3 operator/(const Vector3& a, float valB)
{
    KIV_ASSERT_MSG(valB != 0, "valB != 0");
    return Vector3(_mm_div_ps(a.Get128(), _mm_set1_ps(valB)));
}

inline Vector3 MulPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(_mm_mul_ps(a.Get128(), b.Get128()));
}

inline Vector3 DivByScalar(const Vector3& a, const Vector3& t)
{
    KIV_ASSERT_MSG(t.x != 0.0f, "t != KIV_SCALAR_ZERO");
    return Vector3(_mm_div_ps(a.Get128(), _mm_set1_ps(t.x)));
}

inline Vector3 MinPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(_mm_min_ps(a.Get128(), b.Get128()));
}

inline Vector3 MaxPerElem(const Vector3& a, const Vector3& b)
{
    return Vector3(_mm_max_ps(a.Get128(), b.Get128()));
}

inline float Dot3Scalar(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float Dot4Scalar(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline Vector3 Dot3(const Vector3& a, const Vector3& b)
{
    return Vector3::Splat(Dot3Scalar(a, b));
}

inline Vector3 Cross3(const Vector3& a, const Vector3& b)
{
    // (a.yzx * b.zxy) - (a.zxy * b.yzx); lane w is a.w*b.w - a.w*b.w = 0 for
    // finite input, forced to 0 below so infinities cannot leak a NaN into it.
    const __m128 va = a.Get128(), vb = b.Get128();
    const __m128 aYZX = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYZX = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZXY = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bZXY = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 1, 0, 2));
    Vector3 r(_mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX)));
    r.w = 0.0f;
    return r;
}

inline bool operator==(const Vector3& a, const Vector3& b)
{
    return _mm_movemask_ps(_mm_cmpeq_ps(a.Get128(), b.Get128())) == 0xF;
}

inline bool operator!=(const Vector3& a, const Vector3& b)
{
    return !(a == b);
}

inline bool IsEqualXYZPair(const Vector3* a, const Vector3* b)
{
    const int m0 = _mm_movemask_ps(_mm_cmpeq_ps(a[0].Get128(), b[0].Get128()));
    const int m1 = _mm_movemask_ps(_mm_cmpeq_ps(a[1].Get128(), b[1].Get128()));
    return (m0 & 7) == 7 && (m1 & 7) == 7;
}

inline bool AllLess3(const Vector3& a, const Vector3& b)
{
    return (_mm_movemask_ps(_mm_cmplt_ps(a.Get128(), b.Get128())) & 7) == 7;
}

inline bool IsInsideBox(const Vector3& p, const Vector3& boxMin, const Vector3& boxMax)
{
    const __m128 v = p.Get128();
    const int inside = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(boxMin.Get128(), v), _mm_cmple_ps(v, boxMax.Get128())));
    return (inside & 7) == 7;
}

inline float DistanceSq3(const Vector3& a, const Vector3& b)
{
    return (a - b).LengthSq3();
}

inline float Distance3(const Vector3& a, const Vector3& b)
{
    return (a - b).Length3();
}
} // namespace kiv
