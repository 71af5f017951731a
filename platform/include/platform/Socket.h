#pragma once
// TCP sockets for the development build's tool channels: a listening socket
// bound to one IPv4 address, one blocking accept at a time, and non-blocking
// transfers on the accepted connection that the owner polls once per frame.
// Every call is safe on an invalid handle and reports failure instead.

#include <cstdint>

namespace platform
{
typedef int SocketHandle;
constexpr SocketHandle kInvalidSocket = -1;

// Results of a non-blocking transfer step.
enum SocketIoResult
{
    kSocketIoProgress = 0, // some bytes moved (count in *bytes)
    kSocketIoPending = 1,  // nothing can move now; try again later
    kSocketIoClosed = 2,   // the peer has shut the connection down
    kSocketIoError = 3,    // any other failure (code in *error)
};

// Creates a TCP socket bound to `address` (dotted IPv4, e.g. "127.0.0.1"; null
// or "" binds every local address) and `port` (0: any free port). On failure
// returns kInvalidSocket, with the system's error code in *error and *stage 0
// when the socket could not be created, 1 when the bind failed.
SocketHandle SocketCreateBound(const char* address, uint16_t port, int* error, int* stage);
// The port a bound socket listens on (0 on failure).
uint16_t SocketGetBoundPort(SocketHandle socket);
// Marks a bound socket as listening with the given backlog; false with *error set.
bool SocketListen(SocketHandle socket, int backlog, int* error);
// Blocks until a client connects; the new connection is non-blocking and has
// Nagle's delay switched off. kInvalidSocket with *error set on failure, and
// once SocketShutdown was called on the listening socket from another thread.
SocketHandle SocketAccept(SocketHandle listening, int* error);
// Wakes a thread blocked in SocketAccept or a transfer on `socket` and refuses
// further transfers; the handle stays open until SocketClose.
void SocketShutdown(SocketHandle socket);
void SocketClose(SocketHandle socket);

// One non-blocking step of a transfer of up to `size` bytes.
SocketIoResult SocketSendSome(SocketHandle socket, const void* data, uint32_t size, uint32_t* bytes, int* error);
SocketIoResult SocketReceiveSome(SocketHandle socket, void* data, uint32_t size, uint32_t* bytes, int* error);

// Client side, for tools and tests: a blocking connection to address:port;
// kInvalidSocket with *error set on failure. A non-zero `timeoutMs` bounds the
// connect and every later blocking send on the connection (each then fails
// after that long without progress); 0 waits as long as it takes.
SocketHandle SocketConnect(const char* address, uint16_t port, int* error, uint32_t timeoutMs = 0);
// Blocking transfers of exactly `size` bytes on a connection made by
// SocketConnect. Receive waits at most `timeoutMs` (then fails); both return
// false on an error or when the peer closed the connection first.
bool SocketSendAll(SocketHandle socket, const void* data, uint32_t size);
bool SocketReceiveAll(SocketHandle socket, void* data, uint32_t size, uint32_t timeoutMs);
// True when data (or the peer's close) can be read within `timeoutMs`.
bool SocketWaitReadable(SocketHandle socket, uint32_t timeoutMs);
// True when the peer has closed the connection within `timeoutMs` (pending
// data is read and dropped while waiting).
bool SocketWaitForClose(SocketHandle socket, uint32_t timeoutMs);
} // namespace platform
