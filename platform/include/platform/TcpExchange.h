#pragma once
// A bounded one-shot TCP exchange: connect, send one request, let the peer
// answer and close. Used by the development build's report posting, where an
// unreachable or misbehaving server must cost the caller a bounded time.

#include <cstdint>

namespace platform
{
// Time limits of one exchange, in milliseconds.
struct TcpExchangeTimes
{
    uint32_t m_connectMs = 300;   // the connection must be made within this
    uint32_t m_sendMs = 300;      // the request must be handed to the network within this
    uint32_t m_settleMs = 200;    // pause after sending, before the sending side is shut
    uint32_t m_closeWaitMs = 500; // longest wait for the peer to close
};

enum TcpExchangeResult
{
    kTcpResolveFailed = 0, // `address` is no numeric address, or the service is bad
    kTcpSocketFailed = 1,
    kTcpConnectFailed = 2, // refused, unreachable or timed out
    kTcpSendFailed = 3,
    kTcpSent = 4,          // the request went out (whatever the peer answered)
};

// Sends `size` bytes of `request` to `address` (numeric IPv4 or IPv6 text: no
// name lookup, so no lookup can stall the caller) and `port`, then sleeps
// m_settleMs, shuts the sending side and reads (and discards) whatever arrives
// until the peer closes or m_closeWaitMs pass. `resolveError` (optional)
// receives getaddrinfo's code on kTcpResolveFailed. Never retries.
TcpExchangeResult SendAndAwaitClose(const char* address, uint16_t port, const char* request, uint32_t size,
                                    const TcpExchangeTimes& times, int* resolveError = nullptr);

// The computer's host name (at most outSize - 1 characters, terminated);
// "unknown" when it cannot be read.
void GetHostName(char* out, uint32_t outSize);
} // namespace platform
