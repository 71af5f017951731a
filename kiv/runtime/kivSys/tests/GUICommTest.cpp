// The tool-link registration: absent or disconnected means "no link".

#include "kivSys/GUIComm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
class FakeLink : public GUIComm
{
public:
    bool IsConnected() const override { return m_connected; }
    bool SendMessage(uint16 messageId, uint32 type, uint16 length, const void* payload) override
    {
        m_id = messageId;
        m_type = type;
        m_payload.assign(static_cast<const uint8*>(payload), static_cast<const uint8*>(payload) + length);
        return true;
    }
    using GUIComm::SendMessage;
    uint8* GetSendBuffer(uint32& capacity) override
    {
        capacity = 0;
        return nullptr;
    }
    void CommitSend(uint32) override {}
    void Pump() override {}
    bool AddCallback(Callback) override { return true; }
    void RemoveCallback(Callback) override {}

    bool m_connected = false;
    uint16 m_id = 0;
    uint32 m_type = 0xFFFFFFFFu;
    std::vector<uint8> m_payload;
};

TEST(GUICommTest, OnlyARegisteredConnectedLinkIsHandedOut)
{
    GUIComm* previous = GUIComm::Get();
    GUIComm::SetInstance(nullptr);
    EXPECT_EQ(nullptr, GUIComm::GetConnected());

    FakeLink link;
    GUIComm::SetInstance(&link);
    EXPECT_EQ(&link, GUIComm::Get());
    EXPECT_EQ(nullptr, GUIComm::GetConnected());
    link.m_connected = true;
    EXPECT_EQ(&link, GUIComm::GetConnected());

    // The one-word form sends the value as a 4-byte payload of type 0.
    EXPECT_TRUE(GUIComm::GetConnected()->SendMessage(57, 0x12345678u));
    EXPECT_EQ(57, link.m_id);
    EXPECT_EQ(0u, link.m_type);
    ASSERT_EQ(4u, link.m_payload.size());
    uint32 value;
    std::memcpy(&value, link.m_payload.data(), 4);
    EXPECT_EQ(0x12345678u, value);

    GUIComm::SetInstance(previous);
}
} // namespace
} // namespace kiv
