#include "kivInput/InputClock.h"

#include "kivSys/SystemClock.h"

namespace kiv
{
namespace
{
InputClockFunction s_inputClock = nullptr;
} // namespace

void INPUT_SetClock(InputClockFunction clock)
{
    s_inputClock = clock;
}

uint64 INPUT_GetMicroseconds()
{
    return s_inputClock ? s_inputClock() : SystemClock::GetMicroseconds();
}

uint64 INPUT_GetMilliseconds()
{
    return INPUT_GetMicroseconds() / 1000u;
}

uint32 INPUT_GetTickCount()
{
    return uint32(INPUT_GetMilliseconds());
}

float InputIntervalTimer::ElapsedAndRestart()
{
    const float elapsed = Elapsed();
    Restart();
    return elapsed;
}

float InputIntervalTimer::Elapsed() const
{
    if (!m_started)
        return 0.0f;
    const uint64 now = INPUT_GetMicroseconds();
    return now > m_last ? float(double(now - m_last) / 1000000.0) : 0.0f;
}

void InputIntervalTimer::Restart()
{
    m_last = INPUT_GetMicroseconds();
    m_started = true;
}
} // namespace kiv
