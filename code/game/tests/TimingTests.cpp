#include "GameLoopHooks.h"
#include "GameTracker.h"
#include "GameValue.h"
#include "GameloopTiming.h"
#include "TimeDilation.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
kiv::uint64 s_fakeNowUs = 0;
kiv::uint64 FakeClock()
{
    return s_fakeNowUs;
}
bool s_fastForwardHeld = false;
bool FastForwardHeld(int action)
{
    return action == 309 && s_fastForwardHeld;
}

class TimingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAMELOOP_ResetTracker(&gameTrackerX);
        TimeDilation::GetInstance()->Reset();
        GameValue_ResetAll();
        s_fakeNowUs = 1000000000ull;
        s_fastForwardHeld = false;
        GameloopTiming::SetClock(&FakeClock);
        GameloopTiming::Reset();
        std::memset(&GetGameLoopHooks(), 0, sizeof(GameLoopHooks));
        GetGameLoopHooks().m_debugActionHeld = &FastForwardHeld;
    }
    void TearDown() override
    {
        std::memset(&GetGameLoopHooks(), 0, sizeof(GameLoopHooks));
        GameloopTiming::SetClock(nullptr);
        GAMELOOP_ResetTracker(&gameTrackerX);
        TimeDilation::GetInstance()->Reset();
    }
    // Runs frames of `us` microseconds each.
    static void Frames(int count, kiv::uint64 us)
    {
        for (int i = 0; i < count; ++i)
        {
            s_fakeNowUs += us;
            GAMELOOP_UpdateTimeMult();
            gameTrackerX.gameTime += kiv::uint32(gameTrackerX.lastLoopTime);
        }
    }
};

TEST_F(TimingTest, FrameTimeTable)
{
    struct Case
    {
        const char* m_what;
        kiv::uint64 m_frameUs;
        int m_frames;
        bool m_decouple;
        kiv::int32 m_selector;
        kiv::int32 m_expectLastLoop;
        float m_expectTimeMult;
    } kCases[] = {
        {"steady 30 Hz", 33333, 12, true, 1, 33, 33333.0f / 33333.332f},
        {"steady 60 Hz", 16667, 12, true, 1, 16, 16667.0f / 33333.332f},
        {"100 ms frames: capped at two frames", 100000, 12, true, 1, 66, 66666.0f / 33333.332f},
        {"fixed step, selector 2 (1.5 x 33 truncated)", 5000, 3, false, 2, 49, 50000.0f / 33333.332f},
        {"fixed step, selector 3", 90000, 3, false, 3, 16, 16667.0f / 33333.332f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_what);
        SetUp();
        gameTrackerX.frameRateSelector = c.m_selector;
        GameloopTiming::SetDecoupled(c.m_decouple);
        Frames(c.m_frames, c.m_frameUs);
        EXPECT_EQ(c.m_expectLastLoop, gameTrackerX.lastLoopTime);
        EXPECT_NEAR(c.m_expectTimeMult, gameTrackerX.timeMult, 1e-5f);
        EXPECT_FLOAT_EQ(gameTrackerX.timeMult * 4096.0f, gameTrackerX.timeMultFixed);
        GameloopTiming::SetDecoupled(true);
    }
}

TEST_F(TimingTest, OneLongFrameCountsASixthInTheAverage)
{
    Frames(6, 30000);
    Frames(1, 90000);
    EXPECT_EQ(40000u, gameTrackerX.frameMicroseconds);
}

// Regression: a stall of 2^32 us or more wrapped into a tiny frame and its
// ring sum wrapped on the next frame.
TEST_F(TimingTest, HugeStallIsClampedNotWrapped)
{
    Frames(6, 33333);
    Frames(1, (1ull << 32) + 5); // a debugger break of 72 minutes
    EXPECT_EQ(66, gameTrackerX.lastLoopTime);
    const kiv::uint32 afterStall = gameTrackerX.frameMicroseconds;
    EXPECT_GT(afterStall, 33333u);
    Frames(1, 33333);
    EXPECT_GE(gameTrackerX.frameMicroseconds, 33333u);
    EXPECT_LE(gameTrackerX.frameMicroseconds, 1000000u);
    EXPECT_EQ(66, gameTrackerX.lastLoopTime);
}

TEST_F(TimingTest, HeldWorldAndResumeAtTheSelectorRate)
{
    Frames(6, 33333);
    gameTrackerX.gameFlags |= GameTracker::kGameFlagWorldHeld;
    Frames(2, 500000);
    EXPECT_FLOAT_EQ(0.5f, gameTrackerX.timeMult);
    EXPECT_EQ(16, gameTrackerX.lastLoopTime);
    gameTrackerX.gameFlags &= ~GameTracker::kGameFlagWorldHeld;
    gameTrackerX.frameRateSelector = 3;
    Frames(1, 200000);
    EXPECT_EQ(16, gameTrackerX.lastLoopTime);
    EXPECT_NEAR(16667.0f / 33333.332f, gameTrackerX.timeMult, 1e-5f);
}

TEST_F(TimingTest, FastForwardAndPlayTime)
{
    Frames(6, 33333); // fill the ring
    gameTrackerX.gameType = 1;
    Frames(6, 33333);
    const kiv::uint32 played = gameTrackerX.playTimeTotal;
    EXPECT_EQ(6u * 33u, played);
    s_fastForwardHeld = true;
    Frames(1, 33333);
    EXPECT_NEAR(8.0f * 33333.0f / 33333.332f, gameTrackerX.timeMult, 1e-4f);
    s_fastForwardHeld = false;
    // No play time in pause mode or other game types.
    gameTrackerX.gameMode = GTF_MODE_PAUSE;
    Frames(3, 33333);
    EXPECT_EQ(played + 33u, gameTrackerX.playTimeTotal);
    gameTrackerX.gameMode = GTF_MODE_RUNNING;
    gameTrackerX.gameType = 2;
    Frames(3, 33333);
    EXPECT_EQ(played + 33u, gameTrackerX.playTimeTotal);
    const kiv::uint32 loopBefore = gameTrackerX.loopTimeTotal;
    Frames(900, 33333); // loop time still counts
    EXPECT_EQ(loopBefore + 900u * 33u, gameTrackerX.loopTimeTotal);
}

TEST_F(TimingTest, DilationScalesTheWorld)
{
    TimeDilationRequest r;
    r.m_priority = 4;
    r.m_withoutPlayerMultiplier = 0.25f;
    TimeDilation::GetInstance()->AddRequest(r);
    Frames(12, 33333);
    EXPECT_NEAR(0.25f * 33333.0f / 33333.332f, gameTrackerX.timeMult, 1e-4f);
    TimeDilation::GetInstance()->CancelRequest(4, "test");
    Frames(4, 33333);
    EXPECT_NEAR(33333.0f / 33333.332f, gameTrackerX.timeMult, 1e-4f);
}

class TimeDilationTest : public TimingTest
{
protected:
    TimeDilation* m_td = nullptr;
    void SetUp() override
    {
        TimingTest::SetUp();
        m_td = TimeDilation::GetInstance();
    }
    static TimeDilationRequest Request(int priority, float without, float with, bool keep)
    {
        TimeDilationRequest r;
        r.m_priority = priority;
        r.m_withoutPlayerMultiplier = without;
        r.m_withPlayerMultiplier = with;
        r.m_keepActive = keep;
        std::strcpy(r.m_cause, "tester");
        return r;
    }
};

TEST_F(TimeDilationTest, PriorityPauseHidesLowerRequests)
{
    m_td->AddRequest(Request(3, 0.5f, 1.0f, false));
    m_td->Update(0);
    m_td->Update(100);
    EXPECT_FLOAT_EQ(0.5f, m_td->GetWithoutPlayerMultiplier());
    m_td->AddRequest(Request(1, 1.0f, 1.0f, true)); // the pause
    m_td->Update(200);
    m_td->Update(300);
    EXPECT_EQ(1, m_td->GetCurrentRequestIndex());
    EXPECT_FLOAT_EQ(1.0f, m_td->GetWithoutPlayerMultiplier());
    m_td->AddRequest(Request(0, 0.1f, 1.0f, false));
    m_td->Update(400);
    m_td->Update(500);
    EXPECT_EQ(0, m_td->GetCurrentRequestIndex());
    EXPECT_FLOAT_EQ(0.1f, m_td->GetWithoutPlayerMultiplier());
}

TEST_F(TimeDilationTest, EaseIsSymmetric)
{
    m_td->AddRequest(Request(2, 0.0f, 1.0f, false));
    gameTrackerX.gameTime = 0;
    m_td->Update(0);
    m_td->Update(kiv::uint32(33.0f * 0.25f)); // p = 0.25 (8 ms -> p 0.2424)
    const float p = 8.0f / 33.0f;
    EXPECT_NEAR(1.0f - 2.0f * p * p, m_td->GetWithoutPlayerMultiplier(), 1e-5f);
    m_td->Update(33);
    EXPECT_FLOAT_EQ(0.0f, m_td->GetWithoutPlayerMultiplier());
}

// Regression: a ramp whose start time lay in the future was reported and then
// used, its negative progress moving the value the wrong way.
TEST_F(TimeDilationTest, RampFromTheFutureStartsNow)
{
    gameTrackerX.gameTime = 1000; // request time 1000
    m_td->AddRequest(Request(2, 0.5f, 1.0f, false));
    kiv::test::ScopedAssertRecorder asserts;
    m_td->Update(900); // the frame timing's clock is behind the request
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("TIME DILATION: Ramp start time is in the future!"));
#endif
    EXPECT_FLOAT_EQ(1.0f, m_td->GetWithoutPlayerMultiplier());
    m_td->Update(910);
    const float v = m_td->GetWithoutPlayerMultiplier();
    EXPECT_LE(v, 1.0f);
    EXPECT_GE(v, 0.5f);
    m_td->Update(933);
    EXPECT_FLOAT_EQ(0.5f, m_td->GetWithoutPlayerMultiplier());
}

TEST_F(TimeDilationTest, LeftOnIsDroppedAfterThirtySecondsExceptInGameType3)
{
    struct Case
    {
        kiv::int32 m_gameType;
        bool m_dropped;
    } kCases[] = {{1, true}, {3, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_gameType);
        m_td->Reset();
        gameTrackerX.gameType = c.m_gameType;
        gameTrackerX.gameTime = 0;
        m_td->AddRequest(Request(5, 0.5f, 1.0f, false));
        m_td->Update(0);
        // Placing it again keeps the activate time.
        gameTrackerX.gameTime = 20000;
        m_td->AddRequest(Request(5, 0.6f, 1.0f, false));
        m_td->Update(20000);
        kiv::test::ScopedAssertRecorder asserts;
        m_td->Update(30000);
        m_td->Update(30100);
        EXPECT_EQ(c.m_dropped ? int(TimeDilation::kNoRequest) : 5, m_td->GetCurrentRequestIndex());
#if KIV_DEVELOPMENT
        EXPECT_EQ(c.m_dropped, asserts.Contains("Time Dilation was left on by tester"));
#endif
    }
}

TEST_F(TimeDilationTest, InstanceTimeRunsAtThePlayersRate)
{
    m_td->AddRequest(Request(2, 0.5f, 1.0f, false));
    m_td->Update(0);
    m_td->Update(100);
    gameTrackerX.SetTimeMult(0.5f);
    m_td->BeginInstanceTime("hero");
    EXPECT_FLOAT_EQ(1.0f, gameTrackerX.timeMult);
    m_td->EndInstanceTime();
    EXPECT_FLOAT_EQ(0.5f, gameTrackerX.timeMult);
    m_td->AddExempt(4, 99);
    EXPECT_TRUE(m_td->IsExempt(4, 99));
    EXPECT_FALSE(m_td->IsExempt(4, 98));
}

class RumbleTargets : public IGameValueTargets
{
public:
    void SetSoundVolume(int, int) override {}
    void SetShellSetting(int, float) override {}
    void SetSaveOption(int id, int value) override { m_lastOption[id] = value; }
    void SetVibration(bool on) override { m_vibration = on; }
    void PlayTestRumble(int, int, int) override { ++m_rumbles; }
    bool ApplyInputConfig(int) override { return true; }
    void SetLanguage(int text, int voice) override
    {
        m_text = text;
        m_voice = voice;
    }
    void SetInputMapperOption(int, bool) override {}
    int m_rumbles = 0;
    bool m_vibration = false;
    int m_lastOption[64] = {};
    int m_text = -1;
    int m_voice = -1;
};

TEST(GameValueTest, DefaultsAndApplyEffects)
{
    GameValue_ResetAll();
    EXPECT_FLOAT_EQ(128.0f, GameValue_Get(1));
    EXPECT_FLOAT_EQ(-1.0f, GameValue_Get(10));
    EXPECT_FLOAT_EQ(10.0f, GameValue_Get(45));
    RumbleTargets targets;
    GameValue_SetTargets(&targets);
    GameValue_Set(15, 1.0f, true);
    GameValue_Set(15, 1.0f, true);
    EXPECT_EQ(1, targets.m_rumbles); // only when the value changes
    EXPECT_TRUE(targets.m_vibration);
    GameValue_Set(15, 0.0f, true);
    EXPECT_FALSE(targets.m_vibration);
    GameValue_Set(12, 3.0f, true);
    EXPECT_EQ(1, targets.m_lastOption[12]);
    GameValue_Set(44, 11.0f, true);
    EXPECT_EQ(11, targets.m_text);
    EXPECT_EQ(0, targets.m_voice);
    GameValue_Set(38, 77.0f, false);
    EXPECT_FLOAT_EQ(77.0f, GameValue_Get(38));
    GameValue_SetTargets(nullptr);
    kiv::test::ScopedAssertRecorder asserts;
    GameValue_Set(53, 1.0f, true);
    EXPECT_FLOAT_EQ(0.0f, GameValue_Get(-1));
    GameValue_ResetAll();
}
} // namespace
