#include "kivGameShell/AssertPoster.h"

#include "platform/TcpExchange.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kiv
{
namespace
{
// A one-connection server on loopback with a chosen behaviour.
class LoopbackServer
{
public:
    enum Behaviour
    {
        kReadAndClose,   // reads the whole request, then closes
        kGarbageAndClose, // answers junk at once and closes
        kNeverAnswer,     // accepts and keeps the connection open
        kNeverAccept,     // listens but never accepts
    };

    explicit LoopbackServer(Behaviour behaviour) : m_behaviour(behaviour)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listen, 4);
        if (behaviour != kNeverAccept)
            m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    std::string Received()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    void Serve()
    {
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        if (m_behaviour == kGarbageAndClose)
        {
            const char junk[] = "\x01\x02 not http at all\r\n\r\n";
            (void)!write(fd, junk, sizeof(junk));
        }
        char buffer[8192];
        for (;;)
        {
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_received.append(buffer, size_t(n));
        }
        if (m_behaviour == kNeverAnswer)
        {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(fd);
    }

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::string m_received;
};

platform::TcpExchangeTimes ShortTimes()
{
    platform::TcpExchangeTimes times;
    times.m_connectMs = 300;
    times.m_sendMs = 300;
    times.m_settleMs = 5;
    times.m_closeWaitMs = 100;
    return times;
}

TEST(AssertPosterTest, OneFormPostWithTheExactRequestBytes)
{
    LoopbackServer server(LoopbackServer::kReadAndClose);
    PostAssertReportTo("127.0.0.1", server.Port(), "x == 1 & y/2", 2, ShortTimes());
    char host[256];
    platform::GetHostName(host, sizeof(host));
    const std::string body = "assert[host]=" + FormEncode(host) +
                             "&assert[message]=x+%3D%3D+1+%26+y%2F2&assert[stack_trace]=test&assert[platform]=pc"
                             "&assert[machine_type]=PC&assert[problem_type]=animation_assert&assert[team]=MIPO"
                             "&assert[program]=MIPO&assert[location]=Unknown";
    const std::string port = std::to_string(server.Port());
    const std::string expected = "POST http://127.0.0.1:" + port + "/asserts/create HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 port +
                                 "\r\nUser-Agent: pc\r\nAccept: */*\r\nContent-Type: "
                                 "application/x-www-form-urlencoded\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(expected, server.Received());
}

TEST(AssertPosterTest, KindsAndEncoding)
{
    EXPECT_STREQ("content_assert", GetAssertProblemType(1));
    EXPECT_STREQ("animation_assert", GetAssertProblemType(2));
    EXPECT_STREQ("code_assert", GetAssertProblemType(0));
    EXPECT_STREQ("code_assert", GetAssertProblemType(128));
    EXPECT_EQ("a-z_A.Z*09+%25%0A%C3%A9", FormEncode("a-z_A.Z*09 %\n\xC3\xA9"));
}

TEST(AssertPosterTest, ALongMessageIsCutToFitBetweenEscapes)
{
    for (size_t extra = 0; extra < 3; ++extra)
    {
        SCOPED_TRACE(extra);
        // Escapes of three characters land on every possible cut position.
        const std::string message = std::string(extra, 'a') + std::string(3000, '%');
        const std::string body = BuildAssertBody("host", message.c_str(), 0, "Unknown");
        EXPECT_LE(body.size(), size_t(kAssertBodyCapacity - 1));
        EXPECT_GE(body.size(), size_t(kAssertBodyCapacity - 3));
        const size_t start = body.find("&assert[message]=") + 17;
        const size_t end = body.find("&assert[stack_trace]=");
        const std::string value = body.substr(start, end - start);
        EXPECT_EQ(0u, (value.size() - extra) % 3) << "cut inside an escape";
        EXPECT_NE(std::string::npos, body.find("&assert[location]=Unknown"));
    }
}

TEST(AssertPosterTest, FailingServersCostABoundedWaitAndNothingElse)
{
    struct Case
    {
        const char* m_name;
        int m_behaviour; // -1: nobody listens
        platform::TcpExchangeResult m_result;
    } kCases[] = {
        {"refused", -1, platform::kTcpConnectFailed},
        {"garbage reply", LoopbackServer::kGarbageAndClose, platform::kTcpSent},
        {"no answer", LoopbackServer::kNeverAnswer, platform::kTcpSent},
        {"never accepts", LoopbackServer::kNeverAccept, platform::kTcpSent},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        int port = 0;
        std::unique_ptr<LoopbackServer> server;
        if (c.m_behaviour >= 0)
        {
            server.reset(new LoopbackServer(LoopbackServer::Behaviour(c.m_behaviour)));
            port = server->Port();
        }
        else
        {
            LoopbackServer gone(LoopbackServer::kNeverAccept);
            port = gone.Port(); // closed again: nothing listens there
        }
        const std::string request = BuildAssertRequest("127.0.0.1", port, BuildAssertBody("h", "m", 0, "Unknown"));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.m_result, platform::SendAndAwaitClose("127.0.0.1", uint16(port), request.data(),
                                                         uint32(request.size()), ShortTimes()));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // A hang guard, not a timing measure: the limits add up to well under this.
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        PostAssertReportTo("127.0.0.1", port, "again", 0, ShortTimes()); // never throws, never retries
    }
    // No numeric address: resolving fails at once (and no name is looked up).
    testing::internal::CaptureStdout();
    PostAssertReportTo("assert-server.invalid", 8000, "m", 0, ShortTimes());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("getaddrinfo failed: "));
}
} // namespace
} // namespace kiv
