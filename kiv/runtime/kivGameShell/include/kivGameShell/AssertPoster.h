#pragma once
// Development build: every assertion, fatal error and crash is also posted to
// the assertion-tracking web server as one HTTP/1.1 form post to
// "/asserts/create" on port 8000. The post never reports failure to its caller
// and is never retried; an unreachable or silent server costs a bounded time
// (see platform/TcpExchange.h).

#include "kivSys/Types.h"

#include <string>

namespace platform
{
struct TcpExchangeTimes;
}

namespace kiv
{
enum
{
    kAssertServerPort = 8000,
    kAssertBodyCapacity = 4096, // body characters, terminator included
    kAssertLocationCapacity = 512,
};

// "content_assert" (1), "animation_assert" (2), "code_assert" (any other kind).
const char* GetAssertProblemType(int kind);
// Form encoding of one value: A-Z a-z 0-9 and "-_.*" stay, space becomes '+',
// every other byte "%XX".
std::string FormEncode(const char* text);
// The form body for a report; the message's encoding is cut (never inside an
// escape) so that the body stays below kAssertBodyCapacity characters.
std::string BuildAssertBody(const char* host, const char* message, int kind, const char* location);
// The whole request for `body` to `address` and port.
std::string BuildAssertRequest(const char* address, int port, const std::string& body);

// The loaded stream units for the report's location ("a; b"), or "Unknown".
// The streaming registers its provider later; without one the location is "Unknown".
typedef void (*AssertLocationProvider)(char* out, uint32 capacity);
void SetAssertLocationProvider(AssertLocationProvider provider);

// Posts one report to the build's assertion server (development build only;
// nothing in the shipping build). `stack` is accepted but not sent.
void PostAssertReport(const char* message, const char* stack, int kind);
// The same to a given server with given time limits (tests).
void PostAssertReportTo(const char* address, int port, const char* message, int kind,
                        const platform::TcpExchangeTimes& times);
} // namespace kiv
