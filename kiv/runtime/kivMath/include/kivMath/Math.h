#pragma once
// Scalar math of the engine: constants, checked square roots and clamps, the
// approximate float comparison used by the math tests, and the fast arc tangent
// used for Euler-angle extraction.
//
// All functions are single precision. The checked functions assert in the
// development build; when execution continues past a failed check they still
// return the plain result (for example the square root of a negative is NaN).

#include "kivSys/Assert.h"
#include "kivSys/Types.h"

#include <cmath>

namespace kiv
{
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
// Smallest positive normal float: squared lengths at or below it cannot be normalised.
constexpr float kMinNormalFloat = 1.1754944e-38f;
// 2^-14: the tolerance of the near-identity and near-zero tests.
constexpr float kMathEpsilon14 = 6.1035156e-5f;
// Tolerance of ApproxEqual.
constexpr float kApproxEqualTolerance = 1e-5f;

inline float Abs(float x)
{
    return std::fabs(x);
}

// Square root. x must be >= 0 (asserts "x >= 0.f").
inline float Sqrt(float x)
{
    KIV_ASSERT_MSG(x >= 0.f, "x >= 0.f");
    return std::sqrt(x);
}

// Exact 1/sqrt(x). x must be > 0 (asserts "x > 0.f").
inline float RecipSqrt(float x)
{
    KIV_ASSERT_MSG(x > 0.f, "x > 0.f");
    return 1.0f / std::sqrt(x);
}

// max(minVal, min(x, maxVal)); requires minVal <= maxVal (asserts). A NaN x
// yields maxVal, so a NaN never passes through a clamp.
inline float ClampChecked(float x, float minVal, float maxVal)
{
    KIV_ASSERT_MSG(minVal <= maxVal, "minVal <= maxVal");
    const float upper = (x < maxVal) ? x : maxVal; // NaN < maxVal is false: maxVal
    return (minVal > upper) ? minVal : upper;
}

// True when a and b differ by at most 1e-5 (strictly less than 1e-5 when a >= b).
inline bool ApproxEqual(float a, float b)
{
    if (a >= b)
        return (a - b) < kApproxEqualTolerance;
    return (b - a) <= kApproxEqualTolerance;
}

// Floating remainder of x / y with the sign of x (fmod).
inline float FMod(float x, float y)
{
    return std::fmod(x, y);
}

// atan2(y, x) by a degree-15 polynomial; absolute error below about 1e-6 rad.
// (0, 0) yields 0. The sign of a zero x counts: atan2(+0, -0) is pi.
float FastAtan2(float y, float x);
} // namespace kiv
