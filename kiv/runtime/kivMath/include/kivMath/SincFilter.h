#pragma once
// kiv::SincFilter: a windowed-sinc low-pass filter over a ring of the latest
// samples. Each AddSample recomputes m_output as the sinc-weighted mean of the
// last m_windowLength samples.
//
// Plain record: owners set m_ringSize (1..100), m_windowLength (1..m_ringSize),
// m_stepDivisor (>= 1: sample spacing is 1/s in the sinc's argument) and
// m_cutoff, and may preset the samples. Out-of-range settings are clamped when
// filtering (and asserted).

#include "kivSys/Types.h"

namespace kiv
{
struct SincFilter
{
    enum
    {
        kMaxSamples = 100,
    };

    float m_output = 0.0f;
    float m_samples[kMaxSamples] = {};
    int32 m_writeIndex = 0;   // slot the next sample goes to
    int32 m_ringSize = 0;     // slots in use, <= kMaxSamples
    int32 m_windowLength = 0; // most recent samples filtered
    int32 m_stepDivisor = 1;
    int32 m_cutoff = 1;

    // Stores the sample and recomputes m_output.
    void AddSample(float value);
    // Adds x to the output and to every sample of the ring, so a tracked value
    // that moves by a constant (a world-origin shift) needs no refiltering.
    void Shift(float x);
};
} // namespace kiv
