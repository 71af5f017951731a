// Script executions: scopes and their memory, calls into new scopes and
// executions, the update loop, stopping, and the process-wide run stack.
//
// Memory: a plain call's operand stack and frame are one bump allocation on
// the scratch pad, released last-in first-out when its scope goes (a plain
// call never outlives the update that made it). The bottom scope of an event,
// sequence or local sequence keeps its frame on the heap across suspensions
// and has an operand stack only while it runs. When the pad is full, blocks
// come from the heap.
//
// Releases asked for while an update is in progress are deferred until the
// outermost update ends, so no sequence is freed while an update further out
// still refers to it.
#include "kivScript/ScriptExec.h"

#include "ScriptValueWalk.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/ScratchPad.h"
#include "kivSys/TraceLog.h"

#include <string.h>

namespace kiv
{
namespace
{
bool NeedsDestroy(const DataType& type)
{
    return type.NeedsDestroy();
}

// Whether a variable record lies inside a function's frame.
bool FitsFrame(const Function* function, const VariableInfo& info)
{
    return KIV_VERIFY(info.GetOffset() + info.m_type.GetByteSize() <= function->GetInstanceSize()) &&
           KIV_VERIFY(info.m_type.GetAlign() <= function->GetInstanceAlign() || info.m_type.GetAlign() <= 1);
}

// The frame records of `function` all fit its frame (they come from files).
bool FrameFits(const Function* function)
{
    const Prototype* prototype = function->GetPrototype();
    if (!KIV_VERIFY(prototype != nullptr))
        return false;
    if (prototype->m_returnType.GetType() != DataType::VOID && !KIV_VERIFY(function->GetInstanceSize() >= 4))
        return false;
    for (const VariableInfo& info : prototype->m_arguments)
        if (!FitsFrame(function, info))
            return false;
    for (const VariableInfo& info : function->m_locals)
        if (!FitsFrame(function, info))
            return false;
    KIV_ASSERT_MSG(function->m_startList.empty(), "startFunctionList.empty()");
    return true;
}

void DestroyFrameValues(const ScriptScope& scope)
{
    const Function* function = scope.m_function;
    for (const VariableInfo& info : function->GetPrototype()->m_arguments)
        if (NeedsDestroy(info.m_type))
            info.m_type.DestroyValue(scope.m_locals + info.GetOffset());
    for (const VariableInfo& info : function->m_locals)
        if (NeedsDestroy(info.m_type))
            info.m_type.DestroyValue(scope.m_locals + info.GetOffset());
}

void* AllocBlock(uint32 size, bool& onPad, uint32& padMark)
{
    padMark = ScratchPad::GetMark();
    void* block = ScratchPad::Alloc(size);
    onPad = block != nullptr;
    if (!block)
        block = KIV_ALLOC(Alloc::GetDefaultAllocator(), size, ScriptMemTags::Script());
    return block;
}
} // namespace

void MarkScopeFrame(const ScriptScope& scope)
{
    if (scope.m_type == ScriptScope::LOCALSEQUENCE || !scope.m_locals || !scope.m_function)
        return;
    for (const VariableInfo& info : scope.m_function->GetPrototype()->m_arguments)
        info.m_type.MarkValue(scope.m_locals + info.GetOffset());
    for (const VariableInfo& info : scope.m_function->m_locals)
        info.m_type.MarkValue(scope.m_locals + info.GetOffset());
}

ScriptScope* ScriptExec::NewCallScope(int32 kind, ScriptObject* object, const Function* function, int32 argc,
                                      const uint32* args, void* result)
{
    KIV_ASSERT_MSG(kind != ScriptScope::LOCALSEQUENCE, "m_type != LOCALSEQUENCE");
    if (!object || !function || function->IsNative() || !FrameFits(function) || !KIV_VERIFY(!function->m_code.empty()))
        return nullptr;
    ScriptScope* scope = KIV_NEW(ScriptScope, ScriptMemTags::Script());
    if (!scope)
        return nullptr;
    memset(scope, 0, sizeof(*scope));
    scope->m_type = kind;
    scope->m_self = object;
    scope->m_state = object->GetState();
    scope->pc = function->m_code.Data();
    scope->m_SP = -1;
    scope->m_function = function;

    const uint32 frameSize = function->GetInstanceSize() ? function->GetInstanceSize() : 4u;
    if (kind == ScriptScope::FUNCTION)
    {
        const uint32 stackBytes = (function->GetStackSize() * 4u + 15u) & ~15u;
        uint8* block = static_cast<uint8*>(AllocBlock(stackBytes + frameSize, scope->m_stackOnPad, scope->m_padMark));
        if (!block)
        {
            KIV_DELETE(scope);
            return nullptr;
        }
        scope->m_stack = reinterpret_cast<uint32*>(block);
        scope->m_locals = block + stackBytes;
    }
    else
    {
        scope->m_locals =
            static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), frameSize, ScriptMemTags::Script()));
        if (!scope->m_locals)
        {
            KIV_DELETE(scope);
            return nullptr;
        }
    }
    memset(scope->m_locals, 0, frameSize);

    const Prototype* prototype = function->GetPrototype();
    if (prototype->m_returnType.GetType() != DataType::VOID)
    {
        const uint32 address = uint32(reinterpret_cast<uintptr_t>(result));
        memcpy(scope->m_locals, &address, 4);
    }
    int32 i = 0;
    for (const VariableInfo& info : prototype->m_arguments)
    {
        void* value = scope->m_locals + info.GetOffset();
        const DataType::Kind argKind = info.m_type.GetType();
        // A missing slot (a native caller passed fewer) takes the default.
        const uint32* slot = i < argc && args ? &args[i] : nullptr;
        ++i;
        if (argKind == DataType::ARRAY || argKind == DataType::NATIVE || argKind == DataType::STRUCT)
        {
            const void* source = slot ? reinterpret_cast<const void*>(uintptr_t(*slot)) : nullptr;
            if (source)
                info.m_type.CopyConstructValue(value, source);
            else
                info.m_type.InitValue(value);
            continue;
        }
        KIV_ASSERT_MSG(argKind == DataType::BOOL || argKind == DataType::BYTE || info.m_type.Is32Bit(),
                       "argType.Is32Bit()");
        if (slot)
            info.m_type.CopyConstructValue(value, slot);
        else
            info.m_type.InitValue(value);
    }
    for (const VariableInfo& info : function->m_locals)
        info.m_type.InitValueFromData(scope->m_locals + info.GetOffset(), &info.m_default);
    for (const VariableInfo& info : function->m_locals)
        InitNativeValuesInScript(info.m_type, scope->m_locals + info.GetOffset(), object, function);
    return scope;
}

void ScriptExec::DestroyScope(ScriptScope* scope)
{
    if (scope->m_type != ScriptScope::LOCALSEQUENCE)
    {
        KIV_ASSERT_MSG(scope->m_function, "m_function");
        if (scope->m_function && scope->m_locals)
            DestroyFrameValues(*scope);
        if (scope->m_type != ScriptScope::FUNCTION && scope->m_locals)
            KIV_FREE(Alloc::GetDefaultAllocator(), scope->m_locals);
    }
    if (scope->m_stack)
    {
        if (scope->m_stackOnPad)
        {
            KIV_ASSERT_MSG(ScratchPad::GetMark() >= scope->m_padMark, "s_allocated >= pushValue");
            ScratchPad::Pop(scope->m_padMark);
        }
        else
        {
            KIV_FREE(Alloc::GetDefaultAllocator(), scope->m_stack);
        }
    }
    KIV_DELETE(scope);
}

ScriptExec::ScriptExec(ScriptObject* object, const Function* function, int32 argc, const uint32* args, void* result)
    : m_wait(0.0f), m_seq(ScriptMemTags::ContainerSList()), m_scope(ScriptMemTags::ContainerSList())
{
    SetHasChildren(true);
    if (!function)
        return;
    int32 kind = ScriptScope::SEQUENCE;
    if (function->GetPrototype())
    {
        switch (function->GetPrototype()->GetCallType())
        {
        case Prototype::FUNCTION:
            kind = ScriptScope::FUNCTION;
            break;
        case Prototype::EVENT:
            kind = ScriptScope::EVENT;
            break;
        default:
            break;
        }
    }
    ScriptScope* scope = NewCallScope(kind, object, function, argc, args, result);
    if (scope)
        m_scope.push_front(scope);
    else
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Script function cannot run: its record is damaged\n");
}

ScriptExec::ScriptExec(const ScriptScope& parent)
    : m_wait(0.0f), m_seq(ScriptMemTags::ContainerSList()), m_scope(ScriptMemTags::ContainerSList())
{
    SetHasChildren(true);
    KIV_ASSERT_MSG(parent.m_SP == -1, "parent->m_SP == -1");
    ScriptScope* scope = KIV_NEW(ScriptScope, ScriptMemTags::Script());
    if (!scope)
        return;
    memset(scope, 0, sizeof(*scope));
    scope->m_type = ScriptScope::LOCALSEQUENCE;
    scope->m_self = parent.m_self;
    scope->pc = parent.pc;
    scope->m_locals = parent.m_locals;
    scope->m_function = parent.m_function;
    scope->m_state = parent.m_self ? parent.m_self->GetState() : 0;
    scope->m_SP = -1;
    scope->m_line = parent.m_line;
    m_scope.push_front(scope);
}

ScriptExec::~ScriptExec()
{
    KIV_ASSERT_MSG(m_seq.empty(), "m_seq.empty()");
    KIV_ASSERT_MSG(m_scope.empty(), "m_scope.empty()");
    // Deleted while still holding scopes (the collector ended it unstopped):
    // free them rather than leak.
    while (!m_scope.empty())
    {
        ScriptScope* scope = m_scope.front();
        m_scope.pop_front();
        DestroyScope(scope);
    }
    m_seq.clear();
}

void ScriptExec::MarkChildren()
{
    DebugTimeScope timer(ScriptTimers::SeqMark());
    for (ScriptScope* scope : m_scope)
    {
        MarkScopeFrame(*scope);
        Mark(scope->m_self);
    }
    for (ScriptSequence* child : m_seq)
        Mark(child);
}

bool ScriptExec::IsBranched() const
{
    KIV_ASSERT_MSG(!m_scope.empty(), "!m_scope.empty()");
    return !m_scope.empty() && m_scope.front()->m_terminate;
}

void ScriptExec::AddChild(ScriptSequence* sequence)
{
    if (!sequence)
        return;
    GCObject::WriteBarrier(sequence);
    m_seq.push_front(sequence);
}

bool ScriptExec::Call(ScriptObject* object, const Function* function)
{
    ScriptScope* caller = TopScope();
    if (!caller || !function || !function->GetPrototype())
        return false;
    const Prototype* prototype = function->GetPrototype();
    const Prototype::CallType callType = prototype->GetCallType();
    KIV_ASSERT_MSG(callType == Prototype::FUNCTION || callType == Prototype::EVENT,
                   "function->GetPrototype()->GetCallType() == Prototype::FUNCTION || "
                   "function->GetPrototype()->GetCallType() == Prototype::EVENT");
    if (callType != Prototype::FUNCTION && callType != Prototype::EVENT)
    {
        Fault("a call of a sequence function");
        return false;
    }
    const int32 argc = int32(prototype->m_arguments.Size());
    const bool returns = prototype->m_returnType.GetType() != DataType::VOID;
    if (caller->m_SP + 1 < argc + (returns ? 1 : 0))
    {
        Fault("operand stack underflow at a call");
        return false;
    }
    caller->m_SP -= argc;
    uint32* args = &caller->m_stack[caller->m_SP + 1];
    void* result = nullptr;
    if (returns)
    {
        result = reinterpret_cast<void*>(uintptr_t(caller->m_stack[caller->m_SP--]));
        if (!result)
            return false;
    }
    if (function->IsNative())
    {
        if (function->m_nativeFunction)
        {
            ScriptTimers::ByteCode().Stop();
            function->m_nativeFunction(object, argc, args, result);
            ScriptTimers::ByteCode().Start();
        }
        return !caller->m_terminate;
    }
    if (callType == Prototype::EVENT)
    {
        ScriptExec* exec = KIV_NEW(ScriptExec, ScriptMemTags::Script(), object, function, argc, args, nullptr);
        if (!exec)
            return !caller->m_terminate;
        exec->Update(0.0f);
        if (exec->IsPlaying())
            object->AddSequence(exec);
        else
            ReleaseSequence(exec);
        return !caller->m_terminate;
    }
    ScriptScope* scope = nullptr;
    {
        DebugTimeScope timer(ScriptTimers::CallFunc());
        scope = NewCallScope(ScriptScope::FUNCTION, object, function, argc, args, result);
    }
    if (!scope)
    {
        Fault("a called function's record is damaged");
        return false;
    }
    m_scope.push_front(scope);
    return false;
}

void ScriptExec::StartSequence(ScriptObject* object, const Function* function)
{
    ScriptScope* caller = TopScope();
    if (!caller || !function || !function->GetPrototype())
        return;
    KIV_ASSERT_MSG(function->GetPrototype()->GetCallType() == Prototype::SEQUENCE,
                   "function->GetPrototype()->GetCallType() == Prototype::SEQUENCE");
    const int32 argc = int32(function->GetPrototype()->m_arguments.Size());
    if (caller->m_SP + 1 < argc)
    {
        Fault("operand stack underflow at a sequence start");
        return;
    }
    caller->m_SP -= argc;
    uint32* args = &caller->m_stack[caller->m_SP + 1];
    if (function->IsNative())
    {
        ScriptTimers::ByteCode().Stop();
        ScriptSequence* sequence =
            function->m_nativeSequence ? function->m_nativeSequence(object, argc, args) : nullptr;
        ScriptTimers::ByteCode().Start();
        if (sequence)
        {
            sequence->Update(0.0f);
            AddChild(sequence);
        }
        return;
    }
    ScriptExec* exec = KIV_NEW(ScriptExec, ScriptMemTags::Script(), object, function, argc, args, nullptr);
    if (!exec)
        return;
    AddChild(exec);
    exec->Update(0.0f);
}
} // namespace kiv
