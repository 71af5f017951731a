#pragma once
// kiv::Win32RemComm: the remote command channel over a TCP socket. A listening
// thread only accepts: one client at a time, the next one after the main
// thread drops the current client. Every transfer runs on the main thread
// without blocking on the peer (receives in Update, sends in Flush), except
// that Flush waits for a full socket buffer to drain, at most kFlushTimeoutMs.
//
// The connected flag is the only state both threads touch: the thread stores
// the client socket and then sets the flag; the main thread clears it in
// Disconnect and then signals the thread to accept the next client.

#include "core/comm/RemComm/RemComm.h"

#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"

#include <atomic>

namespace kiv
{
class Win32RemComm : public RemComm
{
public:
    enum
    {
        s_uploadBufferSize = 16384,
        // Longest a flush waits for the peer to take the bytes.
        kFlushTimeoutMs = 2000,
    };
    // Receive states.
    enum
    {
        kRecvIdle = 0,
        kRecvHeader = 1,
        kRecvPayload = 2,
        kRecvComplete = 3,
        kRecvFailed = 4,
    };

    // Listens on `address` (dotted IPv4; loopback by default) and `port` (0:
    // any free port, see GetBoundPort).
    Win32RemComm(kiv::uint16 port, const char* address);
    // Stops the thread, closes both sockets.
    ~Win32RemComm() override;

    bool Start() override;
    void Update() override;
    bool IsConnected() const override { return m_connected.load(std::memory_order_acquire) != 0; }
    bool CreateSocket() override;
    void ListenAndAccept() override;
    void Disconnect() override;
    kiv::uint8* GetUploadSpace(kiv::uint32* freeBytes) override;
    void CommitUpload(kiv::uint32 bytesUsed) override;
    void Flush() override;
    bool QueueMessage(const AppMsgHeader& header, const void* payload) override;

    // The port the listening socket is bound to (0 before CreateSocket).
    kiv::uint16 GetBoundPort() const { return m_boundPort; }
    int GetReceiveState() const { return m_recvState; }

private:
    // One transfer of m_totalSize bytes, advanced by Poll.
    struct IoRequest
    {
        kiv::uint32 m_totalSize;
        kiv::uint32 m_bytesTransferred;
        kiv::uint8* m_buffer;
        bool m_isSend;
    };
    enum PollResult
    {
        kPollPending = 0,
        kPollComplete = 1,
        kPollFailed = 2,
    };

    static kiv::uint32 ThreadEntry(void* self);
    void ThreadMain();
    PollResult Poll(IoRequest& request);
    void StartReceive(kiv::uint8* buffer, kiv::uint32 size);

    char m_address[64];
    platform::SocketHandle m_listenSocket;
    platform::SocketHandle m_clientSocket;
    kiv::uint32 m_uploadOffset;
    kiv::uint8 m_uploadBuffer[s_uploadBufferSize];
    std::atomic<kiv::uint8> m_connected;
    std::atomic<kiv::uint8> m_shuttingDown;
    platform::Thread m_thread;
    platform::Event m_disconnectEvent;
    platform::Event m_shutdownEvent;
    AppMsgHeader m_msg;
    kiv::uint8 m_msgPayload[s_maxMsgSize];
    int m_recvState;
    IoRequest m_recv;
    kiv::uint16 m_boundPort;
};
} // namespace kiv
