#include "kivMath/DampingFilter.h"

#include "kivSys/Assert.h"

namespace kiv
{
void DampingFilter::Update(float target, float dt)
{
    KIV_ASSERT_MSG(dt > 0.0f, "dt > 0.0f");
    // The filtered value stays where it was when the target moves.
    m_displacement -= target - m_target;
    m_target = target;

    // Implicit (backward) Euler on x'' = -w^2 x - 2 zeta w x': stable for any
    // step length, which matters on long frames.
    const float omega = 6.2831855f * m_frequency;
    const float k = dt * omega * omega;
    m_velocity = (m_velocity - m_displacement * k) / (1.0f + dt * 2.0f * m_dampingRatio * omega + dt * k);
    m_displacement += dt * m_velocity;
}
} // namespace kiv
