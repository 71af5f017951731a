#include "kivMath/SincFilter.h"

#include "kivSys/Assert.h"

#include <cmath>

namespace kiv
{
namespace
{
constexpr float kPiF = 3.14159265f;
// sin(a)/a is taken at this argument instead of 0 (where it is 1 in the limit).
constexpr float kMinSincArgument = 1e-7f;

float Sinc(float a)
{
    if (std::fabs(a) < kMinSincArgument)
        a = kMinSincArgument;
    return std::sin(a) / a;
}
} // namespace

void SincFilter::AddSample(float value)
{
    // The settings come from owners' data: keep every index inside the ring.
    const bool valid = m_ringSize >= 1 && m_ringSize <= kMaxSamples && m_stepDivisor >= 1;
    KIV_ASSERT_MSG(valid, "m_ringSize >= 1 && m_ringSize <= kMaxSamples && m_stepDivisor >= 1");
    const int32 n = m_ringSize < 1 ? 1 : (m_ringSize > kMaxSamples ? (int32)kMaxSamples : m_ringSize);
    const int32 s = m_stepDivisor < 1 ? 1 : m_stepDivisor;
    const int32 window = m_windowLength < 0 ? 0 : (m_windowLength > n ? n : m_windowLength);
    if (m_writeIndex < 0 || m_writeIndex >= n)
        m_writeIndex = 0;

    m_samples[m_writeIndex] = value;
    if (++m_writeIndex >= n)
        m_writeIndex = 0;

    // Oldest first: after a wrap that means the end of the ring, then its start.
    float weighted = 0.0f;
    float weights = 0.0f;
    float g = -1.0f;
    const float step = 1.0f / (float)s;
    const float scale = kPiF * (float)m_cutoff;
    for (int32 j = 0; j < window; ++j)
    {
        int32 idx = m_writeIndex - window + j;
        if (idx < 0)
            idx += n;
        const float w = Sinc(scale * g);
        weighted += w * m_samples[idx];
        weights += w;
        g += step;
    }
    if (window > 0)
        m_output = weighted / weights;
}

void SincFilter::Shift(float x)
{
    m_output += x;
    const int32 n = m_ringSize < 0 ? 0 : (m_ringSize > kMaxSamples ? (int32)kMaxSamples : m_ringSize);
    for (int32 i = 0; i < n; ++i)
        m_samples[i] += x;
}
} // namespace kiv
