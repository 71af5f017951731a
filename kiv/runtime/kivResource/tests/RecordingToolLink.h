#pragma once
// A tool link for tests: registered as the link for its lifetime, it hands out
// a send buffer of a chosen size and records every packet and message sent.

#include "kivSys/GUIComm.h"

#include <cstring>
#include <vector>

namespace kiv
{
namespace test
{
class RecordingToolLink : public GUIComm
{
public:
    struct Message
    {
        uint16 id;
        uint32 type;
        std::vector<uint8> payload;
    };

    explicit RecordingToolLink(uint32 bufferSize = 16384, bool connected = true)
        : m_buffer(bufferSize), m_connected(connected), m_previous(GUIComm::Get())
    {
        GUIComm::SetInstance(this);
    }
    ~RecordingToolLink() override { GUIComm::SetInstance(m_previous); }

    bool IsConnected() const override { return m_connected; }
    bool SendMessage(uint16 messageId, uint32 type, uint16 length, const void* payload) override
    {
        Message m{messageId, type, std::vector<uint8>(length)};
        if (length)
            std::memcpy(m.payload.data(), payload, length);
        m_messages.push_back(m);
        return true;
    }
    using GUIComm::SendMessage;
    uint8* GetSendBuffer(uint32& capacity) override
    {
        capacity = uint32(m_buffer.size());
        return m_buffer.empty() ? nullptr : m_buffer.data();
    }
    void CommitSend(uint32 bytes) override
    {
        if (bytes == 0)
            ++m_emptyCommits;
        else
            m_packets.emplace_back(m_buffer.begin(), m_buffer.begin() + bytes);
    }
    void Pump() override
    {
        ++m_pumps;
        if (m_bufferAfterPump)
            m_buffer.resize(m_bufferAfterPump);
    }
    bool AddCallback(Callback) override { return true; }
    void RemoveCallback(Callback) override {}

    std::vector<uint8> m_buffer;
    bool m_connected;
    uint32 m_bufferAfterPump = 0; // the buffer size a pump leaves (0: unchanged)
    std::vector<std::vector<uint8>> m_packets;
    std::vector<Message> m_messages;
    int m_emptyCommits = 0;
    int m_pumps = 0;

private:
    GUIComm* m_previous;
};
} // namespace test
} // namespace kiv
