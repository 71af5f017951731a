#include "kivSys/SystemClock.h"

#include "kivSys/Assert.h"
#include "platform/Clock.h"

namespace kiv
{
namespace
{
// Process-wide clock state. GetMicroseconds is a main-thread service, so the
// state is not locked.
struct ClockState
{
    double m_counterTicksPerMicrosecond; // set by Init
    uint64 m_lastRaw;                    // last raw microsecond reading seen by GetMicroseconds
    uint64 m_elapsed;                    // microseconds accumulated since Init
};

ClockState s_clock = {0.0, 0, 0};

const uint64 kMicrosecondsPerSecond = 1000000ull;

// Spin length of the calibration: 10 ms of performance counter. The quotient
// uses 9999 rather than 10000; existing tuning values were taken with it.
const double kCalibrationSeconds = 0.01;
const uint32 kCalibrationDivisor = 9999;
const uint32 kCalibrationFallback = 500;
} // namespace

void SystemClock::Init()
{
    s_clock.m_counterTicksPerMicrosecond = double(platform::GetPerformanceFrequency()) * 1e-6;
    s_clock.m_lastRaw = ReadMicroseconds();
}

uint64 SystemClock::CounterToMicroseconds(uint64 counter, uint64 frequency)
{
    // Split into whole seconds and remainder: the direct product counter * 1e6
    // overflows once the counter passes 2^64 / 1e6 (hours of uptime with a
    // nanosecond counter), which would make time jump backwards.
    const uint64 seconds = counter / frequency;
    const uint64 remainder = counter % frequency;
    return seconds * kMicrosecondsPerSecond + remainder * kMicrosecondsPerSecond / frequency;
}

uint64 SystemClock::ReadMicroseconds()
{
    return CounterToMicroseconds(platform::ReadPerformanceCounter(), platform::GetPerformanceFrequency());
}

uint64 SystemClock::Advance(uint64 rawMicroseconds)
{
    // Only forward steps count; a step backwards loses that interval instead of
    // letting time run backwards, and later readings grow from the new base.
    const int64 delta = int64(rawMicroseconds - s_clock.m_lastRaw);
    s_clock.m_lastRaw = rawMicroseconds;
    if (delta > 0)
        s_clock.m_elapsed += uint64(delta);
    return s_clock.m_elapsed;
}

uint64 SystemClock::GetMicroseconds()
{
    return Advance(ReadMicroseconds());
}

uint64 SystemClock::GetMilliseconds()
{
    return GetMicroseconds() / 1000ull;
}

uint64 SystemClock::GetTicks()
{
    return platform::ReadPerformanceCounter();
}

uint64 SystemClock::GetTicksSince(uint64 start)
{
    return platform::ReadPerformanceCounter() - start;
}

uint64 SystemClock::GetCounterFrequency()
{
    return platform::GetPerformanceFrequency();
}

double SystemClock::GetCounterTicksPerMicrosecond()
{
    return s_clock.m_counterTicksPerMicrosecond;
}

uint32 SystemClock::MeasureTicksPerMicrosecondWith(uint32 tscDelta)
{
    uint32 ticksPerMicro = tscDelta / kCalibrationDivisor;
    KIV_ASSERT(ticksPerMicro != 0);
    if (ticksPerMicro == 0)
        ticksPerMicro = kCalibrationFallback;
    return ticksPerMicro;
}

uint32 SystemClock::MeasureTicksPerMicrosecond()
{
    const uint32 tscStart = platform::ReadTimeStampCounterLow();
    const uint64 frequency = platform::GetPerformanceFrequency();
    const uint64 counterStart = platform::ReadPerformanceCounter();
    const uint64 spin = uint64(double(frequency) * kCalibrationSeconds);
    while (platform::ReadPerformanceCounter() - counterStart < spin)
    {
    }
    const uint32 tscEnd = platform::ReadTimeStampCounterLow();
    return MeasureTicksPerMicrosecondWith(tscEnd - tscStart);
}

uint32 SystemClock::GetTicksPerMicrosecond()
{
    // A function-local static: measured once, by whichever thread asks first.
    static const uint32 s_ticksPerMicro = MeasureTicksPerMicrosecond();
    return s_ticksPerMicro;
}

uint32 SystemClock::TicksToMicroseconds(uint32 ticks)
{
    return ticks / GetTicksPerMicrosecond();
}

uint32 SystemClock::Sleep(uint32 milliseconds)
{
    platform::SleepMilliseconds(milliseconds);
    return 0;
}
} // namespace kiv
