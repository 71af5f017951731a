#pragma once
// Inline bodies of kiv::Quat (included by Quat.h only).

namespace kiv
{
inline void Quat::Normalize()
{
    KIV_ASSERT_MSG(CanNormalize4(), "CanNormalize4()");
    const float s = 1.0f / std::sqrt(LengthSq());
    Set128(_mm_mul_ps(Get128(), _mm_set1_ps(s)));
}

inline void Quat::SafeNormalize()
{
    Vector3 v = AsVector();
    v.SafeNormalize4();
    Set128(v.Get128());
}

inline Quat Quat::Inverse() const
{
    const float s = 1.0f / LengthSq();
    return Quat(-x * s, -y * s, -z * s, w * s);
}

inline void QuatMultiply(Quat& out, const Quat& p, const Quat& q)
{
    const float x = p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y;
    const float y = p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z;
    const float z = p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x;
    const float w = p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z;
    out.Set(x, y, z, w);
}

inline Quat operator*(const Quat& p, const Quat& q)
{
    Quat r;
    QuatMultiply(r, p, q);
    return r;
}

inline float QuatDot(const Quat& a, const Quat& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline void RotateVectorByQuat(Vector3& out, const Quat& q, const Vector3& v)
{
    Quat t;
    QuatMultiply(t, q, Quat(v.x, v.y, v.z, 0.0f));
    QuatMultiply(t, t, q.Conjugate());
    out.Set(t.x, t.y, t.z, t.w);
}

inline Vector3 RotateVectorByQuat(const Quat& q, const Vector3& v)
{
    Vector3 r;
    RotateVectorByQuat(r, q, v);
    return r;
}

inline bool operator==(const Quat& a, const Quat& b)
{
    return a.AsVector() == b.AsVector();
}

inline bool operator!=(const Quat& a, const Quat& b)
{
    return !(a == b);
}
} // namespace kiv
