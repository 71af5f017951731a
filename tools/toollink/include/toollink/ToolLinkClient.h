#pragma once
// kiv::tool::ToolLinkClient: the PC tool's end of the game's tool link. It
// connects to the game (trying the link's ports in order), answers the
// handshake word, sends the first message (the game's command line) and then
// trades framed messages: an 8-byte header {u16 id, u16 length, u32 type} and
// `length` payload bytes.
//
//   ToolLinkClient c;
//   if (c.Connect("127.0.0.1", 1520, 1530, 2000) && c.SendCommandLine("-level test"))
//   {
//       c.Send(4, 0);                  // echo
//       ToolLinkClient::Message m;
//       c.Receive(m, 1000);            // the game's empty message 4
//   }
//
// Every wait has a time-out; a closed or failed connection makes every later
// call fail. One thread at a time.

#include "kivSys/GUIComm.h"

#include <cstdint>
#include <vector>

namespace kiv
{
namespace tool
{
class ToolLinkClient
{
public:
    struct Message
    {
        SkarnGuiMsg header;
        std::vector<uint8_t> payload;
    };

    ToolLinkClient();
    ~ToolLinkClient();
    ToolLinkClient(const ToolLinkClient&) = delete;
    ToolLinkClient& operator=(const ToolLinkClient&) = delete;

    // Connects to the first port of first..last that accepts, reads the
    // game's handshake word and answers it (as `answer` when given, else the
    // word as received). False when no port accepts within `timeoutMs` each or
    // the word does not arrive.
    bool Connect(const char* address, uint16_t firstPort, uint16_t lastPort, int timeoutMs,
                 const char* answer = nullptr);
    // The handshake word the game sent (empty before Connect).
    const char* GetWord() const { return m_word; }
    uint16_t GetPort() const { return m_port; }

    // Message 6 with `text` and its terminator.
    bool SendCommandLine(const char* text);
    bool Send(uint16_t id, uint32_t type, const void* payload = nullptr, uint16_t length = 0);
    // Sends bytes as they are (for framing tests and fuzzing the game).
    bool SendRaw(const void* bytes, uint32_t length);

    // Waits up to `timeoutMs` for one whole message. False on time-out, on a
    // closed connection or on a header whose length the link never sends.
    bool Receive(Message& out, int timeoutMs);
    // Receives until a message with `id` arrives (others are dropped).
    bool ReceiveId(uint16_t id, Message& out, int timeoutMs);
    // True once the game closed the connection (seen by a receive).
    bool IsClosed() const { return m_closed; }

    void Close();

private:
    bool ReadExactly(void* out, uint32_t bytes, int timeoutMs);

    int m_socket;
    uint16_t m_port;
    bool m_closed;
    char m_word[5];
};
} // namespace tool
} // namespace kiv
