#pragma once
// Comparisons shared by the math tests.

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"
#include "kivMath/Vector3.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace test
{
inline ::testing::AssertionResult VecNear(const Vector3& a, const Vector3& b, float tol, int lanes = 4)
{
    for (int i = 0; i < lanes; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return ::testing::AssertionFailure()
                   << "lane " << i << ": (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                   << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QuatNear(const Quat& a, const Quat& b, float tol)
{
    return VecNear(a.AsVector(), b.AsVector(), tol);
}

// Same rotation: q or -q.
inline ::testing::AssertionResult SameRotation(const Quat& a, const Quat& b, float tol)
{
    if (QuatNear(a, b, tol))
        return ::testing::AssertionSuccess();
    return QuatNear(a, Quat(-b.x, -b.y, -b.z, -b.w), tol);
}

inline ::testing::AssertionResult MatNear(const Matrix& a, const Matrix& b, float tol)
{
    for (int r = 0; r < 4; ++r)
    {
        ::testing::AssertionResult row = VecNear(a.GetRow(r), b.GetRow(r), tol);
        if (!row)
            return row << " in row " << r;
    }
    return ::testing::AssertionSuccess();
}

// Plain element-by-element product, the reference for the SIMD one.
inline Matrix ScalarMultiply(const Matrix& a, const Matrix& b)
{
    Matrix out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += b(i, k) * a(k, j);
            out(i, j) = s;
        }
    return out;
}

// A fixed-seed generator of test values (no dependency on the engine's random numbers).
class TestRng
{
public:
    explicit TestRng(uint32 seed) : m_state(seed) {}
    float Next(float lo, float hi)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(m_state >> 8) / 16777216.0f;
    }
    Vector3 NextVector(float lo, float hi, float w = 0.0f) { return Vector3(Next(lo, hi), Next(lo, hi), Next(lo, hi), w); }

private:
    uint32 m_state;
};
} // namespace test
} // namespace kiv
