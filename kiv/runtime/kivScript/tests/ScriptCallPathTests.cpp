// The call path: scope records and frames that share one scratch-pad block
// (or a heap block once the pad is full), returns that free them, argument
// frames built from the caller's slots, and everything that walks the scopes
// of a live call chain (state changes, the collector, faults).
#include "VmTestSupport.h"

#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

// Script-tagged blocks in use on the default heap: equal counts before and
// after a run mean it gave back everything it took. (Builds whose blocks carry
// no tag count none.)
uint32 LiveHeapBlocks()
{
    const Allocator* heap = Alloc::GetDefaultAllocator();
    const uint32 tag = ScriptMemTags::Script();
    uint32 count = 0;
    for (void* it = heap->GetNextBlock(nullptr); it; it = heap->GetNextBlock(it))
        if (Alloc::GetBlockTag(heap->GetBlockAddress(it)) == tag)
            ++count;
    return count;
}

class ScriptCallPathTest : public VmTest
{
protected:
    // One INT argument at frame offset 4, an INT result, one INT local at 8.
    void MakeCountdown(Function& function)
    {
        m_intArg.m_items[0].m_type = DataType(DataType::INT);
        m_intArg.m_items[0].m_offset = 4;
        function.m_prototype->m_arguments.Set(m_intArg.m_items);
        function.m_prototype->m_returnType = DataType(DataType::INT);
        m_intLocal.m_items[0].m_type = DataType(DataType::INT);
        m_intLocal.m_items[0].m_offset = 8;
        m_intLocal.m_items[0].m_default = 0;
        function.m_locals.Set(m_intLocal.m_items);
        function.m_frameSize = 12;
        function.m_frameAlign = 4;
    }

    // result = n < 1 ? (base) : self(n - 1) + 1, where the base case first
    // calls `baseCall` when it is not 0.
    static void CountdownCode(Code& code, uint16 self, uint16 baseCall)
    {
        code.Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::LTI);
        code.Op(Opcode::JMPF, baseCall ? 6 : 4);
        if (baseCall)
            code.OpB(Opcode::CALLS, 0, baseCall);
        code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHI, 0).Op(Opcode::MOVE32).Op(Opcode::RET);
        code.Op(Opcode::PUSHLA, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::SUBI);
        code.OpB(Opcode::CALLS, 0, self);
        code.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI);
        code.Op(Opcode::MOVE32).Op(Opcode::RET);
    }

    CountedArray<VariableInfo, 1> m_intArg;
    CountedArray<VariableInfo, 1> m_intLocal;
};

// Plain recursion past the scratch pad's capacity goes on with heap blocks;
// a callee whose frame record is damaged ends the whole chain at the deepest
// point. Either way every scope is unwound and every block given back.
TEST_F(ScriptCallPathTest, DeepRecursionUnwindsCleanly)
{
    TypeBuilder type("test", "Recurse");
    Function& down = type.AddFunction("Down");
    Function& dive = type.AddFunction("Dive");
    Function& broken = type.AddFunction("Broken");
    MakeCountdown(down);
    MakeCountdown(dive);
    CountedArray<VariableInfo, 1> outside;
    outside.m_items[0].m_type = DataType(DataType::INT);
    outside.m_items[0].m_offset = 8; // beyond its 4-byte frame
    broken.m_locals.Set(outside.m_items);
    broken.m_frameSize = 4;
    broken.m_frameAlign = 4;
    Code downCode;
    CountdownCode(downCode, type.NoCaseId("Down"), 0);
    downCode.Bind(down);
    Code diveCode;
    CountdownCode(diveCode, type.NoCaseId("Dive"), type.NoCaseId("Broken"));
    diveCode.Bind(dive);
    Code brokenCode;
    brokenCode.Op(Opcode::RET);
    brokenCode.Bind(broken);
    type.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

    struct Case
    {
        const Function* function;
        int32 depth;
        int32 result; // -1: the chain faults and writes nothing
    } kCases[] = {
        {&down, 0, 0},
        {&down, 40, 40},
        {&down, 3000, 3000}, // far past what the 64 KiB pad holds
        {&dive, 3000, -1},
    };
    uint32 warm = 0;
    int32 ignored = 0;
    object->CallFunction(&down, 1, &warm, &ignored); // lazily made records (timers)
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.depth << (c.result < 0 ? " faulting" : ""));
        const uint32 baseline = LiveHeapBlocks();
        {
            ScopedAssertRecorder asserts;
            uint32 arg = uint32(c.depth);
            int32 result = -1;
            object->CallFunction(c.function, 1, &arg, &result);
            EXPECT_EQ(c.result, result);
            KIV_EXPECT_ASSERTS(asserts, c.result < 0 ? 1 : 0); // the damaged record
            EXPECT_FALSE(object->IsRunning());
            EXPECT_EQ(0, ScriptExec::GetCallStackSize());
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        }
        GC()->CollectUntilStable();
        ScriptExec::FlushDeferredReleases();
        EXPECT_EQ(baseline, LiveHeapBlocks());
    }
}

// Events that call themselves nest one update per level: the level past the
// limit is refused with the overflow report and the 100 levels unwind.
TEST_F(ScriptCallPathTest, NestedEventsStopAtTheDepthLimit)
{
    TypeBuilder type("test", "Echo");
    Function& echo = type.AddFunction("Echo", 0, Prototype::EVENT);
    Code code; // member 4 += 1, then Echo again
    code.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHS32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    code.OpB(Opcode::CALLS, 0, type.NoCaseId("Echo")).Op(Opcode::RET);
    code.Bind(echo);
    type.Finish(&m_native, 8, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    for (int run = 0; run < 2; ++run) // the first run grows the deferred-release list
    {
        SCOPED_TRACE(run);
        memset(object->GetInstance() + 4, 0, 4);
        const uint32 baseline = LiveHeapBlocks();
        {
            ScopedAssertRecorder asserts;
            object->CallFunction(&echo, 0, nullptr, nullptr);
            EXPECT_EQ(ScriptExec::kMaxCallDepth, Int(object.Get(), 4));
            EXPECT_TRUE(asserts.Contains("FATAL ERROR: Script callstack overflowed... see log for stack."));
            EXPECT_EQ(0, ScriptExec::GetCallStackSize());
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
            EXPECT_FALSE(object->IsRunning());
        }
        GC()->CollectUntilStable();
        ScriptExec::FlushDeferredReleases();
        if (run == 1)
        {
            EXPECT_EQ(baseline, LiveHeapBlocks());
        }
    }
}

// A state change deep in a chain of plain calls ends exactly the scopes of
// the object that changed state: another object's scope between them runs
// on, the terminated ones are popped without running and their frames (a
// string local here) are destroyed.
TEST_F(ScriptCallPathTest, StateChangeInTheMiddleOfACallChain)
{
    TypeBuilder type("test", "Chain");
    type.AddState("");
    type.AddState("Next");
    Function& main = type.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& outer = type.AddFunction("Outer");
    Function& relay = type.AddFunction("Relay");
    Function& flip = type.AddFunction("Flip");
    Function& next = type.AddFunction("NextMain", 1, Prototype::SEQUENCE);
    CountedArray<VariableInfo, 1> text;
    text.m_items[0].m_type = DataType(DataType::SYMBOL);
    text.m_items[0].m_offset = 0;
    text.m_items[0].m_default = 0;
    outer.m_locals.Set(text.m_items);
    outer.m_frameSize = 4;
    outer.m_frameAlign = 4;
    static const char kText[] = "kept until the scope goes";

    // Members: 4 Outer after its call, 8 Relay after its call, 12 Main after
    // its call, 16 the new state's body ran, 20 the partner object.
    Code mainCode;
    mainCode.Op(Opcode::SLEEP).OpB(Opcode::CALLS, 0, type.NoCaseId("Outer")).StoreSelf(12, 1).Op(Opcode::RET);
    mainCode.Bind(main);
    Code outerCode; // a string local, then Relay on the partner
    outerCode.Op(Opcode::PUSHLA, 0).PushPtr(kText).Op(Opcode::MOVEC);
    outerCode.Op(Opcode::PUSHS32, 20).OpB(Opcode::CALLM, 0, type.NoCaseId("Relay")).StoreSelf(4, 1).Op(Opcode::RET);
    outerCode.Bind(outer);
    Code relayCode; // Flip back on the partner's partner (the first object)
    relayCode.Op(Opcode::PUSHS32, 20).OpB(Opcode::CALLM, 0, type.NoCaseId("Flip")).StoreSelf(8, 1).Op(Opcode::RET);
    relayCode.Bind(relay);
    Code flipCode;
    flipCode.Op(Opcode::PUSHI8, 1).Op(Opcode::STATE).StoreSelf(24, 1).Op(Opcode::RET);
    flipCode.Bind(flip);
    Code nextCode;
    nextCode.StoreSelf(16, 1).Op(Opcode::RET);
    nextCode.Bind(next);
    type.Finish(&m_native, 28, 4);
    SetStateBody(type.Type(), 0, &main);
    SetStateBody(type.Type(), 1, &next);

    GCRoot<ScriptObject> first(type.Type()->CreateObject(nullptr));
    GCRoot<ScriptObject> partner(type.Type()->CreateObject(nullptr));
    const uint32 firstWord = uint32(uintptr_t(first.Get()));
    const uint32 partnerWord = uint32(uintptr_t(partner.Get()));
    memcpy(first->GetInstance() + 20, &partnerWord, 4);
    memcpy(partner->GetInstance() + 20, &firstWord, 4);
    first->StartObject(); // Main sleeps
    ASSERT_TRUE(first->IsRunning());
    const uint32 baseline = LiveHeapBlocks();

    ScopedAssertRecorder asserts;
    first->Update(0.1f);
    EXPECT_EQ(1, first->GetState());
    EXPECT_EQ(0, Int(first.Get(), 24)); // Flip ended at STATE
    EXPECT_EQ(1, Int(partner.Get(), 8)); // the partner's Relay went on
    EXPECT_EQ(0, Int(first.Get(), 4));   // Outer was ended
    EXPECT_EQ(0, Int(first.Get(), 12));  // and so was Main
    EXPECT_EQ(1, Int(first.Get(), 16));  // the new state's body ran
    EXPECT_FALSE(first->IsRunning());
    KIV_EXPECT_ASSERTS(asserts, 0);
    EXPECT_EQ(0, ScriptExec::GetCallStackSize());
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    ScriptExec::FlushDeferredReleases();
    GC()->CollectUntilStable();
    EXPECT_GE(baseline, LiveHeapBlocks()); // the string went with Outer's frame
    memset(first->GetInstance() + 20, 0, 4);
    memset(partner->GetInstance() + 20, 0, 4);
}

// A callee that leaves its object unable to run (pending destruction) ends
// the plain callers of that object when they would resume, and leaves the
// bottom scope waiting, exactly as entering the interpreter again would.
void MarkPendingDestroy(GCObject* self, int32, uint32*, void*)
{
    static_cast<ScriptObject*>(self)->SetPendingDestroy();
}

TEST_F(ScriptCallPathTest, CallersOfAnObjectThatCannotRunStop)
{
    TypeBuilder type("test", "Fading");
    Function& main = type.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& outer = type.AddFunction("Outer");
    Function& doom = type.AddFunction("Doom");
    Function& kill = type.AddFunction("Kill");
    kill.m_flags = Function::NATIVE;
    kill.m_nativeFunction = &MarkPendingDestroy;
    Code mainCode;
    mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Outer")).StoreSelf(12, 1).Op(Opcode::RET);
    mainCode.Bind(main);
    Code outerCode;
    outerCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Doom")).StoreSelf(4, 1).Op(Opcode::RET);
    outerCode.Bind(outer);
    Code doomCode; // natives do not stop the code that called them
    doomCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Kill")).StoreSelf(8, 1).Op(Opcode::RET);
    doomCode.Bind(doom);
    type.Finish(&m_native, 16, 4);

    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    ScriptSequence* sequence = object->PlaySequence(&main, 0, nullptr);
    ASSERT_NE(nullptr, sequence);
    EXPECT_EQ(1, Int(object.Get(), 8));
    EXPECT_EQ(0, Int(object.Get(), 4));
    EXPECT_EQ(0, Int(object.Get(), 12));
    EXPECT_TRUE(sequence->IsPlaying()); // the bottom scope waits
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    ScriptExec::ReleaseSequence(sequence);
}

// A collection run to its end from inside a chain of plain calls marks what
// the frames on the pad hold: an object reachable only from a caller's local
// and a callee's argument survives and is used after it.
struct CollectNow
{
    static bool s_survived;
    static void Native(GCObject*, int32 argc, uint32* args, void*)
    {
        GCObject* held = argc == 1 ? reinterpret_cast<GCObject*>(uintptr_t(args[0])) : nullptr;
        GCHandle handle(held);
        GarbageCollectorPtr()->StartCollection();
        GarbageCollectorPtr()->Step(0xFFFFFFFFu);
        s_survived = held && handle.Get() == held;
    }
};
bool CollectNow::s_survived = false;

TEST_F(ScriptCallPathTest, CollectionDuringACallChainKeepsFrameValues)
{
    TypeBuilder type("test", "Holder");
    Function& outer = type.AddFunction("Outer");
    Function& inner = type.AddFunction("Inner");
    Function& collect = type.AddFunction("Collect");
    DataType objectType(DataType::SCRIPT);
    objectType.InitUser(Symbol("holder", true), type.Type());
    CountedArray<VariableInfo, 1> local;
    local.m_items[0].m_type = objectType;
    local.m_items[0].m_offset = 0;
    local.m_items[0].m_default = 0;
    outer.m_locals.Set(local.m_items);
    outer.m_frameSize = 4;
    outer.m_frameAlign = 4;
    CountedArray<VariableInfo, 1> argument;
    argument.m_items[0].m_type = objectType;
    argument.m_items[0].m_offset = 0;
    inner.m_prototype->m_arguments.Set(argument.m_items);
    inner.m_frameSize = 4;
    inner.m_frameAlign = 4;
    collect.m_prototype->m_arguments.Set(argument.m_items);
    collect.m_flags = Function::NATIVE;
    collect.m_nativeFunction = &CollectNow::Native;

    Code outerCode; // local = new Holder; Inner(local); member 4 = local.member 8
    outerCode.Op(Opcode::PUSHLA, 0).OpB(Opcode::NEW, 0, uint32(uintptr_t(type.Type()))).Op(Opcode::MOVER);
    outerCode.Op(Opcode::PUSHL32, 0).OpB(Opcode::CALLS, 0, type.NoCaseId("Inner"));
    outerCode.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHM32, 8).Op(Opcode::MOVE32).Op(Opcode::RET);
    outerCode.Bind(outer);
    Code innerCode; // Collect(arg); arg.member 8 = 7
    innerCode.Op(Opcode::PUSHL32, 0).OpB(Opcode::CALLS, 0, type.NoCaseId("Collect"));
    innerCode.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHMA, 8).Op(Opcode::PUSHI, 7).Op(Opcode::MOVE32).Op(Opcode::RET);
    innerCode.Bind(inner);
    type.Finish(&m_native, 12, 4);

    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    CollectNow::s_survived = false;
    object->CallFunction(&outer, 0, nullptr, nullptr);
    EXPECT_TRUE(CollectNow::s_survived);
    EXPECT_EQ(7, Int(object.Get(), 4));
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
}

// Arguments of every plain kind and a string, into script functions (the
// frame keeps only the bytes of each kind) and into natives (which get the
// slots as pushed).
struct MixNative
{
    static uint32 s_slots[4];
    static int32 s_argc;
    static void Native(GCObject*, int32 argc, uint32* args, void* result)
    {
        s_argc = argc;
        for (int32 i = 0; i < argc && i < 4; ++i)
            s_slots[i] = args[i];
        if (result)
            *static_cast<int32*>(result) = int32(args[0]) * 2;
    }
};
uint32 MixNative::s_slots[4];
int32 MixNative::s_argc = 0;

TEST_F(ScriptCallPathTest, MixedArgumentKinds)
{
    TypeBuilder type("test", "Mixer");
    Function& main = type.AddFunction("Main");
    Function& plain = type.AddFunction("Plain");
    Function& withText = type.AddFunction("WithText");
    Function& native = type.AddFunction("Native");
    // i INT @4, f FLOAT @8, b BOOL @12, y BYTE @13, s SYMBOL @16.
    CountedArray<VariableInfo, 5> args;
    const DataType::Kind kinds[5] = {DataType::INT, DataType::FLOAT, DataType::BOOL, DataType::BYTE,
                                     DataType::SYMBOL};
    const uint16 offsets[5] = {4, 8, 12, 13, 16};
    for (int i = 0; i < 5; ++i)
    {
        args.m_items[i].m_type = DataType(kinds[i]);
        args.m_items[i].m_offset = offsets[i];
    }
    CountedArray<VariableInfo, 4> plainArgs;
    for (int i = 0; i < 4; ++i)
        plainArgs.m_items[i] = args.m_items[i];
    plain.m_prototype->m_arguments.Set(plainArgs.m_items);
    plain.m_frameSize = 16;
    plain.m_frameAlign = 4;
    withText.m_prototype->m_arguments.Set(args.m_items);
    withText.m_frameSize = 20;
    withText.m_frameAlign = 4;
    native.m_prototype->m_arguments.Set(args.m_items);
    native.m_prototype->m_returnType = DataType(DataType::INT);
    native.m_flags = Function::NATIVE;
    native.m_nativeFunction = &MixNative::Native;
    static const char kHello[] = "hello";

    // Both script functions copy i, f and the word at 12 (b | y << 8) into
    // members 4, 8, 12; WithText also stores (s == "hello") at 16.
    auto body = [](Code& code, bool text) {
        code.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 4).Op(Opcode::MOVE32);
        code.Op(Opcode::PUSHSA, 8).Op(Opcode::PUSHL32, 8).Op(Opcode::MOVE32);
        code.Op(Opcode::PUSHSA, 12).Op(Opcode::PUSHL32, 12).Op(Opcode::MOVE32);
        if (text)
            code.Op(Opcode::PUSHSA, 16).Op(Opcode::PUSHL32, 16).PushPtr(kHello).Op(Opcode::EQC).Op(Opcode::MOVE8);
        code.Op(Opcode::RET);
    };
    Code plainCode;
    body(plainCode, false);
    plainCode.Bind(plain);
    Code textCode;
    body(textCode, true);
    textCode.Bind(withText);
    // The BOOL and BYTE slots carry junk above their low byte.
    auto pushArgs = [](Code& code, bool text) {
        code.Op(Opcode::PUSHI, 7).PushFloat(2.5f).PushInt(0x12345601).PushInt(int32(0xABCDEF02u));
        if (text)
            code.PushPtr(kHello);
    };
    Code mainCode;
    pushArgs(mainCode, false);
    mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Plain"));
    mainCode.Op(Opcode::PUSHSA, 20);
    pushArgs(mainCode, true);
    mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Native"));
    mainCode.Op(Opcode::PUSHSA, 24);
    pushArgs(mainCode, true);
    mainCode.Op(Opcode::PUSHS).OpB(Opcode::CALLU, 0, uint32(uintptr_t(&native)));
    mainCode.Op(Opcode::RET);
    mainCode.Bind(main, 12);
    type.Finish(&m_native, 28, 4);

    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    MixNative::s_argc = 0;
    object->CallFunction(&main, 0, nullptr, nullptr);
    EXPECT_EQ(7, Int(object.Get(), 4));
    EXPECT_EQ(2.5f, BitsFloat(uint32(Int(object.Get(), 8))));
    EXPECT_EQ(0x0201, Int(object.Get(), 12));
    EXPECT_EQ(14, Int(object.Get(), 20)); // through CALLS
    EXPECT_EQ(14, Int(object.Get(), 24)); // through CALLU
    EXPECT_EQ(5, MixNative::s_argc);
    EXPECT_EQ(0x12345601u, MixNative::s_slots[2]);
    EXPECT_EQ(0xABCDEF02u, MixNative::s_slots[3]);

    // The string argument, from native code with the slots as script pushes them.
    memset(object->GetInstance() + 4, 0, 24);
    uint32 slots[5] = {9, FloatBits(-1.0f), 0xFFFFFF00u, 0x103u, uint32(uintptr_t(kHello))};
    object->CallFunction(&withText, 5, slots, nullptr);
    EXPECT_EQ(9, Int(object.Get(), 4));
    EXPECT_EQ(-1.0f, BitsFloat(uint32(Int(object.Get(), 8))));
    EXPECT_EQ(0x0300, Int(object.Get(), 12));
    EXPECT_EQ(1, object->GetInstance()[16]);
    // Fewer slots than arguments: the rest take their defaults.
    memset(object->GetInstance() + 4, 0xFF, 12);
    object->CallFunction(&plain, 1, slots, nullptr);
    EXPECT_EQ(9, Int(object.Get(), 4));
    EXPECT_EQ(0, Int(object.Get(), 8));
    EXPECT_EQ(0, Int(object.Get(), 12));
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
}
} // namespace
} // namespace kiv
