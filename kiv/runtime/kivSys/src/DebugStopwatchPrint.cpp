// Ad-hoc profiling prints: time between two calls, in milliseconds, on standard
// output. Development aids only; each keeps one stamp for the process.
#include "kivSys/DebugTimer.h"

#include "kivSys/SystemClock.h"
#include "platform/Clock.h"

#include <cstdio>

namespace kiv
{
namespace
{
struct PrintStamp
{
    uint32 m_stamp;
    bool m_used;
};

PrintStamp s_stopwatch = {0, false};
PrintStamp s_frameStopwatch = {0, false};

void PrintSince(PrintStamp& stamp, const char* label, bool reset, const char* resetText, const char* timeFormat)
{
    static const uint32 s_ticksPerMicro = SystemClock::GetTicksPerMicrosecond();
    const uint32 now = platform::ReadTimeStampCounterLow();
    std::fputs(label ? label : "", stdout);
    if (reset || !stamp.m_used)
    {
        std::fputs(resetText, stdout);
    }
    else
    {
        const double ms = double(now - stamp.m_stamp) / double(s_ticksPerMicro) / 1000.0;
        std::printf(timeFormat, ms);
    }
    stamp.m_stamp = now;
    stamp.m_used = true;
}
} // namespace

void DebugStopwatchPrint(const char* label, bool reset)
{
    PrintSince(s_stopwatch, label, reset, " reset timer\n", " time (ms) = %0.2f\n");
}

void DebugFrameStopwatchPrint(const char* label, bool reset)
{
    PrintSince(s_frameStopwatch, label, reset, " reset frame timer\n", " frame time (ms) = %0.2f\n");
}
} // namespace kiv
