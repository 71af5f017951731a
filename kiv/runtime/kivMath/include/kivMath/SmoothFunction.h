#pragma once
// kiv::SmoothFunction: a window of the latest timed samples of a value, used to
// extrapolate (predict) the value a short time past the newest sample.
//
// Each sample carries the time step given with it. The window holds at most
// the capacity's samples in a ring; the sums and the average are recomputed
// on every AddSample.
//
// Modes of Evaluate(x), x the time past the newest sample:
//   0: linear extrapolation over the window (newest minus oldest);
//   1: mean slope of the window from its average;
//   any other mode evaluates to 0.
//
// Owns its two arrays (tracked allocations). Not thread-safe per object.

#include "kivSys/Types.h"

namespace kiv
{
class SmoothFunction
{
public:
    enum
    {
        kModeLinear = 0,
        kModeMeanSlope = 1,
    };

    SmoothFunction();
    ~SmoothFunction();
    SmoothFunction(const SmoothFunction&) = delete;
    SmoothFunction& operator=(const SmoothFunction&) = delete;

    // Allocates both arrays of `capacity` floats (>= 1, asserts) and zeroes the
    // counters, sums and indices. Frees earlier arrays. False (and an empty
    // function) when the capacity is invalid or allocation fails.
    bool Construct(int32 mode, int32 capacity);
    // Frees both arrays; the function is empty again. Safe to repeat.
    void Destroy();
    // Forgets the samples: zeroes the total count, the window count, the average,
    // the value sum and both indices (arrays and the interval sum are kept).
    void Reset();

    // Adds a sample taken `interval` seconds after the previous one. Ignored
    // (asserts) before Construct.
    void AddSample(float value, float interval);
    // The predicted value x seconds past the newest sample; 0 without samples;
    // the newest value when the window spans less than 0.001 s.
    float Evaluate(float x) const;
    // Evaluate(x) + (a - Evaluate(x)) * w.
    float Blend(float a, float x, float w) const;

    int32 GetTotalCount() const { return m_totalCount; }
    int32 GetNumSamples() const { return m_numSamples; }
    float GetAverage() const { return m_average; }
    float GetIntervalSum() const { return m_intervalSum; }

private:
    int32 m_totalCount;
    int32 m_capacity;
    int32 m_numSamples;
    int32 m_mode;
    float* m_values;
    float* m_intervals;
    float m_average;
    float m_valueSum;
    float m_intervalSum;
    int32 m_lastIndex;
    int32 m_nextIndex;
};
} // namespace kiv
