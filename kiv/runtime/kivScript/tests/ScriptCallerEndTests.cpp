// A caller ended while its callee ran is dropped as it is: nothing of it is
// run or looked up again, not even its decoded code, which may have been
// freed meanwhile (rebuilding it would be work for nothing and, short of
// memory, a false fault for a scope that has already ended).
#include "VmTestSupport.h"

#include "ScriptPreparedCode.h"
#include "kivScript/ScriptInterpreter.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

class ScriptCallerEndTest : public VmTest
{
};

// Ends every scope of the object it is called on and frees the decoded code.
void EndAndDiscard(GCObject* self, int32, uint32*, void*)
{
    ScriptExec::TerminateScopesOf(static_cast<ScriptObject*>(self));
    DiscardPreparedCode();
}

TEST_F(ScriptCallerEndTest, EndedCallerIsNotLoadedAgain)
{
    TypeBuilder type("test", "Ending");
    Function& outer = type.AddFunction("Outer");
    Function& inner = type.AddFunction("Inner");
    Function& end = type.AddFunction("End");
    end.m_flags = Function::NATIVE;
    end.m_nativeFunction = &EndAndDiscard;
    Code outerCode;
    outerCode.OpB(Opcode::CALLS, 0, type.NoCaseId("Inner")).StoreSelf(4, 1).Op(Opcode::RET);
    outerCode.Bind(outer);
    Code innerCode;
    innerCode.OpB(Opcode::CALLS, 0, type.NoCaseId("End")).StoreSelf(8, 1).Op(Opcode::RET);
    innerCode.Bind(inner);
    type.Finish(&m_native, 12, 4);
    GCRoot<ScriptObject> object(type.Type()->CreateObject(nullptr));

    // The first round takes the full call path, the later ones what the
    // call sites remember.
    for (int32 round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ScopedAssertRecorder asserts;
        memset(object->GetInstance() + 4, 0, 8);
        object->CallFunction(&outer, 0, nullptr, nullptr);
        EXPECT_EQ(0, Int(object.Get(), 4)); // the caller went no further
        EXPECT_EQ(0, Int(object.Get(), 8)); // nor did the callee
        // Nothing was looked up since the decoded code was freed.
        EXPECT_NE(interp::g_preparedEpoch, interp::g_lastPrepared.m_epoch);
        KIV_EXPECT_ASSERTS(asserts, 0);
        EXPECT_FALSE(object->IsRunning());
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
}
} // namespace
} // namespace kiv
