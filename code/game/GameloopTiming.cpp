#include "GameloopTiming.h"

#include "GameLoopHooks.h"
#include "GameTracker.h"
#include "GameValue.h"
#include "TimeDilation.h"

#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/SystemClock.h"

namespace
{
kiv::Option<bool>& DecoupleOption()
{
    static kiv::Option<bool> s_option("Timers/Decouple", true);
    return s_option;
}

struct GameloopTimingOptions
{
    GameloopTimingOptions()
    {
        DecoupleOption().AddName("decouple");
        DecoupleOption().SetHelp("Game time is decoupled from frame time.");
    }
} s_gameloopTimingOptions;

struct FrameTimerState
{
    kiv::uint64 m_lastReading;
    kiv::uint32 m_ring[GameloopTiming::kRingSize];
    int m_newest;
    bool m_justResumed;
    kiv::uint64 (*m_clock)();
};
FrameTimerState s_frameTimer = {};

kiv::uint64 ReadFrameClock()
{
    return s_frameTimer.m_clock ? s_frameTimer.m_clock() : kiv::SystemClock::GetMicroseconds();
}

// The time since the last reading, taken as the new last reading. A stall
// longer than the longest frame the timing uses (a debugger break, a suspended
// machine) is cut to that frame: a 32-bit length would wrap after 2^32 us
// into a tiny frame, and the ring's sum would wrap on the next frame.
kiv::uint32 TakeFrameLength()
{
    const kiv::uint64 now = ReadFrameClock();
    const kiv::uint64 elapsed = now >= s_frameTimer.m_lastReading ? now - s_frameTimer.m_lastReading : 0;
    s_frameTimer.m_lastReading = now;
    gameTrackerX.lastClockLow = kiv::uint32(now);
    return elapsed > GameloopTiming::kMaxAveragedFrame ? GameloopTiming::kMaxAveragedFrame : kiv::uint32(elapsed);
}

void FixedStepOfSelector(kiv::int32 selector, kiv::uint32* lengthUs, kiv::int32* lastLoopMs)
{
    switch (selector)
    {
    case 2:
        *lengthUs = 50000;
        *lastLoopMs = 50;
        break;
    case 3:
        *lengthUs = 16667;
        *lastLoopMs = 16;
        break;
    default:
        *lengthUs = 33333;
        *lastLoopMs = 33;
        break;
    }
}
} // namespace

void GameloopTiming::Reset()
{
    for (kiv::uint32& e : s_frameTimer.m_ring)
        e = 0;
    s_frameTimer.m_newest = 0;
    s_frameTimer.m_justResumed = false;
    s_frameTimer.m_lastReading = ReadFrameClock();
}

void GameloopTiming::SetClock(kiv::uint64 (*microseconds)())
{
    s_frameTimer.m_clock = microseconds;
}

void GAMELOOP_UpdateTimeMult()
{
    GameTracker& gt = gameTrackerX;
    TimeDilation* td = TimeDilation::GetInstance();
    const GameLoopHooks& hooks = GetGameLoopHooks();
    const float k30Hz = GameloopTiming::kFrameMicroseconds30Hz;

    if (gt.gameFlags & GameTracker::kGameFlagWorldHeld)
    {
        // 1. World held (pause, single step): half-speed nominal frames.
        s_frameTimer.m_justResumed = true;
        gt.lastLoopTime = 16;
        gt.SetTimeMult(0.5f);
        gt.frameMicroseconds = TakeFrameLength();
        gt.actualTimeMult = float(gt.frameMicroseconds) / k30Hz;
    }
    else
    {
        // 2. Measure: the average of the five newest ring entries and this frame.
        const kiv::uint32 raw = TakeFrameLength();
        kiv::uint64 sum = raw;
        for (int i = 0; i < GameloopTiming::kRingSize - 1; ++i)
            sum += s_frameTimer.m_ring[(s_frameTimer.m_newest - i + GameloopTiming::kRingSize) %
                                       GameloopTiming::kRingSize];
        s_frameTimer.m_newest = (s_frameTimer.m_newest + 1) % GameloopTiming::kRingSize;
        s_frameTimer.m_ring[s_frameTimer.m_newest] = raw;
        kiv::uint64 averaged = sum / GameloopTiming::kRingSize;
        if (averaged > GameloopTiming::kMaxAveragedFrame)
            averaged = GameloopTiming::kMaxAveragedFrame;
        gt.frameMicroseconds = kiv::uint32(averaged);
        if (gt.frameRateSelector < 1)
            gt.frameRateSelector = 1;
        if (gt.frameRateSelector > 3)
            gt.frameRateSelector = 3;

        // 3. The simulated frame length.
        kiv::uint32 lengthUs = 0;
        kiv::int32 lastLoopMs = 0;
        if (DecoupleOption().Get())
        {
            if (gt.debugFlags3 & GameTracker::kDebugFlag3MovieCapture)
                FixedStepOfSelector(1, &lengthUs, &lastLoopMs);
            else if (s_frameTimer.m_justResumed)
                FixedStepOfSelector(gt.frameRateSelector, &lengthUs, &lastLoopMs);
            else
                lengthUs = gt.frameMicroseconds < GameloopTiming::kMaxSimulatedFrame ? gt.frameMicroseconds
                                                                                     : GameloopTiming::kMaxSimulatedFrame;
            gt.lastLoopTime = kiv::int32(lengthUs / 1000u);
            gt.SetTimeMult(float(lengthUs) / k30Hz);
            gt.actualTimeMult = gt.timeMult;
            gt.realTimeMult = gt.timeMult;
        }
        else
        {
            FixedStepOfSelector(gt.frameRateSelector, &lengthUs, &lastLoopMs);
            gt.actualTimeMult = float(lengthUs) / k30Hz;
            gt.realTimeMult = gt.actualTimeMult;
            gt.SetTimeMult(float(lengthUs) * (float(gt.fixedStepScale) / 4096.0f) / k30Hz);
            gt.lastLoopTime = kiv::int32(gt.timeMult * 33.0f);
        }

        // 4. A playing cinematic applies its own dilation track.
        bool applyDilation = true;
        if (gt.activeCinematic)
        {
            if (hooks.m_applyCinematicDilation)
                gt.SetTimeMult(hooks.m_applyCinematicDilation(gt.activeCinematic, gt.timeMult));
            applyDilation = hooks.m_cinematicViewToolExists && hooks.m_cinematicViewToolExists();
        }
        // 5. Time dilation of the world.
        if (applyDilation)
        {
            s_frameTimer.m_justResumed = false;
            td->Update(gt.gameTime);
            gt.actualTimeMult *= td->GetWithoutPlayerMultiplier();
            gt.SetTimeMult(gt.timeMult * td->GetWithoutPlayerMultiplier());
            gt.gameClock = (gt.gameClock + kiv::uint32(kiv::int32(gt.timeMult * 4096.0f))) & 0x7FFFFFFFu;
        }
    }

    // 6.
    KIV_ASSERT_MSG(gt.actualTimeMult >= 0.0f, "(&gameTrackerX)->actualTimeMult >= 0");
    if (gt.actualTimeMult < 0.0f)
        gt.actualTimeMult = 0.0f;

    // 7. The player's factor and the debug fast-forward key.
    float factor = gt.activeCinematic ? 1.0f : td->GetWithPlayerMultiplier();
    if (hooks.m_debugActionHeld && hooks.m_debugActionHeld(GameloopTiming::kFastForwardAction))
        factor *= GameloopTiming::kFastForwardFactor;
    if (factor != 1.0f)
    {
        gt.actualTimeMult *= factor;
        gt.SetTimeMult(gt.timeMult * factor);
    }

    // 8.
    gt.timeMultFinal = gt.timeMult;
    gt.timeMultFixed = gt.timeMult * 4096.0f;
    KIV_ASSERT_MSG(gt.timeMult > 0.0001f, "(&gameTrackerX)->timeMult>0.0001f");

    // 9. Play time.
    if ((gt.gameType == 1 || gt.gameType == 8) && gt.gameMode != GTF_MODE_DEBUG && gt.gameMode != GTF_MODE_PAUSE &&
        gt.gameMode != GTF_MODE_DEBUG_PAUSE)
    {
        gt.playMicrosecondsTotal += gt.frameMicroseconds;
        gt.playTimeTotal += kiv::uint32(gt.lastLoopTime);
        const kiv::uint32 seconds = kiv::uint32(gt.playMicrosecondsTotal / 1000000u);
        if (hooks.m_storePlayTimeSeconds)
            hooks.m_storePlayTimeSeconds(seconds);
        GameValue_Set(kGameValuePlayedSeconds, float(seconds), false);
    }

    // 10.
    gt.loopTimeTotal += kiv::uint32(gt.lastLoopTime);
    td->SetSkipUpdate(false);
}

void GameloopTiming::SetDecoupled(bool on)
{
    DecoupleOption().Set(on);
}
