// The remote command channel over a real loopback connection.
#include "platform/Platform.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#include "core/comm/RemComm/RemoteTestCommands.h"
#include "core/comm/RemComm/RemoteTestGame.h"
#include "core/comm/RemComm/win32/Win32RemComm.h"
#include "core/event/EventListener.h"

#include "CoreTestSupport.h"
#include "platform/Socket.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
class FakeGame : public IRemoteTestGame
{
public:
    bool HasPrimaryPlayer() override { return m_player; }
    kiv::uint32 GetDefaultHeapSize() override { return 5000; }
    kiv::uint32 GetDefaultHeapMargin() override { return 300; }
    kiv::int32 GetPreContentMemory() override { return 1234; }
    kiv::uint32 GetFrameMicroseconds() override { return m_frameUs; }
    bool SetCameraRotation(float r) override
    {
        m_rotation = r;
        return true;
    }
    bool SetCameraPitch(float r) override
    {
        m_pitch = r;
        return true;
    }
    bool TeleportToMarkersMatching(const char* text) override
    {
        m_teleports.push_back(text);
        return true;
    }
    void KillPlayer() override { ++m_kills; }
    void RunUnitScript() override { ++m_scripts; }
    void ReloadCurrentUnit() override { ++m_reloads; }

    bool m_player = true;
    kiv::uint32 m_frameUs = 33333;
    float m_rotation = -1.0f;
    float m_pitch = -1.0f;
    std::vector<std::string> m_teleports;
    int m_kills = 0;
    int m_scripts = 0;
    int m_reloads = 0;
};

struct Reply
{
    AppMsgHeader m_header;
    std::string m_payload;
};

void SleepMs(unsigned ms)
{
    timespec ts = {0, long(ms) * 1000000L};
    nanosleep(&ts, nullptr);
}

class RemCommTest : public coretest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        SetRemoteTestGame(&m_game);
        RegisterRemoteTestCommands();
        CommLayer::SetListenPort(0);
        m_comm = CommLayer::GetInstance();
        ASSERT_NE(nullptr, m_comm);
        ASSERT_NE(0, m_comm->GetBoundPort());
    }
    void TearDown() override
    {
        if (m_client != platform::kInvalidSocket)
            platform::SocketClose(m_client);
        CommLayer::Release();
        CommLayer::SetListenPort(CommLayer::kDefaultPort);
        CommLayer::SetWaitForTester(false);
        UnregisterRemoteTestCommands();
        SetRemoteTestGame(nullptr);
        EventFixture::TearDown();
    }
    // Connects a client and waits (bounded) until the game has accepted it.
    // The connect and every send of the client give up after 2 s.
    platform::SocketHandle Connect()
    {
        int error = 0;
        platform::SocketHandle s =
            platform::SocketConnect("127.0.0.1", m_comm->GetBoundPort(), &error, kClientTimeoutMs);
        EXPECT_NE(platform::kInvalidSocket, s) << error;
        for (int i = 0; i < 500 && !m_comm->IsConnected(); ++i)
            SleepMs(2);
        EXPECT_TRUE(m_comm->IsConnected());
        return s;
    }
    void SendRaw(platform::SocketHandle s, kiv::uint32 origin, kiv::uint32 type, const std::string& payload,
                 kiv::uint32 claimedLength = ~0u)
    {
        AppMsgHeader h = {origin, type, claimedLength == ~0u ? kiv::uint32(payload.size()) : claimedLength};
        ASSERT_TRUE(platform::SocketSendAll(s, &h, sizeof(h)));
        if (!payload.empty())
        {
            ASSERT_TRUE(platform::SocketSendAll(s, payload.data(), kiv::uint32(payload.size())));
        }
    }
    // Runs frames of the channel (receive, dispatch, events) until `done`, at most 2 s.
    template <class Pred>
    void PumpUntil(Pred done)
    {
        for (int i = 0; i < 1000 && !done(); ++i)
        {
            m_comm->Update();
            m_comm->DispatchMessages();
            Frame();
            if (!done())
                SleepMs(2);
        }
    }
    void PumpUntilReply()
    {
        PumpUntil([&] { return platform::SocketWaitReadable(m_client, 0); });
    }
    bool ReadReply(platform::SocketHandle s, Reply* out)
    {
        if (!platform::SocketReceiveAll(s, &out->m_header, sizeof(out->m_header), kClientTimeoutMs))
            return false;
        out->m_payload.assign(out->m_header.m_length, '\0');
        if (out->m_header.m_length == 0)
            return true;
        return platform::SocketReceiveAll(s, &out->m_payload[0], out->m_header.m_length, kClientTimeoutMs);
    }
    // Sends one command and returns the reply.
    Reply Command(kiv::uint32 type, const std::string& payload)
    {
        SendRaw(m_client, CommLayer::kOriginTool, type, payload);
        Reply r = {};
        PumpUntilReply();
        ReadReply(m_client, &r);
        return r;
    }

    static const kiv::uint32 kClientTimeoutMs = 2000;

    FakeGame m_game;
    CommLayer* m_comm = nullptr;
    platform::SocketHandle m_client = platform::kInvalidSocket;
};

std::string Text(const char* s)
{
    return std::string(s, std::strlen(s) + 1);
}

TEST_F(RemCommTest, PingIsAnsweredOverLoopback)
{
    m_client = Connect();
    // With a payload, and without one.
    for (const std::string& payload : {Text("hello"), std::string()})
    {
        SendRaw(m_client, 1, 1, payload);
        PumpUntilReply();
        Reply r = {};
        ASSERT_TRUE(ReadReply(m_client, &r));
        EXPECT_EQ(2u, r.m_header.m_origin);
        EXPECT_EQ(1u, r.m_header.m_type);
        EXPECT_EQ(Text("Ping: hello back"), r.m_payload);
    }
}

TEST_F(RemCommTest, CommandRepliesAndActions)
{
    m_client = Connect();
    struct Case
    {
        kiv::uint32 m_type;
        std::string m_payload;
        std::string m_reply; // empty: no reply expected
    } kCases[] = {
        {4, Text("InitialHeap and PreContent"), Text("BasicMemoryCapture:5000\n")},
        {4, Text("PreContent"), Text("BasicMemoryCapture:1234\n")},
        {4, "unterminated", Text("BasicMemoryCapture:4700\n")}, // no terminator: no label
        {5, "", Text("BasicFpsCapture:30\n")},
        {10, "", Text("ResetIntros: Intros Reset.\n")},
        {11, "", Text("ReloadCurrentUnit: Unit Reloaded\n")},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_type);
        SendRaw(m_client, 1, c.m_type, c.m_payload);
        Reply r = {};
        PumpUntilReply();
        ASSERT_TRUE(ReadReply(m_client, &r));
        EXPECT_EQ(c.m_type, r.m_header.m_type);
        EXPECT_EQ(c.m_reply, r.m_payload);
    }
    EXPECT_EQ(1, m_game.m_reloads);

    // Commands without reply.
    SendRaw(m_client, 1, 6, Text("90"));
    SendRaw(m_client, 1, 12, Text("abc"));
    SendRaw(m_client, 1, 7, Text("marker"));
    SendRaw(m_client, 1, 7, "no terminator");
    SendRaw(m_client, 1, 9, "");
    SendRaw(m_client, 1, 3, "");
    SendRaw(m_client, 1, 8, "");
    PumpUntil([&] { return m_game.m_scripts > 0; });
    EXPECT_FLOAT_EQ(90.0f * 0.0174532924f, m_game.m_rotation);
    EXPECT_FLOAT_EQ(0.0f, m_game.m_pitch);
    ASSERT_EQ(1u, m_game.m_teleports.size());
    EXPECT_EQ("marker", m_game.m_teleports[0]);
    EXPECT_EQ(1, m_game.m_kills);
    EXPECT_EQ(1, m_game.m_scripts);
}

// Regression: a 0 µs frame divided the frame rate by zero.
TEST_F(RemCommTest, FpsOfAZeroLengthFrameIsZero)
{
    m_client = Connect();
    m_game.m_frameUs = 0;
    Reply r = Command(5, "");
    EXPECT_EQ(Text("BasicFpsCapture:0\n"), r.m_payload);
}

TEST_F(RemCommTest, OversizedHeaderDropsTheClientWithOneLogLine)
{
    m_client = Connect();
    kiv::test::ScopedTraceCapture trace;
    kiv::test::ScopedAssertRecorder asserts;
    SendRaw(m_client, 1, 1, "", 32768);
    PumpUntil([&] { return !m_comm->IsConnected(); });
    EXPECT_FALSE(m_comm->IsConnected());
    EXPECT_TRUE(platform::SocketWaitForClose(m_client, 2000));
    EXPECT_EQ(0u, asserts.Count()); // bytes from the network raise no assertion
    EXPECT_NE(std::string::npos, trace.Text().find("claims 32768 payload bytes"));
    // The channel takes the next client. A payload of 32767 bytes is read
    // (the client stays) but cannot fit into the store with its header, so
    // it is logged and dropped; the next command is answered.
    platform::SocketClose(m_client);
    m_client = Connect();
    std::string big(32767, 'x');
    big.back() = 0;
    SendRaw(m_client, 1, 4, big);
    SendRaw(m_client, 1, 1, "");
    Reply r = {};
    PumpUntilReply();
    ASSERT_TRUE(ReadReply(m_client, &r));
    EXPECT_EQ(1u, r.m_header.m_type);
    EXPECT_TRUE(m_comm->IsConnected());
    EXPECT_NE(std::string::npos, trace.Text().find("does not fit into the message store"));
}

TEST_F(RemCommTest, TruncatedMessageDropsTheClient)
{
    m_client = Connect();
    kiv::test::ScopedTraceCapture trace;
    SendRaw(m_client, 1, 1, "", 100); // header promises 100 bytes, none follow
    platform::SocketShutdown(m_client);
    PumpUntil([&] { return !m_comm->IsConnected(); });
    EXPECT_FALSE(m_comm->IsConnected());
    EXPECT_NE(std::string::npos, trace.Text().find("Remote host has shutdown connection!"));
}

TEST_F(RemCommTest, SeveralMessagesInOneSegmentAreDispatchedInOneFrame)
{
    m_client = Connect();
    std::string segment;
    for (int i = 0; i < 3; ++i)
    {
        AppMsgHeader h = {1, 9, 0};
        segment.append(reinterpret_cast<const char*>(&h), sizeof(h));
    }
    // One send on loopback arrives whole: the frame that sees the first
    // message sees all three.
    ASSERT_TRUE(platform::SocketSendAll(m_client, segment.data(), kiv::uint32(segment.size())));
    for (int i = 0; i < 1000 && m_game.m_kills == 0; ++i)
    {
        m_comm->Update();
        m_comm->DispatchMessages();
        if (m_game.m_kills == 0)
            SleepMs(2);
    }
    EXPECT_EQ(3, m_game.m_kills);
}

TEST_F(RemCommTest, ForeignOriginAndConnectAnnouncementMakeNoEvent)
{
    m_client = Connect();
    SendRaw(m_client, 2, 9, "");
    SendRaw(m_client, 1, 0, "");
    SendRaw(m_client, 1, 14, "");
    SendRaw(m_client, 1, 9, "");
    PumpUntil([&] { return m_game.m_kills > 0; });
    EXPECT_EQ(1, m_game.m_kills);
}

// Regression: with the wait-for-tester flag on, a reply to a message that
// arrived together with the client's disconnect blocked the main thread.
TEST_F(RemCommTest, ReplyAfterDisconnectIsKeptForTheNextTester)
{
    CommLayer::SetWaitForTester(true);
    m_client = Connect();
    SendRaw(m_client, 1, 1, "");
    platform::SocketClose(m_client);
    m_client = platform::kInvalidSocket;
    PumpUntil([&] { return !m_comm->IsConnected(); });
    EXPECT_FALSE(m_comm->IsConnected());
    m_comm->DispatchMessages(); // returns: nothing waits for the tester
    m_client = Connect();
    Reply r = {};
    PumpUntilReply();
    ASSERT_TRUE(ReadReply(m_client, &r));
    EXPECT_EQ(Text("Ping: hello back"), r.m_payload);
}

// Counts the dispatches of one command event, with or without a player.
class CommandWatcher : public EventListener
{
public:
    explicit CommandWatcher(const char* eventName)
        : EventListener(eventName, kiv::uint32(0), nullptr, ~kiv::uint64(0),
                        kiv::uint8(EventListener::REGISTERED | EventListener::IMMEDIATE))
    {
    }
    void HandleEvent(const kiv::GlobalEnum&, Msg*) override { ++m_count; }
    int m_count = 0;
};

TEST_F(RemCommTest, NoPrimaryPlayerNoReply)
{
    m_game.m_player = false;
    CommandWatcher pings("brassmoth_ping");
    m_client = Connect();
    SendRaw(m_client, 1, 9, "");
    SendRaw(m_client, 1, 1, "");
    // The ping comes after the kill: once it was dispatched, both were.
    PumpUntil([&] { return pings.m_count > 0; });
    ASSERT_EQ(1, pings.m_count);
    EXPECT_EQ(0, m_game.m_kills);
    EXPECT_FALSE(platform::SocketWaitReadable(m_client, 20));
}

// Regression: an exact multiple of the piece size sent an empty extra message.
TEST_F(RemCommTest, RepliesAreSplitIntoPiecesThatFitTheUploadBuffer)
{
    m_client = Connect();
    const kiv::uint32 piece = CommLayer::GetPieceSize();
    struct Case
    {
        kiv::uint32 m_size;
        std::vector<kiv::uint32> m_pieces;
    } kCases[] = {
        {0, {0}},
        {5, {5}},
        {piece, {piece}},
        {2 * piece, {piece, piece}},
        {2 * piece + 1, {piece, piece, 1}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_size);
        std::string data(c.m_size, 'd');
        m_comm->Send(2, 3, c.m_size, data.data());
        for (kiv::uint32 expected : c.m_pieces)
        {
            Reply r = {};
            ASSERT_TRUE(ReadReply(m_client, &r));
            EXPECT_EQ(expected, r.m_header.m_length);
        }
        Reply extra = {};
        EXPECT_FALSE(platform::SocketReceiveAll(m_client, &extra.m_header, sizeof(extra.m_header), 20));
    }
}
} // namespace
#endif
