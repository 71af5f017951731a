#pragma once
// kiv::Stopwatch: accumulates performance-counter time across starts and stops.
// Values are counter ticks (kiv::SystemClock::GetCounterFrequency() per second)
// unless said otherwise. A stopwatch belongs to one thread; a zero-initialised one
// is stopped at 0.

#include "kivSys/Types.h"

namespace kiv
{
class Stopwatch
{
public:
    Stopwatch() : m_running(0), m_accumulated(0), m_last(0) {}

    // Starts from now; a running stopwatch is left alone.
    void Start();
    // When running, adds the time since the last update. Returns the accumulated ticks.
    uint64 Read();
    // When running, updates as Read does and stops.
    void Stop();
    // Returns the updated accumulated ticks, then stops at 0.
    uint64 ReadAndReset();
    // Returns the updated accumulated ticks, then runs again from 0 starting now.
    uint64 ReadAndRestart();
    // When running, updates and returns the accumulated time in seconds; 0 when
    // stopped (even with accumulated time).
    float ElapsedSeconds();

    bool IsRunning() const { return m_running != 0; }

private:
    void Update(uint64 now);

    uint8 m_running;
    uint64 m_accumulated;
    uint64 m_last;
};
} // namespace kiv
