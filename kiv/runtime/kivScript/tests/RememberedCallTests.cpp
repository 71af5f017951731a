// Calls through remembered call sites against the first, full call: the
// frames they build, callers left by callees that change their object's
// state, objects held only by the scope of a call in progress while a native
// collects, and classes freed and made again at the same address.
#include "ScriptTestSupport.h"
#include "VmTestSupport.h"

#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/DebugTimer.h"
#include "testsupport/AssertRecorder.h"

#include <optional>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
using namespace test;

const uint16 kFrameCopy = 64;   // members the callee copies its frame words to
const uint16 kResultMember = 4; // the result address the callers pass
const uint16 kCallsMember = 8;  // how many calls the callers make
const uint16 kInstanceBytes = 160;

class RememberedCallTest : public VmTest
{
protected:
    static std::vector<int32> Words(const ScriptObject* object, uint32 offset, uint32 count)
    {
        std::vector<int32> words;
        for (uint32 i = 0; i < count; ++i)
            words.push_back(Int(object, offset + 4 * i));
        return words;
    }
    static void ClearMembers(ScriptObject* object) { memset(object->GetInstance() + 4, 0, kInstanceBytes - 4); }
};

struct Var
{
    DataType::Kind kind;
    uint16 offset;
    uint32 value; // an argument's pushed slot, or a local's default word
};

// Frames of plain values laid out in several ways: each must be built the
// same whether the call takes the full path, the fast loop's remembered call
// or the interpreter's remembered call.
TEST_F(RememberedCallTest, RememberedCallsBuildTheFramesOfTheFullPath)
{
    struct Case
    {
        const char* name;
        uint16 frameSize;
        bool returns;
        std::vector<Var> args;
        std::vector<Var> locals;
    } kCases[] = {
        {"mixed bytes and words", 20, true,
         {{DataType::BYTE, 4, 0x1ABu}, {DataType::INT, 8, 42u}, {DataType::BOOL, 5, 0x100u},
          {DataType::FLOAT, 12, FloatBits(2.5f)}},
         {{DataType::BYTE, 6, 0x17Fu}, {DataType::INT, 16, 1234u}, {DataType::BOOL, 7, 0xFF01u}}},
        {"words in a row", 16, true,
         {{DataType::INT, 4, 7u}, {DataType::INT, 8, 0xFFFFFFFFu}, {DataType::FLOAT, 12, FloatBits(-1.0f)}},
         {}},
        {"no result, arguments from the first word", 12, false,
         {{DataType::INT, 0, 11u}, {DataType::INT, 4, 12u}},
         {{DataType::INT, 8, 13u}}},
        {"arguments out of order", 16, true,
         {{DataType::INT, 12, 1u}, {DataType::INT, 4, 2u}, {DataType::INT, 8, 3u}},
         {}},
        {"two arguments on one word", 12, true,
         {{DataType::INT, 4, 5u}, {DataType::INT, 4, 6u}},
         {{DataType::INT, 8, 0x55u}}},
        {"a local over an argument", 12, true,
         {{DataType::INT, 4, 5u}},
         {{DataType::INT, 4, 9u}, {DataType::BYTE, 9, 0x3u}}},
        {"a local over the result address", 12, true,
         {{DataType::INT, 4, 5u}},
         {{DataType::BYTE, 1, 0x0u}}},
        {"a large frame", 48, true,
         {{DataType::INT, 4, 21u}, {DataType::INT, 40, 22u}},
         {{DataType::INT, 44, 23u}, {DataType::INT, 20, 24u}, {DataType::BYTE, 33, 0x99u}}},
        {"many arguments, locals past the first eight words", 48, true,
         {{DataType::INT, 4, 1u}, {DataType::INT, 8, 2u}, {DataType::INT, 12, 3u}, {DataType::INT, 16, 4u},
          {DataType::FLOAT, 20, FloatBits(0.5f)}},
         {{DataType::INT, 24, 31u}, {DataType::INT, 36, 32u}, {DataType::BYTE, 41, 0x33u}, {DataType::INT, 44, 34u}}},
        {"bytes only", 8, true,
         {{DataType::BYTE, 4, 0xF1u}, {DataType::BOOL, 6, 0x2u}},
         {{DataType::BYTE, 5, 0x1F2u}, {DataType::BYTE, 7, 0x80u}}},
    };
    int32 index = 0;
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.name);
        // The builders keep the name texts.
        const std::string typeName = std::string("Frames") + char('A' + index);
        const std::string otherName = std::string("Foreign") + char('A' + index);
        ++index;
        TypeBuilder type("test", typeName.c_str());
        TypeBuilder other("test", otherName.c_str());
        Function& callee = type.AddFunction("Callee");
        // Counted arrays: the count word first, then the records.
        std::vector<uint8> argBlock(4 + 20 * k.args.size()), localBlock(4 + 20 * k.locals.size());
        auto fill = [](std::vector<uint8>& block, const std::vector<Var>& vars) -> VariableInfo* {
            const uint32 count = uint32(vars.size());
            memcpy(block.data(), &count, 4);
            VariableInfo* items = reinterpret_cast<VariableInfo*>(block.data() + 4);
            for (uint32 i = 0; i < count; ++i)
            {
                new (&items[i]) VariableInfo();
                items[i].m_type = DataType(vars[i].kind);
                items[i].m_offset = vars[i].offset;
                items[i].m_name = 0;
                items[i].m_default = vars[i].value;
            }
            return count ? items : nullptr;
        };
        callee.m_prototype->m_arguments.Set(fill(argBlock, k.args));
        callee.m_locals.Set(fill(localBlock, k.locals));
        if (k.returns)
            callee.m_prototype->m_returnType = DataType(DataType::INT);
        callee.m_frameSize = k.frameSize;
        callee.m_frameAlign = 4;
        // The callee copies its frame words to the members.
        Code calleeCode;
        for (uint16 at = 0; at + 4u <= k.frameSize; at += 4)
            calleeCode.Op(Opcode::PUSHSA, uint16(kFrameCopy + at)).Op(Opcode::PUSHL32, at).Op(Opcode::MOVE32);
        calleeCode.Op(Opcode::RET);
        calleeCode.Bind(callee);

        // The caller calls the callee from one site as many times as member
        // kCallsMember says (at least once).
        auto makeCaller = [&](TypeBuilder& owner, Code& code) -> Function& {
            Function& caller = owner.AddFunction("Caller");
            caller.m_frameSize = 4;
            caller.m_frameAlign = 4;
            const uint32 top = code.Size();
            if (k.returns)
                code.Op(Opcode::PUSHSA, kResultMember);
            for (const Var& v : k.args)
                code.OpB(Opcode::PUSH, 0, v.value);
            code.OpB(Opcode::CALLS, 0, type.NoCaseId("Callee"));
            // local 0 += 1; loop while it is below the member
            code.Op(Opcode::PUSHLA, 0).Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
            code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHS32, kCallsMember).Op(Opcode::LTI).Op(Opcode::JMPF, 1);
            const int32 back = int32(top) - int32(code.Size() + 1);
            code.Op(Opcode::JMP, uint32(back) & 0xFFFFFFu).Op(Opcode::RET);
            code.Bind(caller, 16);
            return caller;
        };
        Code callerCode, foreignCode;
        Function& caller = makeCaller(type, callerCode);
        Function& foreign = makeCaller(other, foreignCode);
        type.Finish(&m_native, kInstanceBytes, 4);
        other.Finish(&m_native, kInstanceBytes, 4);
        GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

        // One call: the full path. Then calls that find the call site
        // filled: in the fast loop, and in the interpreter for the foreign
        // caller (a function of another class run on this object, whose
        // decoded steps are its own and so never entered from the loop).
        struct Round
        {
            const Function* caller;
            int32 calls;
        } rounds[] = {{&caller, 1}, {&caller, 2}, {&caller, 3}, {&foreign, 1}, {&foreign, 2}};
        const uint32 frameWords = k.frameSize / 4u;
        std::vector<int32> first;
        for (const Round& r : rounds)
        {
            SCOPED_TRACE(testing::Message() << (r.caller == &caller ? "own" : "foreign") << " caller, " << r.calls);
            ScopedAssertRecorder asserts;
            ClearMembers(object.Get());
            memcpy(object->GetInstance() + kCallsMember, &r.calls, 4);
            object->CallFunction(r.caller, 0, nullptr, nullptr);
            const std::vector<int32> frame = Words(object.Get(), kFrameCopy, frameWords);
            if (first.empty())
                first = frame;
            EXPECT_EQ(first, frame);
            KIV_EXPECT_ASSERTS(asserts, 0);
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        }
        // The full path, against the records.
        std::vector<uint8> expected(k.frameSize, 0);
        if (k.returns)
        {
            const uint32 resultAddress = uint32(uintptr_t(object->GetInstance() + kResultMember));
            memcpy(expected.data(), &resultAddress, 4);
        }
        auto place = [&](const Var& v) {
            if (v.kind == DataType::BYTE || v.kind == DataType::BOOL)
                expected[v.offset] = uint8(v.value & 0xFF);
            else
                memcpy(&expected[v.offset], &v.value, 4);
        };
        for (const Var& v : k.args)
            place(v);
        for (const Var& v : k.locals)
            place(v);
        std::vector<int32> expectedWords(frameWords);
        memcpy(expectedWords.data(), expected.data(), frameWords * 4u);
        EXPECT_EQ(expectedWords, first);
    }
}

// Switches the object in g_switchTarget to state 1: its scopes on the run
// stack end (as any state change does).
ScriptObject* g_switchTarget = nullptr;
int32 g_switches = 0;
void SwitchState(GCObject*, int32, uint32*, void*)
{
    ++g_switches;
    if (g_switchTarget)
        g_switchTarget->GotoState(1);
}

// A callee entered in the caller's loop calls a native that changes the state
// of the caller's object (or of its own, which is the caller's): the caller's
// call instruction does not resume it, the callee goes on only when its own
// object kept its state; the same on every round.
TEST_F(RememberedCallTest, StateChangeInAnEnteredCalleeEndsItsCaller)
{
    TypeBuilder worker("test", "Worker");
    Function& switcher = worker.AddFunction("Switch");
    switcher.m_flags = Function::NATIVE;
    switcher.m_nativeFunction = &SwitchState;
    Function& work = worker.AddFunction("Work");
    Code workCode; // member 8 = 1; Switch(); member 12 = 1
    workCode.StoreSelf(8, 1).OpB(Opcode::CALLS, 0, worker.NoCaseId("Switch")).StoreSelf(12, 1).Op(Opcode::RET);
    workCode.Bind(work);
    // Probe: member 16 (an object).Work(); member 20 = 1
    Function& probe = worker.AddFunction("Probe");
    Code probeCode;
    probeCode.Op(Opcode::PUSHS32, 16).OpB(Opcode::CALLM, 0, worker.NoCaseId("Work")).StoreSelf(20, 1);
    probeCode.Op(Opcode::RET);
    probeCode.Bind(probe);
    worker.AddState("Idle");
    worker.AddState("Busy");
    worker.Finish(&m_native, 24, 4);
    GCRoot<ScriptObject> a(worker.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> b(worker.Type()->CreateObject(nullptr));

    struct Case
    {
        bool selfCall;     // the callee runs on the caller's object
        int32 calleeGoesOn; // member 12 of the callee's object afterwards
    } kCases[] = {{false, 1}, {true, 0}};
    for (const Case& k : kCases)
    {
        for (int32 round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(testing::Message() << (k.selfCall ? "self" : "other") << " round " << round);
            ScopedAssertRecorder asserts;
            ScriptObject* callee = k.selfCall ? a.Get() : b.Get();
            memset(a->GetInstance(), 0, 24);
            memset(b->GetInstance(), 0, 24);
            const uint32 word = uint32(uintptr_t(callee));
            memcpy(a->GetInstance() + 16, &word, 4);
            g_switchTarget = a.Get();
            g_switches = 0;
            a->CallFunction(&probe, 0, nullptr, nullptr);
            g_switchTarget = nullptr;
            EXPECT_EQ(1, g_switches);
            EXPECT_EQ(1, a->GetState());
            EXPECT_EQ(1, Int(callee, 8));
            EXPECT_EQ(k.calleeGoesOn, Int(callee, 12));
            EXPECT_EQ(0, Int(a.Get(), 20)); // the caller was ended
            KIV_EXPECT_ASSERTS(asserts, 0);
            EXPECT_FALSE(a->IsRunning());
            EXPECT_EQ(0, ScriptExec::GetCallStackSize());
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
            memset(a->GetInstance() + 16, 0, 4);
        }
    }
}

// A native called from an entered callee runs the collector to its end: the
// callee's object, created by the caller and held by nothing but the call in
// progress, survives it, and the callee goes on writing to it.
int32 g_collections = 0;
int32 g_seen = 0;
void AuditCollectNow(GCObject*, int32, uint32*, void*)
{
    ++g_collections;
    GarbageCollectorPtr()->CollectUntilStable();
}
void Observe(GCObject* self, int32, uint32*, void*)
{
    int32 v;
    memcpy(&v, static_cast<ScriptObject*>(self)->GetInstance() + 4, 4);
    g_seen = v;
}

TEST_F(RememberedCallTest, CollectionInANativeKeepsTheObjectOfACallInProgress)
{
    TypeBuilder made("test", "Made");
    Function& collect = made.AddFunction("Collect");
    collect.m_flags = Function::NATIVE;
    collect.m_nativeFunction = &AuditCollectNow;
    Function& observe = made.AddFunction("Observe");
    observe.m_flags = Function::NATIVE;
    observe.m_nativeFunction = &Observe;
    Function& work = made.AddFunction("Work");
    Code workCode; // member 4 = 1; Collect(); member 4 = 7; Observe()
    workCode.StoreSelf(4, 1).OpB(Opcode::CALLS, 0, made.NoCaseId("Collect")).StoreSelf(4, 7);
    workCode.OpB(Opcode::CALLS, 0, made.NoCaseId("Observe")).Op(Opcode::RET);
    workCode.Bind(work);
    made.Finish(&m_native, 8, 4);

    TypeBuilder maker("test", "Maker");
    Function& probe = maker.AddFunction("Probe");
    Code probeCode; // (new Made).Work(); member 4 = 1
    probeCode.OpB(Opcode::NEW, 0, uint32(uintptr_t(made.Type()))).OpB(Opcode::CALLM, 0, made.NoCaseId("Work"));
    probeCode.StoreSelf(4, 1).Op(Opcode::RET);
    probeCode.Bind(probe);
    maker.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(maker.Type()->CreateObject(nullptr));

    for (int32 round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ScopedAssertRecorder asserts;
        g_collections = 0;
        g_seen = 0;
        memset(object->GetInstance() + 4, 0, 4);
        object->CallFunction(&probe, 0, nullptr, nullptr);
        EXPECT_EQ(1, g_collections);
        EXPECT_EQ(7, g_seen);
        EXPECT_EQ(1, Int(object.Get(), 4));
        KIV_EXPECT_ASSERTS(asserts, 0);
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
    GarbageCollectorPtr()->CollectUntilStable();
}

// A call site that knew a class goes on working when that class is freed and
// another is made in its place (very likely at the same address, with its
// function records at the same addresses too): the site must not call the
// old class's function facts.
TEST_F(RememberedCallTest, ClassMadeAgainInPlaceOfAFreedOneIsLookedUpAgain)
{
    TypeBuilder runnerType("test", "Runner");
    Function& probe = runnerType.AddFunction("Probe");
    const uint16 getId = runnerType.NoCaseId("Get");
    Code probeCode; // member 8 = member 4 (an object).Get()
    probeCode.Op(Opcode::PUSHSA, 8).Op(Opcode::PUSHS32, 4).OpB(Opcode::CALLM, 0, getId).Op(Opcode::RET);
    probeCode.Bind(probe);
    runnerType.Finish(&m_native, 12, 4);
    GCRoot<ScriptObject> runner(runnerType.Type()->CreateObject(nullptr));

    std::optional<TypeBuilder> target;
    std::vector<Code> codes(6);
    for (int32 round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        target.emplace("test", "Target");
        // Odd rounds put another function first, so "Get" is the second
        // record; even rounds the first. Its value differs every round.
        if (round & 1)
        {
            Function& other = target->AddFunction("Other");
            Code& c = codes[round];
            other.m_frameSize = 4;
            other.m_frameAlign = 4;
            c.Op(Opcode::RET);
            c.Bind(other);
        }
        Function& get = target->AddFunction("Get");
        get.m_prototype->m_returnType = DataType(DataType::INT);
        get.m_frameSize = 4;
        get.m_frameAlign = 4;
        Code getCode;
        getCode.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, uint32(100 + round)).Op(Opcode::MOVE32).Op(Opcode::RET);
        getCode.Bind(get);
        target->Finish(&m_native, 8, 4);
        {
            GCRoot<ScriptObject> object(target->Type()->CreateObject(nullptr));
            const uint32 word = uint32(uintptr_t(object.Get()));
            memcpy(runner->GetInstance() + 4, &word, 4);
            for (int32 call = 0; call < 2; ++call)
            {
                ScopedAssertRecorder asserts;
                memset(runner->GetInstance() + 8, 0, 4);
                runner->CallFunction(&probe, 0, nullptr, nullptr);
                EXPECT_EQ(100 + round, Int(runner.Get(), 8));
                KIV_EXPECT_ASSERTS(asserts, 0);
            }
            memset(runner->GetInstance() + 4, 0, 4);
        }
        GarbageCollectorPtr()->CollectUntilStable();
        target.reset();
    }
}

// A native value type whose destruction runs outside code, as a native
// handle's release callback may: it ends the scopes of an object (a state
// change) or has the decoded code rebuilt and runs script.
enum class DestroyHook
{
    kNone,
    kEndScopes,
    kRebuildAndRun,
};
DestroyHook g_destroyHook = DestroyHook::kNone;
ScriptObject* g_hookObject = nullptr;
const Function* g_hookFunction = nullptr;
Function* g_hookSpare = nullptr; // given longer code by the rebuilding hook
Code* g_hookSpareCode = nullptr;
int32 g_hookRuns = 0;

class HookNative : public CountingNative
{
public:
    void DestructValue(void* value) override
    {
        CountingNative::DestructValue(value);
        const DestroyHook hook = g_destroyHook;
        g_destroyHook = DestroyHook::kNone; // once
        if (hook == DestroyHook::kEndScopes)
        {
            ++g_hookRuns;
            ScriptExec::TerminateScopesOf(g_hookObject);
        }
        else if (hook == DestroyHook::kRebuildAndRun)
        {
            ++g_hookRuns;
            // Longer code for a function of the caller's class: its decoded
            // block is built anew, larger, so the old one's memory goes.
            if (g_hookSpare && g_hookSpareCode)
                g_hookSpareCode->Bind(*g_hookSpare);
            DiscardPreparedCode();
            g_hookObject->CallFunction(g_hookFunction, 0, nullptr, nullptr);
        }
    }
};

// A callee whose frame holds a native value returns to its caller: the value
// is destroyed as the callee's scope goes, and whatever that destruction did
// to the caller (ended it, or freed the decoded code it resumes in) must be
// seen before the caller goes on, as when the callee's return is left to the
// interpreter or the update loop.
class RememberedCallReturnTest : public RememberedCallTest
{
protected:
    void TearDown() override
    {
        g_destroyHook = DestroyHook::kNone;
        g_hookObject = nullptr;
        g_hookFunction = nullptr;
        g_hookSpare = nullptr;
        g_hookSpareCode = nullptr;
        RememberedCallTest::TearDown();
    }

    // Probe: Holder(); member 8 = 1. Holder's frame holds a native value.
    // Noop: returns at once (run by the rebuilding hook).
    void RunCase(DestroyHook hook, int32 expectedMember8)
    {
        HookNative native;
        TestScriptType nativeScript(&native);
        TypeBuilder type("test", "Holding");
        Function& holder = type.AddFunction("Holder");
        CountedArray<VariableInfo, 1> local;
        DataType nativeType(DataType::NATIVE);
        nativeType.InitNative(Symbol("Counting", false), nullptr, nativeScript.m_type);
        local.m_items[0].m_type = nativeType;
        local.m_items[0].m_offset = 8;
        local.m_items[0].m_default = 0;
        holder.m_locals.Set(local.m_items);
        holder.m_frameSize = 16;
        holder.m_frameAlign = 4;
        Code holderCode;
        holderCode.Op(Opcode::RET);
        holderCode.Bind(holder);
        Function& noop = type.AddFunction("Noop");
        Code noopCode;
        noopCode.Op(Opcode::RET);
        noopCode.Bind(noop);
        Function& probe = type.AddFunction("Probe");
        Code probeCode;
        probeCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Holder")).StoreSelf(8, 1).Op(Opcode::RET);
        probeCode.Bind(probe);
        Function& spare = type.AddFunction("Spare");
        Code spareCode;
        spareCode.Op(Opcode::RET);
        spareCode.Bind(spare);
        std::vector<Code> longer(2);
        for (Code& c : longer)
        {
            for (int32 i = 0; i < 64; ++i)
                c.Op(Opcode::NOP);
            c.Op(Opcode::RET);
        }
        type.Finish(&m_native, 12, 4);
        GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

        for (int32 round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(testing::Message() << "round " << round);
            ScopedAssertRecorder asserts;
            memset(object->GetInstance() + 4, 0, 8);
            g_destroyHook = hook;
            g_hookObject = object.Get();
            g_hookFunction = &noop;
            g_hookSpare = &spare;
            g_hookSpareCode = &longer[round];
            g_hookRuns = 0;
            const int32 destructed = native.m_destructed;
            object->CallFunction(&probe, 0, nullptr, nullptr);
            EXPECT_EQ(destructed + 1, native.m_destructed);
            EXPECT_EQ(1, g_hookRuns);
            EXPECT_EQ(expectedMember8, Int(object.Get(), 8));
            KIV_EXPECT_ASSERTS(asserts, 0);
            EXPECT_FALSE(object->IsRunning());
            EXPECT_EQ(0, ScriptExec::GetCallStackSize());
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        }
    }
};

// The destruction ends the caller's scopes: the caller must not go on.
TEST_F(RememberedCallReturnTest, CallerEndedWhileItsCalleesFrameIsDestroyedStaysEnded)
{
    RunCase(DestroyHook::kEndScopes, 0);
}

// The destruction frees the decoded code the caller was left in: the caller
// goes on in the rebuilt code.
TEST_F(RememberedCallReturnTest, DecodedCodeRebuiltWhileACalleesFrameIsDestroyed)
{
    RunCase(DestroyHook::kRebuildAndRun, 1);
}

// A recursion deep enough that its frames fill the scratch pad and go on in
// heap blocks: every level returns its value, the pad is empty afterwards,
// and the count of instructions is the same whether the calls take the full
// path (first round) or what the call site knows (later rounds).
TEST_F(RememberedCallTest, RecursionPastTheScratchPadUnwindsEveryLevel)
{
    TypeBuilder type("test", "Deep");
    Function& sum = type.AddFunction("Sum");
    // Sum(n): n < 1 ? 0 : Sum(n - 1) + n, through the result address;
    // locals: n at 4, the inner result at 8, padding up to a 240-byte frame.
    CountedArray<VariableInfo, 1> arg;
    arg.m_items[0].m_type = DataType(DataType::INT);
    arg.m_items[0].m_offset = 4;
    CountedArray<VariableInfo, 2> locals;
    locals.m_items[0].m_type = DataType(DataType::INT);
    locals.m_items[0].m_offset = 8;
    locals.m_items[0].m_default = 0;
    locals.m_items[1].m_type = DataType(DataType::INT);
    locals.m_items[1].m_offset = 236;
    locals.m_items[1].m_default = 0x5A5A5A5Au;
    sum.m_prototype->m_arguments.Set(arg.m_items);
    sum.m_prototype->m_returnType = DataType(DataType::INT);
    sum.m_locals.Set(locals.m_items);
    sum.m_frameSize = 240;
    sum.m_frameAlign = 4;
    Code code;
    code.Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::LTI).Op(Opcode::JMPF, 4);
    code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, 0).Op(Opcode::MOVE32).Op(Opcode::RET);
    code.Op(Opcode::PUSHLA, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::SUBI);
    code.OpB(Opcode::CALLS, 0, type.NoCaseId("Sum"));
    // result = inner + n + (the padding local still holds its default ? 0 : 1000000)
    code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::ADDI);
    code.Op(Opcode::PUSHL32, 236).OpB(Opcode::PUSH, 0, 0x5A5A5A5Au).Op(Opcode::EQI).Op(Opcode::JMPF, 1);
    code.Op(Opcode::JMP, 3);
    code.OpB(Opcode::PUSH, 0, 1000000u).Op(Opcode::ADDI);
    code.Op(Opcode::MOVE32).Op(Opcode::RET);
    code.Bind(sum, 8);
    type.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

    const uint32 kDepth = 600; // about 170 KB of frames
    int32 firstCount = -1;
    for (int32 round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ScopedAssertRecorder asserts;
        const int32 before = ScriptTimers::ByteCode().GetCounts()->m_count;
        uint32 n = kDepth;
        int32 result = -1;
        object->CallFunction(&sum, 1, &n, &result);
        const int32 count = ScriptTimers::ByteCode().GetCounts()->m_count - before;
        EXPECT_EQ(int32(kDepth * (kDepth + 1) / 2), result);
        if (firstCount < 0)
            firstCount = count;
        EXPECT_EQ(firstCount, count);
        KIV_EXPECT_ASSERTS(asserts, 0);
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
}
} // namespace
} // namespace kiv
