// The script debugger driven by a tool over the loopback tool link: start,
// breakpoints, a real stop inside the line hook, stack dumps with locals,
// stepping, resuming, and a tool that leaves while the game is held.

#include "GUILinkFixture.h"
#include "PackageTestSupport.h"

#include "kivScript/DebugManager.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptGUIComm.h"
#include "kivScript/ScriptObject.h"

#include <atomic>
#include <cstring>

namespace kiv
{
namespace test
{
namespace
{
const uint32 kDebugRid = 9300;

class ScriptDebuggerLinkTest : public ScriptPackageFixture, public LoopbackLink
{
protected:
    void SetUp() override
    {
        ScriptPackageFixture::SetUp();
        GarbageCollector::Init();
        OpenLink();
        DebugManager::Create();
        ASSERT_NE(nullptr, DebugManager::s_pInstance);
        DebugManager::s_pInstance->Start(true);
    }
    void TearDown() override
    {
        if (m_tool.joinable())
            m_tool.join();
        if (DebugManager::s_pInstance)
            DebugManager::Destroy();
        CloseLink();
        GarbageCollectorPtr()->CollectUntilStable();
        ScriptExec::FlushDeferredReleases();
        ScriptPackageFixture::TearDown();
        GarbageCollector::Shutdown();
    }

    // "DbgTest/Runner": Body sets its local x to 7 on line 1, to 9 on line 2
    // and returns on line 3.
    static content::ScriptTypeDesc RunnerDesc()
    {
        using namespace content;
        ScriptTypeDesc d;
        d.m_package = "PkgTest";
        d.m_name = "DbgRunner";
        d.m_base = "PkgBase";
        d.m_resourceId = kDebugRid;
        d.m_prototypes.push_back(Proto("Body"));
        ScriptFunctionDesc body = ScriptFunctionDesc::Code("Body", "NOP 1\n"
                                                                   "PUSHLA x\nPUSH 7\nMOVE32\n"
                                                                   "NOP 2\n"
                                                                   "PUSHLA x\nPUSH 9\nMOVE32\n"
                                                                   "NOP 3\n"
                                                                   "RET\n");
        body.m_frameSize = 4;
        body.m_locals.push_back({"x", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT), 0, 0});
        d.m_functions.push_back(body);
        return d;
    }

    const Function* FindBody(ScriptType* type)
    {
        for (const Function& f : type->GetFunctions())
            if (f.GetPrototype() && std::strcmp(Symbol(f.GetPrototype()->m_name.str).c_str(), "Body") == 0)
                return &f;
        return nullptr;
    }

    std::thread m_tool;
};

// The tool's side: requests and the replies it waits for.
struct DebugTool
{
    tool::ToolLinkClient client;

    bool Request(uint32 type, std::vector<uint8> payload)
    {
        return client.Send(ScriptGUIComm::kMsgDebugger, type, payload.data(), uint16(payload.size()));
    }
    // The next debugger message of `type` (others are skipped).
    bool Wait(uint32 type, tool::ToolLinkClient::Message& m)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (!client.ReceiveId(ScriptGUIComm::kMsgDebugger, m, 5000))
                return false;
            if (m.header.type == type)
                return true;
        }
        return false;
    }
    static std::vector<uint8> Words(std::initializer_list<uint32> words)
    {
        std::vector<uint8> b(words.size() * 4);
        size_t i = 0;
        for (uint32 w : words)
            std::memcpy(&b[4 * i++], &w, 4);
        return b;
    }
    static uint32 U32(const std::vector<uint8>& b, size_t at)
    {
        uint32 v = 0;
        if (at + 4 <= b.size())
            std::memcpy(&v, &b[at], 4);
        return v;
    }
    static uint16 U16(const std::vector<uint8>& b, size_t at)
    {
        uint16 v = 0;
        if (at + 2 <= b.size())
            std::memcpy(&v, &b[at], 2);
        return v;
    }
    // The value of local x in the first record of a Stack Data payload.
    static int32 FirstRecordLocal(const std::vector<uint8>& stack)
    {
        const uint32 s = U32(stack, 12 + 16);
        return int32(U32(stack, 12 + 28 + s));
    }
};

TEST_F(ScriptDebuggerLinkTest, BreakpointStopStepAndResumeThenALeavingToolReleasesTheGame)
{
    LoadPackage("dbgpkg", {BaseDesc(), RunnerDesc()});
    ScriptType* type = FindType("PkgTest", "DbgRunner");
    ASSERT_NE(nullptr, type);
    const Function* body = FindBody(type);
    ASSERT_NE(nullptr, body);
    GCRoot<ScriptObject> object(type->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    const uint32 soid = uint32(uintptr_t(object.Get()));

    std::atomic<int> phase(0); // 1: breakpoint set; 2: first run over; 3: second run started
    std::atomic<bool> toolOk(true);
    std::vector<std::string> failures;
    DebugTool tool;
    StartConnect();
    ASSERT_TRUE(ClientConnect(tool.client));
    ASSERT_TRUE(tool.client.SendCommandLine(""));
    ASSERT_TRUE(FinishConnect());

    m_tool = std::thread([&] {
        auto check = [&](bool ok, const char* what) {
            if (!ok)
            {
                failures.push_back(what);
                toolOk = false;
            }
            return ok;
        };
        tool::ToolLinkClient::Message m;
        // Start: the request comes back unchanged.
        tool.Request(DebugManager::kReqStart, DebugTool::Words({1, DebugManager::kProtocolVersion}));
        if (!check(tool.Wait(DebugManager::kMsgStartAck, m), "start acknowledged") ||
            !check(m.payload == DebugTool::Words({1, DebugManager::kProtocolVersion}), "start echoed"))
            return;
        // Breakpoint 7 on line 2 for every object of the type.
        std::vector<uint8> bp = DebugTool::Words({2, 0, kDebugRid, 0, 1, 0});
        bp[5] = 7;
        bp.push_back(2);
        bp.push_back(0);
        tool.Request(DebugManager::kReqSetBreakpoint, bp);
        if (!check(tool.Wait(DebugManager::kMsgBreakpointSet, m), "breakpoint set") ||
            !check(DebugTool::U32(m.payload, 0) == 2 && m.payload[4] == 7, "breakpoint set reply"))
            return;
        phase = 1;

        // The game stops at line 2: x is 7 there.
        if (!check(tool.Wait(DebugManager::kMsgBreakpointHit, m), "breakpoint hit") ||
            !check(m.payload[4] == 7 && DebugTool::U32(m.payload, 8) == soid && DebugTool::U16(m.payload, 12) == 2,
                   "hit reply"))
            return;
        tool.Request(DebugManager::kReqStackDump, DebugTool::Words({3}));
        if (!check(tool.Wait(DebugManager::kMsgStackData, m), "stack data") ||
            !check(DebugTool::U32(m.payload, 4) == soid && m.payload[8] >= 1 && DebugTool::U16(m.payload, 12) == 2,
                   "stack head") ||
            !check(DebugTool::U32(m.payload, 12 + 20) == 4 && DebugTool::FirstRecordLocal(m.payload) == 7,
                   "local x is 7"))
            return;
        // Step over: the next stop is line 3 of the same scope, x now 9.
        std::vector<uint8> step = DebugTool::Words({4, DebugManager::kStepOver});
        step.resize(5);
        tool.Request(DebugManager::kReqUserContinue, step);
        if (!check(tool.Wait(DebugManager::kMsgBreak, m), "step break") ||
            !check(DebugTool::U32(m.payload, 0) == 4 && m.payload[4] == 0 && DebugTool::U16(m.payload, 12) == 3,
                   "step reply"))
            return;
        tool.Request(DebugManager::kReqStackDump, DebugTool::Words({5}));
        if (!check(tool.Wait(DebugManager::kMsgStackData, m), "second stack data") ||
            !check(DebugTool::FirstRecordLocal(m.payload) == 9, "local x is 9"))
            return;
        std::vector<uint8> resume = DebugTool::Words({6, DebugManager::kContinue});
        resume.resize(5);
        tool.Request(DebugManager::kReqUserContinue, resume);
        for (int i = 0; i < 5000 && phase.load() < 3; ++i)
            platform::SleepMilliseconds(1);
        // Held again at the breakpoint; the tool leaves without resuming.
        check(tool.Wait(DebugManager::kMsgBreakpointHit, m), "second hit");
        tool.client.Close();
    });

    ASSERT_TRUE(UpdateUntil([&] { return phase.load() >= 1 || !toolOk; }));
    ASSERT_TRUE(toolOk.load());
    object->CallFunction(body, 0, nullptr, nullptr);
    EXPECT_EQ(DebugManager::kRunning, DebugManager::s_pInstance->GetExecState());
    EXPECT_TRUE(toolOk.load());

    phase = 3;
    object->CallFunction(body, 0, nullptr, nullptr); // returns once the tool is gone
    m_tool.join();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(DebugManager::kRunning, DebugManager::s_pInstance->GetExecState());
    EXPECT_FALSE(m_link->IsConnected());
}
} // namespace
} // namespace test
} // namespace kiv
