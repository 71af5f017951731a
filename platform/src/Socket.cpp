#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool SocketMakeAddress(const char* address, uint16_t port, sockaddr_in& out)
{
    out = sockaddr_in();
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (!address || !*address)
    {
        out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    return inet_pton(AF_INET, address, &out.sin_addr) == 1;
}

// Waits for `events` on `socket`; a signal interrupting the wait restarts it
// (with the full time again: the waits here are short).
bool SocketPoll(SocketHandle socket, short events, int timeoutMs)
{
    pollfd p = {socket, events, 0};
    int n;
    do
        n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0;
}
} // namespace

SocketHandle SocketCreateTcp()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return kInvalidSocket;
    // A restarted game must get its port back at once, not after TIME_WAIT.
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    return s;
}

bool SocketBindListen(SocketHandle socket, const char* address, uint16_t port, int backlog)
{
    sockaddr_in a;
    if (socket == kInvalidSocket || !SocketMakeAddress(address, port, a))
        return false;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0)
        return false;
    return ::listen(socket, backlog) == 0;
}

uint16_t SocketGetLocalPort(SocketHandle socket)
{
    sockaddr_in a;
    socklen_t len = sizeof(a);
    if (socket == kInvalidSocket || ::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

SocketHandle SocketAccept(SocketHandle listener, int timeoutMs)
{
    if (listener == kInvalidSocket || !SocketPoll(listener, POLLIN, timeoutMs))
        return kInvalidSocket;
    int s;
    do
        s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (s < 0 && errno == EINTR);
    return s < 0 ? kInvalidSocket : s;
}

bool SocketConnect(SocketHandle socket, const char* address, uint16_t port, int timeoutMs)
{
    sockaddr_in a;
    if (socket == kInvalidSocket || !SocketMakeAddress(address, port, a))
        return false;
    const int flags = ::fcntl(socket, F_GETFL, 0);
    ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    bool ok = r == 0;
    if (!ok && errno == EINPROGRESS && SocketPoll(socket, POLLOUT, timeoutMs))
    {
        int err = 0;
        socklen_t len = sizeof(err);
        ok = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        if (!ok && err)
            errno = err;
    }
    ::fcntl(socket, F_SETFL, flags);
    return ok;
}

bool SocketSetNonBlocking(SocketHandle socket, bool nonBlocking)
{
    if (socket == kInvalidSocket)
        return false;
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(socket, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

bool SocketSetNoDelay(SocketHandle socket)
{
    const int one = 1;
    return socket != kInvalidSocket && ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0;
}

SocketIo SocketSend(SocketHandle socket, const void* data, uint32_t bytes, uint32_t* moved)
{
    *moved = 0;
    if (socket == kInvalidSocket)
        return kSocketIoError;
    ssize_t n;
    do
        n = ::send(socket, data, bytes, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketIoWouldBlock
               : (errno == EPIPE || errno == ECONNRESET) ? kSocketIoClosed
                                                         : kSocketIoError;
    *moved = uint32_t(n);
    return kSocketIoDone;
}

SocketIo SocketReceive(SocketHandle socket, void* data, uint32_t bytes, uint32_t* moved)
{
    *moved = 0;
    if (socket == kInvalidSocket)
        return kSocketIoError;
    ssize_t n;
    do
        n = ::recv(socket, data, bytes, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketIoWouldBlock
               : errno == ECONNRESET                     ? kSocketIoClosed
                                                         : kSocketIoError;
    if (n == 0 && bytes > 0)
        return kSocketIoClosed;
    *moved = uint32_t(n);
    return kSocketIoDone;
}

bool SocketWaitReadable(SocketHandle socket, int timeoutMs)
{
    return socket != kInvalidSocket && SocketPoll(socket, POLLIN, timeoutMs);
}

int SocketLastError()
{
    return errno;
}

void SocketClose(SocketHandle& socket)
{
    if (socket != kInvalidSocket)
        ::close(socket);
    socket = kInvalidSocket;
}
} // namespace platform
