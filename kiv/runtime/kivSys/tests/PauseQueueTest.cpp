#include "kivSys/PauseQueue.h"

#include "kivSys/SysRegistrations.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kiv::PauseQueue;

// Records every announcement it hears.
struct Client : kiv::IPauseClient
{
    void OnPauseEvent(int flags) override { m_events.push_back(flags); }
    std::vector<int> m_events;
};

class PauseQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PauseQueue::Create();
        m_queue = PauseQueue::Get();
        ASSERT_NE(nullptr, m_queue);
        m_queue->AddListener(&m_listener);
    }
    void TearDown() override { PauseQueue::Destroy(); }

    // Members, so that they outlive the queue's final announcement in TearDown.
    PauseQueue* m_queue = nullptr;
    Client m_listener;
    Client m_a;
    Client m_b;
    Client m_blocker;
};

TEST_F(PauseQueueTest, PausedOnlyAfterUpdateAndWhileARequestRemains)
{
    Client& a = m_a;
    m_queue->Pause(&a);
    m_queue->Pause(&a);
    EXPECT_FALSE(m_queue->IsPaused()); // requests alone change nothing
    m_queue->Update();
    EXPECT_TRUE(m_queue->IsPaused());

    m_queue->Unpause(&a);
    m_queue->Update();
    EXPECT_TRUE(m_queue->IsPaused()); // one request of a's is left
    EXPECT_EQ(1u, m_queue->GetNumReleased());

    m_queue->Unpause(&a);
    m_queue->Update();
    EXPECT_FALSE(m_queue->IsPaused());
    EXPECT_EQ(0u, m_queue->GetNumReleased()); // forgotten once unpaused

    // The listener heard everything once. a is told once per entry it holds in
    // the requests and the released list: twice from its second request on, and
    // still of the unpause, through the released list.
    EXPECT_EQ((std::vector<int>{4, 4, 1, 8, 8, 2}), m_listener.m_events);
    EXPECT_EQ((std::vector<int>{4, 4, 4, 1, 1, 8, 8, 8, 8, 2, 2}), a.m_events);
}

TEST_F(PauseQueueTest, UnmatchedUnpauseIsAnnouncedAndChangesNothing)
{
    Client &a = m_a, &b = m_b;
    m_queue->Pause(&a);
    m_queue->Update();
    kiv::test::ScopedTraceCapture trace;
    kiv::SysTraceLogs::PauseQue().SetEnabled(kiv::TraceLog::kOn);
    m_queue->Unpause(&b);
    kiv::SysTraceLogs::PauseQue().SetEnabled(kiv::TraceLog::kOff);

    EXPECT_EQ(128, m_listener.m_events.back());
    EXPECT_TRUE(b.m_events.empty()); // b is on no list
    EXPECT_EQ(128, a.m_events.back());
    EXPECT_EQ(1u, m_queue->GetNumRequests());
    EXPECT_EQ(0u, m_queue->GetNumReleased());
    EXPECT_TRUE(m_queue->IsPaused());
    EXPECT_NE(std::string::npos, trace.Text().find("[PauseQue] <fr"));
    EXPECT_NE(std::string::npos, trace.Text().find("Unmatched unpause requested. You either called unpause too many "
                                                   "times, or the calling system never called pause in the first "
                                                   "place"));
}

TEST_F(PauseQueueTest, BlockFreezesTheStateInBothDirections)
{
    Client &a = m_a, &blocker = m_blocker;
    m_queue->DisallowPausing(&blocker);
    m_queue->DisallowPausing(&blocker);
    EXPECT_TRUE(m_queue->IsPausingBlocked());
    m_queue->Pause(&a);
    m_queue->Update();
    EXPECT_FALSE(m_queue->IsPaused()); // queued, but blocked

    m_queue->AllowPausing(&blocker);
    m_queue->Update();
    EXPECT_FALSE(m_queue->IsPaused()); // one block left
    m_queue->AllowPausing(&blocker);
    m_queue->AllowPausing(&blocker); // nothing to lift: announced again, harmless
    m_queue->Update();
    EXPECT_TRUE(m_queue->IsPaused());

    // Blocked while paused: withdrawing every request does not unpause.
    m_queue->DisallowPausing(&blocker);
    m_queue->Unpause(&a);
    m_queue->Update();
    EXPECT_TRUE(m_queue->IsPaused());
    m_queue->AllowPausing(&blocker);
    m_queue->Update();
    EXPECT_FALSE(m_queue->IsPaused());

    EXPECT_EQ((std::vector<int>{16, 16, 4, 32, 32, 1, 16, 8, 32, 2}), m_listener.m_events);
    // The first lift left one block, so it was not announced; the blocker hears
    // only what happens while it blocks, once per block it holds.
    EXPECT_EQ((std::vector<int>{16, 16, 16, 4, 4, 16, 8}), blocker.m_events);
}

TEST_F(PauseQueueTest, NullRequesterIsMatchedAndNeverCalled)
{
    m_queue->Pause(nullptr);
    m_queue->Update();
    EXPECT_TRUE(m_queue->IsPaused());
    m_queue->Unpause(nullptr);
    EXPECT_EQ(8, m_listener.m_events.back());
    EXPECT_EQ(0u, m_queue->GetNumRequests());
    m_queue->Update();
    EXPECT_FALSE(m_queue->IsPaused());
}

TEST_F(PauseQueueTest, ClearEmptiesTheQueuesWithoutAnnouncingUnpause)
{
    Client &a = m_a, &blocker = m_blocker;
    m_queue->Pause(&a);
    m_queue->Update();
    m_queue->DisallowPausing(&blocker);
    m_listener.m_events.clear();
    a.m_events.clear();

    m_queue->Clear();
    EXPECT_FALSE(m_queue->IsPaused());
    EXPECT_EQ(0u, m_queue->GetNumRequests());
    EXPECT_EQ(0u, m_queue->GetNumBlockers());
    EXPECT_EQ((std::vector<int>{64}), m_listener.m_events);
    EXPECT_EQ((std::vector<int>{64}), a.m_events); // told before the lists were emptied
    m_queue->Update();
    EXPECT_EQ((std::vector<int>{64}), m_listener.m_events); // listeners stay, nothing new
}

TEST_F(PauseQueueTest, TraceLinesFollowTheAnnouncedEvents)
{
    Client &a = m_a, &blocker = m_blocker;
    kiv::test::ScopedTraceCapture trace;
    kiv::SysTraceLogs::PauseQue().SetEnabled(kiv::TraceLog::kOn);
    struct Case
    {
        void (*change)(PauseQueue* q, Client* a, Client* blocker);
        const char* line;
    } kCases[] = {
        {[](PauseQueue* q, Client* c, Client*) { q->Pause(c); }, "Game PAUSE REQUESTED! Total requests = 1\n"},
        {[](PauseQueue* q, Client* c, Client*) { q->Pause(c); }, "Game PAUSE REQUESTED! Total requests = 2\n"},
        {[](PauseQueue* q, Client*, Client* b) { q->DisallowPausing(b); }, "Disallow game pausing! Total blocks = 1\n"},
        {[](PauseQueue* q, Client*, Client* b) { q->AllowPausing(b); }, "Allow game pausing! Total blocks = 0\n"},
        {[](PauseQueue* q, Client*, Client*) { q->Update(); }, "Game PAUSED! \n"},
        {[](PauseQueue* q, Client* c, Client*) { q->Unpause(c); }, "Game UNPAUSE REQUESTED! Total requests = 1\n"},
        {[](PauseQueue* q, Client*, Client*) { q->Clear(); }, "system cleared all pause queues! \n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.line);
        trace.Clear();
        c.change(m_queue, &a, &blocker);
        std::string text = trace.Text();
        size_t stamp = text.find("> ");
        ASSERT_NE(std::string::npos, stamp);
        EXPECT_EQ(c.line, text.substr(stamp + 2));
    }
    kiv::SysTraceLogs::PauseQue().SetEnabled(kiv::TraceLog::kOff);
}

// A listener that leaves, and queues a request, from inside an announcement.
struct Reentrant : kiv::IPauseClient
{
    void OnPauseEvent(int flags) override
    {
        ++m_calls;
        if (flags == kiv::kPauseEventPaused)
        {
            PauseQueue::Get()->RemoveListener(this);
            PauseQueue::Get()->Pause(nullptr);
        }
    }
    int m_calls = 0;
};

TEST_F(PauseQueueTest, ClientMayChangeTheQueueFromItsEvent)
{
    Reentrant reentrant;
    Client& a = m_a;
    m_queue->AddListener(&reentrant);
    m_queue->Pause(&a);
    m_queue->Update();
    EXPECT_EQ(2u, m_queue->GetNumRequests());
    // Pause requested and paused; it had left before its own request was announced.
    EXPECT_EQ(2, reentrant.m_calls);
    m_queue->Unpause(&a);
    EXPECT_EQ(2, reentrant.m_calls);
}

TEST(PauseQueueLifeTest, GetWithoutCreateAssertsAndDestroyAnnouncesTheClear)
{
    EXPECT_FALSE(PauseQueue::Exists());
#if KIV_DEVELOPMENT
    {
        kiv::test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, PauseQueue::Get());
        EXPECT_TRUE(asserts.Contains("PauseQueue has not been created yet"));
    }
#endif
    PauseQueue::Create();
    PauseQueue* first = PauseQueue::Get();
    PauseQueue::Create(); // keeps the instance
    EXPECT_EQ(first, PauseQueue::Get());

    Client listener, a;
    first->AddListener(&listener);
    first->AddListener(&listener);
    first->RemoveListener(&listener); // one registration left
    first->Pause(&a);
    PauseQueue::Destroy();
    EXPECT_FALSE(PauseQueue::Exists());
    EXPECT_EQ((std::vector<int>{4, 64}), listener.m_events);
    EXPECT_EQ((std::vector<int>{4, 64}), a.m_events);
    PauseQueue::Destroy(); // nothing left to destroy
}
} // namespace
