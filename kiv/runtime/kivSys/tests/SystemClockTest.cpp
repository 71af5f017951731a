#include "kivSys/Stopwatch.h"
#include "kivSys/SystemClock.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

namespace kiv
{
struct SystemClockTestAccess
{
    static uint64 Advance(uint64 raw) { return SystemClock::Advance(raw); }
    static uint32 Calibrate(uint32 tscDelta) { return SystemClock::MeasureTicksPerMicrosecondWith(tscDelta); }
    static uint64 ToMicroseconds(uint64 counter, uint64 frequency)
    {
        return SystemClock::CounterToMicroseconds(counter, frequency);
    }
};

namespace
{
TEST(SystemClock, MicrosecondsNeverDecrease)
{
    SystemClock::Init();
    uint64 previous = SystemClock::GetMicroseconds();
    for (int i = 0; i < 10000; ++i)
    {
        const uint64 now = SystemClock::GetMicroseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_LE(SystemClock::GetMilliseconds(), SystemClock::GetMicroseconds() / 1000);
}

TEST(SystemClock, BackwardStepIsAbsorbed)
{
    // Readings a little ahead of the real counter, so that the real readings of
    // other tests afterwards merely add nothing for a few milliseconds.
    const uint64 base = SystemClock::ReadMicroseconds() + 20000;
    const uint64 e0 = SystemClockTestAccess::Advance(base);
    EXPECT_EQ(e0, SystemClockTestAccess::Advance(base)) << "no counter change, same value";
    EXPECT_EQ(e0, SystemClockTestAccess::Advance(base - 5000)) << "5 ms backwards keeps the previous value";
    EXPECT_EQ(e0 + 1000, SystemClockTestAccess::Advance(base - 4000)) << "later readings grow from the new base";
}

TEST(SystemClock, CounterConversionDoesNotOverflow)
{
    struct Case
    {
        uint64 counter;
        uint64 frequency;
        uint64 micros;
    } const kCases[] = {
        {0, 1000000000ull, 0},
        {1999999000ull, 1000000000ull, 1999999},
        {1ull << 62, 1000000000ull, (1ull << 62) / 1000},        // ~146 years of nanoseconds
        {10000000ull * 86400ull * 30ull, 10000000ull, 1000000ull * 86400ull * 30ull}, // 30 days at 10 MHz
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(c.micros, SystemClockTestAccess::ToMicroseconds(c.counter, c.frequency));
    }
}

TEST(SystemClock, CalibrationDividesBy9999AndFallsBackTo500)
{
    EXPECT_EQ(3u, SystemClockTestAccess::Calibrate(3 * 9999));
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(500u, SystemClockTestAccess::Calibrate(9998));
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("ticksPerMicro != 0"));
#endif
}

TEST(SystemClock, TimeStampRateIsKeptAndConverts)
{
    const uint32 rate = SystemClock::GetTicksPerMicrosecond();
    ASSERT_NE(0u, rate);
    EXPECT_EQ(rate, SystemClock::GetTicksPerMicrosecond());
    EXPECT_EQ(7u, SystemClock::TicksToMicroseconds(rate * 7 + rate / 2));
}

TEST(SystemClock, RawTicksMove)
{
    const uint64 start = SystemClock::GetTicks();
    while (SystemClock::GetTicksSince(start) == 0)
    {
    }
    EXPECT_GT(SystemClock::GetTicks(), start);
    EXPECT_EQ(0u, SystemClock::Sleep(0));
}

// Spins until the counter has moved by at least `ticks` past `from`.
void SpinPast(uint64 from, uint64 ticks)
{
    while (SystemClock::GetTicks() - from < ticks)
    {
    }
}

TEST(Stopwatch, StartsStoppedAtZero)
{
    Stopwatch sw;
    EXPECT_FALSE(sw.IsRunning());
    EXPECT_EQ(0u, sw.Read());
    EXPECT_EQ(0.0f, sw.ElapsedSeconds());
}

TEST(Stopwatch, AccumulatesOnlyWhileRunning)
{
    const uint64 ms = SystemClock::GetCounterFrequency() / 1000;
    Stopwatch sw;
    sw.Start();
    const uint64 afterStart = SystemClock::GetTicks();
    SpinPast(afterStart, ms);
    const uint64 first = sw.Read();
    EXPECT_GE(first, ms);
    sw.Stop();
    const uint64 stopped = sw.Read();
    EXPECT_GE(stopped, first);
    SpinPast(SystemClock::GetTicks(), ms);
    EXPECT_EQ(stopped, sw.Read()) << "no time accumulates while stopped";
    EXPECT_EQ(0.0f, sw.ElapsedSeconds()) << "a stopped stopwatch reports 0 s even with time on it";

    sw.Start();
    SpinPast(SystemClock::GetTicks(), ms);
    EXPECT_GE(sw.Read(), stopped + ms) << "a restart adds to what was there";
    EXPECT_GT(sw.ElapsedSeconds(), 0.0f);
}

TEST(Stopwatch, StartWhileRunningChangesNothing)
{
    const uint64 ms = SystemClock::GetCounterFrequency() / 1000;
    Stopwatch sw;
    sw.Start();
    SpinPast(SystemClock::GetTicks(), ms);
    sw.Start(); // had this restarted the span, the result would be far below 1 ms
    sw.Stop();
    EXPECT_GE(sw.Read(), ms);
}

TEST(Stopwatch, ReadAndResetAndRestart)
{
    const uint64 ms = SystemClock::GetCounterFrequency() / 1000;
    Stopwatch sw;
    sw.Start();
    SpinPast(SystemClock::GetTicks(), ms);
    EXPECT_GE(sw.ReadAndReset(), ms);
    EXPECT_FALSE(sw.IsRunning());
    EXPECT_EQ(0u, sw.Read());

    EXPECT_EQ(0u, sw.ReadAndRestart()) << "a stopped, empty stopwatch";
    EXPECT_TRUE(sw.IsRunning());
    SpinPast(SystemClock::GetTicks(), ms);
    const uint64 beforeRestart = SystemClock::GetTicks();
    EXPECT_GE(sw.ReadAndRestart(), ms);
    EXPECT_TRUE(sw.IsRunning());
    const uint64 read = sw.Read();
    EXPECT_LE(read, SystemClock::GetTicks() - beforeRestart) << "counting again from 0, not from the old total";
}
} // namespace
} // namespace kiv
