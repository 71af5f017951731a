#pragma once
// TCP sockets: the few operations the development build's tool link and its
// tool-side client need. Handles are plain descriptors; every call is safe on
// an invalid handle and reports failure instead. Sends never raise SIGPIPE.

#include <cstdint>

namespace platform
{
typedef int SocketHandle;
constexpr SocketHandle kInvalidSocket = -1;

// Outcome of one non-blocking transfer call.
enum SocketIo
{
    kSocketIoDone = 0,       // some bytes moved (the count is stored)
    kSocketIoWouldBlock = 1, // nothing can move now; try again later
    kSocketIoClosed = 2,     // the peer ended the connection (a read of 0 bytes)
    kSocketIoError = 3,      // any other failure; SocketLastError() tells which
};

// A new TCP stream socket (close-on-exec); kInvalidSocket on failure.
SocketHandle SocketCreateTcp();
// Binds to `address` (dotted IPv4 text; null or "" means loopback, "0.0.0.0"
// every interface) on `port` and listens with `backlog`. False on failure
// (address taken, bad address text); the socket then stays unbound.
bool SocketBindListen(SocketHandle socket, const char* address, uint16_t port, int backlog);
// The local port the socket is bound to; 0 on failure.
uint16_t SocketGetLocalPort(SocketHandle socket);
// Waits up to `timeoutMs` (negative: for ever) for one connection on a
// listening socket; the new connection, or kInvalidSocket on time-out or error.
SocketHandle SocketAccept(SocketHandle listener, int timeoutMs);
// Connects to `address`:`port` within `timeoutMs`. False on failure or time-out.
bool SocketConnect(SocketHandle socket, const char* address, uint16_t port, int timeoutMs);
bool SocketSetNonBlocking(SocketHandle socket, bool nonBlocking);
bool SocketSetNoDelay(SocketHandle socket);
// One send / receive call of up to `bytes`. The count moved goes to `moved`
// (0 unless the result is kSocketIoDone).
SocketIo SocketSend(SocketHandle socket, const void* data, uint32_t bytes, uint32_t* moved);
SocketIo SocketReceive(SocketHandle socket, void* data, uint32_t bytes, uint32_t* moved);
// Waits up to `timeoutMs` until the socket can be read (data or end of
// connection). False on time-out or error.
bool SocketWaitReadable(SocketHandle socket, int timeoutMs);
// The error code of the calling thread's last failed socket call.
int SocketLastError();
// Closes the socket and sets the handle to kInvalidSocket.
void SocketClose(SocketHandle& socket);
} // namespace platform
