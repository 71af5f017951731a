// The event common services: the debug text list, the event stream table and
// placing an instance at an intro.
#include "WorldFixture.h"

#include "kivWorld/EventCommon.h"
#include "kivWorld/StreamUnit.h"

#include "kivObjects/StreamComponent.h"
#include "testsupport/AssertRecorder.h"

#include <string>

namespace kiv
{
namespace
{
class FakeHandler : public IEventStreamHandler
{
public:
    uint32 GetNumChannels() const override { return 2; }
    void SetChannelVoice(uint32 channel, uint32 voice) override { m_voices[channel] = voice; }
    uint32 m_voices[2] = {0, 0};
};

class FakeStream : public IEventStream
{
public:
    bool IsFinished() const override { return m_finished; }
    void RequestStop() override { ++m_stopRequests; }
    void Release() override { ++m_released; }
    IEventStreamHandler* GetHandler() override { return m_withHandler ? &m_handler : nullptr; }
    bool m_finished = false;
    bool m_withHandler = true;
    int m_stopRequests = 0;
    int m_released = 0;
    FakeHandler m_handler;
};

class EventCommonTest : public test::WorldFixture
{
protected:
    void TearDown() override
    {
        EventCommon::ResetEventStreams();
        EventCommon::ClearDebugText();
        WorldFixture::TearDown();
    }
};

TEST_F(EventCommonTest, TheSeventeenthTextDropsTheOldestAndLongTextsAreCut)
{
    EventCommon::ClearDebugText();
    for (int i = 0; i < 17; ++i)
        EXPECT_TRUE(EventCommon::AddDebugText(("line " + std::to_string(i)).c_str(), i * 30));
    const EventCommon::DebugTextLine* lines = EventCommon::GetDebugTextLines();
    EXPECT_STREQ("line 1", lines[0].m_text);
    EXPECT_FLOAT_EQ(30.0f, lines[0].m_time);
    EXPECT_STREQ("line 16", lines[15].m_text);
    EventCommon::ClearDebugText();
    EXPECT_STREQ("", lines[0].m_text);
    EXPECT_EQ(0.0f, lines[15].m_time);
    const std::string longText(300, 'x');
    EventCommon::AddDebugText(longText.c_str(), 1);
    EXPECT_EQ(255u, std::string(lines[0].m_text).size());
}

TEST_F(EventCommonTest, StreamsStopWhenFinishedOrTheirUnitIsGone)
{
    FakeStream a, b, c;
    ASSERT_NE(nullptr, EventCommon::StartEventStream(&a, 11, 0));
    ASSERT_NE(nullptr, EventCommon::StartEventStream(&b, 12, 5)); // unit 5 is not loaded
    ASSERT_NE(nullptr, EventCommon::StartEventStream(&c, 13, 0));
    EXPECT_EQ(&b, EventCommon::GetEventStream(12));
    EventCommon::SetCurrentEventStream(0);
    EventCommon::SetPendingVoice(11, 77);
    c.m_withHandler = false;
    EventCommon::SetPendingVoice(13, 78);
    EventCommon::RequestEventStreamStop(11);
    EXPECT_EQ(1, a.m_stopRequests);
    EventCommon::UpdateEventStreams();
    EXPECT_EQ(77u, a.m_handler.m_voices[1]);
    EXPECT_EQ(0u, EventCommon::FindEventStream(13)->m_pendingVoice);
    EXPECT_EQ(nullptr, EventCommon::FindEventStream(12));
    EXPECT_EQ(1, b.m_released);
    // Still playing until it reports the end; then the current id goes too.
    EXPECT_EQ(&a, EventCommon::GetEventStream(11));
    a.m_finished = true;
    EventCommon::UpdateEventStreams();
    EXPECT_EQ(nullptr, EventCommon::GetEventStream(11));
    EXPECT_EQ(-1, EventCommon::GetCurrentEventStream());
    EventCommon::StopEventStream(13);
    EXPECT_EQ(1, c.m_released);
    // Eight slots.
    FakeStream many[9];
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(nullptr, EventCommon::StartEventStream(&many[i], 100 + uint32(i), 0));
    EXPECT_EQ(nullptr, EventCommon::StartEventStream(&many[8], 200, 0));
    EventCommon::ResetEventStreams();
    EXPECT_EQ(1, many[7].m_released);
}

TEST_F(EventCommonTest, AnInstanceIsPlacedAtAnIntroWithAnOffset)
{
    TwoUnitLevel(3, 2);
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 3; }));
    Instance* i = InstanceManager::Get().FindByIntroUniqueID(1000);
    ASSERT_NE(nullptr, i);
    EventCommon::IntroOffset offset = {{1.0f, 2.0f, 3.0f}, {0.25f, 1.5f, -0.25f}};
    ASSERT_TRUE(EventCommon::MoveInstanceToIntro(i, 0, 1002, offset));
    EXPECT_FLOAT_EQ(21.0f, i->position.x);
    EXPECT_FLOAT_EQ(7.0f, i->position.y);
    EXPECT_NEAR(1.5707964f, i->rotation.x, 1e-5f);
    EXPECT_NEAR(3.1415927f, i->rotation.y, 1e-5f);
    EXPECT_NEAR(4.712389f, i->rotation.z, 1e-5f);
    EXPECT_EQ(0, i->GetStreamComponent()->m_currentUnit);
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(EventCommon::MoveInstanceToIntro(nullptr, 0, 1002, offset));
    EXPECT_FALSE(EventCommon::MoveInstanceToIntro(i, 0, 4242, offset));
    EXPECT_FALSE(EventCommon::MoveInstanceToIntro(i, 9, 1002, offset));
}
} // namespace
} // namespace kiv
