// The PC tool link over loopback: connection, handshake, the first message,
// framing of received bytes, and the end of a connection.

#include "GUILinkFixture.h"

#include "kivGUIComm/GUIListTool.h"

#include <cstring>

namespace kiv
{
namespace test
{
namespace
{
std::vector<SkarnGuiMsg> g_linkSeen;
std::vector<std::vector<uint8>> g_linkSeenPayloads;

int GUILinkTestRecord(const SkarnGuiMsg* msg, const void* payload)
{
    g_linkSeen.push_back(*msg);
    const uint8* p = static_cast<const uint8*>(payload);
    g_linkSeenPayloads.push_back(p ? std::vector<uint8>(p, p + msg->length) : std::vector<uint8>());
    return kGUICallbackHandled;
}

std::vector<uint8> Frame(uint16 id, uint32 type, const std::vector<uint8>& payload, uint16 declared)
{
    std::vector<uint8> bytes(8);
    std::memcpy(bytes.data(), &id, 2);
    std::memcpy(bytes.data() + 2, &declared, 2);
    std::memcpy(bytes.data() + 4, &type, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8> Frame(uint16 id, uint32 type, const std::vector<uint8>& payload)
{
    return Frame(id, type, payload, uint16(payload.size()));
}

TEST_F(GUILinkTest, HandshakeAnswersInAnyCaseAreTakenAndWrongOnesWaitForTheNextTool)
{
    struct Case
    {
        const char* name;
        const char* answer; // null: stay silent
        bool accepted;
    } kCases[] = {
        {"same word", "mipo", true},
        {"upper case", "MIPO", true},
        {"wrong word", "nope", false},
        {"silent client", nullptr, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RenewLink();
        ScopedTraceCapture trace;
        StartConnect();
        tool::ToolLinkClient first;
        if (c.answer)
        {
            ASSERT_TRUE(ClientConnect(first, c.answer));
            EXPECT_STREQ("mipo", first.GetWord());
        }
        else
        {
            // Connects but never answers: the game gives up on it after the
            // time-out instead of waiting for ever.
            int s = platform::kInvalidSocket;
            for (int i = 0; i < 400 && s == platform::kInvalidSocket; ++i)
            {
                int error = 0;
                s = platform::SocketConnect("127.0.0.1", m_firstPort, &error);
                if (s == platform::kInvalidSocket)
                    platform::SleepMilliseconds(5);
            }
            ASSERT_NE(platform::kInvalidSocket, s);
            tool::ToolLinkClient second;
            ASSERT_TRUE(ClientConnect(second));
            ASSERT_TRUE(second.SendCommandLine("-after-silent"));
            EXPECT_TRUE(FinishConnect());
            platform::SocketClose(s);
            EXPECT_STREQ("-after-silent", m_shell.GetCommandLine());
            EXPECT_NE(std::string::npos, trace.Text().find("SKARNGUI: Handshake failed!"));
            continue;
        }
        if (c.accepted)
        {
            ASSERT_TRUE(first.SendCommandLine("-x"));
            EXPECT_TRUE(FinishConnect());
            EXPECT_TRUE(m_link->IsConnected());
            EXPECT_EQ(m_firstPort, m_link->GetPort());
            continue;
        }
        // The refused tool sees its connection closed; the next one gets in.
        tool::ToolLinkClient::Message m;
        EXPECT_FALSE(first.Receive(m, 2000));
        EXPECT_TRUE(first.IsClosed());
        tool::ToolLinkClient second;
        ASSERT_TRUE(ClientConnect(second));
        ASSERT_TRUE(second.SendCommandLine("-second"));
        EXPECT_TRUE(FinishConnect());
        EXPECT_STREQ("-second", m_shell.GetCommandLine());
        EXPECT_NE(std::string::npos, trace.Text().find("SKARNGUI: Handshake failed!"));
    }
}

TEST_F(GUILinkTest, TheFirstMessageGivesTheCommandLineAndIsReadWhole)
{
    const std::string longText(1500, 'a');
    const std::vector<uint8> exact1023(1023, 'b');
    const std::vector<uint8> exact1024(1024, 'c');
    struct Case
    {
        const char* name;
        std::vector<uint8> bytes; // sent after the handshake
        std::string commandLine; // "" also when none was taken
    } kCases[] = {
        {"5 then 6", [] {
             std::vector<uint8> b = Frame(5, 0, {1, 2, 3});
             std::vector<uint8> six = Frame(6, 0, {'-', 'g', 0});
             b.insert(b.end(), six.begin(), six.end());
             return b;
         }(), "-g"},
        {"6 alone", Frame(6, 0, {'-', 'h', 0}), "-h"},
        {"6 without terminator", Frame(6, 0, {'-', 'i'}), "-i"},
        {"6 of 1023 bytes", Frame(6, 0, exact1023), std::string(1023, 'b')},
        // The shell takes fewer than 1024 bytes: the last one is cut for the terminator.
        {"6 of 1024 bytes is cut", Frame(6, 0, exact1024), std::string(1023, 'c')},
        {"6 too long is refused", Frame(6, 0, std::vector<uint8>(longText.begin(), longText.end())), ""},
        {"another id", Frame(9, 0, {7, 7, 7, 7}), ""},
        {"nothing at all", {}, ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RenewLink();
        m_link->AddCallback(&GUILinkTestRecord);
        m_shell.SetCommandLine("");
        g_linkSeen.clear();
        g_linkSeenPayloads.clear();

        StartConnect();
        tool::ToolLinkClient client;
        ASSERT_TRUE(ClientConnect(client));
        if (!c.bytes.empty())
        {
            ASSERT_TRUE(client.SendRaw(c.bytes.data(), uint32(c.bytes.size())));
        }
        ASSERT_TRUE(FinishConnect());
        EXPECT_EQ(c.commandLine, std::string(m_shell.GetCommandLine()));

        // The stream is still in step: the next message arrives whole, and
        // the first message was not dispatched.
        ASSERT_TRUE(client.Send(40, 77, "ok", 2));
        ASSERT_TRUE(UpdateUntil([] { return !g_linkSeen.empty(); }));
        ASSERT_EQ(1u, g_linkSeen.size());
        EXPECT_EQ(40, g_linkSeen[0].id);
        EXPECT_EQ(77u, g_linkSeen[0].type);
        EXPECT_EQ((std::vector<uint8>{'o', 'k'}), g_linkSeenPayloads[0]);
    }
}

TEST_F(GUILinkTest, ReceivedBytesAreFramedWhateverPiecesTheyComeIn)
{
    const std::vector<uint8> a = Frame(40, 1, {1, 2, 3});
    const std::vector<uint8> b = Frame(41, 2, {});
    std::vector<uint8> both = a;
    both.insert(both.end(), b.begin(), b.end());
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8>> writes;
        size_t messages;   // dispatched
        bool toolLeaves;    // the tool closes its end after writing
        bool closes;        // the connection ends
        const char* logged; // a line the link writes
    } kCases[] = {
        {"one message", {a}, 1, false, false, nullptr},
        {"empty payload goes out as null", {b}, 1, false, false, nullptr},
        {"two messages in one read", {both}, 2, false, false, nullptr},
        {"one message over many reads",
         {{a[0]}, {a[1], a[2]}, {a[3], a[4], a[5], a[6], a[7]}, {a[8]}, {a[9], a[10]}}, 1, false, false, nullptr},
        {"length beyond the message", {Frame(40, 0, {1}, 40000)}, 0, false, true,
         "Malformed message (id 40, length 40000)"},
        {"truncated header then the tool leaves", {{40, 0, 3}}, 0, true, true, "The tool closed the connection"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RenewLink();
        m_link->AddCallback(&GUILinkTestRecord);
        g_linkSeen.clear();
        g_linkSeenPayloads.clear();
        tool::ToolLinkClient client;
        ConnectTool(client);
        ScopedTraceCapture trace;
        for (const std::vector<uint8>& w : c.writes)
        {
            ASSERT_TRUE(client.SendRaw(w.data(), uint32(w.size())));
            m_link->Update();
            platform::SleepMilliseconds(2);
        }
        if (c.toolLeaves)
            client.Close();
        if (c.closes)
        {
            EXPECT_TRUE(UpdateUntil([this] { return m_link->IsDead(); }));
        }
        else
        {
            EXPECT_TRUE(UpdateUntil([&] { return g_linkSeen.size() >= c.messages; }));
        }
        EXPECT_EQ(c.messages, g_linkSeen.size());
        EXPECT_EQ(!c.closes, m_link->IsConnected());
        if (c.logged)
        {
            EXPECT_NE(std::string::npos, trace.Text().find(c.logged)) << trace.Text();
            // One line for the end of the connection, not one per update.
            const std::string text = trace.Text();
            EXPECT_EQ(text.find("SKARNGUI:"), text.rfind("SKARNGUI:"));
        }
        if (c.messages && c.writes.size() == 1 && c.writes[0] == b)
        {
            EXPECT_TRUE(g_linkSeenPayloads[0].empty());
        }
        if (c.messages == 1 && c.writes[0][0] == 40)
        {
            EXPECT_EQ((std::vector<uint8>{1, 2, 3}), g_linkSeenPayloads[0]);
        }
    }
}

TEST_F(GUILinkTest, EchoIsAnsweredQuitReachesTheShellAndAClosedToolEndsTheLink)
{
    tool::ToolLinkClient client;
    ConnectTool(client, "-echo");
    ASSERT_TRUE(client.Send(4, 0));
    tool::ToolLinkClient::Message m;
    bool answered = false;
    ASSERT_TRUE(UpdateUntil([&] { return answered || (answered = client.Receive(m, 1)); }));
    m_link->Update();
    EXPECT_EQ(4, m.header.id);
    EXPECT_EQ(0, m.header.length);
    EXPECT_EQ(0u, m.header.type);

    ASSERT_TRUE(client.Send(3, 0));
    EXPECT_TRUE(UpdateUntil([this] { return m_shell.m_quits == 1; }));

    // The list windows' shown flags come with message 30 (short ones are ignored).
    GUIListTool::ClearShown();
    const uint32 shown[4] = {77, 0, 0, 1};
    ASSERT_TRUE(client.Send(GUIListTool::kMessageId, 0, shown, 16));
    ASSERT_TRUE(client.Send(GUIListTool::kMessageId, 0, shown, 8));
    EXPECT_TRUE(UpdateUntil([] { return GUIListTool::IsShown(77); }));
    EXPECT_FALSE(GUIListTool::IsShown(78));

    // Messages queued by the game reach the tool on the next update.
    m_link->SendMessage(57, 9, 4, "abc");
    m_link->Update();
    ASSERT_TRUE(client.ReceiveId(57, m, 2000));
    EXPECT_EQ(9u, m.header.type);
    EXPECT_STREQ("abc", reinterpret_cast<const char*>(m.payload.data()));

    // A read of 0 bytes is the end of the connection, not "nothing yet".
    ScopedTraceCapture trace;
    client.Close();
    EXPECT_TRUE(UpdateUntil([this] { return !m_link->IsConnected(); }));
    EXPECT_TRUE(m_link->IsDead());
    EXPECT_NE(std::string::npos, trace.Text().find("SKARNGUI: The tool closed the connection"));
    // Senders now see "not connected"; later updates do nothing.
    EXPECT_EQ(nullptr, GUIComm::GetConnected());
    m_link->Update();
}

int g_linkConnectHookRuns = 0;
void GUILinkTestConnectHook()
{
    // Runs once connected: what it sends reaches the tool.
    ++g_linkConnectHookRuns;
    GUIComm::GetConnected()->SendMessage(27, 0, 6, "hello");
}

void GUILinkTestFrameSender()
{
    GUIComm::GetConnected()->SendMessage(27, 1, 6, "frame");
}

TEST_F(GUILinkTest, ConnectHooksRunOnceConnectedAndFrameSendersInEveryUpdate)
{
    g_linkConnectHookRuns = 0;
    m_link->AddConnectHook(&GUILinkTestConnectHook);
    m_link->AddConnectHook(&GUILinkTestConnectHook); // once only
    m_link->AddFrameSender(&GUILinkTestFrameSender);
    tool::ToolLinkClient client;
    ConnectTool(client);
    EXPECT_EQ(1, g_linkConnectHookRuns);
    m_link->Update();
    tool::ToolLinkClient::Message m;
    ASSERT_TRUE(client.ReceiveId(27, m, 2000));
    EXPECT_EQ(0u, m.header.type) << "the connect hook's message comes first";
    ASSERT_TRUE(client.ReceiveId(27, m, 2000));
    EXPECT_EQ(1u, m.header.type);
    EXPECT_STREQ("frame", reinterpret_cast<const char*>(m.payload.data()));

    m_link->RemoveFrameSender(&GUILinkTestFrameSender);
    m_link->SendMessage(57, 2);
    m_link->Update();
    ASSERT_TRUE(client.ReceiveId(57, m, 2000));
    EXPECT_FALSE(client.Receive(m, 50)) << "a removed sender sends nothing";
}

TEST_F(GUILinkTest, BusyPortsAreSkippedAndAFullRangeIsFatal)
{
    std::vector<int> held;
    const uint16 base = ReserveFreePorts(3, held);
    ASSERT_NE(0, base);
    // The first two are taken: the link listens on the third.
    platform::SocketClose(held[2]);
    held.pop_back();
    m_link->SetPortRange(base, uint16(base + 2));
    StartConnect();
    tool::ToolLinkClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", uint16(base + 2), uint16(base + 2), 2000));
    ASSERT_TRUE(client.SendCommandLine(""));
    EXPECT_TRUE(FinishConnect());
    EXPECT_EQ(base + 2, m_link->GetPort());
    client.Close();

    Win32GUIComm::Destroy();
    m_link = Win32GUIComm::Create();
    m_link->SetPortRange(base, uint16(base + 1));
    EXPECT_FALSE(m_link->Connect(nullptr));
    char expected[96];
    std::snprintf(expected, sizeof(expected), "[GUIComm] Can't find an open port in the range %d - %d", int(base),
                  int(base + 1));
    EXPECT_TRUE(m_shell.Contains(expected));
    m_shell.Clear();
    ReleasePorts(held);
}
} // namespace
} // namespace test
} // namespace kiv
