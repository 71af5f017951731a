#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool FillSocketAddress(const char* address, uint16_t port, sockaddr_in* out)
{
    *out = sockaddr_in();
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    if (!address || !*address)
    {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, address, &out->sin_addr) == 1;
}

void SetSocketNoDelay(int fd)
{
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}
} // namespace

SocketHandle SocketCreateBound(const char* address, uint16_t port, int* error, int* stage)
{
    *error = 0;
    *stage = 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        *error = errno;
        return kInvalidSocket;
    }
    // A listener restarted right after a previous run must not wait for the old
    // connection's TIME_WAIT to pass.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sa;
    if (!FillSocketAddress(address, port, &sa))
    {
        *error = EINVAL;
        *stage = 1;
        ::close(fd);
        return kInvalidSocket;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0)
    {
        *error = errno;
        *stage = 1;
        ::close(fd);
        return kInvalidSocket;
    }
    return fd;
}

uint16_t SocketGetBoundPort(SocketHandle socket)
{
    if (socket < 0)
        return 0;
    sockaddr_in sa;
    socklen_t len = sizeof(sa);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

bool SocketListen(SocketHandle socket, int backlog, int* error)
{
    *error = 0;
    if (socket < 0)
    {
        *error = EBADF;
        return false;
    }
    if (::listen(socket, backlog) != 0)
    {
        *error = errno;
        return false;
    }
    return true;
}

SocketHandle SocketAccept(SocketHandle listening, int* error)
{
    *error = 0;
    if (listening < 0)
    {
        *error = EBADF;
        return kInvalidSocket;
    }
    int fd;
    do
        fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        *error = errno;
        return kInvalidSocket;
    }
    SetSocketNoDelay(fd);
    return fd;
}

void SocketShutdown(SocketHandle socket)
{
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

void SocketClose(SocketHandle socket)
{
    if (socket >= 0)
        ::close(socket);
}

SocketIoResult SocketSendSome(SocketHandle socket, const void* data, uint32_t size, uint32_t* bytes, int* error)
{
    *bytes = 0;
    *error = 0;
    if (socket < 0)
    {
        *error = EBADF;
        return kSocketIoError;
    }
    for (;;)
    {
        // MSG_NOSIGNAL: a peer that went away must fail the send, not kill the process.
        ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
        {
            *bytes = uint32_t(n);
            return n == 0 && size != 0 ? kSocketIoClosed : kSocketIoProgress;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kSocketIoPending;
        *error = errno;
        return errno == EPIPE || errno == ECONNRESET ? kSocketIoClosed : kSocketIoError;
    }
}

SocketIoResult SocketReceiveSome(SocketHandle socket, void* data, uint32_t size, uint32_t* bytes, int* error)
{
    *bytes = 0;
    *error = 0;
    if (socket < 0)
    {
        *error = EBADF;
        return kSocketIoError;
    }
    for (;;)
    {
        ssize_t n = ::recv(socket, data, size, MSG_DONTWAIT);
        if (n > 0)
        {
            *bytes = uint32_t(n);
            return kSocketIoProgress;
        }
        if (n == 0)
            return size == 0 ? kSocketIoProgress : kSocketIoClosed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kSocketIoPending;
        *error = errno;
        return errno == ECONNRESET ? kSocketIoClosed : kSocketIoError;
    }
}

SocketHandle SocketConnect(const char* address, uint16_t port, int* error, uint32_t timeoutMs)
{
    *error = 0;
    sockaddr_in sa;
    if (!FillSocketAddress(address, port, &sa))
    {
        *error = EINVAL;
        return kInvalidSocket;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        *error = errno;
        return kInvalidSocket;
    }
    if (timeoutMs)
    {
        // On this platform the send timeout bounds connect() too.
        timeval tv = {time_t(timeoutMs / 1000u), suseconds_t((timeoutMs % 1000u) * 1000u)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        *error = errno;
        ::close(fd);
        return kInvalidSocket;
    }
    SetSocketNoDelay(fd);
    return fd;
}

bool SocketSendAll(SocketHandle socket, const void* data, uint32_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = ::send(socket, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= uint32_t(n);
    }
    return true;
}

bool SocketReceiveAll(SocketHandle socket, void* data, uint32_t size, uint32_t timeoutMs)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        pollfd pfd = {socket, POLLIN, 0};
        int r = ::poll(&pfd, 1, int(timeoutMs));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = ::recv(socket, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= uint32_t(n);
    }
    return true;
}

bool SocketWaitReadable(SocketHandle socket, uint32_t timeoutMs)
{
    for (;;)
    {
        pollfd pfd = {socket, POLLIN, 0};
        int r = ::poll(&pfd, 1, int(timeoutMs));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

bool SocketWaitForClose(SocketHandle socket, uint32_t timeoutMs)
{
    char sink[256];
    for (;;)
    {
        pollfd pfd = {socket, POLLIN, 0};
        int r = ::poll(&pfd, 1, int(timeoutMs));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = ::recv(socket, sink, sizeof(sink), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
    }
}
} // namespace platform
