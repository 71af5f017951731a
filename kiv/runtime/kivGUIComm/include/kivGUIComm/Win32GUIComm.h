#pragma once
// kiv::Win32GUIComm: the socket half of the PC tool link (see kivSys/GUIComm.h
// for the buffers and callbacks). The start-up creates it in every
// development-build run; it connects only when the game was started with the
// command line "GUI":
//
//   Win32GUIComm::Create();                 // stores the link in g_guiComm
//   if (started with "GUI") g_guiComm->Connect(commandLine);
//   ... every frame: g_guiComm->Update();
//
// Connect listens on the first free port of 1520..1530, by default on the
// loopback address only (the link is a tool for the developer's own machine;
// the option "GUIComm/Listen address" names another address), waits for the
// tool, exchanges a four-letter handshake word and reads the tool's first
// message (the command line for the game). Every wait after the tool's
// connection is bounded by the handshake time-out, so a silent client cannot
// hold the start-up. Main thread only.

#include "kivGUIComm/GUIFrameReader.h"
#include "kivSys/GUIComm.h"

namespace kiv
{
// One transfer (send or receive) moved forward by Win32GUIComm::Transfer.
struct GUIRequest
{
    uint32 totalSize;
    uint32 bytesTransferred;
    uint8* buffer;
    bool isSend;
    bool isPending; // the last call could not move bytes yet
};

class Win32GUIComm : public GUIComm
{
public:
    enum
    {
        kFirstPort = 1520,
        kLastPort = 1530,
        kMaxCommandLine = 1024, // bytes of message 6's payload accepted
        kDefaultHandshakeTimeoutMs = 5000,
    };
    // The word both ends know; the tool may answer it in any case.
    static const char kHandshakeWord[5];

    // Allocates the link and stores it in g_guiComm (null when the allocation
    // fails); does not connect.
    static Win32GUIComm* Create();
    // Deletes the link made by Create and clears g_guiComm.
    static void Destroy();

    Win32GUIComm();
    // Closes the sockets (the process may go on, as tests do).
    ~Win32GUIComm() override;

    bool Connect(char* commandLine) override;
    void Update() override;
    void FlushUpload() override;

    // The range tried by Connect (default 1520..1530) and the bound on each
    // wait after the tool connected.
    void SetPortRange(uint16 first, uint16 last);
    void SetHandshakeTimeout(int milliseconds) { m_handshakeTimeoutMs = milliseconds; }
    // The port Connect listened on (0 before).
    uint16 GetPort() const { return m_port; }
    // True once the connection ended (closed by the tool, a transfer error or
    // a malformed message); nothing is received after that.
    bool IsDead() const { return m_dead; }

    // Advances one request over `socket`: true when it is finished (all bytes
    // moved, or the connection failed: then bytesTransferred < totalSize);
    // false when it must be called again later.
    static bool Transfer(int socket, GUIRequest& request);

    // Feeds received bytes through the frame reader and dispatches every whole
    // message (message 3 asks the game shell to quit first). False when the
    // bytes are malformed or the link ended while dispatching; the connection
    // is then closed with one log line.
    bool ReceiveBytes(const uint8* bytes, uint32 length);

private:
    bool Handshake(int connection);
    void ReadFirstMessage(int connection);
    bool ReceiveExactly(int connection, void* out, uint32 bytes);
    void EndConnection(const char* why, int error);

    int m_listen;
    int m_connection;
    uint16 m_firstPort;
    uint16 m_lastPort;
    uint16 m_port;
    bool m_dead;
    int m_handshakeTimeoutMs;
    uint64 m_lastUpdateTicks;
    GUIFrameReader m_reader;
    uint8 m_chunk[4096];
};
} // namespace kiv
