#include "kivRender/common/SunCascades.h"

#include <cmath>

namespace kiv
{
void ComputeSunCascadeBounds(const Vector3& sunDirection, const Matrix& camera, float nearZ, float farZ, float fovY,
                             float aspect, float orthoHalfHeight, Vector3* u, Vector3* v, float* rects)
{
    Vector3 d = sunDirection;
    d.w = 0.0f;
    d.SafeNormalize3();
    Vector3 fwd = camera.GetRow(2);
    fwd.w = 0.0f;
    Vector3 axisU = Cross3(fwd, d);
    axisU.w = 0.0f;
    if (!axisU.CanNormalize3())
    {
        // Looking along the sun: any axis across it.
        axisU = Cross3(std::fabs(d.z) < 0.9f ? Vector3(0, 0, 1, 0) : Vector3(1, 0, 0, 0), d);
        axisU.w = 0.0f;
    }
    axisU.Normalize3();
    Vector3 axisV = Cross3(d, axisU);
    axisV.w = 0.0f;
    *u = axisU;
    *v = axisV;
    const Vector3 right = camera.GetRow(0), up = camera.GetRow(1), eye = camera.GetRow(3);
    const Vector3 axes[2] = {axisU, axisV};
    const float n0 = nearZ > 1e-4f ? nearZ : 1e-4f;
    const float f0 = farZ > n0 ? farZ : n0 + 1.0f;
    const float tanY = fovY > 0.0f ? std::tan(0.5f * fovY) : 0.0f;
    float start = n0;
    for (int i = 1; i <= 4; ++i)
    {
        const float t = float(i) / 4.0f;
        const float end = 0.5f * (n0 * std::pow(f0 / n0, t) + n0 + (f0 - n0) * t);
        float* rect = rects + 4 * (4 - i);  // cascade 3 is the nearest slice
        for (int a = 0; a < 2; ++a)
        {
            // The slice's corners at its two ends, projected on the axis.
            const float ar = Dot3Scalar(axes[a], right), au = Dot3Scalar(axes[a], up), af = Dot3Scalar(axes[a], fwd);
            float lo = 3.4028235e38f, hi = -3.4028235e38f;
            for (int e = 0; e < 2; ++e)
            {
                const float z = e ? end : start;
                const float hy = fovY > 0.0f ? z * tanY : orthoHalfHeight;
                const float hx = hy * aspect;
                const float centre = af * z, half = std::fabs(ar * hx) + std::fabs(au * hy);
                lo = centre - half < lo ? centre - half : lo;
                hi = centre + half > hi ? centre + half : hi;
            }
            const float offset = Dot3Scalar(axes[a], eye);
            rect[2 * a] = lo + offset;
            rect[2 * a + 1] = hi + offset;
        }
        start = end;
    }
}
} // namespace kiv
