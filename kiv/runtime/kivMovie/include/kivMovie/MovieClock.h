#pragma once
// kiv::IMovieClock: the time a movie's frames are scheduled against. The
// default reads the engine clock (kiv::SystemClock) and yields the thread
// while waiting; tests register a clock they move by hand. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class IMovieClock
{
public:
    virtual ~IMovieClock() {}
    // Monotonic microseconds.
    virtual uint64 GetMicroseconds() = 0;
    // Gives the processor away while the next frame is not due (Sleep(0)).
    virtual void Yield() = 0;
};

// The registered clock (the engine clock until one is set).
IMovieClock* GetMovieClock();
// Registers `clock` (null: the engine clock again). Not owned. Not to be
// changed while a movie plays.
void SetMovieClock(IMovieClock* clock);
} // namespace kiv
