#pragma once
// A tool link and a tool-side client over loopback. The link listens on a
// small range of free ports (found afresh for each test, so parallel runs do
// not meet); Connect runs on a helper thread while the test plays the tool.

#include "kivGUIComm/Win32GUIComm.h"
#include "testsupport/AssertRecorder.h"
#include "toollink/ToolLinkClient.h"

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kiv
{
namespace test
{
// Records the quit requests the link passes to the game shell (the command
// line is the shell's own, GetCommandLine).
class LinkShell : public ScopedAssertRecorder
{
public:
    void RequestQuit() override { ++m_quits; }

    int m_quits = 0;
};

inline void ReleasePorts(std::vector<int>& held)
{
    for (int s : held)
        platform::SocketClose(s);
    held.clear();
}

// `count` consecutive free loopback ports, held bound (not listening) by the
// returned sockets until released. The first port, or 0 when none was found.
inline uint16 ReserveFreePorts(uint32 count, std::vector<int>& held)
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        int error = 0, stage = 0;
        int probe = platform::SocketCreateBound("127.0.0.1", 0, &error, &stage);
        const uint16 base = platform::SocketGetBoundPort(probe);
        platform::SocketClose(probe);
        if (base == 0 || base > 65535 - count)
            continue;
        held.clear();
        bool ok = true;
        for (uint32 i = 0; i < count && ok; ++i)
        {
            int s = platform::SocketCreateBound("127.0.0.1", uint16(base + i), &error, &stage);
            ok = s != platform::kInvalidSocket && platform::SocketListen(s, 1, &error);
            if (s != platform::kInvalidSocket)
                held.push_back(s);
        }
        if (ok)
            return base;
        ReleasePorts(held);
    }
    return 0;
}


// A link made with Create on a free port range, and a tool for it.
class LoopbackLink
{
public:
    void OpenLink()
    {
        std::vector<int> held;
        m_firstPort = ReserveFreePorts(3, held);
        ASSERT_NE(0, m_firstPort);
        ReleasePorts(held);
        RenewLink();
        ASSERT_NE(nullptr, m_link);
    }
    // A fresh link on the same ports (the previous one, if any, goes).
    void RenewLink()
    {
        Win32GUIComm::Destroy();
        m_link = Win32GUIComm::Create();
        if (!m_link)
            return;
        m_link->SetPortRange(m_firstPort, uint16(m_firstPort + 2));
        m_link->SetHandshakeTimeout(300);
    }
    void CloseLink()
    {
        if (m_connect.joinable())
        {
            // A failed test may leave the link waiting for a tool: give it one.
            tool::ToolLinkClient rescue;
            if (ClientConnect(rescue))
                rescue.SendCommandLine("");
            m_connect.join();
        }
        Win32GUIComm::Destroy();
        m_link = nullptr;
    }

    void StartConnect()
    {
        m_connect = std::thread([this] { m_connectResult = m_link->Connect(nullptr); });
    }
    bool FinishConnect()
    {
        m_connect.join();
        return m_connectResult;
    }
    bool ClientConnect(tool::ToolLinkClient& client, const char* answer = nullptr)
    {
        return client.Connect("127.0.0.1", m_firstPort, uint16(m_firstPort + 2), 2000, answer);
    }
    // Connects a client that sends `commandLine` and waits for the link.
    void ConnectTool(tool::ToolLinkClient& client, const char* commandLine = "")
    {
        StartConnect();
        ASSERT_TRUE(ClientConnect(client));
        ASSERT_TRUE(client.SendCommandLine(commandLine));
        ASSERT_TRUE(FinishConnect());
    }
    // Runs the link's update until `done` holds (at most about two seconds).
    bool UpdateUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000; ++i)
        {
            m_link->Update();
            if (done())
                return true;
            platform::SleepMilliseconds(1);
        }
        return false;
    }

    Win32GUIComm* m_link = nullptr;
    uint16 m_firstPort = 0;
    std::thread m_connect;
    bool m_connectResult = false;
};

class GUILinkTest : public ::testing::Test, public LoopbackLink
{
protected:
    void SetUp() override { OpenLink(); }
    void TearDown() override { CloseLink(); }

    LinkShell m_shell;
};
} // namespace test
} // namespace kiv
