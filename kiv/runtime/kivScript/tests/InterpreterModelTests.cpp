// Cross-checks of the interpreter against a small model of the instructions
// it runs most: random programs built from the stack idioms compiled scripts
// use (stores, copies, compare-and-branch, forward jumps, line markers) with
// tight operand stacks and jumps into the middle of idioms, run both by the
// interpreter and by a plain one-instruction-at-a-time model here. The
// members written, whether the run stopped on a fault and the number of
// instructions counted must all agree. Also plain calls run inside their
// caller while the callee rebuilds the caller's decoded code or starts
// sequences that outlive it.
#include "VmTestSupport.h"

#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimer.h"
#include "testsupport/AssertRecorder.h"

#include <stdio.h>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
using namespace test;

const uint32 kFrameBytes = 32;
const uint32 kPointerLocal = 28; // holds the address the "through" stores write to
const uint32 kCounterLocal = 24; // the loops' counter: only their own code writes it
const uint32 kMemberBytes = 64;

// One instruction of a generated program; `m_jumpTo` is the index of the
// instruction a jump lands on (-1: not a jump).
struct Instr
{
    uint32 m_op;
    uint32 m_a;
    bool m_hasB;
    uint32 m_b;
    int32 m_jumpTo;
};

// A small deterministic generator (the same programs on every run).
class Random
{
public:
    explicit Random(uint32 seed) : m_state(seed * 2654435761u + 1u) {}
    uint32 Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    uint32 Below(uint32 n) { return Next() % n; }
    bool Chance(uint32 percent) { return Below(100) < percent; }

private:
    uint32 m_state;
};

// The model: runs the words of the program one instruction at a time with the
// interpreter's checks. Locals live at a made-up address; the object's
// members at their real one (the pointer local holds it).
class Model
{
public:
    static const uint32 kLocalBase = 0x7F000000u;

    Model(const uint32* words, uint32 count, int32 stackSize, uint32 instance)
        : m_words(words), m_count(count), m_stackSize(stackSize), m_instance(instance)
    {
        memset(m_locals, 0, sizeof(m_locals));
        memset(m_members, 0, sizeof(m_members));
    }

    void Run()
    {
        int32 pc = 0;
        for (;;)
        {
            ++m_ran;
            if (pc < 0 || pc >= int32(m_count))
                return Stop();
            const uint32 word = m_words[pc++];
            const uint32 op = word >> 24;
            const uint32 a = word & 0xFFFFFFu;
            switch (op)
            {
            case Opcode::NOP:
                break;
            case Opcode::PUSH:
                if (pc >= int32(m_count))
                    return Stop();
                if (!Push(m_words[pc++]))
                    return Stop();
                break;
            case Opcode::PUSHI:
                if (!Push(uint32(int32(a << 8) >> 8)))
                    return Stop();
                break;
            case Opcode::PUSHI8:
                if (!Push(a & 0xFF))
                    return Stop();
                break;
            case Opcode::PUSHL32:
                if (a + 4 > kFrameBytes || !Push(LoadLocal(a)))
                    return Stop();
                break;
            case Opcode::PUSHLA:
                if (a + 1 > kFrameBytes || !Push(kLocalBase + a))
                    return Stop();
                break;
            case Opcode::PUSHSA:
                if (!Push(m_instance + a))
                    return Stop();
                break;
            case Opcode::ADDI:
            case Opcode::SUBI:
            case Opcode::MULI:
            case Opcode::LTI:
            case Opcode::LTEQI:
            case Opcode::EQI:
            {
                if (m_sp < 1)
                    return Stop();
                const uint32 y = m_stack[m_sp--];
                uint32& x = m_stack[m_sp];
                x = op == Opcode::ADDI    ? x + y
                    : op == Opcode::SUBI  ? x - y
                    : op == Opcode::MULI  ? x * y
                    : op == Opcode::LTI   ? uint32(int32(x) < int32(y))
                    : op == Opcode::LTEQI ? uint32(int32(x) <= int32(y))
                                          : uint32(x == y);
                break;
            }
            case Opcode::MOVE32:
            {
                if (m_sp < 1)
                    return Stop();
                const uint32 value = m_stack[m_sp--];
                const uint32 to = m_stack[m_sp--];
                Store(to, value);
                break;
            }
            case Opcode::JMP:
            case Opcode::JMPF:
            {
                if (op == Opcode::JMPF)
                {
                    if (m_sp < 0)
                        return Stop();
                    if ((m_stack[m_sp--] & 0xFF) != 0)
                        break;
                }
                const int32 target = pc + (int32(a << 8) >> 8);
                if (target < 0 || target >= int32(m_count))
                    return Stop();
                pc = target;
                break;
            }
            case Opcode::RET:
                return;
            default:
                ADD_FAILURE() << "the model does not run opcode " << op;
                return Stop();
            }
        }
    }

    int32 Ran() const { return m_ran; }
    bool Stopped() const { return m_stopped; }
    const uint8* Members() const { return m_members; }

private:
    void Stop() { m_stopped = true; }
    bool Push(uint32 v)
    {
        if (m_sp + 1 >= m_stackSize)
            return false;
        m_stack[++m_sp] = v;
        return true;
    }
    uint32 LoadLocal(uint32 at) const
    {
        uint32 v;
        memcpy(&v, m_locals + at, 4);
        return v;
    }
    void Store(uint32 to, uint32 value)
    {
        if (to == 0)
            return;
        if (to >= kLocalBase && to + 4 <= kLocalBase + kFrameBytes)
            memcpy(m_locals + (to - kLocalBase), &value, 4);
        else if (to >= m_instance && to + 4 <= m_instance + kMemberBytes)
            memcpy(m_members + (to - m_instance), &value, 4);
        else
            ADD_FAILURE() << "a generated program stored to " << to;
    }

    const uint32* m_words;
    uint32 m_count;
    int32 m_stackSize;
    uint32 m_instance;
    uint32 m_stack[16] = {};
    int32 m_sp = -1;
    uint8 m_locals[kFrameBytes];
    uint8 m_members[kMemberBytes];
    int32 m_ran = 0;
    bool m_stopped = false;
};

// Builds programs of stack-neutral idioms: the operand stack is empty
// between them, so a jump into the middle of one underflows rather than
// storing through a stray address.
class ProgramBuilder
{
public:
    ProgramBuilder(Random& random, uint32 instance) : m_random(random), m_instance(instance) {}

    std::vector<uint32> Build()
    {
        // The pointer local: the object's first member, or null.
        Add(Opcode::PUSHLA, kPointerLocal);
        if (m_random.Chance(80))
            Add(Opcode::PUSHSA, 0);
        else
            Add(Opcode::PUSHI, 0);
        Add(Opcode::MOVE32);
        Boundary();
        const uint32 idioms = 4 + m_random.Below(16);
        for (uint32 i = 0; i < idioms; ++i)
        {
            const uint32 pick = m_random.Below(100);
            if (pick < 8 && !m_inLoop)
                Loop();
            else if (pick < 35)
                Store();
            else if (pick < 55)
                Copy();
            else if (pick < 75)
                Branch();
            else if (pick < 90)
                Jump();
            else
                Add(Opcode::NOP, m_random.Below(1000));
            Boundary();
        }
        // Epilogue: members 4.. = locals 0..24.
        const size_t epilogue = m_instrs.size();
        for (uint32 k = 0; k + 4 <= kPointerLocal; k += 4)
        {
            Add(Opcode::PUSHSA, 4 + k);
            Add(Opcode::PUSHL32, k);
            Add(Opcode::MOVE32);
        }
        Add(Opcode::RET);
        m_boundaries.push_back(epilogue);
        return Encode();
    }

private:
    void Add(uint32 op, uint32 a = 0) { m_instrs.push_back({op, a & 0xFFFFFFu, false, 0, -1}); }
    void AddB(uint32 op, uint32 b) { m_instrs.push_back({op, 0, true, b, -1}); }
    void Boundary() { m_boundaries.push_back(m_instrs.size()); }

    uint32 Local() { return 4 * m_random.Below(kFrameBytes / 4); }            // any local, the pointer too
    uint32 Destination() { return 4 * m_random.Below(kCounterLocal / 4); }    // never the pointer or counter
    int32 SmallValue()
    {
        static const int32 kEdges[] = {0, 1, -1, 2, 255, 0x7FFFFF, -0x800000, 0x7FFFFFFF, int32(0x80000000u)};
        return m_random.Chance(40) ? kEdges[m_random.Below(9)] : int32(m_random.Below(200)) - 100;
    }
    // The second operand: a local, a one-word constant or a two-word one.
    void Operand()
    {
        const uint32 form = m_random.Below(10);
        if (form < 4)
            Add(Opcode::PUSHL32, Local());
        else if (form < 7)
            Add(Opcode::PUSHI, uint32(SmallValue()));
        else if (form < 9)
            Add(Opcode::PUSHI8, uint32(SmallValue()));
        else
            AddB(Opcode::PUSH, uint32(SmallValue()));
    }
    void Target()
    {
        if (m_random.Chance(85))
            Add(Opcode::PUSHLA, Destination());
        else
            Add(Opcode::PUSHL32, kPointerLocal);
    }
    void Store()
    {
        static const uint32 kOps[] = {Opcode::ADDI, Opcode::SUBI, Opcode::MULI,
                                      Opcode::LTI,  Opcode::LTEQI, Opcode::EQI};
        Target();
        if (m_random.Chance(85))
            Add(Opcode::PUSHL32, Local());
        else
            Add(Opcode::PUSHI, uint32(SmallValue()));
        Operand();
        Add(kOps[m_random.Below(m_random.Chance(75) ? 3 : 6)]);
        Add(Opcode::MOVE32);
        if (m_random.Chance(30))
        {
            Boundary();
            Jump(); // a store run that ends in a jump
        }
    }
    void Copy()
    {
        Target();
        Operand();
        Add(Opcode::MOVE32);
    }
    void Branch()
    {
        static const uint32 kCompares[] = {Opcode::LTI, Opcode::LTEQI, Opcode::EQI};
        Add(Opcode::PUSHL32, Local());
        Operand();
        Add(kCompares[m_random.Below(3)]);
        Add(Opcode::JMPF);
        m_jumps.push_back(m_instrs.size() - 1);
    }
    // counter = n; while (counter >= 1) { idioms; counter = counter - 1; }
    // The decrement and the jump back make a store run that ends in a jump
    // backwards. Jumps only go forwards otherwise, and nothing else writes
    // the counter, so every loop ends.
    void Loop()
    {
        Add(Opcode::PUSHLA, kCounterLocal);
        Add(Opcode::PUSHI, 1 + m_random.Below(4));
        Add(Opcode::MOVE32);
        Boundary();
        const size_t check = m_instrs.size();
        Add(Opcode::PUSHL32, kCounterLocal);
        Add(Opcode::PUSHI8, 1);
        Add(Opcode::LTI);
        Add(Opcode::JMPF);
        const size_t toBody = m_instrs.size() - 1;
        Add(Opcode::JMP);
        const size_t toExit = m_instrs.size() - 1;
        Boundary();
        m_instrs[toBody].m_jumpTo = int32(m_instrs.size());
        m_inLoop = true;
        const uint32 idioms = 1 + m_random.Below(4);
        for (uint32 i = 0; i < idioms; ++i)
        {
            if (m_random.Chance(50))
                Store();
            else if (m_random.Chance(50))
                Copy();
            else
                Branch();
            Boundary();
        }
        m_inLoop = false;
        Add(Opcode::PUSHLA, kCounterLocal);
        Add(Opcode::PUSHL32, kCounterLocal);
        Add(Opcode::PUSHI, 1);
        Add(Opcode::SUBI);
        Add(Opcode::MOVE32);
        Add(Opcode::JMP);
        m_instrs.back().m_jumpTo = int32(check);
        m_instrs[toExit].m_jumpTo = int32(m_instrs.size());
    }
    void Jump()
    {
        Add(Opcode::JMP);
        m_jumps.push_back(m_instrs.size() - 1);
    }

    std::vector<uint32> Encode()
    {
        // Forward targets only (every program ends): a later idiom's start,
        // sometimes an instruction inside it.
        for (size_t j : m_jumps)
        {
            std::vector<size_t> later;
            for (size_t b : m_boundaries)
                if (b > j)
                    later.push_back(b);
            size_t target = later[m_random.Below(uint32(later.size()))];
            if (m_random.Chance(15) && target + 1 < m_instrs.size())
                target += 1 + m_random.Below(3);
            if (target >= m_instrs.size())
                target = m_instrs.size() - 1;
            m_instrs[j].m_jumpTo = int32(target);
        }
        std::vector<uint32> at(m_instrs.size() + 1, 0);
        for (size_t i = 0; i < m_instrs.size(); ++i)
            at[i + 1] = at[i] + (m_instrs[i].m_hasB ? 2 : 1);
        std::vector<uint32> words;
        for (size_t i = 0; i < m_instrs.size(); ++i)
        {
            const Instr& in = m_instrs[i];
            uint32 a = in.m_a;
            if (in.m_jumpTo >= 0)
                a = uint32(int32(at[size_t(in.m_jumpTo)]) - int32(at[i] + 1)) & 0xFFFFFFu;
            words.push_back((in.m_op << 24) | a);
            if (in.m_hasB)
                words.push_back(in.m_b);
        }
        return words;
    }

    Random& m_random;
    uint32 m_instance;
    std::vector<Instr> m_instrs;
    std::vector<size_t> m_boundaries;
    std::vector<size_t> m_jumps;
    bool m_inLoop = false;
};

class InterpreterModelTest : public VmTest
{
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        m_eval = &m_type.AddFunction("Eval");
        m_eval->m_frameSize = kFrameBytes;
        m_eval->m_frameAlign = 4;
        m_type.Finish(&m_native, kMemberBytes, 4);
        m_object.Set(m_type.Type()->CreateObject(nullptr));
        ASSERT_NE(nullptr, m_object.Get());
    }
    void TearDown() override
    {
        m_object.Set(nullptr);
        VmTest::TearDown();
    }

    TypeBuilder m_type{"test", "Model"};
    Function* m_eval = nullptr;
    GCRoot<ScriptObject> m_object;
};

std::string Listing(const std::vector<uint32>& words)
{
    std::string text;
    char line[64];
    for (size_t i = 0; i < words.size(); ++i)
    {
        const uint32 op = words[i] >> 24;
        const char* name = op < Opcode::kCount ? kOpcodeTable[op].m_name : "?";
        snprintf(line, sizeof(line), "%3u: %-8s %d\n", unsigned(i), name, int(int32(words[i] << 8) >> 8));
        text += line;
        if (op < Opcode::kCount && kOpcodeTable[op].m_operandB != kOperandBNone && i + 1 < words.size())
        {
            snprintf(line, sizeof(line), "%3u:   (B) %d\n", unsigned(i + 1), int(words[i + 1]));
            text += line;
            ++i;
        }
    }
    return text;
}

// The interpreter's decoded steps and fused runs against the model: same
// members, same stop, same instruction count, over many random programs and
// every stack size from too small for a fused run to roomy.
TEST_F(InterpreterModelTest, RandomIdiomProgramsMatchThePlainModel)
{
    const uint32 instance = uint32(uintptr_t(m_object->GetInstance()));
    int32 mismatches = 0;
    for (uint32 seed = 1; seed <= 1500 && mismatches < 3; ++seed)
    {
        Random random(seed);
        ProgramBuilder builder(random, instance);
        std::vector<uint32> words = builder.Build();
        const uint16 stackSize = uint16(1 + random.Below(5));
        words.insert(words.begin(), uint32(words.size()));

        Model model(&words[1], uint32(words.size() - 1), stackSize, instance);
        model.Run();

        memset(m_object->GetInstance(), 0, kMemberBytes);
        m_eval->m_code.Set(&words[1]);
        m_eval->m_stackSize = stackSize;
        DiscardPreparedCode();
        ScopedTraceCapture trace;
        const int32 before = ScriptTimers::ByteCode().GetCounts()->m_count;
        m_object->CallFunction(m_eval, 0, nullptr, nullptr);
        const int32 ran = ScriptTimers::ByteCode().GetCounts()->m_count - before;
        const bool stopped = trace.Text().find("stopped at word") != std::string::npos;
        const bool same = memcmp(model.Members(), m_object->GetInstance(), kMemberBytes) == 0 &&
                          stopped == model.Stopped() && ran == model.Ran();
        EXPECT_TRUE(same) << "seed " << seed << ", stack " << stackSize << ": ran " << ran << " (model "
                          << model.Ran() << "), stopped " << stopped << " (model " << model.Stopped() << ")\n"
                          << trace.Text() << Listing(std::vector<uint32>(words.begin() + 1, words.end()));
        mismatches += same ? 0 : 1;
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
    m_eval->m_code.Set(nullptr);
}

// A native reached through a plain call run inside its caller frees and
// rebuilds the decoded code of the caller's type; the caller then goes on
// with fused runs and must find its steps anew rather than run freed ones.
struct Rebuild
{
    static ScriptType* s_type;
    static void Native(GCObject*, int32, uint32*, void*)
    {
        ReleasePreparedCode(s_type);
        DiscardPreparedCode();
        // Whatever takes the freed memory now must not be run as steps.
        s_filler = KIV_ALLOC(Alloc::GetDefaultAllocator(), 4096, ScriptMemTags::Script());
        if (s_filler)
            memset(s_filler, 0xEE, 4096);
    }
    static void* s_filler;
};
ScriptType* Rebuild::s_type = nullptr;
void* Rebuild::s_filler = nullptr;

TEST_F(InterpreterModelTest, InlineCalleeRebuildsTheCallersDecodedCode)
{
    TypeBuilder type("test", "Rebuilt");
    Function& main = type.AddFunction("Main");
    Function& inner = type.AddFunction("Inner");
    Function& rebuild = type.AddFunction("Rebuild");
    main.m_frameSize = 16;
    main.m_frameAlign = 4;
    rebuild.m_flags = Function::NATIVE;
    rebuild.m_nativeFunction = &Rebuild::Native;
    Code mainCode; // local4 = 5; Inner(); local8 = local4 + 10 (twice round a loop); member4 = local8
    mainCode.Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHI, 5).Op(Opcode::MOVE32);
    mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Inner"));
    mainCode.Op(Opcode::PUSHLA, 8).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    mainCode.Op(Opcode::PUSHLA, 12).Op(Opcode::PUSHL32, 12).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    mainCode.Op(Opcode::PUSHL32, 12).Op(Opcode::PUSHI, 2).Op(Opcode::LTI).Op(Opcode::JMPF, 1);
    mainCode.Op(Opcode::JMP, uint32(-15)); // back to the first store
    mainCode.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 8).Op(Opcode::MOVE32).Op(Opcode::RET);
    mainCode.Bind(main);
    Code innerCode;
    innerCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Rebuild")).Op(Opcode::RET);
    innerCode.Bind(inner);
    type.Finish(&m_native, 8, 4);
    Rebuild::s_type = type.Type();

    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    for (int run = 0; run < 2; ++run) // the second with the decoded code warm
    {
        SCOPED_TRACE(run);
        memset(object->GetInstance(), 0, 8);
        ScopedTraceCapture trace;
        object->CallFunction(&main, 0, nullptr, nullptr);
        EXPECT_EQ(10, Int(object.Get(), 4)) << trace.Text();
        EXPECT_EQ(std::string::npos, trace.Text().find("stopped")) << trace.Text();
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        KIV_FREE(Alloc::GetDefaultAllocator(), Rebuild::s_filler);
        Rebuild::s_filler = nullptr;
    }
    Rebuild::s_type = nullptr;
}

// A plain call run inside its caller starts a sequence with an argument that
// outlives the call; the sequence resumes in a later update from its own
// frame, after the callee's block on the scratch pad has gone.
TEST_F(InterpreterModelTest, SequenceStartedByAnInlineCallOutlivesIt)
{
    TypeBuilder type("test", "Starter");
    Function& main = type.AddFunction("Main", 0, Prototype::SEQUENCE);
    Function& outer = type.AddFunction("Outer");
    Function& kid = type.AddFunction("Kid", 0, Prototype::SEQUENCE);
    CountedArray<VariableInfo, 1> argument;
    argument.m_items[0].m_type = DataType(DataType::INT);
    argument.m_items[0].m_offset = 0;
    kid.m_prototype->m_arguments.Set(argument.m_items);
    kid.m_frameSize = 4;
    kid.m_frameAlign = 4;
    outer.m_frameSize = 8;
    outer.m_frameAlign = 4;
    Code mainCode;
    mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Outer")).StoreSelf(8, 1).Op(Opcode::SLEEP).StoreSelf(12, 1);
    mainCode.Op(Opcode::RET);
    mainCode.Bind(main);
    Code outerCode; // local4 = 42 (on the pad), then Kid(local4)
    outerCode.Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHI, 42).Op(Opcode::MOVE32);
    outerCode.Op(Opcode::PUSHL32, 4).OpB(Opcode::PSEQS, 0, type.NoCaseId("Kid")).StoreSelf(4, 1).Op(Opcode::RET);
    outerCode.Bind(outer);
    Code kidCode; // sleeps, then member16 = its argument
    kidCode.Op(Opcode::SLEEP).Op(Opcode::PUSHSA, 16).Op(Opcode::PUSHL32, 0).Op(Opcode::MOVE32).Op(Opcode::RET);
    kidCode.Bind(kid);
    type.Finish(&m_native, 20, 4);

    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    ScopedTraceCapture trace;
    ScriptSequence* sequence = object->PlaySequence(&main, 0, nullptr);
    ASSERT_NE(nullptr, sequence);
    EXPECT_EQ(1, Int(object.Get(), 4));
    EXPECT_EQ(1, Int(object.Get(), 8));
    EXPECT_EQ(0, Int(object.Get(), 16));
    EXPECT_TRUE(sequence->IsPlaying());
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    // Something else uses the pad where Outer's frame was.
    void* reuse = ScratchPad::Alloc(256);
    ASSERT_NE(nullptr, reuse);
    memset(reuse, 0xCD, 256);
    ScratchPad::Pop(0);
    for (int i = 0; i < 3 && sequence->IsPlaying(); ++i)
        sequence->Update(0.1f);
    EXPECT_EQ(42, Int(object.Get(), 16));
    EXPECT_EQ(1, Int(object.Get(), 12));
    EXPECT_FALSE(sequence->IsPlaying());
    EXPECT_EQ(std::string::npos, trace.Text().find("stopped")) << trace.Text();
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    ScriptExec::ReleaseSequence(sequence);
}

// Only the bottom scope of an execution may wait: a plain call run inside its
// caller that waits, sleeps or starts a local sequence ends the whole chain
// with the fault report, and neither it nor its caller runs on.
TEST_F(InterpreterModelTest, InlineCalleeThatWaitsEndsTheChain)
{
    struct Case
    {
        const char* name;
        void (*body)(Code&);
        const char* report;
    } kCases[] = {
        {"wait", [](Code& c) { c.PushFloat(0.5f).Op(Opcode::WAIT); }, "a plain function cannot wait"},
        {"sleep", [](Code& c) { c.Op(Opcode::SLEEP); }, "a plain function cannot wait"},
        {"local sequence", [](Code& c) { c.Op(Opcode::TSSTART, 1).Op(Opcode::TEND); },
         "a local sequence inside a plain call"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        TypeBuilder type("test", "Waiter");
        Function& main = type.AddFunction("Main", 0, Prototype::SEQUENCE);
        Function& outer = type.AddFunction("Outer");
        Function& inner = type.AddFunction("Inner");
        Code mainCode;
        mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Outer")).StoreSelf(12, 1).Op(Opcode::RET);
        mainCode.Bind(main);
        Code outerCode;
        outerCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Inner")).StoreSelf(8, 1).Op(Opcode::RET);
        outerCode.Bind(outer);
        Code innerCode;
        c.body(innerCode);
        innerCode.StoreSelf(4, 1).Op(Opcode::RET);
        innerCode.Bind(inner);
        type.Finish(&m_native, 16, 4);

        GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
        ScopedTraceCapture trace;
        ScriptSequence* sequence = object->PlaySequence(&main, 0, nullptr);
        ASSERT_NE(nullptr, sequence);
        EXPECT_NE(std::string::npos, trace.Text().find(c.report)) << trace.Text();
        EXPECT_EQ(0, Int(object.Get(), 4));
        EXPECT_EQ(0, Int(object.Get(), 8));
        EXPECT_EQ(0, Int(object.Get(), 12));
        EXPECT_FALSE(sequence->IsPlaying());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        ScriptExec::ReleaseSequence(sequence);
        object.Set(nullptr);
        GC()->CollectUntilStable();
    }
}

// A native reached from a plain call run inside its caller gives the caller's
// function a new, shorter code array (and has the decoded forms rebuilt, as
// code changes require). The caller's interpreter keeps the pc and code it
// entered with, but on finding its steps again it gets the steps of the new
// code and indexes them with a pc into the old one: it reads past the end of
// the new steps and dispatches through whatever lies there. Before the calls
// ran inline, the caller re-entered the interpreter with the new code, whose
// bounds check ended it cleanly.
struct Swap
{
    static Function* s_function;
    static uint32 s_words[3];
    static void Native(GCObject*, int32, uint32*, void*)
    {
        s_function->m_code.Set(&s_words[1]);
        DiscardPreparedCode();
    }
};
Function* Swap::s_function = nullptr;
uint32 Swap::s_words[3] = {1, uint32(Opcode::RET) << 24, 0};

TEST_F(InterpreterModelTest, CallerWhoseCodeIsReplacedDuringAnInlineCallStopsCleanly)
{
    TypeBuilder type("test", "Swapped");
    Function& main = type.AddFunction("Main");
    Function& inner = type.AddFunction("Inner");
    Function& swap = type.AddFunction("Swap");
    main.m_frameSize = 16;
    main.m_frameAlign = 4;
    swap.m_flags = Function::NATIVE;
    swap.m_nativeFunction = &Swap::Native;
    Code mainCode; // Inner(), then a long run of stores well past the new code's end
    mainCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Inner"));
    for (int i = 0; i < 40; ++i)
        mainCode.Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    mainCode.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 4).Op(Opcode::MOVE32).Op(Opcode::RET);
    mainCode.Bind(main);
    Code innerCode;
    innerCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Swap")).Op(Opcode::RET);
    innerCode.Bind(inner);
    type.Finish(&m_native, 8, 4);
    Swap::s_function = &main;

    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
    ScopedTraceCapture trace;
    object->CallFunction(&main, 0, nullptr, nullptr);
    // Either way is sound: the old words run to the end, or the run stops
    // with a report. Nothing else may happen.
    const bool stopped = trace.Text().find("stopped at word") != std::string::npos;
    EXPECT_TRUE(stopped || Int(object.Get(), 4) == 40) << trace.Text();
    EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    Swap::s_function = nullptr;
}
} // namespace
} // namespace kiv
