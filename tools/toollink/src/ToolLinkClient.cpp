#include "toollink/ToolLinkClient.h"

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <cstring>

namespace kiv
{
namespace tool
{
namespace
{
uint64_t ToolLinkNowMs()
{
    return platform::ReadPerformanceCounter() * 1000u / platform::GetPerformanceFrequency();
}
} // namespace

ToolLinkClient::ToolLinkClient() : m_socket(platform::kInvalidSocket), m_port(0), m_closed(false)
{
    std::memset(m_word, 0, sizeof(m_word));
}

ToolLinkClient::~ToolLinkClient()
{
    Close();
}

void ToolLinkClient::Close()
{
    platform::SocketClose(m_socket);
    m_socket = platform::kInvalidSocket;
}

bool ToolLinkClient::Connect(const char* address, uint16_t firstPort, uint16_t lastPort, int timeoutMs,
                             const char* answer)
{
    Close();
    m_closed = false;
    // The tool starts the game and connects at once: until the game listens,
    // every port refuses, so the range is tried again until the time-out.
    const uint64_t start = ToolLinkNowMs();
    while (m_socket == platform::kInvalidSocket && ToolLinkNowMs() - start < uint64_t(timeoutMs))
    {
        for (uint32_t port = firstPort; port <= lastPort; ++port)
        {
            int error = 0;
            m_socket = platform::SocketConnect(address, uint16_t(port), &error);
            if (m_socket != platform::kInvalidSocket)
            {
                m_port = uint16_t(port);
                break;
            }
        }
        if (m_socket == platform::kInvalidSocket)
            platform::SleepMilliseconds(5);
    }
    if (m_socket == platform::kInvalidSocket)
        return false;
    if (!ReadExactly(m_word, 4, timeoutMs))
        return false;
    return SendRaw(answer ? answer : m_word, 4);
}

bool ToolLinkClient::ReadExactly(void* out, uint32_t bytes, int timeoutMs)
{
    const uint64_t start = ToolLinkNowMs();
    uint32_t have = 0;
    while (have < bytes)
    {
        uint32_t moved = 0;
        int error = 0;
        const platform::SocketIoResult io =
            platform::SocketReceiveSome(m_socket, static_cast<uint8_t*>(out) + have, bytes - have, &moved, &error);
        if (io == platform::kSocketIoProgress)
        {
            have += moved;
            continue;
        }
        if (io != platform::kSocketIoPending)
        {
            m_closed = true;
            return false;
        }
        const uint64_t waited = ToolLinkNowMs() - start;
        if (waited >= uint64_t(timeoutMs) || !platform::SocketWaitReadable(m_socket, uint32_t(timeoutMs - waited)))
            return false;
    }
    return true;
}

bool ToolLinkClient::SendRaw(const void* bytes, uint32_t length)
{
    return m_socket != platform::kInvalidSocket && platform::SocketSendAll(m_socket, bytes, length);
}

bool ToolLinkClient::Send(uint16_t id, uint32_t type, const void* payload, uint16_t length)
{
    std::vector<uint8_t> bytes(sizeof(SkarnGuiMsg) + length);
    std::memcpy(bytes.data(), &id, 2);
    std::memcpy(bytes.data() + 2, &length, 2);
    std::memcpy(bytes.data() + 4, &type, 4);
    if (length)
        std::memcpy(bytes.data() + sizeof(SkarnGuiMsg), payload, length);
    return SendRaw(bytes.data(), uint32_t(bytes.size()));
}

bool ToolLinkClient::SendCommandLine(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    if (n > 0xFFFF)
        return false;
    return Send(6, 0, text, uint16_t(n));
}

bool ToolLinkClient::Receive(Message& out, int timeoutMs)
{
    uint8_t bytes[sizeof(SkarnGuiMsg)];
    if (!ReadExactly(bytes, sizeof(bytes), timeoutMs))
        return false;
    std::memcpy(&out.header.id, bytes, 2);
    std::memcpy(&out.header.length, bytes + 2, 2);
    std::memcpy(&out.header.type, bytes + 4, 4);
    out.payload.resize(out.header.length);
    return out.header.length == 0 || ReadExactly(out.payload.data(), out.header.length, timeoutMs);
}

bool ToolLinkClient::ReceiveId(uint16_t id, Message& out, int timeoutMs)
{
    const uint64_t start = ToolLinkNowMs();
    for (;;)
    {
        const uint64_t waited = ToolLinkNowMs() - start;
        if (waited >= uint64_t(timeoutMs) || !Receive(out, int(timeoutMs - waited)))
            return false;
        if (out.header.id == id)
            return true;
    }
}
} // namespace tool
} // namespace kiv
