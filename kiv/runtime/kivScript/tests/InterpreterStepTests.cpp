// The interpreter's decoded steps and fused runs must behave exactly like the
// instructions they stand for: branches both ways, jumps into the middle of
// a run, runs whose pushes do not fit the stack, suspensions between runs,
// and the instruction count of the "Byte Code" timer.
#include "VmTestSupport.h"

#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/DebugTimer.h"
#include "testsupport/AssertRecorder.h"

#include <limits.h>

namespace kiv
{
namespace
{
using namespace test;

class InterpreterStepTest : public VmTest
{
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        m_eval = &m_type.AddFunction("Eval");
        m_eval->m_frameSize = 16;
        m_eval->m_frameAlign = 4;
        m_event = &m_type.AddFunction("Later", 0, Prototype::EVENT);
        m_event->m_frameSize = 16;
        m_event->m_frameAlign = 4;
        m_type.Finish(&m_native, 64, 4);
        m_object.Set(m_type.Type()->CreateObject(nullptr));
        ASSERT_NE(nullptr, m_object.Get());
    }
    void TearDown() override
    {
        m_object.Set(nullptr);
        VmTest::TearDown();
    }
    // Runs `code` as Eval; the instructions run are returned.
    int32 Run(Code& code, uint16 stackSize = 8)
    {
        code.Bind(*m_eval, stackSize);
        const int32 before = ScriptTimers::ByteCode().GetCounts()->m_count;
        m_object->CallFunction(m_eval, 0, nullptr, nullptr);
        EXPECT_FALSE(m_object->IsRunning());
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        return ScriptTimers::ByteCode().GetCounts()->m_count - before;
    }
    int32 Member(uint32 offset) const { return Int(m_object.Get(), offset); }
    void ClearMembers() { memset(m_object->GetInstance(), 0, 64); }

    TypeBuilder m_type{"test", "Steps"};
    Function* m_eval = nullptr;
    Function* m_event = nullptr;
    GCRoot<ScriptObject> m_object;
};

// local4 = x, local8 = y; then x <cmp> y (y from the local or as a constant)
// branches: member4 = 1 when it holds, 2 when not.
TEST_F(InterpreterStepTest, CompareAndBranchTakesBothWays)
{
    enum YForm
    {
        kLocal,
        kConst,   // PUSHI
        kByte,    // PUSHI8
        kWide,    // PUSH (two words: not fused)
    };
    struct Case
    {
        Opcode::Code cmp;
        YForm form;
        int32 x, y;
        int32 expected;
    } kCases[] = {
        {Opcode::LTI, kLocal, -3, 2, 1},        {Opcode::LTI, kLocal, 2, 2, 2},
        {Opcode::LTI, kConst, -3, -2, 1},       {Opcode::LTI, kConst, 5, -2, 2},
        {Opcode::LTEQI, kLocal, 2, 2, 1},       {Opcode::LTEQI, kLocal, INT_MAX, INT_MIN, 2},
        {Opcode::LTEQI, kConst, 7, 7, 1},       {Opcode::LTEQI, kConst, 8, 7, 2},
        {Opcode::EQI, kLocal, INT_MIN, INT_MIN, 1}, {Opcode::EQI, kLocal, 1, -1, 2},
        {Opcode::EQI, kByte, 200, 200, 1},      {Opcode::EQI, kByte, -56, 200, 2},
        {Opcode::LTI, kWide, INT_MIN, INT_MAX, 1}, {Opcode::LTI, kWide, INT_MAX, INT_MIN, 2},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(kOpcodeTable[c.cmp].m_name);
        SCOPED_TRACE(c.form);
        SCOPED_TRACE(c.x);
        ClearMembers();
        Code code;
        code.Op(Opcode::PUSHLA, 4).PushInt(c.x).Op(Opcode::MOVE32);
        code.Op(Opcode::PUSHLA, 8).PushInt(c.y).Op(Opcode::MOVE32);
        code.Op(Opcode::PUSHL32, 4);
        if (c.form == kLocal)
            code.Op(Opcode::PUSHL32, 8);
        else if (c.form == kConst)
            code.Op(Opcode::PUSHI, uint32(c.y));
        else if (c.form == kByte)
            code.Op(Opcode::PUSHI8, uint32(c.y));
        else
            code.PushInt(c.y);
        code.Op(c.cmp).Op(Opcode::JMPF, 5); // over PUSHSA, PUSH (2 words), MOVE32, RET
        code.StoreSelf(4, 1).Op(Opcode::RET);
        code.StoreSelf(4, 2).Op(Opcode::RET);
        const int32 ran = Run(code);
        EXPECT_EQ(c.expected, Member(4));
        // 3 + 3 stores, 4 for the branch, 3 + 1 for the store and return.
        EXPECT_EQ(14, ran);
    }
}

TEST_F(InterpreterStepTest, JumpsIntoTheMiddleOfAFusedRun)
{
    struct Case
    {
        const char* name;
        Code code;
        int32 member12;
        int32 member16;
    } kCases[] = {
        // Into the second word of "PUSHLA 8; PUSHL32 4; PUSHI 3; ADDI; MOVE32":
        // the store goes to member 12, local 8 is never written.
        {"store run",
         Code()
             .Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHI, 10).Op(Opcode::MOVE32)
             .Op(Opcode::PUSHSA, 12).Op(Opcode::JMP, 1)
             .Op(Opcode::PUSHLA, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 3).Op(Opcode::ADDI).Op(Opcode::MOVE32)
             .Op(Opcode::PUSHSA, 16).Op(Opcode::PUSHL32, 8).Op(Opcode::MOVE32).Op(Opcode::RET),
         13, 0},
        // Onto the JMPF of "PUSHL32 4; PUSHI 5; LTI; JMPF": only the false
        // pushed before the jump is tested.
        {"branch run",
         Code()
             .Op(Opcode::PUSHSA, 16).Op(Opcode::PUSHI, 0).Op(Opcode::JMP, 3)
             .Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 5).Op(Opcode::LTI).Op(Opcode::JMPF, 3)
             .Op(Opcode::PUSHI, 1).Op(Opcode::MOVE32).Op(Opcode::RET)
             .Op(Opcode::PUSHI, 2).Op(Opcode::MOVE32).Op(Opcode::RET),
         0, 2},
    };
    for (Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ClearMembers();
        Run(c.code);
        EXPECT_EQ(c.member12, Member(12));
        EXPECT_EQ(c.member16, Member(16));
    }
}

// A run's pushes that do not fit fail at the same instruction, with the same
// report, as the plain instructions; one more slot and the run completes.
TEST_F(InterpreterStepTest, RunsThatOverflowTheStackFaultAsThePlainCode)
{
    struct Case
    {
        const char* name;
        Code code;
        uint16 stackSize;
        const char* report; // null: runs to the end
    } kCases[] = {
        {"store, 2 slots", Code().Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHL32, 12)
                               .Op(Opcode::ADDI).Op(Opcode::MOVE32).StoreSelf(8, 1).Op(Opcode::RET),
         2, "stopped at word 3: operand stack overflow"},
        {"store, 3 slots", Code().Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHL32, 12)
                               .Op(Opcode::ADDI).Op(Opcode::MOVE32).StoreSelf(8, 1).Op(Opcode::RET),
         3, nullptr},
        {"branch, 1 slot", Code().Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::LTI)
                               .Op(Opcode::JMPF, 0).StoreSelf(8, 1).Op(Opcode::RET),
         1, "stopped at word 2: operand stack overflow"},
        {"pushed sum, 1 slot", Code().Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI)
                                   .Op(Opcode::POP).StoreSelf(8, 1).Op(Opcode::RET),
         1, "stopped at word 2: operand stack overflow"},
        {"copy, 1 slot", Code().Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHI, 1).Op(Opcode::MOVE32)
                             .StoreSelf(8, 1).Op(Opcode::RET),
         1, "stopped at word 2: operand stack overflow"},
    };
    for (Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ClearMembers();
        ScopedTraceCapture trace;
        Run(c.code, c.stackSize);
        if (c.report)
        {
            EXPECT_NE(std::string::npos, trace.Text().find(c.report)) << trace.Text();
            EXPECT_EQ(0, Member(8));
        }
        else
        {
            EXPECT_EQ(std::string::npos, trace.Text().find("stopped")) << trace.Text();
            EXPECT_EQ(1, Member(8));
        }
    }
}

// The frame and the pc survive a wait that follows a fused run, and the
// run after the wait continues from them.
TEST_F(InterpreterStepTest, WaitsBetweenFusedRunsResume)
{
    Code code;
    code.Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHI, 5).Op(Opcode::MOVE32); // local4 = 5
    code.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    code.PushFloat(0.5f).Op(Opcode::WAIT);
    code.Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHL32, 4).Op(Opcode::PUSHI, 10).Op(Opcode::ADDI).Op(Opcode::MOVE32);
    code.Op(Opcode::PUSHSA, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::MOVE32).Op(Opcode::RET);
    code.Bind(*m_event);

    const int32 before = ScriptTimers::ByteCode().GetCounts()->m_count;
    m_object->CallFunction(m_event, 0, nullptr, nullptr);
    EXPECT_TRUE(m_object->IsRunning());
    EXPECT_EQ(6, Member(4));
    EXPECT_EQ(0, Member(8));
    m_object->Update(0.3f);
    EXPECT_EQ(0, Member(8));
    m_object->Update(0.3f);
    EXPECT_EQ(15, Member(8));
    EXPECT_FALSE(m_object->IsRunning());
    EXPECT_EQ(3 + 5 + 2 + 5 + 4, ScriptTimers::ByteCode().GetCounts()->m_count - before);
}

// Every instruction run adds one to the "Byte Code" count, in the fast steps,
// fused runs, taken and untaken jumps and the instructions run one by one.
TEST_F(InterpreterStepTest, ByteCodeTimerCountsEveryInstruction)
{
    // sum of 0..4 into member 4; with `extra`, a line marker first and
    // member 8 = 7 / 2 through DIVI, which runs outside the fast steps.
    for (const bool extra : {false, true})
    {
        SCOPED_TRACE(extra);
        ClearMembers();
        Code code;
        if (extra)
            code.Op(Opcode::NOP, 3);
        const uint32 start = code.Size();
        code.Op(Opcode::PUSHLA, 4).Op(Opcode::PUSHI, 5).Op(Opcode::MOVE32);
        const uint32 loop = code.Size();
        code.Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHL32, 4).Op(Opcode::LTI).Op(Opcode::JMPF, 11);
        code.Op(Opcode::PUSHLA, 12).Op(Opcode::PUSHL32, 12).Op(Opcode::PUSHL32, 8).Op(Opcode::ADDI).Op(Opcode::MOVE32);
        code.Op(Opcode::PUSHLA, 8).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHI, 1).Op(Opcode::ADDI).Op(Opcode::MOVE32);
        code.Op(Opcode::JMP, uint32(int32(loop) - int32(code.Size()) - 1));
        code.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 12).Op(Opcode::MOVE32);
        if (extra)
            code.Op(Opcode::PUSHSA, 8).Op(Opcode::PUSHI, 7).Op(Opcode::PUSHI, 2).Op(Opcode::DIVI).Op(Opcode::MOVE32);
        code.Op(Opcode::RET);
        (void)start;
        const int32 ran = Run(code);
        EXPECT_EQ(10, Member(4));
        EXPECT_EQ(extra ? 3 : 0, Member(8));
        EXPECT_EQ(3 + 5 * 15 + 4 + 4 + (extra ? 6 : 0), ran);
    }
}

// Breakpoint ids written into line markers after a function has run leave
// its runs unchanged; other code changes are picked up after
// DiscardPreparedCode.
TEST_F(InterpreterStepTest, CodeChangesAfterARun)
{
    Code code;
    code.Op(Opcode::NOP, 7).Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 8).Op(Opcode::PUSHI, 2).Op(Opcode::ADDI);
    code.Op(Opcode::MOVE32).Op(Opcode::RET);
    EXPECT_EQ(7, Run(code));
    EXPECT_EQ(2, Member(4));
    EXPECT_TRUE(InstallBreakpoint(m_eval, 9, 7));
    memset(m_object->GetInstance() + 4, 0, 4);
    m_object->CallFunction(m_eval, 0, nullptr, nullptr);
    EXPECT_EQ(2, Member(4));
    // PUSHI 2 becomes PUSHI 40.
    uint32* words = m_eval->m_code.Data();
    words[3] = (uint32(Opcode::PUSHI) << 24) | 40u;
    DiscardPreparedCode();
    m_object->CallFunction(m_eval, 0, nullptr, nullptr);
    EXPECT_EQ(40, Member(4));
}
} // namespace
} // namespace kiv
