#pragma once
// The input module's clock: every input time (event timestamps, the input
// system's frame clock, action timers, the mouse smoothing and the emulated
// sticks' timers) is read here, in microseconds since an arbitrary origin. By
// default it is the engine's system clock; tests install a clock they advance
// by hand so that held times and rates are exact.

#include "kivSys/Types.h"

namespace kiv
{
typedef uint64 (*InputClockFunction)();

// Installs a clock (null: the engine's system clock again).
void INPUT_SetClock(InputClockFunction clock);
// Microseconds of the input clock.
uint64 INPUT_GetMicroseconds();
// Milliseconds of the input clock (64 bits).
uint64 INPUT_GetMilliseconds();
// The low 32 bits of the milliseconds: the "tick count" device timestamps carry.
uint32 INPUT_GetTickCount();

// An interval timer on the input clock (seconds between readings).
class InputIntervalTimer
{
public:
    InputIntervalTimer() : m_last(0), m_started(false) {}
    // Seconds since the previous Restart (0 on the first call), then restarts.
    float ElapsedAndRestart();
    // Seconds since the previous Restart without restarting (0 before the first).
    float Elapsed() const;
    void Restart();

private:
    uint64 m_last;
    bool m_started;
};
} // namespace kiv
