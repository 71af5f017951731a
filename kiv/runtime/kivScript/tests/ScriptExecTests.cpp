// Script objects running byte code across frames: waits, state changes,
// virtual and base calls resolved by name, native calls, calls from native
// code, events, sequences and local sequences.
#include "VmTestSupport.h"

#include "kivScript/ScriptRegistrations.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

void NativeAdd(GCObject*, int32 argc, uint32* args, void* result)
{
    if (argc == 2 && result)
        *static_cast<int32*>(result) = int32(args[0] + args[1]);
}

// A native sequence that plays for a number of updates.
class CountdownSequence : public ScriptSequence
{
public:
    explicit CountdownSequence(int updates) : m_left(updates) {}
    bool IsPlaying() const override { return m_left > 0; }
    void Stop() override { m_left = 0; }
    void Update(float) override
    {
        if (m_left > 0)
            --m_left;
    }

private:
    int m_left;
};

ScriptSequence* NativeCountdown(GCObject*, int32, uint32*)
{
    return KIV_NEW(CountdownSequence, kMemTagMisc, 2);
}

class ScriptExecTest : public VmTest
{
protected:
    // Two INT arguments at frame offsets 4 and 8, an INT result.
    void MakeBinary(Function& function)
    {
        m_args.m_items[0].m_type = DataType(DataType::INT);
        m_args.m_items[0].m_offset = 4;
        m_args.m_items[1].m_type = DataType(DataType::INT);
        m_args.m_items[1].m_offset = 8;
        function.m_prototype->m_arguments.Set(m_args.m_items);
        function.m_prototype->m_returnType = DataType(DataType::INT);
        function.m_frameSize = 12;
        function.m_frameAlign = 4;
    }

    CountedArray<VariableInfo, 2> m_args;
};

TEST_F(ScriptExecTest, WaitSleepAndStateChangeAcrossFrames)
{
    TypeBuilder robot("test", "Robot");
    robot.AddState("");
    robot.AddState("Active");
    Function& main = robot.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& active = robot.AddFunction("ActiveMain", 1, Prototype::SEQUENCE);
    Code mainCode;
    mainCode.Op(Opcode::NOP, 1).StoreSelf(4, 1).PushFloat(0.5f).Op(Opcode::WAIT);
    mainCode.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHS32, 4).Op(Opcode::PUSHI, 10).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    mainCode.Op(Opcode::SLEEP).Op(Opcode::PUSHI8, 1).Op(Opcode::STATE).StoreSelf(4, -1).Op(Opcode::RET);
    mainCode.Bind(main);
    Code activeCode;
    activeCode.StoreSelf(8, 77).Op(Opcode::RET);
    activeCode.Bind(active);
    robot.Finish(&m_native, 16, 4);
    SetStateBody(robot.Type(), 0, &main);
    SetStateBody(robot.Type(), 1, &active);

    GCRoot<ScriptObject> object(robot.Type()->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    EXPECT_FALSE(object->IsRunning());
    EXPECT_EQ(0, object->GetState());
    object->StartObject();
    EXPECT_EQ(1, Int(object.Get(), 4));
    EXPECT_TRUE(object->IsRunning());
    object->Update(0.3f);
    EXPECT_EQ(1, Int(object.Get(), 4));
    object->Update(0.3f);
    EXPECT_EQ(11, Int(object.Get(), 4));
    EXPECT_TRUE(object->IsRunning());
    object->Update(0.1f);
    EXPECT_EQ(1, object->GetState());
    EXPECT_EQ(11, Int(object.Get(), 4)); // nothing after STATE ran
    EXPECT_EQ(77, Int(object.Get(), 8));
    EXPECT_FALSE(object->IsRunning());

    // Index 0 and an index beyond the states change nothing.
    object->GotoState(0);
    object->GotoState(2);
    EXPECT_EQ(1, object->GetState());
    ScriptExec::FlushDeferredReleases();
}

TEST_F(ScriptExecTest, CallsResolvedByNameNativeCallsAndCallsFromNative)
{
    TypeBuilder robot("test", "Robot");
    TypeBuilder droid("test", "Droid", &robot);
    Function& main = robot.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& speak = robot.AddFunction("Speak");
    Function& add = robot.AddFunction("Add");
    Function& sum = robot.AddFunction("Sum");
    Function& blink = robot.AddFunction("Blink", 0, Prototype::EVENT);
    Function& droidSpeak = droid.AddFunction("Speak");
    add.m_flags = Function::NATIVE;
    add.m_nativeFunction = &NativeAdd;
    MakeBinary(add);
    MakeBinary(sum);

    Code mainCode;
    mainCode.OpB(Opcode::CALLS, 0, robot.NoCaseId("Speak"));
    mainCode.Op(Opcode::PUSHSA, 24).Op(Opcode::PUSHI, 3).Op(Opcode::PUSHI, 4).Op(Opcode::PUSHS);
    mainCode.OpB(Opcode::CALLU, 0, uint32(uintptr_t(&add)));
    mainCode.Op(Opcode::PUSHSA, 28).Op(Opcode::PUSHI, 20).Op(Opcode::PUSHI, 22);
    mainCode.OpB(Opcode::CALLS, 0, robot.NoCaseId("Sum")).Op(Opcode::NOP, 2).Op(Opcode::RET);
    mainCode.Bind(main);
    Code speakCode;
    speakCode.StoreSelf(12, 1).Op(Opcode::RET);
    speakCode.Bind(speak);
    Code sumCode;
    sumCode.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHL32, 8).Op(Opcode::ADDI);
    sumCode.Op(Opcode::MOVE32).Op(Opcode::RET);
    sumCode.Bind(sum);
    Code blinkCode;
    blinkCode.PushFloat(1.0f).Op(Opcode::WAIT).StoreSelf(32, 5).Op(Opcode::RET);
    blinkCode.Bind(blink);
    Code droidCode;
    droidCode.OpB(Opcode::CALLSS, 0, droid.NoCaseId("Speak"));
    droidCode.Op(Opcode::PUSHSA, 12).Op(Opcode::PUSHS32, 12).Op(Opcode::PUSHI, 10).Op(Opcode::ADDI);
    droidCode.Op(Opcode::MOVE32).Op(Opcode::RET);
    droidCode.Bind(droidSpeak);
    robot.Finish(&m_native, 40, 4);
    droid.Finish(nullptr, 40, 4);
    SetStateBody(robot.Type(), 0, &main);
    SetStateBody(droid.Type(), 0, &main);

    GCRoot<ScriptObject> base(robot.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> derived(droid.Type()->CreateObject(nullptr));
    base->StartObject();
    derived->StartObject();
    EXPECT_EQ(1, Int(base.Get(), 12));
    EXPECT_EQ(11, Int(derived.Get(), 12)); // the override, which calls the base
    EXPECT_EQ(7, Int(derived.Get(), 24));
    EXPECT_EQ(42, Int(derived.Get(), 28));
    EXPECT_FALSE(derived->IsRunning());

    // From native code: a plain function with arguments and a result...
    uint32 args[2] = {12, 30};
    int32 result = 0;
    base->CallFunction(&sum, 2, args, &result);
    EXPECT_EQ(42, result);
    base->CallFunction(&add, 2, args, &result);
    EXPECT_EQ(42, result);
    // ... and an event that waits: it goes on as one of the object's sequences.
    base->CallFunction(&blink, 0, nullptr, nullptr);
    EXPECT_TRUE(base->IsRunning());
    EXPECT_EQ(0, Int(base.Get(), 32));
    base->Update(0.5f);
    EXPECT_EQ(0, Int(base.Get(), 32));
    base->Update(0.5f);
    EXPECT_EQ(5, Int(base.Get(), 32));
    EXPECT_FALSE(base->IsRunning());
}

TEST_F(ScriptExecTest, SequencesAndLocalSequences)
{
    TypeBuilder robot("test", "Walker");
    Function& main = robot.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& march = robot.AddFunction("March", 0, Prototype::SEQUENCE);
    Function& count = robot.AddFunction("Count", 0, Prototype::SEQUENCE);
    count.m_flags = Function::NATIVE;
    count.m_nativeSequence = &NativeCountdown;

    Code marchCode;
    marchCode.PushFloat(1.0f).Op(Opcode::WAIT).StoreSelf(16, 5).Op(Opcode::RET);
    marchCode.Bind(march);
    Code body1;
    body1.PushFloat(0.5f).Op(Opcode::WAIT).StoreSelf(4, 1).Op(Opcode::TEND);
    Code body2;
    body2.PushFloat(1.0f).Op(Opcode::WAIT).StoreSelf(8, 2).Op(Opcode::TEND);
    ASSERT_EQ(8u, body1.Size());
    Code mainCode;
    mainCode.OpB(Opcode::SSEQS, 0, robot.NoCaseId("March")).StoreSelf(20, 9);
    mainCode.Op(Opcode::TPSTART, 8);
    mainCode.PushFloat(0.5f).Op(Opcode::WAIT).StoreSelf(4, 1).Op(Opcode::TEND);
    mainCode.Op(Opcode::TPSTART, 8);
    mainCode.PushFloat(1.0f).Op(Opcode::WAIT).StoreSelf(8, 2).Op(Opcode::TEND);
    mainCode.Op(Opcode::SLEEP).StoreSelf(12, 3);
    mainCode.Op(Opcode::PUSHS).OpB(Opcode::SSEQU, 0, uint32(uintptr_t(&count))).StoreSelf(24, 8);
    mainCode.Op(Opcode::TPSTART, 8);
    mainCode.PushFloat(5.0f).Op(Opcode::WAIT).StoreSelf(28, 1).Op(Opcode::TEND);
    mainCode.Op(Opcode::RET);
    mainCode.Bind(main);
    robot.Finish(&m_native, 32, 4);
    SetStateBody(robot.Type(), 0, &main);

    GCRoot<ScriptObject> object(robot.Type()->CreateObject(nullptr));
    object->StartObject();
    EXPECT_EQ(0, Int(object.Get(), 16));
    EXPECT_EQ(0, Int(object.Get(), 20));
    // The sequence ends and its parent goes on in the same frame.
    object->Update(1.0f);
    EXPECT_EQ(5, Int(object.Get(), 16));
    EXPECT_EQ(9, Int(object.Get(), 20));
    EXPECT_EQ(0, Int(object.Get(), 4));
    // Two local sequences in parallel; the parent waits for both.
    object->Update(0.5f);
    EXPECT_EQ(1, Int(object.Get(), 4));
    EXPECT_EQ(0, Int(object.Get(), 8));
    EXPECT_EQ(0, Int(object.Get(), 12));
    object->Update(0.5f);
    EXPECT_EQ(2, Int(object.Get(), 8));
    EXPECT_EQ(3, Int(object.Get(), 12));
    // The native sequence plays one more update.
    EXPECT_EQ(0, Int(object.Get(), 24));
    EXPECT_TRUE(object->IsRunning());
    object->Update(0.1f);
    EXPECT_EQ(8, Int(object.Get(), 24));
    // The function returned with a local sequence still waiting: it is stopped.
    EXPECT_FALSE(object->IsRunning());
    object->Update(10.0f);
    EXPECT_EQ(0, Int(object.Get(), 28));
}

TEST_F(ScriptExecTest, NullObjectCallDropsItsOperandsAndGoesOn)
{
    TypeBuilder robot("test", "Caller");
    Function& main = robot.AddFunction("Main", 0, Prototype::SEQUENCE);
    Code code;
    code.Op(Opcode::PUSHI, 1).Op(Opcode::PUSHI, 2).Op(Opcode::PUSHI, 0);
    code.OpB(Opcode::CALLM, 2, robot.NoCaseId("Main"));
    code.Op(Opcode::NOP, 3).StoreSelf(4, 6).Op(Opcode::RET);
    code.Bind(main);
    robot.Finish(&m_native, 8, 4);
    SetStateBody(robot.Type(), 0, &main);
    ScopedAssertRecorder asserts;
    GCRoot<ScriptObject> object(robot.Type()->CreateObject(nullptr));
    object->StartObject();
    EXPECT_EQ(6, Int(object.Get(), 4));
    KIV_EXPECT_ASSERTS(asserts, 1);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("has a null value! The function call [main] will be ignored."));
#endif
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
using namespace test;

// Natives calling script that calls natives: each level is one more nested
// execution update.
struct Dive
{
    static const Function* s_function;
    static int s_calls;
    static int s_limit;
    static void Native(GCObject* self, int32, uint32*, void*)
    {
        if (++s_calls < s_limit)
            static_cast<ScriptObject*>(self)->CallFunction(s_function, 0, nullptr, nullptr);
    }
};
const Function* Dive::s_function = nullptr;
int Dive::s_calls = 0;
int Dive::s_limit = 0;

TEST_F(ScriptExecTest, CallDepthIsLimited)
{
    TypeBuilder type("test", "Deep");
    Function& dive = type.AddFunction("Dive");
    Function& native = type.AddFunction("NativeDive");
    native.m_flags = Function::NATIVE;
    native.m_nativeFunction = &Dive::Native;
    Code code;
    code.Op(Opcode::PUSHS).OpB(Opcode::CALLU, 0, uint32(uintptr_t(&native))).Op(Opcode::RET);
    code.Bind(dive);
    type.Finish(&m_native, 8, 4);
    Dive::s_function = &dive;
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

    struct Case
    {
        int limit;
        bool overflows;
    } kCases[] = {{ScriptExec::kMaxCallDepth, false}, {ScriptExec::kMaxCallDepth + 1, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.limit);
        ScopedAssertRecorder asserts;
        Dive::s_calls = 0;
        Dive::s_limit = c.limit;
        object->CallFunction(&dive, 0, nullptr, nullptr);
        EXPECT_EQ(ScriptExec::kMaxCallDepth, Dive::s_calls); // the 101st level never runs
        EXPECT_EQ(c.overflows, asserts.Contains("FATAL ERROR: Script callstack overflowed... see log for stack."));
        EXPECT_EQ(c.overflows ? 1u : 0u, asserts.Count());
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_FALSE(object->IsRunning());
    }
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
using namespace test;

TEST_F(ScriptExecTest, EventsFromScriptNullResultsAndStateZero)
{
    TypeBuilder type("test", "Mixed");
    type.AddState("");
    type.AddState("Other");
    Function& main = type.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& blink = type.AddFunction("Blink", 0, Prototype::EVENT);
    Function& add = type.AddFunction("Add");
    Function& stay = type.AddFunction("Stay");
    add.m_flags = Function::NATIVE;
    add.m_nativeFunction = &NativeAdd;
    MakeBinary(add);
    Code blinkCode;
    blinkCode.PushFloat(1.0f).Op(Opcode::WAIT).StoreSelf(8, 5).Op(Opcode::RET);
    blinkCode.Bind(blink);
    Code stayCode; // STATE 0: the function ends, the state stays
    stayCode.Op(Opcode::PUSHI8, 0).Op(Opcode::STATE).StoreSelf(16, 1).Op(Opcode::RET);
    stayCode.Bind(stay);
    Code code;
    // The event waits; the caller goes on at once.
    code.OpB(Opcode::CALLS, 0, type.NoCaseId("Blink")).StoreSelf(4, 1);
    // A native call with a null result address is not made.
    code.PushInt(0).Op(Opcode::PUSHI, 1).Op(Opcode::PUSHI, 2).Op(Opcode::PUSHS);
    code.OpB(Opcode::CALLU, 0, uint32(uintptr_t(&add)));
    // On a null address: the arguments and the result slot are dropped.
    code.Op(Opcode::PUSHSA, 12).Op(Opcode::PUSHI, 1).Op(Opcode::PUSHI, 2).PushInt(0);
    code.OpB(Opcode::CALLU, 0, uint32(uintptr_t(&add)));
    code.Op(Opcode::NOP, 7).OpB(Opcode::CALLS, 0, type.NoCaseId("Stay")).StoreSelf(20, 1).Op(Opcode::RET);
    code.Bind(main);
    type.Finish(&m_native, 24, 4);
    SetStateBody(type.Type(), 0, &main);

    ScopedAssertRecorder asserts;
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    object->StartObject();
    EXPECT_EQ(1, Int(object.Get(), 4));
    EXPECT_EQ(0, Int(object.Get(), 8));
    EXPECT_EQ(0, Int(object.Get(), 12));
    EXPECT_EQ(0, Int(object.Get(), 16)); // Stay ended at STATE
    EXPECT_EQ(1, Int(object.Get(), 20)); // and its caller went on
    EXPECT_EQ(0, object->GetState());
    KIV_EXPECT_ASSERTS(asserts, 1); // the null-value report
    EXPECT_TRUE(object->IsRunning()); // the event
    object->Update(1.0f);
    EXPECT_EQ(5, Int(object.Get(), 8));
    EXPECT_FALSE(object->IsRunning());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
using namespace test;

TEST_F(ScriptExecTest, ObjectsPendingDestructionRunNothing)
{
    TypeBuilder type("test", "Doomed");
    Function& main = type.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& mark = type.AddFunction("Mark");
    Code markCode;
    markCode.StoreSelf(4, 1).Op(Opcode::RET);
    markCode.Bind(mark);
    Code code; // calls Mark on the object in member 8, then counts at 12
    code.Op(Opcode::PUSHS32, 8).OpB(Opcode::CALLM, 0, type.NoCaseId("Mark")).StoreSelf(12, 1).Op(Opcode::RET);
    code.Bind(main);
    type.Finish(&m_native, 16, 4);
    SetStateBody(type.Type(), 0, &main);

    GCRoot<ScriptObject> doomed(type.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> caller(type.Type()->CreateObject(nullptr));
    doomed->SetPendingDestroy();
    const uint32 target = uint32(uintptr_t(doomed.Get()));
    memcpy(caller->GetInstance() + 8, &target, 4);
    caller->StartObject();
    EXPECT_EQ(0, Int(doomed.Get(), 4));
    EXPECT_EQ(1, Int(caller.Get(), 12));
    EXPECT_FALSE(caller->IsRunning());
    memset(caller->GetInstance() + 8, 0, 4);
}
} // namespace
} // namespace kiv
