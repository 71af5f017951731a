#include "kivMath/QuatInterp.h"

#include "SimdTrig.h"

namespace kiv
{
const float g_rotationVectorSeriesLimit = 0.5235988f;

namespace
{
// Above this dot product the sine weights lose precision (sin(theta) -> 0), so
// the slerps blend linearly instead.
constexpr float kSlerpLinearDot = 0.99999f;
constexpr float kNearlyEqual = 1e-5f;

float QuatClampUnit(float x)
{
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

Quat Blend(const Quat& a, float wa, const Quat& b, float wb)
{
    return Quat(_mm_add_ps(_mm_mul_ps(a.Get128(), _mm_set1_ps(wa)), _mm_mul_ps(b.Get128(), _mm_set1_ps(wb))));
}

// (sin((1 - t) theta) / s, sin(t theta) / s) with s = sin(theta), or with s
// given: the sine weights of a slerp, the three sines in one SIMD evaluation.
void SineWeights(float theta, float t, float& wa, float& wb)
{
    float lanes[4];
    _mm_storeu_ps(lanes, SimdTrig::Sin4(_mm_setr_ps((1.0f - t) * theta, t * theta, theta, 0.0f)));
    wa = lanes[0] / lanes[2];
    wb = lanes[1] / lanes[2];
}

void ScaledSineWeights(float theta, float t, float scale, float& wa, float& wb)
{
    float lanes[4];
    _mm_storeu_ps(lanes, SimdTrig::Sin4(_mm_setr_ps((1.0f - t) * theta, t * theta, 0.0f, 0.0f)));
    wa = scale * lanes[0];
    wb = scale * lanes[1];
}
} // namespace

void QuatSlerp(Quat& out, const Quat& a, const Quat& bIn, float t)
{
    Quat b = bIn;
    float d = QuatDot(a, b);
    if (d < 0.0f)
    {
        d = -d;
        b = Quat(-b.x, -b.y, -b.z, -b.w);
    }
    if (d == 1.0f)
    {
        out = b;
        return;
    }
    float wa, wb;
    if (d < kSlerpLinearDot)
    {
        SineWeights(SimdTrig::AcosUnit(QuatClampUnit(d)), t, wa, wb);
    }
    else
    {
        wa = 1.0f - t;
        wb = t;
    }
    out = Blend(a, wa, b, wb);
    out.Normalize();
}

void QuatSlerpSetup(QuatSlerpSetupData& setup, const Quat& a, Quat& b)
{
    float d = QuatDot(a, b);
    if (d < 0.0f)
    {
        b = Quat(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    setup.m_dot = d;
    if (d != 1.0f && 1.0f - d > kNearlyEqual)
    {
        setup.m_theta = SimdTrig::AcosUnit(QuatClampUnit(d));
        setup.m_recipSin = 1.0f / std::sin(setup.m_theta);
    }
}

void QuatSlerpWithSetup(Quat& out, const Quat& a, const Quat& b, float t, const QuatSlerpSetupData& setup)
{
    if (setup.m_dot == 1.0f)
    {
        out = b;
        return;
    }
    if (setup.m_dot < kSlerpLinearDot)
    {
        float wa, wb;
        ScaledSineWeights(setup.m_theta, t, setup.m_recipSin, wa, wb);
        out = Blend(a, wa, b, wb);
        return;
    }
    out = Blend(a, 1.0f - t, b, t);
    out.Normalize();
}

void QuatRotateTowards(Quat& out, const Quat& a, const Quat& bIn, float step)
{
    Quat b = bIn;
    float d = QuatDot(a, b);
    if (d < 0.0f)
    {
        b = Quat(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    if (1.0f - d <= kNearlyEqual)
    {
        out = b;
        return;
    }
    const float theta = SimdTrig::AcosUnit(QuatClampUnit(d));
    if (step > theta)
    {
        out = b;
        return;
    }
    const float f = std::fabs(step / theta);
    float sines[4]; // sin((1 - f) theta), sin(f theta), sin(theta)
    _mm_storeu_ps(sines, SimdTrig::Sin4(_mm_setr_ps((1.0f - f) * theta, f * theta, theta, 0.0f)));
    if (std::fabs(sines[2]) < kNearlyEqual)
    {
        out = b;
        return;
    }
    out = Blend(a, sines[0] / sines[2], b, sines[1] / sines[2]);
}

void QuatFromTo(Quat& out, const Vector3& from, const Vector3& to)
{
    if (!(from.LengthSq3() > 0.0f && to.LengthSq3() > 0.0f))
    {
        out.SetIdentity();
        return;
    }
    Vector3 m(from.x, from.y, from.z, 0.0f);
    Vector3 n(to.x, to.y, to.z, 0.0f);
    m.Normalize3();
    n.Normalize3();
    const Vector3 h = (m + n) * 0.5f;
    const Vector3 c = Cross3(m, h);
    Quat q(c.x, c.y, c.z, Dot3Scalar(m, h));
    const float eps = kMathEpsilon14;
    if (std::fabs(q.x) < eps && std::fabs(q.y) < eps && std::fabs(q.z) < eps && std::fabs(q.w) < eps)
    {
        // Opposite vectors: any half turn about an axis perpendicular to `from`.
        if (m.z == 0.0f)
            q.Set(0.0f, 0.0f, 1.0f, 0.0f);
        else if (std::fabs(m.z) > 0.5f)
            q.Set(m.z, 0.0f, -m.x, 0.0f);
        else
            q.Set(m.y, -m.x, 0.0f, 0.0f);
    }
    q.Normalize();
    out = q;
}

void QuatFromRotationVector(Quat& out, const Vector3& v)
{
    const float len = v.Length4();
    if (len > kMinNormalFloat)
    {
        const Vector3 axis = v / len;
        const float s = std::sin(len * 0.5f);
        out.Set(axis.x * s, axis.y * s, axis.z * s, std::cos(len * 0.5f));
    }
    else
    {
        out.SetIdentity();
    }
}

void QuatToRotationVector(Vector3& out, const Quat& qIn)
{
    const Quat q = (qIn.w < 0.0f) ? Quat(-qIn.x, -qIn.y, -qIn.z, -qIn.w) : qIn;
    const float a = std::acos(QuatClampUnit(q.w));
    const float s = std::sin(a);
    if (s > 0.0f)
    {
        const float k = 2.0f * a / s;
        out.Set(q.x * k, q.y * k, q.z * k, 0.0f);
    }
    else
    {
        out = Vector3();
    }
}

void MatrixFromRotationVector(Matrix& out, const Vector3& v)
{
    const float theta2 = v.LengthSq3();
    if (theta2 < 1.0000001e-6f)
    {
        out.SetIdentity();
        return;
    }
    float u, c;
    if (theta2 < g_rotationVectorSeriesLimit * g_rotationVectorSeriesLimit)
    {
        // Series of sin(theta/2)/theta and of cos(theta/2) = sqrt(1 - s^2).
        u = 0.5f - theta2 * (0.020833334f - theta2 / 3840.0f);
        const float s2 = u * u * theta2;
        c = 1.0f - s2 * (0.5f + s2 * (0.125f + 0.0625f * s2));
    }
    else
    {
        const float theta = Sqrt(theta2);
        u = std::sin(theta * 0.5f) / theta;
        c = std::cos(theta * 0.5f);
    }
    out.SetRotationFromQuat(Quat(u * v.x, u * v.y, u * v.z, c));
}
} // namespace kiv
