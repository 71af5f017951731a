#pragma once
// The system clock: a monotonic microsecond count since start-up built on the
// performance counter, raw counter readings for intervals, and the calibration
// of the processor's time-stamp counter against it.
//
// Two units appear here: "counter ticks" of the performance counter
// (GetCounterFrequency() per second) and "time-stamp ticks" of the processor's
// time-stamp counter (MeasureTicksPerMicrosecond() per microsecond).

#include "kivSys/Types.h"

namespace kiv
{
class SystemClock
{
public:
    // Stores the counter frequency and takes the first reading as the base of
    // GetMicroseconds. Called once on the main thread at start-up, before any other
    // clock operation (GetMicroseconds counts from 0 until then).
    static void Init();

    // The performance counter converted to microseconds (from its own origin, not
    // from Init); also recorded as the last reading.
    static uint64 ReadMicroseconds();

    // Microseconds since Init, never decreasing: a counter step backwards adds
    // nothing, later readings grow from the new base. Main thread only (the state
    // is updated without a lock); other threads use GetTicks.
    static uint64 GetMicroseconds();
    // GetMicroseconds() / 1000.
    static uint64 GetMilliseconds();

    // The raw performance counter (counter ticks); also kept as the last counter.
    static uint64 GetTicks();
    // The raw counter minus `start` (counter ticks).
    static uint64 GetTicksSince(uint64 start);
    // Counter ticks per second.
    static uint64 GetCounterFrequency();
    // Counter ticks per microsecond, as stored by Init (0 before Init).
    static double GetCounterTicksPerMicrosecond();

    // Time-stamp ticks per microsecond, measured anew on every call: busy-waits
    // 10 ms, so callers measure once and keep the value. A zero measurement asserts
    // and gives 500.
    static uint32 MeasureTicksPerMicrosecond();
    // The first measurement of MeasureTicksPerMicrosecond, taken on first use and
    // kept for the process (thread-safe).
    static uint32 GetTicksPerMicrosecond();
    // Time-stamp `ticks` / GetTicksPerMicrosecond() (32-bit division).
    static uint32 TicksToMicroseconds(uint32 ticks);

    // Suspends the calling thread for `milliseconds` (0 yields); returns 0.
    static uint32 Sleep(uint32 milliseconds);

private:
    // The monotonic accumulation of GetMicroseconds for one raw reading.
    static uint64 Advance(uint64 rawMicroseconds);
    // counter * 1e6 / frequency without overflowing 64 bits.
    static uint64 CounterToMicroseconds(uint64 counter, uint64 frequency);
    static uint32 MeasureTicksPerMicrosecondWith(uint32 tscDelta);

    friend struct SystemClockTestAccess;
};

// The desktop implementation of the clock: the same class, under the name that
// code measuring the time-stamp rate (WinSystemClock::MeasureTicksPerMicrosecond)
// uses.
typedef SystemClock WinSystemClock;
} // namespace kiv
