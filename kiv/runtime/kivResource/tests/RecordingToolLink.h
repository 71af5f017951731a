#pragma once
// A tool link for tests: registered as the link for its lifetime, it hands out
// upload space of a chosen size and records every packet and message sent.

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

    // `bufferSize`: the room a bulk sender gets beyond the link's reserved space.
    explicit RecordingToolLink(uint32 bufferSize = 16384, bool connected = true)
        : m_buffer(bufferSize), m_previous(g_guiComm)
    {
        m_connected = connected;
        g_guiComm = this;
    }
    ~RecordingToolLink() override { g_guiComm = m_previous; }

    bool Connect(char*) override { return m_connected; }
    void Update() override {}
    bool QueueMessage(const SkarnGuiMsg* msg, const void* payload) override
    {
        if (!m_connected)
            return false;
        Message m{msg->id, msg->type, std::vector<uint8>(msg->length)};
        if (msg->length)
            std::memcpy(m.payload.data(), payload, msg->length);
        m_messages.push_back(m);
        return true;
    }
    uint8* GetUploadSpace(uint32& bytesFree) override
    {
        bytesFree = m_buffer.empty() ? 0 : uint32(m_buffer.size()) + GetReservedUploadSpace();
        return m_buffer.empty() ? nullptr : m_buffer.data();
    }
    void CommitUpload(uint32 bytes) override
    {
        if (bytes == 0)
            ++m_emptyCommits;
        else
            m_packets.emplace_back(m_buffer.begin(), m_buffer.begin() + bytes);
    }
    void FlushUpload() override
    {
        ++m_pumps;
        if (m_bufferAfterPump)
            m_buffer.resize(m_bufferAfterPump);
    }

    std::vector<uint8> m_buffer;
    uint32 m_bufferAfterPump = 0; // the buffer size a flush leaves (0: unchanged)
    std::vector<std::vector<uint8>> m_packets;
    std::vector<Message> m_messages;
    int m_emptyCommits = 0;
    int m_pumps = 0;

private:
    GUIComm* m_previous;
};
} // namespace test
} // namespace kiv
