#include "core/comm/RemComm/win32/Win32RemComm.h"

#include "kivSys/Assert.h"
#include "kivSys/SetThreadName.h"

#include <cstring>
#include <ctime>

namespace kiv
{
namespace
{
void RemCommSleepMs(unsigned ms)
{
    timespec ts = {time_t(ms / 1000u), long(ms % 1000u) * 1000000L};
    nanosleep(&ts, nullptr);
}
} // namespace

Win32RemComm::Win32RemComm(uint16 port, const char* address)
    : RemComm(port), m_listenSocket(platform::kInvalidSocket), m_clientSocket(platform::kInvalidSocket),
      m_uploadOffset(0), m_connected(0), m_shuttingDown(0), m_disconnectEvent(false, false),
      m_shutdownEvent(true, false), m_recvState(kRecvIdle), m_boundPort(0)
{
    std::strncpy(m_address, address ? address : "", sizeof(m_address) - 1);
    m_address[sizeof(m_address) - 1] = 0;
    std::memset(&m_msg, 0, sizeof(m_msg));
    std::memset(&m_recv, 0, sizeof(m_recv));
}

Win32RemComm::~Win32RemComm()
{
    m_shuttingDown.store(1, std::memory_order_release);
    // Wakes a blocking accept; the thread then finds the shutting-down flag.
    platform::SocketShutdown(m_listenSocket);
    if (m_clientSocket != platform::kInvalidSocket)
    {
        platform::SocketClose(m_clientSocket);
        m_clientSocket = platform::kInvalidSocket;
    }
    if (m_thread.IsStarted())
    {
        m_shutdownEvent.Set();
        m_thread.Join();
    }
    platform::SocketClose(m_listenSocket);
    m_listenSocket = platform::kInvalidSocket;
}

bool Win32RemComm::CreateSocket()
{
    int error = 0;
    int stage = 0;
    m_listenSocket = platform::SocketCreateBound(m_address, m_port, &error, &stage);
    if (m_listenSocket == platform::kInvalidSocket)
    {
        if (stage == 0)
            RemCommLog("Error while creating RemComm socket. WSAGetLastError = %d", error);
        else
            RemCommLog("Error returned by bind while creating RemComm socket (wanted %d). WSAGetLastError = %d",
                       int(m_port), error);
        return false;
    }
    m_boundPort = platform::SocketGetBoundPort(m_listenSocket);
    // Listening starts here, before the thread runs, so that a tester that
    // connects at once is queued instead of refused; the thread's listen
    // before each accept then changes nothing.
    if (!platform::SocketListen(m_listenSocket, 1, &error))
    {
        RemCommLog("Error returned by listen while creating remComm socket. WSAGetLastError = %d", error);
        platform::SocketClose(m_listenSocket);
        m_listenSocket = platform::kInvalidSocket;
        return false;
    }
    return true;
}

bool Win32RemComm::Start()
{
    if (!CreateSocket())
        return false;
    if (!m_thread.Start(&Win32RemComm::ThreadEntry, this, 64 * 1024))
    {
        RemCommLog("Could not start the RemComm listening thread");
        return false;
    }
    return true;
}

uint32 Win32RemComm::ThreadEntry(void* self)
{
    kiv::SetThreadName(kiv::kThreadIdCaller, "Win32RemComm");
    static_cast<Win32RemComm*>(self)->ThreadMain();
    return 0;
}

void Win32RemComm::ThreadMain()
{
    platform::WaitObject* events[2] = {&m_shutdownEvent, &m_disconnectEvent};
    while (!m_shuttingDown.load(std::memory_order_acquire))
    {
        ListenAndAccept();
        if (m_shuttingDown.load(std::memory_order_acquire))
            break;
        // After a failed accept there is no client to wait for: try again
        // shortly instead of waiting for a disconnect that cannot come.
        const uint32 timeout = IsConnected() ? platform::kInfinite : 100u;
        const uint32 which = platform::WaitForAnyObject(events, 2, timeout);
        if (which == 0 || m_shuttingDown.load(std::memory_order_acquire))
            break;
    }
}

void Win32RemComm::ListenAndAccept()
{
    int error = 0;
    if (!platform::SocketListen(m_listenSocket, 1, &error))
    {
        RemCommLog("Error returned by listen while creating remComm socket. WSAGetLastError = %d", error);
        return;
    }
    // Wait in short slices: a shut-down that lands between the flag check and
    // the listen above re-arms the socket on this platform, so a plain blocking
    // accept could then wait for good and the destructor's join with it.
    while (!platform::SocketWaitReadable(m_listenSocket, 100u))
    {
        if (m_shuttingDown.load(std::memory_order_acquire))
            return;
    }
    platform::SocketHandle client = platform::SocketAccept(m_listenSocket, &error);
    if (client == platform::kInvalidSocket)
    {
        if (!m_shuttingDown.load(std::memory_order_acquire))
            RemCommLog("Error returned by accept while creating RemComm socket. WSAGetLastError = %d", error);
        return;
    }
    m_clientSocket = client;
    RemCommLog("Incoming connection accepted!\n");
    m_connected.store(1, std::memory_order_release);
}

void Win32RemComm::Disconnect()
{
    m_uploadOffset = 0;
    m_connected.store(0, std::memory_order_release);
    m_recvState = kRecvIdle;
    std::memset(&m_recv, 0, sizeof(m_recv));
    if (m_clientSocket != platform::kInvalidSocket)
    {
        platform::SocketClose(m_clientSocket);
        m_clientSocket = platform::kInvalidSocket;
    }
    m_disconnectEvent.Set();
}

Win32RemComm::PollResult Win32RemComm::Poll(IoRequest& request)
{
    while (request.m_bytesTransferred < request.m_totalSize)
    {
        uint32 bytes = 0;
        int error = 0;
        uint8* at = request.m_buffer + request.m_bytesTransferred;
        const uint32 remaining = request.m_totalSize - request.m_bytesTransferred;
        const platform::SocketIoResult r =
            request.m_isSend ? platform::SocketSendSome(m_clientSocket, at, remaining, &bytes, &error)
                             : platform::SocketReceiveSome(m_clientSocket, at, remaining, &bytes, &error);
        if (r == platform::kSocketIoPending)
            return kPollPending;
        if (r == platform::kSocketIoClosed)
        {
            RemCommLog("Remote host has shutdown connection!\n");
            return kPollFailed;
        }
        if (r == platform::kSocketIoError)
        {
            RemCommLog("Communication error: last error = %d!\n", error);
            return kPollFailed;
        }
        request.m_bytesTransferred += bytes;
    }
    return kPollComplete;
}

void Win32RemComm::StartReceive(uint8* buffer, uint32 size)
{
    m_recv.m_totalSize = size;
    m_recv.m_bytesTransferred = 0;
    m_recv.m_buffer = buffer;
    m_recv.m_isSend = false;
}

void Win32RemComm::Update()
{
    // Emptied even without a client: messages that arrived with the client's
    // disconnect were dispatched last frame and must not be dispatched again.
    ClearMessages();
    if (!IsConnected())
        return;
    Flush();
    while (IsConnected())
    {
        switch (m_recvState)
        {
        case kRecvIdle:
            StartReceive(reinterpret_cast<uint8*>(&m_msg), uint32(sizeof(m_msg)));
            m_recvState = kRecvHeader;
            break;
        case kRecvHeader:
        {
            const PollResult r = Poll(m_recv);
            if (r == kPollPending)
                return;
            if (r == kPollFailed)
            {
                m_recvState = kRecvFailed;
                break;
            }
            if (m_msg.m_length == 0)
            {
                m_recvState = kRecvComplete;
            }
            else if (m_msg.m_length >= s_maxMsgSize)
            {
                // Outside data: one log line and the client goes, never an assertion.
                RemCommLog("Message header claims %u payload bytes (limit %u); dropping the client\n",
                           m_msg.m_length, uint32(s_maxMsgSize) - 1u);
                m_recvState = kRecvFailed;
            }
            else
            {
                StartReceive(m_msgPayload, m_msg.m_length);
                m_recvState = kRecvPayload;
            }
            break;
        }
        case kRecvPayload:
        {
            const PollResult r = Poll(m_recv);
            if (r == kPollPending)
                return;
            m_recvState = r == kPollComplete ? kRecvComplete : kRecvFailed;
            break;
        }
        case kRecvComplete:
            m_recvState = kRecvIdle;
            OnMessage(m_msg, m_msg.m_length ? m_msgPayload : nullptr);
            break;
        default:
            Disconnect();
            return;
        }
    }
}

uint8* Win32RemComm::GetUploadSpace(uint32* freeBytes)
{
    *freeBytes = s_uploadBufferSize - m_uploadOffset;
    return m_uploadBuffer + m_uploadOffset;
}

void Win32RemComm::CommitUpload(uint32 bytesUsed)
{
    KIV_ASSERT_MSG(!bytesUsed || (bytesUsed >= sizeof(AppMsgHeader)), "!bytesUsed || (bytesUsed >= sizeof(AppMsgHeader))");
    if (bytesUsed > s_uploadBufferSize - m_uploadOffset)
        bytesUsed = s_uploadBufferSize - m_uploadOffset;
    m_uploadOffset += bytesUsed;
    KIV_ASSERT_MSG(m_uploadOffset <= s_uploadBufferSize, "m_uploadOffset < s_uploadBufferSize");
}

void Win32RemComm::Flush()
{
    if (m_uploadOffset == 0 || !IsConnected())
        return;
    IoRequest send = {m_uploadOffset, 0, m_uploadBuffer, true};
    PollResult r = Poll(send);
    uint32 waitedMs = 0;
    while (r == kPollPending && waitedMs < kFlushTimeoutMs)
    {
        RemCommSleepMs(10);
        waitedMs += 10;
        r = Poll(send);
    }
    if (r != kPollComplete)
    {
        if (r == kPollPending)
            RemCommLog("The test tool took no data for %u ms; dropping the client\n", waitedMs);
        Disconnect();
        return;
    }
    m_uploadOffset = 0;
}

bool Win32RemComm::QueueMessage(const AppMsgHeader& header, const void* payload)
{
    if (!IsConnected())
        return false;
    const uint32 size = uint32(sizeof(AppMsgHeader)) + header.m_length;
    if (header.m_length > s_uploadBufferSize - sizeof(AppMsgHeader))
        return false;
    if (m_uploadOffset + size > s_uploadBufferSize)
    {
        Flush();
        if (!IsConnected())
            return false;
    }
    KIV_ASSERT_MSG((m_uploadOffset + size) <= s_uploadBufferSize,
                   "(m_uploadOffset+msg->m_length+sizeof(AppMsgHeader)) < s_uploadBufferSize");
    std::memcpy(m_uploadBuffer + m_uploadOffset, &header, sizeof(header));
    if (header.m_length)
        std::memcpy(m_uploadBuffer + m_uploadOffset + sizeof(header), payload, header.m_length);
    m_uploadOffset += size;
    return true;
}
} // namespace kiv
