#include "kivAnim/SplineComponent.h"

namespace kiv
{
void SplineComponent::Advance(float seconds)
{
    m_time += seconds * m_speed * float(m_direction);
    if (m_time < 0.0f)
        m_time = 0.0f;
    if (m_endTime > 0.0f && m_time > m_endTime)
        m_time = m_endTime;
}
} // namespace kiv
