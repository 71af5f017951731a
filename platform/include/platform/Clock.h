#pragma once
// Clock sources: the processor's time-stamp counter for cheap, fine-grained
// interval measurement, and a monotonic high-resolution counter with a fixed
// frequency for wall-clock intervals.

#include <cstdint>

namespace platform
{
// Reads the processor's time-stamp counter. Cheap (no system call); the rate is
// not known in advance and must be calibrated against the performance counter.
inline uint64_t ReadTimeStampCounter()
{
#if defined(__i386__) || defined(__x86_64__)
    uint32_t lo, hi;
    __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
    return (uint64_t(hi) << 32) | lo;
#else
    return __builtin_readcyclecounter();
#endif
}

// Low 32 bits of the time-stamp counter (what interval code sums modulo 2^32).
inline uint32_t ReadTimeStampCounterLow()
{
    return uint32_t(ReadTimeStampCounter());
}

// The performance counter: monotonic, never jumps with wall-clock changes, counts
// GetPerformanceFrequency() ticks per second from an arbitrary origin.
uint64_t ReadPerformanceCounter();

// Ticks per second of ReadPerformanceCounter(); constant for the process.
uint64_t GetPerformanceFrequency();

// Suspends the calling thread for at least `milliseconds`; 0 only yields the
// processor to another ready thread.
void SleepMilliseconds(uint32_t milliseconds);
} // namespace platform
