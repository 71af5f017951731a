#include "kivWorld/MessageChannel.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv
{
namespace
{
struct Referrer : IMessageChannelReferrer
{
    Referrer(int32 type, std::string* log, char tag) : m_type(type), m_log(log), m_tag(tag) {}
    void OnMessage(uint32 message, uint32 argument) override
    {
        *m_log += m_tag + std::to_string(message) + ":" + std::to_string(argument) + " ";
        if (m_detachOnMessage)
            MessageChannel::RemoveReferrer(m_detachOnMessage, m_detachWho);
    }
    int32 GetRefType() override { return m_type; }
    int32 m_type;
    std::string* m_log;
    char m_tag;
    MessageChannel* m_detachOnMessage = nullptr;
    IMessageChannelReferrer* m_detachWho = nullptr;
};

class MessageChannelTest : public ::testing::Test
{
protected:
    void SetUp() override { MessageChannel::Create(); }
    void TearDown() override { MessageChannel::Destroy(); }
    std::string m_log;
};

TEST_F(MessageChannelTest, ReferenceTypesDecideWhoSendsAndWhoHears)
{
    Referrer sendOnly(0, &m_log, 'S'), listen(1, &m_log, 'L'), both(2, &m_log, 'B'), own(3, &m_log, 'O');
    MessageChannel* c = MessageChannel::AddReferrer("doors", &sendOnly);
    EXPECT_EQ(c, MessageChannel::AddReferrer("doors", &listen));
    MessageChannel::AddReferrer("doors", &both);
    MessageChannel::AddReferrer("doors", &own);
    EXPECT_NE(c, MessageChannel::AddReferrer("Doors", &listen)); // letter case names another channel
    EXPECT_EQ(2u, MessageChannel::GetNumChannels());

    EXPECT_FALSE(c->Broadcast(1, 1, &listen));
    EXPECT_EQ("", m_log);
    EXPECT_TRUE(c->Broadcast(2, 5, &both));
    EXPECT_EQ("L2:5 O2:5 ", m_log);
    m_log.clear();
    EXPECT_TRUE(c->Broadcast(3, 6, &own));
    EXPECT_EQ("L3:6 B3:6 O3:6 ", m_log);
}

TEST_F(MessageChannelTest, ChannelsLiveWhileReferred)
{
    Referrer twice(1, &m_log, 'T'), sender(0, &m_log, 'S');
    MessageChannel* c = MessageChannel::AddReferrer("bells", &twice);
    MessageChannel::AddReferrer("bells", &twice);
    MessageChannel::AddReferrer("bells", &sender);
    c->Broadcast(7, 0, &sender);
    EXPECT_EQ("T7:0 T7:0 ", m_log);
    MessageChannel::RemoveReferrer(c, &sender);
    MessageChannel::RemoveReferrer(c, &twice);
    EXPECT_EQ(c, MessageChannel::Find("bells"));
    MessageChannel::RemoveReferrer(c, &twice);
    EXPECT_EQ(nullptr, MessageChannel::Find("bells"));
    MessageChannel* fresh = MessageChannel::AddReferrer("bells", &sender);
    EXPECT_EQ(1u, fresh->GetNumReferrers());
    MessageChannel::RemoveReferrer(fresh, &sender);
}

TEST_F(MessageChannelTest, AReferrerDetachedDuringABroadcastHearsNoMore)
{
    // Regression: delivery walked the live list while a receiver changed it.
    Referrer first(1, &m_log, 'A'), second(1, &m_log, 'B'), sender(0, &m_log, 'S');
    MessageChannel* c = MessageChannel::AddReferrer("alarm", &first);
    MessageChannel::AddReferrer("alarm", &second);
    MessageChannel::AddReferrer("alarm", &sender);
    first.m_detachOnMessage = c;
    first.m_detachWho = &second;
    c->Broadcast(1, 2, &sender);
    EXPECT_EQ("A1:2 ", m_log);
    first.m_detachOnMessage = nullptr;
    MessageChannel::RemoveReferrer(c, &first);
    MessageChannel::RemoveReferrer(c, &sender);
    EXPECT_EQ(0u, MessageChannel::GetNumChannels());
}
} // namespace
} // namespace kiv
