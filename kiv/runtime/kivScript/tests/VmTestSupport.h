#pragma once
// Hand-written byte code and a fixture with a script class whose objects run
// it: words are appended with Op/OpB and bound to a function record as a
// counted array, the way packages carry code.

#include "ScriptTypeBuilder.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptObject.h"
#include "kivSys/ScratchPad.h"

#include <string.h>
#include <vector>

namespace kiv
{
namespace test
{
class Code
{
public:
    Code() : m_words(1, 0u) {}
    Code& Op(Opcode::Code op, uint32 a = 0)
    {
        m_words.push_back((uint32(op) << 24) | (a & 0xFFFFFFu));
        m_words[0] = uint32(m_words.size() - 1);
        return *this;
    }
    Code& OpB(Opcode::Code op, uint32 a, uint32 b)
    {
        Op(op, a);
        m_words.push_back(b);
        m_words[0] = uint32(m_words.size() - 1);
        return *this;
    }
    Code& Raw(uint32 word)
    {
        m_words.push_back(word);
        m_words[0] = uint32(m_words.size() - 1);
        return *this;
    }
    Code& PushInt(int32 v) { return OpB(Opcode::PUSH, 0, uint32(v)); }
    Code& PushFloat(float f)
    {
        uint32 v;
        memcpy(&v, &f, 4);
        return OpB(Opcode::PUSH, 0, v);
    }
    Code& PushPtr(const void* p) { return OpB(Opcode::PUSH, 0, uint32(uintptr_t(p))); }
    // member[offset] = <value code>: push the address, then the value.
    Code& StoreSelf(uint16 offset, int32 value)
    {
        Op(Opcode::PUSHSA, offset);
        PushInt(value);
        return Op(Opcode::MOVE32);
    }
    // Binds the code to `function` (the code must not change afterwards).
    // Code built in a test may reuse the words of code that ran before, so
    // the interpreter's decoded forms are rebuilt.
    void Bind(Function& function, uint16 stackSize = 8)
    {
        function.m_code.Set(&m_words[1]);
        function.m_stackSize = stackSize;
        DiscardPreparedCode();
    }
    uint32 Size() const { return uint32(m_words.size() - 1); }

private:
    std::vector<uint32> m_words;
};

inline uint32 FloatBits(float f)
{
    uint32 v;
    memcpy(&v, &f, 4);
    return v;
}

inline float BitsFloat(uint32 v)
{
    float f;
    memcpy(&f, &v, 4);
    return f;
}

// The collector, a plain native base and helpers to read members.
class VmTest : public CollectorTest
{
protected:
    void TearDown() override
    {
        ScriptExec::FlushDeferredReleases();
        CollectorTest::TearDown();
        ScriptExec::ShutdownRunStack();
        EXPECT_EQ(0, ScriptExec::GetCallStackSize());
        EXPECT_EQ(ScratchPad::kSize, ScratchPad::GetFree());
    }
    static int32 Int(const ScriptObject* object, uint32 offset)
    {
        int32 v;
        memcpy(&v, object->GetInstance() + offset, 4);
        return v;
    }
    static void SetStateBody(ScriptType* type, uint8 state, Function* body)
    {
        type->GetStreamData()->m_vtables.m_stateRun[state] = body;
    }

    DefaultNativeScript m_native;
};
} // namespace test
} // namespace kiv
