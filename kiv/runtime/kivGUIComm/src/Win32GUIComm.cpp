// The per-frame half of the tool link: sending the upload buffer, receiving
// and dispatching. Connecting lives in GUICommConnect.cpp.

#include "kivGUIComm/Win32GUIComm.h"

#include "kivGUIComm/GUIListTool.h"

#include "kivResource/SectionBatcher.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GameShell.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

#include <cstdio>

namespace kiv
{
namespace
{
uint32 GUICommMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivGUIComm/GUIComm");
    return s_tag;
}

uint32 GUICommLogId()
{
    return uint32(g_defaultLog.GetIndex());
}

// Writes the line over and over; a few thousand lines are enough to see how
// the tool copes with a flood of output.
void FloodGUIOutput(CommandOption*)
{
    for (int i = 0; i < 4096; ++i)
        TraceLogPrintf(GUICommLogId(), "Flooding GUI Output Log\n");
}

CommandOption s_floodGUIOutput("Debug/Flood GUI Target Output", &FloodGUIOutput);
} // namespace

const char Win32GUIComm::kHandshakeWord[5] = "mipo";

Win32GUIComm* Win32GUIComm::Create()
{
    Win32GUIComm* link = KIV_NEW(Win32GUIComm, GUICommMemTag());
    g_guiComm = link;
    return link;
}

void Win32GUIComm::Destroy()
{
    Win32GUIComm* link = static_cast<Win32GUIComm*>(g_guiComm);
    g_guiComm = nullptr;
    if (link)
        KIV_DELETE(link);
}

Win32GUIComm::Win32GUIComm()
    : m_listen(platform::kInvalidSocket), m_connection(platform::kInvalidSocket), m_firstPort(kFirstPort),
      m_lastPort(kLastPort), m_port(0), m_dead(false), m_handshakeTimeoutMs(kDefaultHandshakeTimeoutMs),
      m_lastUpdateTicks(0)
{
    // The list windows' shown flags are the link's own, first in the table.
    AddCallback(&GUIListTool::OnShownMessage);
}

Win32GUIComm::~Win32GUIComm()
{
    platform::SocketClose(m_listen);
    platform::SocketClose(m_connection);
    m_listen = m_connection = platform::kInvalidSocket;
}

void Win32GUIComm::SetPortRange(uint16 first, uint16 last)
{
    m_firstPort = first;
    m_lastPort = last < first ? first : last;
}

bool Win32GUIComm::Transfer(int socket, GUIRequest& request)
{
    while (request.bytesTransferred < request.totalSize)
    {
        uint32 moved = 0;
        int error = 0;
        uint8* at = request.buffer + request.bytesTransferred;
        const uint32 left = request.totalSize - request.bytesTransferred;
        const platform::SocketIoResult io = request.isSend
                                                ? platform::SocketSendSome(socket, at, left, &moved, &error)
                                                : platform::SocketReceiveSome(socket, at, left, &moved, &error);
        if (io == platform::kSocketIoPending)
        {
            request.isPending = true;
            return false;
        }
        request.isPending = false;
        if (io == platform::kSocketIoClosed)
            return true; // the peer is gone (a read of 0 bytes): finished short
        if (io != platform::kSocketIoProgress)
        {
            TraceLogPrintf(GUICommLogId(), "SKARNGUI: Communication error: last error = %d!\n", error);
            return true;
        }
        request.bytesTransferred += moved;
    }
    return true;
}

void Win32GUIComm::EndConnection(const char* why, int error)
{
    if (m_dead)
        return;
    if (error)
        TraceLogPrintf(GUICommLogId(), "SKARNGUI: %s: last error = %d!\n", why, error);
    else
        TraceLogPrintf(GUICommLogId(), "SKARNGUI: %s\n", why);
    m_dead = true;
    // Senders stop at once: nothing would reach the tool any more.
    m_connected = false;
    platform::SocketClose(m_connection);
    m_connection = platform::kInvalidSocket;
    ResetUpload();
    ClearDeferredMessages();
}

void Win32GUIComm::FlushUpload()
{
    if (GetUploadFill() == 0)
        return;
    if (m_dead || m_connection == platform::kInvalidSocket)
    {
        ResetUpload();
        return;
    }
    GUIRequest request = {GetUploadFill(), 0, const_cast<uint8*>(GetUploadBuffer()), true, false};
    while (!Transfer(m_connection, request))
        platform::SleepMilliseconds(10);
    KIV_ASSERT_MSG(request.bytesTransferred == request.totalSize || m_dead, "request.bytesTransferred == request.totalSize");
    ResetUpload();
    if (request.bytesTransferred != request.totalSize)
        EndConnection("Communication error while sending; connection closed", 0);
}

bool Win32GUIComm::ReceiveBytes(const uint8* bytes, uint32 length)
{
    uint32 used = 0;
    while (used < length && !m_dead)
    {
        uint32 step = 0;
        const GUIFrameReader::Result r = m_reader.Take(bytes + used, length - used, step);
        used += step;
        if (r == GUIFrameReader::kMalformed)
        {
            char line[96];
            std::snprintf(line, sizeof(line), "Malformed message (id %u, length %u); connection closed",
                          unsigned(m_reader.GetHeader().id), unsigned(m_reader.GetHeader().length));
            EndConnection(line, 0);
            return false;
        }
        if (r != GUIFrameReader::kMessage)
            break;
        const SkarnGuiMsg header = m_reader.GetHeader();
        if (header.id == 3 && g_pGameShell)
            g_pGameShell->RequestQuit();
        Dispatch(&header, m_reader.GetPayload());
    }
    return !m_dead;
}

void Win32GUIComm::Update()
{
    if (!m_connected || m_dead)
        return;
    // The time of this update; the tool link is not rate-limited: every
    // update sends and receives.
    m_lastUpdateTicks = platform::ReadTimeStampCounter();

    // The per-frame state of other modules first (every active pad vibration
    // effect, message 27), then the bulk senders, before the buffer goes out.
    RunFrameSenders();
    if (m_dead)
        return;
    if (SectionBatcher* batcher = SectionBatcher::TryGet())
        batcher->Flush(false);

    ClearDeferredMessages();
    FlushUpload();

    while (!m_dead)
    {
        uint32 moved = 0;
        int error = 0;
        const platform::SocketIoResult io =
            platform::SocketReceiveSome(m_connection, m_chunk, sizeof(m_chunk), &moved, &error);
        if (io == platform::kSocketIoPending)
            return;
        if (io == platform::kSocketIoClosed)
        {
            EndConnection("The tool closed the connection", 0);
            return;
        }
        if (io != platform::kSocketIoProgress)
        {
            EndConnection("Communication error", error);
            return;
        }
        ReceiveBytes(m_chunk, moved);
    }
}
} // namespace kiv
