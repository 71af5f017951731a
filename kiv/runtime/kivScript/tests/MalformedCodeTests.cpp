// Byte code that breaks its records (as a damaged file would) stops its
// execution with a logged error: nothing outside the frame, the instance data
// or the operand stack is touched, the scratch pad and the run stack are left
// empty, and the object can run again.
#include "VmTestSupport.h"

#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

class MalformedCodeTest : public VmTest
{
};

TEST_F(MalformedCodeTest, StopsTheExecutionCleanly)
{
    TypeBuilder type("test", "Broken");
    Function& bad = type.AddFunction("Bad", 0, Prototype::EVENT);
    Function& plain = type.AddFunction("Plain");
    Function& good = type.AddFunction("Good");
    bad.m_frameSize = 8;
    bad.m_frameAlign = 4;
    const uint32 plainId = type.NoCaseId("Plain");
    const uint32 noSuchId = type.NoCaseId("NoSuch");
    Code goodCode;
    goodCode.StoreSelf(4, 1).Op(Opcode::RET);
    goodCode.Bind(good);
    type.Finish(&m_native, 16, 4);

    struct Case
    {
        const char* name;
        Code code;
        Code plainCode;
        uint16 stackSize;
    } kCases[] = {
        {"unknown opcode", Code().Raw(0x80000000u).StoreSelf(8, 1).Op(Opcode::RET), Code(), 4},
        {"local outside the frame", Code().Op(Opcode::PUSHL32, 8).Op(Opcode::RET), Code(), 4},
        {"address outside the frame", Code().Op(Opcode::PUSHLA, 0x100).Op(Opcode::RET), Code(), 4},
        {"member outside the instance", Code().Op(Opcode::PUSHS32, 13).Op(Opcode::RET), Code(), 4},
        {"stack deeper than declared", Code().PushInt(1).PushInt(2).PushInt(3).Op(Opcode::RET), Code(), 2},
        {"stack underflow", Code().Op(Opcode::ADDI).Op(Opcode::RET), Code(), 4},
        {"store underflow", Code().PushInt(1).Op(Opcode::MOVE32).Op(Opcode::RET), Code(), 4},
        {"jump outside the code", Code().Op(Opcode::JMP, 100).Op(Opcode::RET), Code(), 4},
        {"jump before the code", Code().Op(Opcode::JMP, 0xFFFFF0).Op(Opcode::RET), Code(), 4},
        {"no return", Code().StoreSelf(12, 0), Code(), 4},
        {"operand B missing", Code().Raw(uint32(Opcode::PUSH) << 24), Code(), 4},
        {"unknown function", Code().OpB(Opcode::CALLS, 0, noSuchId).StoreSelf(8, 1).Op(Opcode::RET), Code(), 4},
        {"plain call that waits", Code().OpB(Opcode::CALLS, 0, plainId).StoreSelf(8, 1).Op(Opcode::RET),
         Code().PushFloat(1.0f).Op(Opcode::WAIT).Op(Opcode::RET), 4},
        {"local sequence in a plain call", Code().OpB(Opcode::CALLS, 0, plainId).StoreSelf(8, 1).Op(Opcode::RET),
         Code().Op(Opcode::TPSTART, 1).Op(Opcode::TEND).Op(Opcode::RET), 4},
        {"local sequence body beyond the code", Code().Op(Opcode::TPSTART, 50).Op(Opcode::RET), Code(), 4},
        {"native call without a record", Code().Op(Opcode::PUSHS).OpB(Opcode::CALLU, 0, 0).Op(Opcode::RET), Code(), 4},
    };
    for (Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ScopedAssertRecorder asserts;
        c.code.Bind(bad, c.stackSize);
        if (c.plainCode.Size())
            c.plainCode.Bind(plain);
        GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
        object->CallFunction(&bad, 0, nullptr, nullptr);
        EXPECT_FALSE(object->IsRunning());
        EXPECT_EQ(0, Int(object.Get(), 8)); // nothing after the fault ran
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        // The object still runs good code.
        object->CallFunction(&good, 0, nullptr, nullptr);
        EXPECT_EQ(1, Int(object.Get(), 4));
        object.Set(nullptr);
        GarbageCollectorPtr()->CollectUntilStable();
    }
}
} // namespace
} // namespace kiv
