// Connecting the tool link: listening, the handshake and the tool's first
// message. Runs once, on the main thread, during the start-up.

#include "kivGUIComm/Win32GUIComm.h"

#include "kivSys/Assert.h"
#include "kivSys/DebugLog.h"
#include "kivSys/GameShell.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
// The tool runs on the developer's own machine: listen on loopback unless the
// developer names another address (for a tool on another machine).
Option<const char*>& GUICommListenAddress()
{
    static Option<const char*> s_option("GUIComm/Listen address", "127.0.0.1");
    static const bool s_init = [] {
        s_option.AddName("GUIListenAddress");
        s_option.SetHelp("Address the PC tool link listens on (127.0.0.1: this machine only; 0.0.0.0: every "
                         "interface)");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

uint64 GUIConnectNowMs()
{
    return platform::ReadPerformanceCounter() * 1000u / platform::GetPerformanceFrequency();
}

uint32 GUIConnectLogId()
{
    return uint32(g_defaultLog.GetIndex());
}
} // namespace

bool Win32GUIComm::ReceiveExactly(int connection, void* out, uint32 bytes)
{
    // Every wait for the tool is bounded: a silent client must not hold the
    // start-up for ever.
    const uint64 start = GUIConnectNowMs();
    GUIRequest request = {bytes, 0, static_cast<uint8*>(out), false, false};
    while (!Transfer(connection, request))
    {
        const uint64 waited = GUIConnectNowMs() - start;
        if (waited >= uint64(m_handshakeTimeoutMs) ||
            !platform::SocketWaitReadable(connection, uint32(uint64(m_handshakeTimeoutMs) - waited)))
            return false;
    }
    return request.bytesTransferred == request.totalSize;
}

bool Win32GUIComm::Handshake(int connection)
{
    GUIRequest send = {4, 0, reinterpret_cast<uint8*>(const_cast<char*>(kHandshakeWord)), true, false};
    while (!Transfer(connection, send))
        platform::SleepMilliseconds(1);
    if (send.bytesTransferred != 4)
        return false;
    char answer[256];
    std::memset(answer, 0, sizeof(answer));
    if (!ReceiveExactly(connection, answer, 4))
        return false;
    return strncasecmp(answer, kHandshakeWord, 4) == 0;
}

void Win32GUIComm::ReadFirstMessage(int connection)
{
    // The tool sends an optional message 5, then the command line (6). Each
    // message's payload is read in full, whatever its id, so the stream stays
    // in step; a silent tool just gives no command line.
    static uint8 s_payload[kMaxReceiveLength];
    for (int i = 0; i < 2; ++i)
    {
        uint8 bytes[sizeof(SkarnGuiMsg)];
        if (!ReceiveExactly(connection, bytes, sizeof(bytes)))
        {
            TraceLogPrintf(GUIConnectLogId(), "SKARNGUI: No first message from the tool; no command line taken\n");
            return;
        }
        SkarnGuiMsg msg;
        std::memcpy(&msg.id, bytes, 2);
        std::memcpy(&msg.length, bytes + 2, 2);
        std::memcpy(&msg.type, bytes + 4, 4);
        if (msg.length >= kMaxReceiveLength || (msg.length && !ReceiveExactly(connection, s_payload, msg.length)))
        {
            EndConnection("Malformed first message; connection closed", 0);
            return;
        }
        if (msg.id == 5 && i == 0)
            continue;
        if (msg.id != 6)
            return;
        if (msg.length > kMaxCommandLine)
        {
            TraceLogPrintf(GUIConnectLogId(), "SKARNGUI: Command line of %u bytes refused (at most %d)\n",
                           unsigned(msg.length), int(kMaxCommandLine));
            return;
        }
        // Text ended by its terminator or by the payload's end; the shell
        // takes fewer than 1024 bytes, so a longer text is cut.
        char text[kMaxCommandLine];
        const uint32 n = msg.length < kMaxCommandLine - 1 ? msg.length : uint32(kMaxCommandLine - 1);
        std::memcpy(text, s_payload, n);
        text[n] = '\0';
        if (g_pGameShell)
            g_pGameShell->SetCommandLine(text);
        return;
    }
}

bool Win32GUIComm::Connect(char* commandLine)
{
    KIV_UNUSED(commandLine);
    if (m_connected)
        return true;
    DebugLog::Print("SKARNGUI: Initialising WinSock v2!\n");
    const char* address = GUICommListenAddress().Get();
    for (uint32 port = m_firstPort; port <= m_lastPort; ++port)
    {
        int error = 0, stage = 0;
        platform::SocketHandle s = platform::SocketCreateBound(address, uint16(port), &error, &stage);
        if (s == platform::kInvalidSocket && stage == 0)
        {
            FatalError("Error while creating SkarnGUI socket. WSAGetLastError = %d", error);
            return false;
        }
        if (s != platform::kInvalidSocket && platform::SocketListen(s, 1, &error))
        {
            m_listen = s;
            m_port = uint16(port);
            break;
        }
        if (s != platform::kInvalidSocket)
            platform::SocketClose(s);
    }
    if (m_port == 0)
    {
        FatalError("[GUIComm] Can't find an open port in the range %d - %d", int(m_firstPort), int(m_lastPort));
        return false;
    }
    DebugLog::Print("SKARNGUI: Waiting for RazeRED connection...\n");
    for (;;)
    {
        int error = 0;
        int connection = platform::SocketAccept(m_listen, &error);
        if (connection == platform::kInvalidSocket)
        {
            FatalError("Error returned by accept while creating SkarnGUI socket. WSAGetLastError = %d", error);
            platform::SocketClose(m_listen);
            m_listen = platform::kInvalidSocket;
            return false;
        }
        if (Handshake(connection))
        {
            m_connection = connection;
            break;
        }
        TraceLogPrintf(GUIConnectLogId(), "SKARNGUI: Handshake failed!\n");
        platform::SocketClose(connection);
    }
    // The accepted connection is non-blocking with Nagle's delay off already.
    platform::SocketClose(m_listen);
    m_listen = platform::kInvalidSocket;
    DebugLog::Print("SKARNGUI: Incoming connection accepted!\n");
    platform::SleepMilliseconds(100);
    ReadFirstMessage(m_connection);
    if (m_dead)
        return false;
    m_connected = true;
    m_reader.Reset();
    // Modules that keep state the tool shows hear of the connection (the pad
    // vibration announces its running effects).
    RunConnectHooks();
    return m_connected;
}
} // namespace kiv
