#include "core/event/EventInstanceAccess.h"
#include "core/event/EventListener.h"
#include "core/event/EventLog.h"
#include "core/event/EventMsg.h"
#include "core/event/EventSysObjMgr.h"
#include "core/object/ObjMgr.h"

#include "CoreTestSupport.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Test instances: the event system only ever holds their addresses, so the
// test program (which has no world) gives the type a body of its own.
class Instance
{
public:
    kiv::uint32 m_id;
    bool m_player;
    std::vector<kiv::uint32> m_posts;
};

namespace
{
using coretest::EventFixture;

class TestInstances : public IEventInstanceAccess
{
public:
    kiv::uint32 GetIntroUniqueID(Instance* i) override { return i->m_id; }
    Instance* FindByIntroUniqueID(kiv::uint32 id) override
    {
        auto it = m_byId.find(id);
        return it == m_byId.end() ? nullptr : it->second;
    }
    const char* GetName(Instance*) override { return "inst"; }
    bool IsPlayerFlagged(Instance* i) override { return i->m_player; }
    void Post(Instance* i, kiv::uint32 hash, const void*) override { i->m_posts.push_back(hash); }
    void Add(Instance* i) { m_byId[i->m_id] = i; }
    std::map<kiv::uint32, Instance*> m_byId;
};

// A listener that records what it received.
class RecordingListener : public EventListener
{
public:
    RecordingListener(const char* name, kiv::uint32 filter, kiv::uint8 flags, std::string* log, const char* tag)
        : EventListener(name, filter, nullptr, 0, flags), m_log(log), m_tag(tag)
    {
    }
    void HandleEvent(const kiv::GlobalEnum& id, Msg* msg) override
    {
        ++m_calls;
        m_lastFilter = msg->GetIntroUniqueIDFilter();
        if (m_log)
            *m_log += m_tag;
        KIV_UNUSED(id);
        if (m_unregisterInHandler)
            EventSystem::Unregister(this);
    }
    std::string* m_log;
    const char* m_tag;
    int m_calls = 0;
    kiv::uint32 m_lastFilter = 0xDEAD;
    bool m_unregisterInHandler = false;
};

const kiv::uint8 kImmediate = EventListener::REGISTERED | EventListener::IMMEDIATE;
const kiv::uint8 kDeferred = EventListener::REGISTERED;

class EventSystemTest : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        m_x = {42, false, {}};
        m_p = {77, true, {}};
        m_instances.Add(&m_x);
        m_instances.Add(&m_p);
        EventSystem::SetInstanceAccess(&m_instances);
    }
    void TearDown() override
    {
        EventSystem::SetInstanceAccess(nullptr);
        EventFixture::TearDown();
    }
    TestInstances m_instances;
    Instance m_x;
    Instance m_p;
};

TEST_F(EventSystemTest, DeliveryByModeAndFilter)
{
    // Which listener gets which send, and when.
    struct Case
    {
        const char* m_what;
        kiv::uint32 m_filter;
        kiv::uint8 m_flags;
        bool m_toInstance; // send to instance X (else without instance)
        int m_callsAtSend;
        int m_callsAfterUpdate;
    } kCases[] = {
        {"immediate broadcast, send without instance", 0, kImmediate, false, 1, 1},
        {"immediate broadcast, send to X", 0, kImmediate, true, 0, 0},
        {"immediate for X, send to X", 42, kImmediate, true, 1, 1},
        {"immediate for X, send without instance", 42, kImmediate, false, 0, 0},
        {"deferred, send without instance", 0, kDeferred, false, 0, 1},
        {"deferred, send to X", 0, kDeferred, true, 0, 1},
        {"player listener, send to X", 0, kImmediate | EventListener::RECEIVE_FOR_PLAYERS, true, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_what);
        RecordingListener l("ObjTrans_1", c.m_filter, c.m_flags, nullptr, "");
        const int payload = 99;
        EventSystem::SendEventByName("ObjTrans_1", c.m_toInstance ? &m_x : nullptr, &payload, 4, 0);
        EXPECT_EQ(c.m_callsAtSend, l.m_calls);
        Frame();
        EXPECT_EQ(c.m_callsAfterUpdate, l.m_calls);
        if (l.m_calls)
        {
            EXPECT_EQ(c.m_toInstance ? 42u : 0u, l.m_lastFilter);
        }
    }
    Frame();
    EXPECT_EQ(0u, EventSystem::Get()->GetNumEventEntries());
    EXPECT_EQ(0u, EventSystem::Get()->GetNumInstanceKeys());
}

TEST_F(EventSystemTest, PlayerListenersReceiveSendsToPlayerInstancesOnly)
{
    RecordingListener l("ObjTrans_2", 0, kImmediate | EventListener::RECEIVE_FOR_PLAYERS, nullptr, "");
    EXPECT_EQ(0xFFFFFFFFu, l.GetIntroUniqueIDFilter());
    EventSystem::SendInstanceEventByName("ObjTrans_2", &m_p, 0);
    EXPECT_EQ(1, l.m_calls);
    EventSystem::SendInstanceEventByName("ObjTrans_2", &m_x, 0);
    EventSystem::SendInstanceEventByName("ObjTrans_2", nullptr, 0);
    EXPECT_EQ(1, l.m_calls);
    // The instance form also posts to the instance.
    ASSERT_EQ(1u, m_p.m_posts.size());
    EXPECT_EQ(EventSystem::MakeEventID("ObjTrans_2").GetHash(), m_p.m_posts[0]);
}

TEST_F(EventSystemTest, ImmediateListenersOfOneKeyNewestFirst)
{
    std::string order;
    RecordingListener a("ObjTrans_1", 0, kImmediate, &order, "a");
    RecordingListener b("ObjTrans_1", 0, kImmediate, &order, "b");
    RecordingListener c("ObjTrans_1", 0, kImmediate, &order, "c");
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
    EXPECT_EQ("cba", order);
}

TEST_F(EventSystemTest, SelfUnregisterInHandlerStopsQueuedDelivery)
{
    RecordingListener l("ObjTrans_3", 0, kDeferred, nullptr, "");
    l.m_unregisterInHandler = true;
    EventSystem::SendEventByName("ObjTrans_3", nullptr, nullptr, 0, 0);
    EventSystem::SendEventByName("ObjTrans_3", nullptr, nullptr, 0, 0);
    Frame();
    // The second queued message is not delivered to the unregistered listener.
    EXPECT_EQ(1, l.m_calls);
    EventSystem::SendEventByName("ObjTrans_3", nullptr, nullptr, 0, 0);
    Frame();
    EXPECT_EQ(1, l.m_calls);
    l.m_flags = 0; // already unregistered
}

TEST_F(EventSystemTest, ListenerDestroyedInsideItsHandler)
{
    struct SelfDeleting : EventListener
    {
        SelfDeleting() : EventListener("ObjTrans_1", kiv::uint32(0), nullptr, 0, kImmediate) {}
        void HandleEvent(const kiv::GlobalEnum&, Msg*) override { delete this; }
    };
    new SelfDeleting();
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
    Frame();
    EXPECT_EQ(0u, EventSystem::Get()->GetNumEventEntries());
}

TEST_F(EventSystemTest, SendDuringDispatchArrivesAtTheFollowingUpdateOnce)
{
    struct Resender : EventListener
    {
        Resender() : EventListener("ObjTrans_1", kiv::uint32(0), nullptr, 0, kDeferred) {}
        void HandleEvent(const kiv::GlobalEnum&, Msg*) override
        {
            if (++m_calls == 1)
                EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
        }
        int m_calls = 0;
    } l;
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
    Frame();
    EXPECT_EQ(1, l.m_calls);
    Frame();
    EXPECT_EQ(2, l.m_calls);
    Frame();
    EXPECT_EQ(2, l.m_calls);
}

TEST_F(EventSystemTest, AllEventsListenersSeeUnlistenedEvents)
{
    struct All : EventListener
    {
        void HandleEvent(const kiv::GlobalEnum& id, Msg*) override { m_hashes.push_back(id.GetHash()); }
        std::vector<kiv::uint32> m_hashes;
    } all;
    all.m_allEvents = 1;
    all.m_flags = EventListener::REGISTERED;
    EventSystem::Register(EventSystem::MakeEventID("ObjTrans_1"), 0, &all, true);
    EventSystem::SendEventByName("ObjTrans_2", nullptr, nullptr, 0, 0);
    ASSERT_EQ(1u, all.m_hashes.size());
    EXPECT_EQ(EventSystem::MakeEventID("ObjTrans_2").GetHash(), all.m_hashes[0]);
    // The message was released: gone after the next update.
    Frame();
    EXPECT_EQ(0, EventSystem::Get()->GetObjMgr()->GetPool(EventSysObjMgr::kObjMsg)->GetCount());
}

TEST_F(EventSystemTest, EventsMissingFromTheEnumerationAreDropped)
{
    kiv::test::ScopedAssertRecorder asserts;
    RecordingListener l("NotAnEvent", 0, kImmediate, nullptr, "");
    EventSystem::SendEventByName("NotAnEvent", nullptr, nullptr, 0, 0);
    EXPECT_EQ(0, l.m_calls);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("EventSystem Receive: Event NotAnEvent doesn't exist yet."));
    EXPECT_TRUE(asserts.Contains("EventSystem Send: Event NotAnEvent doesn't exist yet."));
#endif
    EXPECT_EQ(0u, EventSystem::Get()->GetNumEventEntries());
    l.m_flags = 0;
}

TEST_F(EventSystemTest, EventNameLengthLimit)
{
    const std::string ok(126, 'e');
    const std::string tooLong(127, 'e');
    {
        kiv::test::ScopedAssertRecorder asserts;
        EventListener a(ok.c_str(), kiv::uint32(0), nullptr, 0, 0);
        EXPECT_FALSE(asserts.Contains("kMaxEventNameSize"));
        EventListener b(tooLong.c_str(), kiv::uint32(0), nullptr, 0, 0);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("eventName && ((strlen(eventName)+1) < kMaxEventNameSize)"));
#endif
    }
}

TEST_F(EventSystemTest, StatisticsWindowAndHighest)
{
    RecordingListener l("ObjTrans_1", 0, kImmediate, nullptr, "");
    EventStats& s = EventSystem::Get()->GetStats();
    for (int frame = 0; frame < 70; ++frame)
    {
        const int sends = frame == 3 ? 5 : 1;
        for (int i = 0; i < sends; ++i)
            EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
        Frame();
        // Handler calls start again every update; sends keep growing.
        EXPECT_EQ(0, s.m_handlerCalls);
        s.m_sends = s.m_keyedDeliveries = 0; // as the statistics display does
    }
    EXPECT_EQ(5, s.m_highestHandlerCalls);
    EXPECT_EQ(5, s.m_highestSends);
    // The window restarted at the 62nd update, from the counts of that update.
    EXPECT_EQ(1, s.m_windowHighestSends);
    EXPECT_EQ(1, s.m_windowHighestHandlerCalls);
    EXPECT_EQ(70 - 62, s.m_windowCounter);
}

TEST_F(EventSystemTest, SendsAreDroppedDuringModelViewerProcessing)
{
    RecordingListener l("ObjTrans_1", 0, kImmediate, nullptr, "");
    kiv::uint32 debugFlags = 0x100000;
    EventSystem::SetSuspendFlagWord(&debugFlags);
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
    EXPECT_EQ(0, l.m_calls);
    debugFlags = 0;
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 0, 0);
    EXPECT_EQ(1, l.m_calls);
    EventSystem::SetSuspendFlagWord(nullptr);
}

TEST_F(EventSystemTest, EventLogLines)
{
    kiv::test::ScopedTraceCapture trace;
    EventLogSetEnabled(true, "ObjTrans_1");
    {
        RecordingListener a("ObjTrans_1", 42, kImmediate, nullptr, "");
        RecordingListener b("ObjTrans_2", 0, kImmediate, nullptr, "");
        EventSystem::SendEventByName("ObjTrans_1", &m_x, nullptr, 0, 0);
    }
    EventLogSetEnabled(false, "");
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("Registered: 'ObjTrans_1'"));
    EXPECT_NE(std::string::npos, text.find("for Instance inst:2a"));
    EXPECT_NE(std::string::npos, text.find("received"));
    EXPECT_EQ(std::string::npos, text.find("ObjTrans_2"));
}
} // namespace
