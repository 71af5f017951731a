// The instruction families, one table of cases per family: each case's code
// stores its result into a member of the running object, which the test reads.
#include "VmTestSupport.h"

#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptRegistrations.h"
#include "testsupport/AssertRecorder.h"

#include <float.h>
#include <limits.h>
#include <math.h>

namespace kiv
{
namespace
{
using namespace test;

class InterpreterOpTest : public VmTest
{
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        m_eval = &m_calc.AddFunction("Eval");
        m_eval->m_frameSize = 16;
        m_eval->m_frameAlign = 4;
        m_calc.Finish(&m_native, 64, 4);
        m_object.Set(m_calc.Type()->CreateObject(nullptr));
        ASSERT_NE(nullptr, m_object.Get());
    }
    void TearDown() override
    {
        m_object.Set(nullptr);
        VmTest::TearDown();
    }
    // Runs `code` (which must end in RET) as Eval on the object.
    void Run(Code& code)
    {
        code.Bind(*m_eval);
        m_object->CallFunction(m_eval, 0, nullptr, nullptr);
        EXPECT_FALSE(m_object->IsRunning());
    }
    // member[4] = x <op> y, or <op> x for a unary op (y ignored).
    uint32 Eval(Opcode::Code op, uint32 x, uint32 y, bool unary)
    {
        Code code;
        code.Op(Opcode::PUSHSA, 4).OpB(Opcode::PUSH, 0, x);
        if (!unary)
            code.OpB(Opcode::PUSH, 0, y);
        code.Op(op).Op(Opcode::MOVE32).Op(Opcode::RET);
        Run(code);
        return uint32(Int(m_object.Get(), 4));
    }

    TypeBuilder m_calc{"test", "Calc"};
    Function* m_eval = nullptr;
    GCRoot<ScriptObject> m_object;
};

uint32 I(int32 v)
{
    return uint32(v);
}

TEST_F(InterpreterOpTest, IntegerAndBitOperations)
{
    struct Case
    {
        Opcode::Code op;
        uint32 x, y;
        uint32 expected;
    } kCases[] = {
        {Opcode::ADDI, I(INT_MAX), 1, I(INT_MIN)},
        {Opcode::SUBI, 3, 5, I(-2)},
        {Opcode::MULI, I(-4), 6, I(-24)},
        {Opcode::DIVI, 7, 0, I(INT_MAX)},
        {Opcode::DIVI, I(-7), 0, I(INT_MIN)},
        {Opcode::DIVI, 0, 0, 0},
        {Opcode::DIVI, I(-7), 2, I(-3)},
        {Opcode::DIVI, I(INT_MIN), I(-1), I(INT_MIN)},
        {Opcode::MODI, 7, 0, 0},
        {Opcode::MODI, I(-7), 2, I(-1)},
        {Opcode::MODI, I(INT_MIN), I(-1), 0},
        {Opcode::LTI, I(-1), 0, 1},
        {Opcode::LTEQI, 2, 2, 1},
        {Opcode::EQI, 2, 3, 0},
        {Opcode::EQI8, 0x101, 0x201, 1},
        {Opcode::AND, 0xF0F0, 0xFF00, 0xF000},
        {Opcode::OR, 0xF0, 0x0F, 0xFF},
        {Opcode::XOR, 0xFF, 0x0F, 0xF0},
        {Opcode::SHL, 1, 33, 2},
        {Opcode::SHR, I(-8), 1, I(-4)},
        {Opcode::ANDB, 0x100, 1, 0},
        {Opcode::ORB, 0, 2, 1},
        {Opcode::XORB, 1, 1, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(kOpcodeTable[c.op].m_name);
        SCOPED_TRACE(int32(c.x));
        EXPECT_EQ(c.expected, Eval(c.op, c.x, c.y, false));
    }
}

TEST_F(InterpreterOpTest, FloatOperations)
{
    const float nan = NAN;
    struct Case
    {
        Opcode::Code op;
        float x, y;
        uint32 expected;
    } kCases[] = {
        {Opcode::ADDF, 1.5f, 2.0f, FloatBits(3.5f)},
        {Opcode::SUBF, 1.0f, 3.0f, FloatBits(-2.0f)},
        {Opcode::MULF, 1.5f, -2.0f, FloatBits(-3.0f)},
        {Opcode::DIVF, 1.0f, 0.0f, FloatBits(FLT_MAX)},
        {Opcode::DIVF, -1.0f, 0.0f, FloatBits(-FLT_MAX)},
        {Opcode::DIVF, 0.0f, 0.0f, FloatBits(0.0f)},
        {Opcode::DIVF, 3.0f, 2.0f, FloatBits(1.5f)},
        {Opcode::LTF, nan, 1.0f, 0},
        {Opcode::LTEQF, 1.0f, nan, 0},
        {Opcode::EQF, nan, nan, 0},
        {Opcode::LTF, 1.0f, 2.0f, 1},
        {Opcode::EQF, 2.0f, 2.0f, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(kOpcodeTable[c.op].m_name);
        EXPECT_EQ(c.expected, Eval(c.op, FloatBits(c.x), FloatBits(c.y), false));
    }
}

TEST_F(InterpreterOpTest, UnaryAndConversions)
{
    static const char kNumber[] = "42";
    static const char kFloat[] = "2.5";
    static const char kEmpty[] = "";
    struct Case
    {
        Opcode::Code op;
        uint32 x;
        uint32 expected;
    } kCases[] = {
        {Opcode::NEGI, 5, I(-5)},
        {Opcode::NEGF, FloatBits(2.0f), FloatBits(-2.0f)},
        {Opcode::NOTB, 0, 1},
        {Opcode::NOTB, 0x100, 1},
        {Opcode::INV, 0, 0xFFFFFFFFu},
        {Opcode::FTOI, FloatBits(-1.7f), I(-1)},
        {Opcode::FTOI, FloatBits(NAN), 0},
        {Opcode::FTOI, FloatBits(1e20f), I(INT_MAX)},
        {Opcode::FTOB, FloatBits(NAN), 1},
        {Opcode::FTOB, FloatBits(0.0f), 0},
        {Opcode::ITOF, I(-3), FloatBits(-3.0f)},
        {Opcode::ITOB, 0x100, 1},
        {Opcode::BTOI, 0x1FF, I(-1)},
        {Opcode::BTOF, 0x02, FloatBits(2.0f)},
        {Opcode::CTOI, uint32(uintptr_t(kNumber)), 42},
        {Opcode::CTOI, 0, 0},
        {Opcode::CTOF, uint32(uintptr_t(kFloat)), FloatBits(2.5f)},
        {Opcode::CTOF, 0, FloatBits(0.0f)},
        {Opcode::CTOB, uint32(uintptr_t(kEmpty)), 1},
        {Opcode::CTOB, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(kOpcodeTable[c.op].m_name);
        EXPECT_EQ(c.expected, Eval(c.op, c.x, 0, true));
    }
    static const char kA[] = "abc";
    static char kB[] = "abc";
    EXPECT_EQ(1u, Eval(Opcode::EQC, uint32(uintptr_t(kA)), uint32(uintptr_t(kB)), false));
    EXPECT_EQ(0u, Eval(Opcode::EQC, uint32(uintptr_t(kA)), 0, false));
    EXPECT_EQ(1u, Eval(Opcode::EQC, uint32(uintptr_t(kEmpty)), 0, false));
}

TEST_F(InterpreterOpTest, PushesAndJumps)
{
    struct Case
    {
        const char* name;
        Code code;
        int32 expected;
    } kCases[] = {
        {"PUSHI negative", Code().Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHI, 0xFFFFFE).Op(Opcode::MOVE32), -2},
        {"PUSHI8 low byte", Code().Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHI8, 0x1FF).Op(Opcode::MOVE32), 0xFF},
        {"POP", Code().Op(Opcode::PUSHSA, 4).PushInt(9).PushInt(5).Op(Opcode::POP).Op(Opcode::MOVE32), 9},
        {"JMP skips", Code().Op(Opcode::JMP, 4).StoreSelf(4, 1).StoreSelf(4, 2), 2},
        {"JMP 0", Code().Op(Opcode::JMP, 0).StoreSelf(4, 3), 3},
        {"JMPF taken", Code().PushInt(0x100).Op(Opcode::JMPF, 4).StoreSelf(4, 1), 0},
        {"JMPF not taken", Code().PushInt(1).Op(Opcode::JMPF, 4).StoreSelf(4, 1), 1},
        {"locals", Code()
                       .Op(Opcode::PUSHLA, 8).PushInt(77).Op(Opcode::MOVE32)
                       .Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL32, 8).Op(Opcode::MOVE32),
         77},
        {"PUSHL16 and MOVE8", Code()
                                  .Op(Opcode::PUSHLA, 8).PushInt(0x1234).Op(Opcode::MOVE32)
                                  .Op(Opcode::PUSHLA, 8).PushInt(0x56).Op(Opcode::MOVE8)
                                  .Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHL16, 8).Op(Opcode::MOVE32),
         0x1256},
        {"PUSHM on self", Code()
                              .StoreSelf(8, 31)
                              .Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHS).Op(Opcode::PUSHM32, 8).Op(Opcode::MOVE32),
         31},
        {"PUSHM on null", Code().Op(Opcode::PUSHSA, 4).PushInt(0).Op(Opcode::PUSHM32, 8).Op(Opcode::MOVE32), 0},
        {"PUSHT on null", Code().Op(Opcode::PUSHSA, 4).PushInt(0).Op(Opcode::PUSHT32, 8).Op(Opcode::MOVE32), 0},
        {"PUSHT", Code()
                      .StoreSelf(12, 5)
                      .Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHSA, 0).Op(Opcode::PUSHT32, 12).Op(Opcode::MOVE32),
         5},
        {"store through null", Code().PushInt(0).PushInt(5).Op(Opcode::MOVE32).StoreSelf(4, 6), 6},
    };
    for (Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        memset(m_object->GetInstance() + 4, 0, 60);
        c.code.Op(Opcode::RET);
        Run(c.code);
        EXPECT_EQ(c.expected, Int(m_object.Get(), 4));
    }
}

TEST_F(InterpreterOpTest, ArraysAndBounds)
{
    // A fixed array of 3 ints at member 16: elements 10, 20, 30.
    struct Case
    {
        const char* name;
        int32 index;
        Opcode::Code check; // BOUNDS or DBOUNDS
        int32 expected;
    } kCases[] = {
        {"in range", 2, Opcode::BOUNDS, 30},
        {"past the end", 3, Opcode::BOUNDS, 0},
        {"negative", -1, Opcode::BOUNDS, 0},
        {"dynamic in range", 1, Opcode::DBOUNDS, 20},
        {"dynamic past the end", 3, Opcode::DBOUNDS, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Code code;
        code.StoreSelf(16, 10).StoreSelf(20, 20).StoreSelf(24, 30).StoreSelf(4, -5);
        code.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHSA, 16);
        if (c.check == Opcode::DBOUNDS)
            code.PushInt(3).PushInt(c.index).Op(Opcode::DBOUNDS);
        else
            code.PushInt(c.index).Op(Opcode::BOUNDS, 3);
        code.Op(Opcode::DREF32).Op(Opcode::MOVE32).Op(Opcode::RET);
        Run(code);
        EXPECT_EQ(c.expected, Int(m_object.Get(), 4));
    }
    // DREFA then a store past the end writes nothing.
    Code store;
    store.StoreSelf(28, 99).Op(Opcode::PUSHSA, 16).PushInt(3).Op(Opcode::BOUNDS, 3).Op(Opcode::DREFA, 4);
    store.PushInt(1).Op(Opcode::MOVE32).Op(Opcode::RET);
    Run(store);
    EXPECT_EQ(99, Int(m_object.Get(), 28));
}

TEST_F(InterpreterOpTest, MapsAndDynamicArrays)
{
    GCRoot<ScriptMapImpl> map(KIV_NEW(ScriptMapImpl, kMemTagMisc, ScriptConstants::Int()));
    int32 seven = 7;
    map->Insert("seven", &seven);
    GCRoot<ScriptDynArrayImpl> array(KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, ScriptConstants::Int()));
    int32 value = 11;
    array->PushBack(&value);
    value = 12;
    array->PushBack(&value);
    static const char kSeven[] = "seven";
    static const char kMissing[] = "missing";
    auto at4 = [] { return Code().Op(Opcode::PUSHSA, 4); };
    struct Case
    {
        const char* name;
        Code code;
        int32 expected;
    } kCases[] = {
        {"MAP32 present", at4().PushPtr(map.Get()).PushPtr(kSeven).Op(Opcode::MAP32), 7},
        {"MAP32 absent", at4().PushPtr(map.Get()).PushPtr(kMissing).Op(Opcode::MAP32), 0},
        {"MAP32 null key", at4().PushPtr(map.Get()).PushInt(0).Op(Opcode::MAP32), 0},
        {"MAP32 null map", at4().PushInt(0).PushPtr(kSeven).Op(Opcode::MAP32), 0},
        {"IMAP32 first", at4().PushPtr(map.Get()).PushInt(0).Op(Opcode::IMAP32), 7},
        {"IMAP32 outside", at4().PushPtr(map.Get()).PushInt(5).Op(Opcode::IMAP32), 0},
        {"DREFD element", at4().PushPtr(array.Get()).Op(Opcode::DREFD).PushInt(1).Op(Opcode::DBOUNDS)
                              .Op(Opcode::DREF32),
         12},
        {"DREFD null", at4().PushInt(0).Op(Opcode::DREFD).PushInt(0).Op(Opcode::DBOUNDS).Op(Opcode::DREF32), 0},
    };
    for (Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        memset(m_object->GetInstance() + 4, 0xEE, 4);
        c.code.Op(Opcode::MOVE32).Op(Opcode::RET);
        Run(c.code);
        EXPECT_EQ(c.expected, Int(m_object.Get(), 4));
    }
    // MAPG adds an absent key and answers its address.
    static const char kNew[] = "new";
    Code add;
    add.PushPtr(map.Get()).PushPtr(kNew).Op(Opcode::MAPG).PushInt(5).Op(Opcode::MOVE32).Op(Opcode::RET);
    Run(add);
    const void* added = map->Lookup("new");
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(5, *static_cast<const int32*>(added));
}

TEST_F(InterpreterOpTest, StringAndReferenceStores)
{
    // A SYMBOL member at 32 and a SCRIPT member at 36.
    static const char kHello[] = "hello";
    Code code;
    code.Op(Opcode::PUSHSA, 32).PushPtr(kHello).Op(Opcode::MOVEC);
    code.Op(Opcode::PUSHSA, 36).Op(Opcode::PUSHS).Op(Opcode::MOVER);
    code.Op(Opcode::PUSHSA, 4).Op(Opcode::PUSHSR, 32).PushPtr(kHello).Op(Opcode::EQC).Op(Opcode::MOVE32);
    code.Op(Opcode::RET);
    Run(code);
    ScriptSymbol* text = reinterpret_cast<ScriptSymbol*>(m_object->GetInstance() + 32);
    EXPECT_STREQ("hello", text->c_str());
    EXPECT_NE(kHello, text->Get()); // an owned copy
    EXPECT_EQ(1, Int(m_object.Get(), 4));
    EXPECT_EQ(int32(uintptr_t(m_object.Get())), Int(m_object.Get(), 36));
    *text = ScriptSymbol(); // the member is not a declared SYMBOL: free it here
}
} // namespace
} // namespace kiv
