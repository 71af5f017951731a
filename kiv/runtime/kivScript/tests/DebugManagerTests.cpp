// The script debugger's requests checked against what arrived, its replies,
// and its breakpoints in byte code, without a socket: a recording link takes
// the replies.

#include "VmTestSupport.h"

#include "kivScript/DebugManager.h"
#include "kivScript/ScriptGUIComm.h"
#include "kivSys/GUIComm.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
using namespace test;

class RecordingDebugLink : public GUIComm
{
public:
    struct Sent
    {
        uint16 id;
        uint32 type;
        std::vector<uint8> payload;
    };
    RecordingDebugLink()
    {
        m_connected = true;
        g_guiComm = this;
    }
    ~RecordingDebugLink() override { g_guiComm = nullptr; }
    bool Connect(char*) override { return true; }
    void Update() override {}
    void FlushUpload() override {}
    bool QueueMessage(const SkarnGuiMsg* msg, const void* payload) override
    {
        const uint8* p = static_cast<const uint8*>(payload);
        m_sent.push_back({msg->id, msg->type, p ? std::vector<uint8>(p, p + msg->length) : std::vector<uint8>()});
        return true;
    }
    // The last debugger message sent, or an empty record.
    Sent Last() const { return m_sent.empty() ? Sent{0, 0xFFFFFFFFu, {}} : m_sent.back(); }
    std::vector<Sent> m_sent;
};

std::vector<uint8> DebugWords(std::initializer_list<uint32> words)
{
    std::vector<uint8> b(words.size() * 4);
    size_t i = 0;
    for (uint32 w : words)
        std::memcpy(&b[4 * i++], &w, 4);
    return b;
}

class DebugManagerTest : public VmTest
{
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        m_body = &m_type.AddFunction("Body", 0, Prototype::SEQUENCE);
        m_code.Op(Opcode::NOP, 1).StoreSelf(4, 1).Op(Opcode::NOP, 2).StoreSelf(4, 2).Op(Opcode::RET);
        m_code.Bind(*m_body);
        m_type.Finish(&m_native, 16, 4);
        DebugManager::Create();
        m_debugger = DebugManager::s_pInstance;
        m_debugger->Start(true);
        m_debugger->RegisterScript(77, m_type.Type());
    }
    void TearDown() override
    {
        DebugManager::Destroy();
        VmTest::TearDown();
    }
    void Request(uint32 type, const std::vector<uint8>& payload)
    {
        SkarnGuiMsg msg = {ScriptGUIComm::kMsgDebugger, uint16(payload.size()), type};
        ScriptGUIComm::OnLinkMessage(&msg, payload.empty() ? nullptr : payload.data());
    }
    static std::vector<uint8> SetBreakpoint(uint32 requestId, uint8 id, uint32 rid, std::vector<uint16> lines,
                                            uint32 claimedLines = 0xFFFFFFFFu)
    {
        std::vector<uint8> b =
            DebugWords({requestId, 0, rid, 0, claimedLines == 0xFFFFFFFFu ? uint32(lines.size()) : claimedLines, 0});
        b[5] = id;
        for (uint16 l : lines)
        {
            b.push_back(uint8(l));
            b.push_back(uint8(l >> 8));
        }
        return b;
    }

    RecordingDebugLink m_link;
    TypeBuilder m_type{"test", "Debugged"};
    Function* m_body = nullptr;
    Code m_code;
    DebugManager* m_debugger = nullptr;
};

TEST_F(DebugManagerTest, RequestsAreAnsweredAsTheProtocolSays)
{
    struct Case
    {
        const char* name;
        uint32 type;
        std::vector<uint8> payload;
        uint32 replyType;      // 0xFFFFFFFF: no reply
        std::vector<uint8> reply; // empty: not compared
    } kCases[] = {
        {"wrong version", DebugManager::kReqStart, DebugWords({1, 0x00010004}), DebugManager::kMsgError,
         {1, 0, 0, 0, 1, 0, 5, 0, 1, 0, 0, 0}},
        {"start", DebugManager::kReqStart, DebugWords({2, 0x00010005}), DebugManager::kMsgStartAck,
         DebugWords({2, 0x00010005})},
        {"unknown request", 30, DebugWords({3}), DebugManager::kMsgUnknown, DebugWords({3, 30})},
        {"no request id", DebugManager::kReqStop, {1, 2}, 0xFFFFFFFFu, {}},
        {"unknown rid", DebugManager::kReqSetBreakpoint, SetBreakpoint(4, 5, 99, {1}), DebugManager::kMsgError,
         {4, 0, 0, 0, 4, 0, 0, 0}},
        {"no marker for the line", DebugManager::kReqSetBreakpoint, SetBreakpoint(5, 5, 77, {9}),
         DebugManager::kMsgError, {5, 0, 0, 0, 5, 0, 0, 0}},
        {"set", DebugManager::kReqSetBreakpoint, SetBreakpoint(6, 5, 77, {2}), DebugManager::kMsgBreakpointSet, {}},
        {"id in use", DebugManager::kReqSetBreakpoint, SetBreakpoint(7, 5, 77, {1}), DebugManager::kMsgError,
         {7, 0, 0, 0, 3, 0, 0, 0}},
        // 24 + 2L wraps to 24 in 32 bits: the counts are checked against what arrived.
        {"line count that wraps", DebugManager::kReqSetBreakpoint, SetBreakpoint(8, 6, 77, {1}, 0x80000000u),
         0xFFFFFFFFu, {}},
        {"stack dump before any stop", DebugManager::kReqStackDump, DebugWords({9}), 0xFFFFFFFFu, {}},
        {"instance dump of an unknown object", DebugManager::kReqInstanceDump, DebugWords({10, 0x1234}),
         0xFFFFFFFFu, {}},
        {"continue while running", DebugManager::kReqUserContinue, {11, 0, 0, 0, 0}, 0xFFFFFFFFu, {}},
        {"stop", DebugManager::kReqStop, DebugWords({12}), DebugManager::kMsgStopAck, DebugWords({12})},
    };
    ScopedAssertRecorder asserts;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        m_link.m_sent.clear();
        Request(c.type, c.payload);
        if (c.replyType == 0xFFFFFFFFu)
        {
            EXPECT_TRUE(m_link.m_sent.empty());
            continue;
        }
        ASSERT_EQ(1u, m_link.m_sent.size());
        EXPECT_EQ(ScriptGUIComm::kMsgDebugger, m_link.Last().id);
        EXPECT_EQ(c.replyType, m_link.Last().type);
        if (!c.reply.empty())
        {
            EXPECT_EQ(c.reply, m_link.Last().payload);
        }
    }
    EXPECT_EQ(1u, m_debugger->GetNumBreakpoints());
    EXPECT_EQ(0u, asserts.Count());

    // Switched off: requests other than start and stop get "disabled".
    m_debugger->Start(false);
    EXPECT_EQ(0u, m_debugger->GetNumBreakpoints());
    m_link.m_sent.clear();
    Request(DebugManager::kReqTraceDump, DebugWords({13}));
    ASSERT_EQ(1u, m_link.m_sent.size());
    EXPECT_EQ(uint32(DebugManager::kMsgDisabled), m_link.Last().type);
    EXPECT_EQ(DebugWords({13}), m_link.Last().payload);
}

TEST_F(DebugManagerTest, BreakpointsLiveInTheCodeUntilCleared)
{
    Request(DebugManager::kReqStart, DebugWords({1, 0x00010005}));
    Request(DebugManager::kReqSetBreakpoint, SetBreakpoint(2, 9, 77, {2}));
    auto markerOfLine2 = [&] {
        for (uint32 w : m_body->m_code)
            if ((w >> 24) == Opcode::NOP && (w & 0xFFFF) == 2)
                return uint8(w >> 16);
        return uint8(0xFF);
    };
    EXPECT_EQ(9, markerOfLine2());
    EXPECT_NE(nullptr, m_type.Type()->m_breakpoints.FindValue(9));
    Request(DebugManager::kReqClearBreakpoint, {3, 0, 0, 0, 9});
    EXPECT_EQ(0, markerOfLine2());
    EXPECT_EQ(nullptr, m_type.Type()->m_breakpoints.FindValue(9));
    EXPECT_EQ(0u, m_debugger->GetNumBreakpoints());

    // A type that goes away takes its breakpoint records with it.
    Request(DebugManager::kReqSetBreakpoint, SetBreakpoint(4, 9, 77, {1}));
    EXPECT_EQ(1u, m_debugger->GetNumBreakpoints());
    m_debugger->UnregisterScript(77);
    EXPECT_EQ(0u, m_debugger->GetNumBreakpoints());
    m_debugger->RegisterScript(77, m_type.Type());
    Request(DebugManager::kReqClearAllBreakpoints, DebugWords({5}));
    RemoveBreakpointInType(m_type.Type(), 1);
}

TEST_F(DebugManagerTest, TraceKeepsTheLastFiftyLinesAndSerialsSkip0xFFFF)
{
    GCRoot<ScriptObject> object(m_type.Type()->CreateObject(nullptr));
    for (int i = 0; i < 30; ++i)
        object->CallFunction(m_body, 0, nullptr, nullptr);
    const DebugManager::TraceBuffer& trace = m_debugger->GetTrace();
    EXPECT_EQ(50, trace.m_curSz);
    EXPECT_EQ(10, trace.m_start); // 60 lines run: the oldest kept is the 11th
    EXPECT_EQ(uint32(uintptr_t(object.Get())), trace.entries[0].object);

    m_link.m_sent.clear();
    Request(DebugManager::kReqTraceDump, DebugWords({21}));
    ASSERT_EQ(1u, m_link.m_sent.size());
    EXPECT_EQ(608u, m_link.Last().payload.size());

    // Switching the trace off and on empties it.
    Request(DebugManager::kReqTraceOnOff, DebugWords({22, 0}));
    Request(DebugManager::kReqTraceOnOff, DebugWords({23, 1}));
    EXPECT_EQ(0, m_debugger->GetTrace().m_curSz);

    uint32 last = 0;
    bool wrapped = false;
    for (int i = 0; i < 0x10002; ++i)
    {
        const uint32 s = DebugManager::NextSerial();
        ASSERT_NE(0xFFFFu, s);
        if (s < last)
        {
            EXPECT_EQ(0xFFFEu, last);
            EXPECT_EQ(0u, s);
            wrapped = true;
        }
        last = s;
    }
    EXPECT_TRUE(wrapped);
}
} // namespace
} // namespace kiv
