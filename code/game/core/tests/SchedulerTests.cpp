#include "core/CoreSystems.h"
#include "core/GameRenderFrame.h"
#include "core/Scheduler.h"
#include "core/event/EventListener.h"
#include "core/event/EventMsg.h"
#include "core/event/EventSysObjMgr.h"
#include "core/object/ObjMgr.h"

#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#endif

#include "CoreTestSupport.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <vector>

namespace
{
using coretest::EventFixture;

struct FireCounter : EventListener
{
    FireCounter() : EventListener("TimerFired", kiv::uint32(0), nullptr, 0, REGISTERED | IMMEDIATE) {}
    void HandleEvent(const kiv::GlobalEnum&, Msg* msg) override
    {
        m_values.push_back(msg->GetData() ? *static_cast<const kiv::uint32*>(msg->GetData()) : 0u);
    }
    std::vector<kiv::uint32> m_values;
};

class SchedulerTest : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        m_scheduler = Scheduler::GetInstance();
        m_scheduler->Start(0);
        m_scheduler->Start(1);
    }
    void TearDown() override
    {
        Scheduler::Destroy();
        EventFixture::TearDown();
    }
    kiv::int32 ScheduleTimer(kiv::uint32 category, kiv::uint32 fromNow, bool repeat, float rate, kiv::uint32 value)
    {
        ScheduledEvent ev;
        ev.m_fireFromNow = fromNow;
        ev.m_repeat = repeat;
        ev.m_repeatRate = rate;
        std::strcpy(ev.m_eventName, "TimerFired");
        ev.m_msg = EventSystem::CreateMsg(4);
        std::memcpy(ev.m_msg->GetData(), &value, 4);
        return m_scheduler->Schedule(category, ev);
    }
    Scheduler* m_scheduler = nullptr;
};

TEST_F(SchedulerTest, FiringOrderAndTiming)
{
    // Updates of 16.5 ms advance the clock by 16 ms; an event fires in the
    // first update after which the clock has passed (not reached) its time.
    struct Case
    {
        kiv::uint32 m_fromNow;
        int m_firstFiringUpdate; // 1-based
    } kCases[] = {{1, 1}, {15, 1}, {16, 2}, {17, 2}, {32, 3}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_fromNow);
        m_scheduler->SetTime(0, 0);
        FireCounter counter;
        ScheduleTimer(0, c.m_fromNow, false, 0.0f, 1);
        int firedAt = 0;
        for (int u = 1; u <= 5 && !firedAt; ++u)
        {
            m_scheduler->Update(0.0165f);
            if (!counter.m_values.empty())
                firedAt = u;
        }
        EXPECT_EQ(c.m_firstFiringUpdate, firedAt);
        EXPECT_EQ(16u * kiv::uint32(firedAt), m_scheduler->GetTime(0));
        m_scheduler->Update(0.0165f);
        EXPECT_EQ(1u, counter.m_values.size()); // once
        Frame();
    }
}

TEST_F(SchedulerTest, EventsFireInListOrderAndRepeat)
{
    FireCounter counter;
    ScheduleTimer(1, 10, false, 0.0f, 1);
    ScheduleTimer(1, 5, false, 0.0f, 2);
    ScheduleTimer(1, 30, true, 100.0f, 3); // every 10 ms, at most once per update
    m_scheduler->Update(0.02f);
    EXPECT_EQ((std::vector<kiv::uint32>{1, 2}), counter.m_values);
    for (int i = 0; i < 4; ++i)
    {
        m_scheduler->Update(0.02f);
        Frame();
    }
    // Clock 100 ms: the repeating one fired at 40, 60, 80, 100 (30, 40, 50, 60 due).
    EXPECT_EQ(6u, counter.m_values.size());
    EXPECT_EQ(3u, counter.m_values.back());
}

TEST_F(SchedulerTest, CancelAndStoppedCategories)
{
    FireCounter counter;
    // Cancelled in the frame it was scheduled: no effect (still a new event).
    const kiv::int32 a = ScheduleTimer(0, 5, false, 0.0f, 1);
    m_scheduler->Cancel(0, a);
    m_scheduler->Update(0.01f);
    EXPECT_EQ(1u, counter.m_values.size());
    // Cancelled once pending: never fires.
    const kiv::int32 b = ScheduleTimer(0, 50, false, 0.0f, 2);
    m_scheduler->Update(0.01f);
    m_scheduler->Cancel(0, b);
    m_scheduler->Update(0.1f);
    EXPECT_EQ(1u, counter.m_values.size());
    // A stopped category neither advances nor fires; scaling changes only GetDeltaTime.
    m_scheduler->Stop(1);
    m_scheduler->SetTime(1, 0);
    ScheduleTimer(1, 1, false, 0.0f, 3);
    m_scheduler->SetTimeScale(1, 0.5f);
    m_scheduler->Update(0.1f);
    EXPECT_EQ(0u, m_scheduler->GetTime(1));
    EXPECT_FLOAT_EQ(0.05f, m_scheduler->GetDeltaTime(1));
    EXPECT_EQ(1u, counter.m_values.size());
    m_scheduler->Start(1);
    m_scheduler->Update(0.1f);
    EXPECT_EQ(100u, m_scheduler->GetTime(1));
    EXPECT_EQ(2u, counter.m_values.size());
}

// Regression: a handler that added a category or emptied the scheduler's
// lists left the update walking freed or moved storage.
TEST_F(SchedulerTest, HandlersMayAddCategoriesAndResetTheScheduler)
{
    struct Resetter : EventListener
    {
        Resetter() : EventListener("TimerFired", kiv::uint32(0), nullptr, 0, REGISTERED | IMMEDIATE) {}
        void HandleEvent(const kiv::GlobalEnum&, Msg*) override
        {
            ++m_calls;
            for (int i = 0; i < 8; ++i)
                Scheduler::GetInstance()->AddCategory("more");
            Scheduler::GetInstance()->ResetAll();
        }
        int m_calls = 0;
    } resetter;
    for (kiv::uint32 v = 0; v < 4; ++v)
        ScheduleTimer(0, 1, true, 100.0f, v);
    ScheduleTimer(1, 1, false, 0.0f, 9);
    // The first update takes them in; its first firing resets everything.
    m_scheduler->Update(0.01f);
    EXPECT_EQ(1, resetter.m_calls);
    m_scheduler->Start(0);
    m_scheduler->Update(0.1f);
    EXPECT_EQ(1, resetter.m_calls);
    Frame();
}

TEST_F(SchedulerTest, CategoriesAndBadIds)
{
    EXPECT_EQ(2u, m_scheduler->GetNumCategories());
    const kiv::uint32 id = m_scheduler->AddCategory("cinematic");
    EXPECT_EQ(2u, id);
    EXPECT_STREQ("cinematic", m_scheduler->GetCategory(id)->m_name);
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ(0u, m_scheduler->GetTime(9));
    m_scheduler->Start(9);
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("categoryID < m_times.size()"));
#endif
}

TEST_F(SchedulerTest, ScheduledMessagesAreReleasedWithTheScheduler)
{
    ScheduleTimer(0, 1000, true, 1.0f, 1);
    ScheduleTimer(1, 1000, false, 0.0f, 2);
    m_scheduler->Update(0.01f);
    Scheduler::Destroy();
    m_scheduler = nullptr;
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(0, EventSystem::Get()->GetObjMgr()->GetPool(13)->GetCount());
}

// Core systems: init, a frame, release, with a renderer step.
class CountingRender : public IGameRenderFrame
{
public:
    void FrameUpdate(float dt, float realDt) override
    {
        ++m_frames;
        m_dt = dt;
        m_realDt = realDt;
    }
    int m_frames = 0;
    float m_dt = 0.0f;
    float m_realDt = 0.0f;
};

TEST(CoreSystemsTest, InitUpdateRelease)
{
    coretest::EventEnumData events(coretest::StandardEventNames());
#if KIV_DEVELOPMENT
    CommLayer::SetListenPort(0); // any free port: tests run side by side
#endif
    CoreSystems::Init();
    CountingRender render;
    CoreSystems::SetGameRender(&render);
    ASSERT_NE(nullptr, Scheduler::Get());
    CoreSystems::Update(0.033f, 0.034f);
    EXPECT_EQ(1, render.m_frames);
    EXPECT_FLOAT_EQ(0.033f, render.m_dt);
    EXPECT_FLOAT_EQ(0.034f, render.m_realDt);
    EXPECT_EQ(33u, Scheduler::Get()->GetTime(0));
    EXPECT_EQ(33u, Scheduler::Get()->GetTime(1));
    CoreSystems::Release();
    EXPECT_EQ(nullptr, Scheduler::Get());
    EXPECT_EQ(nullptr, EventSystem::Get());
    EXPECT_EQ(nullptr, ContainerObjMgr::Get());
}
} // namespace
