#pragma once
// Fast trigonometry for the quaternion interpolations, which are otherwise
// bound by the library's acos and sines.
//
// Sin4: four sines at once, for the interpolations that need several sines of
// one angle (a slerp takes sin((1-t) theta), sin(t theta) and sin(theta)).
// Range reduction by the nearest multiple of pi (pi split in three parts, so
// the reduction is exact for |x| up to a few thousand), then the odd Taylor
// polynomial of degree 11 on [-pi/2, pi/2], whose truncation error is below
// 6e-8. Results agree with the library sinf to within about 2e-7 for
// |x| < 100. Not for huge arguments.

#include <emmintrin.h>

namespace kiv
{
namespace SimdTrig
{
inline __m128 Sin4(__m128 x)
{
    // k = nearest integer to x / pi.
    const __m128 k = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(0.31830988618f))));
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(k, _mm_set1_ps(3.140625f)));
    r = _mm_sub_ps(r, _mm_mul_ps(k, _mm_set1_ps(9.67502593994140625e-4f)));
    r = _mm_sub_ps(r, _mm_mul_ps(k, _mm_set1_ps(1.509957990978376432e-7f)));

    const __m128 r2 = _mm_mul_ps(r, r);
    __m128 p = _mm_set1_ps(-2.5052108385e-8f); // -1/11!
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(2.7557319224e-6f));  // 1/9!
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(-1.9841269841e-4f)); // -1/7!
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(8.3333333333e-3f));  // 1/5!
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(-1.6666666667e-1f)); // -1/3!
    p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, r2), r), r);

    // sin(r + k pi) = (-1)^k sin(r): flip the sign bit for odd k.
    const __m128i odd = _mm_slli_epi32(_mm_cvtps_epi32(k), 31);
    return _mm_xor_ps(p, _mm_castsi128_ps(odd));
}

// acos(x) for x in [0, 1] (the dot product of two quaternions on the same
// side): sqrt(1 - x) times a degree-7 polynomial (Abramowitz and Stegun
// 4.4.46, error below 2e-8), so small angles near x = 1 keep their relative
// accuracy. Agrees with the library acosf to within about 3e-7.
inline float AcosUnit(float x)
{
    float p = -0.0012624911f;
    p = p * x + 0.0066700901f;
    p = p * x - 0.0170881256f;
    p = p * x + 0.0308918810f;
    p = p * x - 0.0501743046f;
    p = p * x + 0.0889789874f;
    p = p * x - 0.2145988016f;
    p = p * x + 1.5707963050f;
    const float oneMinus = 1.0f - x;
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(oneMinus > 0.0f ? oneMinus : 0.0f))) * p;
}
} // namespace SimdTrig
} // namespace kiv
