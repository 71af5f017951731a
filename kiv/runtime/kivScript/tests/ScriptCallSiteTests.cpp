// Call instructions remember what they called (by the receiver's class) and
// plain calls run in the caller's interpreter loop: a call site must follow a
// receiver whose class changes, and every call made through a remembered
// site must behave as the first one did (faults, waits refused, state
// changes, skipped calls).
#include "VmTestSupport.h"

#include "kivScript/ScriptRegistrations.h"
#include "kivSys/DebugTimer.h"
#include "platform/Platform.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

class ScriptCallSiteTest : public VmTest
{
protected:
    // Get(): returns `value`; frame: the result address only.
    static void MakeGet(Function& get, Code& code, int32 value)
    {
        get.m_prototype->m_returnType = DataType(DataType::INT);
        get.m_frameSize = 4;
        get.m_frameAlign = 4;
        code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, uint32(value) & 0xFFFFFFu).Op(Opcode::MOVE32).Op(Opcode::RET);
        code.Bind(get);
    }
    static void Run(ScriptObject* object, const Function* function)
    {
        object->CallFunction(function, 0, nullptr, nullptr);
    }
    static void SetWord(ScriptObject* object, uint32 offset, const void* p)
    {
        const uint32 word = uint32(uintptr_t(p));
        memcpy(object->GetInstance() + offset, &word, 4);
    }
};

void ReturnThree(GCObject*, int32, uint32*, void* result)
{
    const int32 three = 3;
    memcpy(result, &three, 4);
}

// One CALLM site meets receivers of three classes (two script, one native
// Get) in turn and again, and a null one in between.
TEST_F(ScriptCallSiteTest, ReceiverClassChangesAtOneSite)
{
    TypeBuilder a("test", "SiteA");
    TypeBuilder b("test", "SiteB");
    TypeBuilder c("test", "SiteC");
    Code getA, getB;
    MakeGet(a.AddFunction("Get"), getA, 1);
    MakeGet(b.AddFunction("Get"), getB, 2);
    Function& getC = c.AddFunction("Get");
    getC.m_prototype->m_returnType = DataType(DataType::INT);
    getC.m_flags = Function::NATIVE;
    getC.m_nativeFunction = &ReturnThree;
    // Probe: member 8 = member20.Get(); member 12 = 1.
    Function& probe = a.AddFunction("Probe");
    Code probeCode;
    probeCode.Op(Opcode::PUSHSA, 8).Op(Opcode::PUSHS32, 20).OpB(Opcode::CALLM, 0, a.NoCaseId("Get"));
    probeCode.StoreSelf(12, 1).Op(Opcode::RET);
    probeCode.Bind(probe);
    a.Finish(&m_native, 24, 4);
    b.Finish(&m_native, 24, 4);
    c.Finish(&m_native, 24, 4);

    GCRoot<ScriptObject> runner(a.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> objA(a.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> objB(b.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> objC(c.Type()->CreateObject(nullptr));
    struct Case
    {
        const ScriptObject* receiver;
        int32 result; // member 8 afterwards; -1 untouched
    } kCases[] = {
        {objA.Get(), 1}, {objA.Get(), 1}, {objB.Get(), 2}, {objC.Get(), 3}, {nullptr, -1},
        {objA.Get(), 1}, {objC.Get(), 3}, {objB.Get(), 2}, {runner.Get(), 1},
    };
    int32 step = 0;
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(testing::Message() << "call " << step++);
        ScopedAssertRecorder asserts;
        SetWord(runner.Get(), 20, k.receiver);
        const int32 minusOne = -1;
        memcpy(runner->GetInstance() + 8, &minusOne, 4);
        memset(runner->GetInstance() + 12, 0, 4);
        Run(runner.Get(), &probe);
        EXPECT_EQ(k.result, Int(runner.Get(), 8));
        EXPECT_EQ(1, Int(runner.Get(), 12)); // the caller went on
        KIV_EXPECT_ASSERTS(asserts, k.receiver ? 0 : 1);
#if KIV_DEVELOPMENT
        if (!k.receiver)
        {
            EXPECT_TRUE(asserts.Contains("has a null value"));
        }
#endif
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
    SetWord(runner.Get(), 20, nullptr);
}

// Callees that fault or wait end the chain with the same report each time,
// also when their call site already knows them; a call whose result address
// is null is skipped and ends its caller, each time.
TEST_F(ScriptCallSiteTest, RepeatedCallsBehaveAsTheFirst)
{
    TypeBuilder type("test", "Repeat");
    Function& nap = type.AddFunction("Nap");
    Code napCode;
    napCode.Op(Opcode::SLEEP).Op(Opcode::RET);
    napCode.Bind(nap);
    Function& bad = type.AddFunction("Bad");
    Code badCode;
    badCode.Op(Opcode::PUSHL32, 64).Op(Opcode::POP).Op(Opcode::RET); // beyond its 4-byte frame
    badCode.Bind(bad);
    Code getCode;
    Function& get = type.AddFunction("Get");
    MakeGet(get, getCode, 5);
    struct Case
    {
        const char* name;
        Opcode::Code pushResult; // what the caller pushes before the call (NOP: nothing)
        const char* report;      // in the critical log; null for none
    } kCases[] = {
        {"Nap", Opcode::NOP, "a plain function cannot wait"},
        {"Bad", Opcode::NOP, "local variable outside the frame"},
        {"Get", Opcode::PUSHI, nullptr}, // a null result address: nothing called
    };
    Function* callers[3];
    Code callerCode[3];
    for (uint32 i = 0; i < 3; ++i)
    {
        callers[i] = &type.AddFunction(i == 0 ? "CallNap" : i == 1 ? "CallBad" : "CallGet");
        if (kCases[i].pushResult != Opcode::NOP)
            callerCode[i].Op(kCases[i].pushResult, 0);
        callerCode[i].OpB(Opcode::CALLS, 0, type.NoCaseId(kCases[i].name)).StoreSelf(4, 1).Op(Opcode::RET);
        callerCode[i].Bind(*callers[i]);
    }
    type.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    for (uint32 i = 0; i < 3; ++i)
    {
        for (int32 round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(testing::Message() << kCases[i].name << " round " << round);
            ScopedAssertRecorder asserts;
            ScopedTraceCapture trace;
            memset(object->GetInstance() + 4, 0, 4);
            Run(object.Get(), callers[i]);
            EXPECT_EQ(0, Int(object.Get(), 4)); // the caller was ended
            if (kCases[i].report)
            {
                EXPECT_NE(std::string::npos, trace.Text().find(kCases[i].report)) << trace.Text();
            }
            KIV_EXPECT_ASSERTS(asserts, 0);
            EXPECT_FALSE(object->IsRunning());
            EXPECT_EQ(0, ScriptExec::GetCallStackSize());
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        }
    }
}

// A native that ends its callers' scopes (as a state change does) stops a
// loop that calls it from one site, and a deep recursion ended at its
// deepest call unwinds every level.
int32 g_ticks = 0;
int32 g_stopAt = 0;
bool g_discard = false; // each tick has every decoded form rebuilt
void Tick(GCObject* self, int32, uint32*, void*)
{
    if (g_discard)
        DiscardPreparedCode();
    if (++g_ticks == g_stopAt)
        ScriptExec::TerminateScopesOf(static_cast<ScriptObject*>(self));
}

class ScriptTickerTest : public ScriptCallSiteTest
{
protected:
    void SetUp() override
    {
        ScriptCallSiteTest::SetUp();
        g_ticks = 0;
        g_stopAt = 0;
        g_discard = false;
    }
    void TearDown() override
    {
        g_stopAt = 0;
        g_discard = false;
        ScriptCallSiteTest::TearDown();
    }
};

TEST_F(ScriptTickerTest, NativeThatEndsItsCallersStopsThem)
{
    TypeBuilder type("test", "Ticker");
    Function& tick = type.AddFunction("Tick");
    tick.m_flags = Function::NATIVE;
    tick.m_nativeFunction = &Tick;
    Function& loop = type.AddFunction("Loop");
    Code loopCode; // for (;;) Tick();
    loopCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Tick")).Op(Opcode::JMP, uint32(-3) & 0xFFFFFFu);
    loopCode.Bind(loop);
    // Dive(n): n < 1 ? Tick() : Dive(n - 1); member 4 += 1 after each return.
    Function& dive = type.AddFunction("Dive");
    CountedArray<VariableInfo, 1> arg;
    arg.m_items[0].m_type = DataType(DataType::INT);
    arg.m_items[0].m_offset = 0;
    dive.m_prototype->m_arguments.Set(arg.m_items);
    dive.m_frameSize = 4;
    dive.m_frameAlign = 4;
    Code diveCode;
    diveCode.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, 1).Op(Opcode::LTI).Op(Opcode::JMPF, 3);
    diveCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Tick")).Op(Opcode::RET);
    diveCode.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, 1).Op(Opcode::SUBI).OpB(Opcode::CALLS, 0, type.NoCaseId("Dive"));
    diveCode.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHS32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    diveCode.Op(Opcode::RET);
    diveCode.Bind(dive);
    type.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

    g_ticks = 0;
    g_stopAt = 3;
    Run(object.Get(), &loop);
    EXPECT_EQ(3, g_ticks);

    struct Case
    {
        uint32 depth;
        int32 stopAt;   // the tick that ends the chain; 0 never
        int32 returned; // member 4 afterwards
    } kCases[] = {{5, 0, 5}, {200, 0, 200}, {200, 1, 0}};
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(testing::Message() << k.depth << " stop " << k.stopAt);
        ScopedAssertRecorder asserts;
        g_ticks = 0;
        g_stopAt = k.stopAt;
        memset(object->GetInstance() + 4, 0, 4);
        uint32 n = k.depth;
        object->CallFunction(&dive, 1, &n, nullptr);
        EXPECT_EQ(k.returned, Int(object.Get(), 4));
        KIV_EXPECT_ASSERTS(asserts, 0);
        EXPECT_FALSE(object->IsRunning());
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
}

// Dive(n) with a tick at every level: n < 1 ? 0 : Dive(n - 1) + Tick() + 1,
// the sum written through the result address.
void MakeTickingDive(TypeBuilder& type, Function& dive, Code& code, CountedArray<VariableInfo, 1>& arg,
                     CountedArray<VariableInfo, 1>& local)
{
    arg.m_items[0].m_type = DataType(DataType::INT);
    arg.m_items[0].m_offset = 4;
    local.m_items[0].m_type = DataType(DataType::INT);
    local.m_items[0].m_offset = 8;
    local.m_items[0].m_default = 0;
    dive.m_prototype->m_arguments.Set(arg.m_items);
    dive.m_prototype->m_returnType = DataType(DataType::INT);
    dive.m_locals.Set(local.m_items);
    dive.m_frameSize = 12;
    dive.m_frameAlign = 4;
    code.Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::LTI).Op(Opcode::JMPF, 4);
    code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, 0).Op(Opcode::MOVE32).Op(Opcode::RET);
    code.Op(Opcode::PUSHLA, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::SUBI);
    code.OpB(Opcode::CALLS, 0, type.NoCaseId("Dive"));
    code.OpB(Opcode::CALLS, 0, type.NoCaseId("Tick"));
    code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    code.Op(Opcode::RET);
    code.Bind(dive);
}

// The same recursion gives the same result and counts the same instructions
// whether its calls go the full way (first run), through what the call
// sites know (later runs), or through call sites whose decoded forms are
// rebuilt by a native in the middle of every level.
TEST_F(ScriptTickerTest, EveryCallPathCountsAndComputesTheSame)
{
    TypeBuilder type("test", "Counted");
    Function& tick = type.AddFunction("Tick");
    tick.m_flags = Function::NATIVE;
    tick.m_nativeFunction = &Tick;
    Function& dive = type.AddFunction("Dive");
    Code code;
    CountedArray<VariableInfo, 1> arg;
    CountedArray<VariableInfo, 1> local;
    MakeTickingDive(type, dive, code, arg, local);
    type.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

    const uint32 kDepth = 150;
    int32 firstCount = -1;
    for (int32 round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        g_discard = round == 3;
        g_ticks = 0;
        ScopedAssertRecorder asserts;
        const int32 before = ScriptTimers::ByteCode().GetCounts()->m_count;
        uint32 n = kDepth;
        int32 result = -1;
        object->CallFunction(&dive, 1, &n, &result);
        const int32 count = ScriptTimers::ByteCode().GetCounts()->m_count - before;
        EXPECT_EQ(int32(kDepth), result);
        EXPECT_EQ(int32(kDepth), g_ticks);
        if (firstCount < 0)
            firstCount = count;
        EXPECT_EQ(firstCount, count);
        KIV_EXPECT_ASSERTS(asserts, 0);
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
    // 8 for the base level, 16 (the two calls included) for each other.
    EXPECT_EQ(8 + int32(kDepth) * 16, firstCount);
}
} // namespace
} // namespace kiv
