#include "kivSys/Stopwatch.h"

#include "kivSys/SystemClock.h"

namespace kiv
{
void Stopwatch::Update(uint64 now)
{
    m_accumulated += now - m_last;
    m_last = now;
}

void Stopwatch::Start()
{
    if (m_running)
        return;
    m_last = SystemClock::GetTicks();
    m_running = 1;
}

uint64 Stopwatch::Read()
{
    if (m_running)
        Update(SystemClock::GetTicks());
    return m_accumulated;
}

void Stopwatch::Stop()
{
    if (!m_running)
        return;
    Update(SystemClock::GetTicks());
    m_running = 0;
}

uint64 Stopwatch::ReadAndReset()
{
    const uint64 total = Read();
    m_running = 0;
    m_accumulated = 0;
    return total;
}

uint64 Stopwatch::ReadAndRestart()
{
    // One counter reading both ends the old span and starts the new one, so no
    // time falls between them.
    uint64 total = m_accumulated;
    const uint64 now = SystemClock::GetTicks();
    if (m_running)
        total += now - m_last;
    m_accumulated = 0;
    m_last = now;
    m_running = 1;
    return total;
}


float Stopwatch::ElapsedSeconds()
{
    if (!m_running)
        return 0.0f;
    Update(SystemClock::GetTicks());
    return float(double(m_accumulated) / double(SystemClock::GetCounterFrequency()));
}
} // namespace kiv
