#include "kivRender/pcshared/PresentPacer.h"

namespace kiv
{
void PresentPacer::SetRefreshRate(uint32 refreshHz)
{
    m_refreshHz = refreshHz;
    m_periodUs = refreshHz ? (1000000u + refreshHz / 2) / refreshHz : 0;
    m_hasLast = false;
}

uint64 PresentPacer::NextWait(uint64 nowUs)
{
    if (!m_periodUs)
        return 0;
    if (!m_hasLast || nowUs >= m_lastUs + 2 * m_periodUs || nowUs < m_lastUs)
    {
        // The first present, one more than a period late, or a clock that went
        // back: show now and count the grid from here.
        m_lastUs = nowUs;
        m_hasLast = true;
        return 0;
    }
    const uint64 next = m_lastUs + m_periodUs;
    m_lastUs = next;
    return next > nowUs ? next - nowUs : 0;
}
} // namespace kiv
