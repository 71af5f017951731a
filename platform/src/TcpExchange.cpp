#include "platform/TcpExchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
namespace
{
int64_t TcpNowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` on `fd` until `deadline`; true when they came.
bool TcpWaitFor(int fd, short events, int64_t deadline)
{
    for (;;)
    {
        const int64_t left = deadline - TcpNowMs();
        if (left <= 0)
            return false;
        pollfd p = {fd, events, 0};
        const int n = poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}
} // namespace

TcpExchangeResult SendAndAwaitClose(const char* address, uint16_t port, const char* request, uint32_t size,
                                    const TcpExchangeTimes& times, int* resolveError)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%u", unsigned(port));
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int error = address ? getaddrinfo(address, service, &hints, &found) : EAI_NONAME;
    if (error != 0 || !found)
    {
        if (resolveError)
            *resolveError = error;
        return kTcpResolveFailed;
    }

    TcpExchangeResult result = kTcpSocketFailed;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    if (fd >= 0)
    {
        result = kTcpConnectFailed;
        bool connected = connect(fd, found->ai_addr, found->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS && TcpWaitFor(fd, POLLOUT, TcpNowMs() + times.m_connectMs))
        {
            int soError = 0;
            socklen_t length = sizeof(soError);
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0;
        }
        if (connected)
        {
            result = kTcpSendFailed;
            const int64_t deadline = TcpNowMs() + times.m_sendMs;
            uint32_t sent = 0;
            while (sent < size)
            {
                const ssize_t n = send(fd, request + sent, size - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += uint32_t(n);
                else if (n < 0 && errno == EINTR)
                    continue;
                else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && TcpWaitFor(fd, POLLOUT, deadline))
                    continue;
                else
                    break;
            }
            if (sent == size)
            {
                result = kTcpSent;
                timespec pause = {time_t(times.m_settleMs / 1000), long(times.m_settleMs % 1000) * 1000000L};
                while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
                {
                }
                shutdown(fd, SHUT_WR);
                // Read until the peer closes (0), fails, or the wait runs out;
                // the answer itself is of no interest.
                const int64_t closeDeadline = TcpNowMs() + times.m_closeWaitMs;
                char sink[512];
                while (TcpWaitFor(fd, POLLIN, closeDeadline))
                {
                    const ssize_t n = recv(fd, sink, sizeof(sink), 0);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                }
            }
        }
        close(fd);
    }
    freeaddrinfo(found);
    return result;
}

void GetHostName(char* out, uint32_t outSize)
{
    if (!out || outSize == 0)
        return;
    if (gethostname(out, outSize) != 0)
        std::snprintf(out, outSize, "%s", "unknown");
    out[outSize - 1] = '\0';
}
} // namespace platform
