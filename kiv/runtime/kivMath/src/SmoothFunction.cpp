#include "kivMath/SmoothFunction.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// A window shorter than this holds its newest value: the slopes over it are noise.
constexpr float kMinWindowTime = 0.001f;
} // namespace

SmoothFunction::SmoothFunction()
    : m_totalCount(0), m_capacity(0), m_numSamples(0), m_mode(0), m_values(nullptr), m_intervals(nullptr),
      m_average(0.0f), m_valueSum(0.0f), m_intervalSum(0.0f), m_lastIndex(0), m_nextIndex(0)
{
}

SmoothFunction::~SmoothFunction()
{
    Destroy();
}

bool SmoothFunction::Construct(int32 mode, int32 capacity)
{
    Destroy();
    m_mode = mode;
    if (!KIV_VERIFY(capacity > 0 && capacity < 0x1000000))
        return false;
    Allocator* heap = Alloc::GetDefaultAllocator();
    m_values = static_cast<float*>(KIV_ALLOC(heap, capacity * sizeof(float), kMemTagMisc));
    m_intervals = static_cast<float*>(KIV_ALLOC(heap, capacity * sizeof(float), kMemTagMisc));
    if (!KIV_VERIFY(m_values != nullptr && m_intervals != nullptr))
    {
        Destroy();
        return false;
    }
    for (int32 i = 0; i < capacity; ++i)
    {
        m_values[i] = 0.0f;
        m_intervals[i] = 0.0f;
    }
    m_capacity = capacity;
    m_totalCount = 0;
    m_numSamples = 0;
    m_average = 0.0f;
    m_valueSum = 0.0f;
    m_intervalSum = 0.0f;
    m_lastIndex = 0;
    m_nextIndex = 0;
    return true;
}

void SmoothFunction::Destroy()
{
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (m_values)
        KIV_FREE(heap, m_values);
    if (m_intervals)
        KIV_FREE(heap, m_intervals);
    m_values = nullptr;
    m_intervals = nullptr;
    m_capacity = 0;
    m_totalCount = 0;
    m_numSamples = 0;
    m_average = 0.0f;
    m_valueSum = 0.0f;
    m_intervalSum = 0.0f;
    m_lastIndex = 0;
    m_nextIndex = 0;
}

void SmoothFunction::Reset()
{
    m_totalCount = 0;
    m_numSamples = 0;
    m_average = 0.0f;
    m_valueSum = 0.0f;
    m_lastIndex = 0;
    m_nextIndex = 0;
}

void SmoothFunction::AddSample(float value, float interval)
{
    if (!KIV_VERIFY(m_capacity > 0))
        return;
    ++m_totalCount;
    if (m_numSamples < m_capacity)
        ++m_numSamples;
    m_values[m_nextIndex] = value;
    m_intervals[m_nextIndex] = interval;
    m_lastIndex = m_nextIndex;
    m_nextIndex = (m_nextIndex + 1) % m_capacity;

    KIV_ASSERT_MSG(m_numSamples != 0, "m_numSamples != 0");
    // Recomputed rather than updated incrementally, so rounding never drifts.
    m_valueSum = 0.0f;
    m_intervalSum = 0.0f;
    for (int32 i = 0; i < m_numSamples; ++i)
    {
        m_valueSum += m_values[i];
        m_intervalSum += m_intervals[i];
    }
    m_average = m_valueSum / (float)m_numSamples;
}

float SmoothFunction::Evaluate(float x) const
{
    if (m_numSamples == 0)
        return 0.0f;
    const float newest = m_values[m_lastIndex];
    if (m_intervalSum < kMinWindowTime)
        return newest;
    const int32 oldest = m_nextIndex % m_numSamples;
    switch (m_mode)
    {
    case kModeLinear:
        return newest + x * (newest - m_values[oldest]) / m_intervalSum;
    case kModeMeanSlope:
    {
        // Slopes between consecutive samples, oldest to newest. A sample given
        // with a zero time step has no slope (rather than an infinite one).
        float slopeSum = 0.0f;
        for (int32 i = oldest; i != m_lastIndex; i = (i + 1) % m_numSamples)
        {
            const float dt = m_intervals[i];
            if (dt != 0.0f)
                slopeSum += (m_values[(i + 1) % m_numSamples] - m_values[i]) / dt;
        }
        return (slopeSum / (float)m_numSamples) * (x + m_intervalSum * 0.5f) + m_average;
    }
    default:
        return 0.0f;
    }
}

float SmoothFunction::Blend(float a, float x, float w) const
{
    const float v = Evaluate(x);
    return v + (a - v) * w;
}
} // namespace kiv
