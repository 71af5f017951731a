// A call site that knows its callee builds the callee's frame from what it
// noted of the callee's layout: every layout must get the frame its records
// describe (arguments, local defaults of both sizes, zeros elsewhere), and
// layouts the site cannot describe still get it the long way.
#include "VmTestSupport.h"

#include "kivSys/ScratchPad.h"
#include "testsupport/AssertRecorder.h"

#include <string.h>

namespace kiv
{
namespace
{
using namespace test;

// Leaves junk in the free part of the scratch pad, so a frame word that is
// not written reads as junk.
void FillPadWithJunk()
{
    const uint32 mark = ScratchPad::GetMark();
    const uint32 free = ScratchPad::GetFree();
    void* rest = ScratchPad::Alloc(free);
    if (rest)
        memset(rest, 0xAB, free);
    ScratchPad::Pop(mark);
}

class ScriptCallFrameTest : public VmTest
{
};

// Mix(x, y) = x + y + byte local + int local + zero local; Probe stores
// Mix(7, 20) in member 8, three times over so the site is known.
TEST_F(ScriptCallFrameTest, EveryLayoutGetsItsFrame)
{
    struct Case
    {
        const char* name;
        uint16 frame;
        uint16 x, y;        // argument offsets
        uint16 byteLocal;   // default 0x1FE: its first byte (254) counts
        uint16 intLocal;    // default 1000
        uint16 zeroLocal;   // default 0
    } kCases[] = {
        {"small frame", 24, 4, 8, 12, 16, 20},
        {"large frame, defaults at the front", 64, 4, 8, 12, 16, 60},
        {"default beyond the noted part", 64, 4, 8, 40, 56, 12},
        {"arguments apart", 28, 4, 12, 8, 16, 24},
        {"arguments swapped", 24, 8, 4, 12, 16, 20},
        {"frame of odd size", 21, 4, 8, 20, 12, 16},
    };
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.name);
        TypeBuilder type("test", k.name);
        Function& mix = type.AddFunction("Mix");
        CountedArray<VariableInfo, 2> args;
        args.m_items[0].m_type = DataType(DataType::INT);
        args.m_items[0].m_offset = k.x;
        args.m_items[1].m_type = DataType(DataType::INT);
        args.m_items[1].m_offset = k.y;
        mix.m_prototype->m_arguments.Set(args.m_items);
        mix.m_prototype->m_returnType = DataType(DataType::INT);
        CountedArray<VariableInfo, 3> locals;
        locals.m_items[0].m_type = DataType(DataType::BYTE);
        locals.m_items[0].m_offset = k.byteLocal;
        locals.m_items[0].m_default = 0x1FE;
        locals.m_items[1].m_type = DataType(DataType::INT);
        locals.m_items[1].m_offset = k.intLocal;
        locals.m_items[1].m_default = 1000;
        locals.m_items[2].m_type = DataType(DataType::INT);
        locals.m_items[2].m_offset = k.zeroLocal;
        locals.m_items[2].m_default = 0;
        mix.m_locals.Set(locals.m_items);
        mix.m_frameSize = k.frame;
        mix.m_frameAlign = 4;
        Code mixCode;
        mixCode.Op(Opcode::PUSHL32, 0).Op(Opcode::PUSHL32, k.x).Op(Opcode::PUSHL32, k.y).Op(Opcode::ADDI);
        mixCode.Op(Opcode::PUSHL8, k.byteLocal).Op(Opcode::ADDI);
        mixCode.Op(Opcode::PUSHL32, k.intLocal).Op(Opcode::ADDI);
        mixCode.Op(Opcode::PUSHL32, k.zeroLocal).Op(Opcode::ADDI);
        mixCode.Op(Opcode::MOVE32).Op(Opcode::RET);
        mixCode.Bind(mix);
        Function& probe = type.AddFunction("Probe");
        Code probeCode;
        probeCode.Op(Opcode::PUSHSA, 8).Op(Opcode::PUSHI, 7).Op(Opcode::PUSHI, 20);
        probeCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Mix")).Op(Opcode::RET);
        probeCode.Bind(probe);
        type.Finish(&m_native, 12, 4);
        GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));
        for (int32 round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(testing::Message() << "round " << round);
            ScopedAssertRecorder asserts;
            FillPadWithJunk();
            memset(object->GetInstance() + 8, 0, 4);
            object->CallFunction(&probe, 0, nullptr, nullptr);
            EXPECT_EQ(7 + 20 + 254 + 1000, Int(object.Get(), 8));
            KIV_EXPECT_ASSERTS(asserts, 0);
            EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
        }
    }
}
} // namespace
} // namespace kiv
