#pragma once
// kiv::DampingFilter: a critically or under-damped spring that makes a value
// chase a moving target (cameras, aiming, animation). The filtered value is
// m_target + m_displacement; each update moves the target, then lets the
// spring pull the displacement back towards 0.
//
// Plain record: owners initialise the fields (frequency in cycles per second,
// damping ratio 1 for critical damping, below 1 to overshoot).

#include "kivSys/Types.h"

namespace kiv
{
struct DampingFilter
{
    float m_target;       // target of the last update
    float m_displacement; // filtered value minus the target
    float m_velocity;     // of the displacement, per second
    float m_frequency;    // natural frequency, cycles per second
    float m_dampingRatio;

    // One implicit Euler step of dt seconds towards `target`. Asserts
    // "dt > 0.0f"; a non-positive dt still runs the step.
    void Update(float target, float dt);

    float GetValue() const { return m_target + m_displacement; }
};
static_assert(sizeof(DampingFilter) == 20, "five floats");
} // namespace kiv
