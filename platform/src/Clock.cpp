#include "platform/Clock.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace platform
{
namespace
{
const uint64_t kNanosecondsPerSecond = 1000000000ull;
}

uint64_t ReadPerformanceCounter()
{
    // CLOCK_MONOTONIC is immune to settimeofday and NTP steps; its unit is the
    // nanosecond, so the frequency below is exact.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * kNanosecondsPerSecond + uint64_t(ts.tv_nsec);
}

uint64_t GetPerformanceFrequency()
{
    return kNanosecondsPerSecond;
}

void SleepMilliseconds(uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec req;
    req.tv_sec = time_t(milliseconds / 1000);
    req.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // Restart after signals with the remaining time, so the sleep is never short.
    timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}
} // namespace platform
