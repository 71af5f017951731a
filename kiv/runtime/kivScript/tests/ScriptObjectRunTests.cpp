// Script objects' own operations around running code: starting after an
// early branch, stopping, collection of running objects, sequences handed to
// native code, the debugger's tables and breakpoints in byte code.
#include "VmTestSupport.h"

#include "kivScript/ScriptInterpreter.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

class ScriptObjectRunTest : public VmTest
{
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        m_type.AddState("");
        m_type.AddState("Busy");
        m_main = &m_type.AddFunction("Main", 0, Prototype::SEQUENCE);
        m_wait = &m_type.AddFunction("Wait", 0, Prototype::EVENT);
        // Main: count at 4, then wait for a second and count again.
        m_mainCode.Op(Opcode::NOP, 1).StoreSelf(4, 1).PushFloat(1.0f).Op(Opcode::WAIT);
        m_mainCode.Op(Opcode::NOP, 5).StoreSelf(4, 2).Op(Opcode::RET);
        m_mainCode.Bind(*m_main);
        m_waitCode.PushFloat(1.0f).Op(Opcode::WAIT).StoreSelf(8, 3).Op(Opcode::RET);
        m_waitCode.Bind(*m_wait);
        m_type.Finish(&m_native, 16, 4);
        SetStateBody(m_type.Type(), 0, m_main);
    }

    TypeBuilder m_type{"test", "Runner"};
    Function* m_main = nullptr;
    Function* m_wait = nullptr;
    Code m_mainCode;
    Code m_waitCode;
};

TEST_F(ScriptObjectRunTest, StartStopAndEarlyBranch)
{
    GCRoot<ScriptObject> object(m_type.Type()->CreateObject(nullptr));
    object->StartObject();
    EXPECT_EQ(1, Int(object.Get(), 4));
    EXPECT_TRUE(object->IsRunning());
    object->StopObject();
    EXPECT_FALSE(object->IsRunning());
    EXPECT_EQ(0, object->GetState());
    object->Update(5.0f);
    EXPECT_EQ(1, Int(object.Get(), 4));

    // A state written before the start: the start logs and runs nothing.
    GCRoot<ScriptObject> branched(m_type.Type()->CreateObject(nullptr));
    branched->GetInstance()[0] = 1;
    branched->StartObject();
    EXPECT_FALSE(branched->IsRunning());
    EXPECT_EQ(0, Int(branched.Get(), 4));
}

TEST_F(ScriptObjectRunTest, RunningObjectsAreCollectedWithTheirSequences)
{
    {
        GCRoot<ScriptObject> object(m_type.Type()->CreateObject(nullptr));
        object->StartObject();
        object->CallFunction(m_wait, 0, nullptr, nullptr);
        EXPECT_EQ(2u, object->GetSequences().size());
    }
    GarbageCollectorPtr()->CollectUntilStable();
    ScriptExec::FlushDeferredReleases();
    EXPECT_TRUE(m_type.Type()->m_objects.empty());
}

TEST_F(ScriptObjectRunTest, PlaySequenceHandsTheSequenceToTheCaller)
{
    GCRoot<ScriptObject> object(m_type.Type()->CreateObject(nullptr));
    GCRoot<ScriptSequence> sequence(object->PlaySequence(m_wait, 0, nullptr));
    ASSERT_NE(nullptr, sequence.Get());
    EXPECT_TRUE(sequence->IsPlaying());
    EXPECT_FALSE(object->IsRunning());
    sequence->Update(1.0f);
    EXPECT_FALSE(sequence->IsPlaying());
    EXPECT_EQ(3, Int(object.Get(), 8));
    EXPECT_EQ(nullptr, object->PlaySequence(nullptr, 0, nullptr));
}

TEST_F(ScriptObjectRunTest, LocalBreakpointTable)
{
    GCRoot<ScriptObject> object(m_type.Type()->CreateObject(nullptr));
    object->SetLocalBreakpoint(3, true);
    object->SetLocalBreakpoint(3, false);
    object->SetLocalBreakpoint(4, true);
    ASSERT_EQ(2u, object->GetLocalBreakpoints().size());
    EXPECT_FALSE(*object->GetLocalBreakpoints().FindValue(3));
    object->RemoveLocalBreakpoint(3);
    object->RemoveLocalBreakpoint(9); // not there: logged, nothing changes
    EXPECT_EQ(1u, object->GetLocalBreakpoints().size());

    GCRoot<ScriptObject> copy(m_type.Type()->CreateObject(nullptr));
    copy->CopyLocalBreakpoints(object->GetLocalBreakpoints());
    EXPECT_TRUE(*copy->GetLocalBreakpoints().FindValue(4));
}

TEST_F(ScriptObjectRunTest, BreakpointsAreWrittenIntoLineMarkers)
{
    // An immediate that reads like a line marker for line 5 comes first.
    Function& other = m_type.AddFunction("Other");
    Code otherCode;
    otherCode.OpB(Opcode::PUSH, 0, 5).Op(Opcode::POP).Op(Opcode::NOP, 5).Op(Opcode::RET);
    otherCode.Bind(other);
    const uint32* words = other.m_code.Data();

    EXPECT_TRUE(InstallBreakpoint(&other, 0x21, 5));
    EXPECT_EQ(5u, words[1]);
    EXPECT_EQ(0x00210005u, words[3]);
    EXPECT_TRUE(InstallBreakpoint(&other, 0x22, 5)); // replaces the id
    EXPECT_EQ(0x00220005u, words[3]);
    EXPECT_FALSE(InstallBreakpoint(&other, 0x22, 6));

    // The type-wide forms cover Main's marker too, and removal clears only
    // the first function that has the line.
    EXPECT_TRUE(InstallBreakpointInType(m_type.Type(), 0x30, 5));
    EXPECT_EQ(0x00300005u, m_main->m_code.Data()[8]);
    EXPECT_EQ(0x00300005u, words[3]);
    RemoveBreakpointInType(m_type.Type(), 5);
    EXPECT_EQ(0x00000005u, m_main->m_code.Data()[8]);
    EXPECT_EQ(0x00300005u, words[3]);

    // A marked line still runs as a line marker.
    GCRoot<ScriptObject> object(m_type.Type()->CreateObject(nullptr));
    object->StartObject();
    object->Update(1.0f);
    EXPECT_EQ(2, Int(object.Get(), 4));

    Function native = other;
    native.m_flags = Function::NATIVE;
    EXPECT_FALSE(InstallBreakpoint(&native, 1, 5));
}
} // namespace
} // namespace kiv
