#include "kivGameShell/AssertPoster.h"

#include "kivSys/DebugPrintf.h"
#include "platform/TcpExchange.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
AssertLocationProvider s_locationProvider = nullptr;

bool IsFormSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '*';
}
} // namespace

const char* GetAssertProblemType(int kind)
{
    switch (kind)
    {
    case 1: return "content_assert";
    case 2: return "animation_assert";
    default: return "code_assert";
    }
}

std::string FormEncode(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
    {
        if (IsFormSafe(*p))
            out += char(*p);
        else if (*p == ' ')
            out += '+';
        else
        {
            char escape[4];
            std::snprintf(escape, sizeof(escape), "%%%02X", unsigned(*p));
            out += escape;
        }
    }
    return out;
}

std::string BuildAssertBody(const char* host, const char* message, int kind, const char* location)
{
    const std::string before = "assert[host]=" + FormEncode(host) + "&assert[message]=";
    const std::string after = "&assert[stack_trace]=" + FormEncode("test") + "&assert[platform]=" + FormEncode("pc") +
                              "&assert[machine_type]=" + FormEncode("PC") + "&assert[problem_type]=" +
                              FormEncode(GetAssertProblemType(kind)) + "&assert[team]=" + FormEncode("MIPO") +
                              "&assert[program]=" + FormEncode("MIPO") + "&assert[location]=" + FormEncode(location);
    std::string encoded = FormEncode(message);
    const size_t limit = kAssertBodyCapacity - 1;
    const size_t fixed = before.size() + after.size();
    const size_t room = fixed < limit ? limit - fixed : 0;
    if (encoded.size() > room)
    {
        size_t cut = room;
        // Never end inside an escape: back up to the '%' that starts it.
        if (cut >= 1 && encoded[cut - 1] == '%')
            cut -= 1;
        else if (cut >= 2 && encoded[cut - 2] == '%')
            cut -= 2;
        encoded.resize(cut);
    }
    std::string body = before + encoded + after;
    if (body.size() > limit)
        body.resize(limit); // only when the fixed fields alone overflow (never with their limits)
    return body;
}

std::string BuildAssertRequest(const char* address, int port, const std::string& body)
{
    char head[512];
    std::snprintf(head, sizeof(head),
                  "POST http://%s:%d/asserts/create HTTP/1.1\r\nHost: %s:%d\r\nUser-Agent: pc\r\nAccept: */*\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n",
                  address, port, address, port, int(body.size()));
    return head + body;
}

void SetAssertLocationProvider(AssertLocationProvider provider)
{
    s_locationProvider = provider;
}

void PostAssertReportTo(const char* address, int port, const char* message, int kind,
                        const platform::TcpExchangeTimes& times)
{
    char location[kAssertLocationCapacity] = "";
    if (s_locationProvider)
        s_locationProvider(location, sizeof(location));
    if (!location[0])
        std::snprintf(location, sizeof(location), "Unknown");
    char host[256];
    platform::GetHostName(host, sizeof(host));
    const std::string request = BuildAssertRequest(address, port, BuildAssertBody(host, message, kind, location));
    int resolveError = 0;
    const platform::TcpExchangeResult result = platform::SendAndAwaitClose(
        address, uint16(port), request.data(), uint32(request.size()), times, &resolveError);
    if (result == platform::kTcpResolveFailed)
        std::printf("getaddrinfo failed: %d\n", resolveError);
    else if (result != platform::kTcpSent)
        DebugPrintf("[Assert] report not posted to %s:%d (%s)\n", address, port,
                    result == platform::kTcpConnectFailed ? "no connection" : "send failed");
}

void PostAssertReport(const char* message, const char* stack, int kind)
{
    (void)stack;
#if !KIV_FINAL
    PostAssertReportTo(KIV_ASSERT_SERVER, kAssertServerPort, message, kind, platform::TcpExchangeTimes());
#else
    (void)message;
    (void)kind;
#endif
}
} // namespace kiv
