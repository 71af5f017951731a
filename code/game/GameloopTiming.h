#pragma once
// Frame timing: once per frame, near the end of the game loop, prepares the
// next frame's time base in gameTrackerX: the measured frame length (an
// average over the last six frames), the simulated frame length (measured
// and capped at two 30 Hz frames, or fixed), the time multipliers with time
// dilation applied, the debug fast-forward key and the play-time counters.

#include "kivSys/Types.h"

// One frame's timing; called only by the game loop.
void GAMELOOP_UpdateTimeMult();

// Constants of the frame timing (microseconds unless named otherwise).
struct GameloopTiming
{
    static constexpr float kFrameMicroseconds30Hz = 33333.332f;
    static constexpr kiv::uint32 kMaxSimulatedFrame = 66666;
    static constexpr kiv::uint32 kMaxAveragedFrame = 1000000;
    static constexpr int kRingSize = 6;
    static constexpr int kFastForwardAction = 309;
    static constexpr float kFastForwardFactor = 8.0f;

    // Starts the ring empty and takes the clock's current reading as the last
    // one (game start-up, and tests).
    static void Reset();
    // The clock the timing reads (null: the engine's monotonic clock). Tests
    // install their own.
    static void SetClock(kiv::uint64 (*microseconds)());
    // Sets the option "Timers/Decouple" (false: fixed steps by the selector).
    static void SetDecoupled(bool on);
};
