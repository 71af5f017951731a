// Script executions: scopes and their memory, calls into new scopes and
// executions, the update loop, stopping, and the process-wide run stack.
//
// Memory: a plain call's scope record, operand stack and frame are one bump
// allocation on the scratch pad, released last-in first-out when its scope
// goes (a plain call never outlives the update that made it), so a call and
// its return touch no heap and no lock. The bottom scope of an execution is a
// record inside the execution; for an event, sequence or local sequence it
// keeps its frame on the heap across suspensions and has an operand stack
// only while it runs. When the pad is full, blocks come from the heap.
//
// Releases asked for while an update is in progress are deferred until the
// outermost update ends, so no sequence is freed while an update further out
// still refers to it.
#include "kivScript/ScriptExec.h"

#include "ScriptCallTiming.h"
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
// Kinds for which NeedsDestroy can answer true; asking it only for these
// keeps a return of plain locals free of calls.
inline bool MayNeedDestroy(const DataType& type)
{
    const DataType::Kind kind = type.GetType();
    return kind == DataType::SYMBOL || kind == DataType::NATIVE || kind == DataType::STRUCT_REF ||
           kind == DataType::ARRAY || kind == DataType::STRUCT;
}

// Whether a variable record lies inside a function's frame (reported when not).
bool FitsFrame(const Function* function, const VariableInfo& info)
{
    const uint32 align = info.m_type.GetAlign();
    return KIV_VERIFY(info.GetOffset() + info.m_type.GetByteSize() <= function->GetInstanceSize()) &&
           KIV_VERIFY(align <= function->GetInstanceAlign() || align <= 1) &&
           KIV_VERIFY(align <= 1 || info.GetOffset() % align == 0);
}

// FitsFrame for a plain compiled variable without the calls (for the plain
// kinds the compiled flag is all of IsCompiled); `plain` stays true while
// every variable checked so far was one.
inline bool CheckVariable(const Function* function, const VariableInfo& info, bool& plain)
{
    const uint32 bytes = info.m_type.GetPlainBytes();
    if (bytes && info.GetOffset() + bytes <= function->GetInstanceSize() &&
        (bytes <= function->GetInstanceAlign() || bytes <= 1) && info.GetOffset() % bytes == 0 &&
        info.m_type.HasCompiledFlag())
        return true;
    plain = false;
    return FitsFrame(function, info);
}

// The frame records of `function` all fit its frame (they come from files).
// `plain`: every argument and local is of a plain kind.
bool FrameFits(const Function* function, bool& plain)
{
    plain = true;
    const Prototype* prototype = function->GetPrototype();
    if (!KIV_VERIFY(prototype != nullptr))
        return false;
    if (prototype->m_returnType.GetType() != DataType::VOID && !KIV_VERIFY(function->GetInstanceSize() >= 4))
        return false;
    for (const VariableInfo& info : prototype->m_arguments)
        if (!CheckVariable(function, info, plain))
            return false;
    for (const VariableInfo& info : function->m_locals)
        if (!CheckVariable(function, info, plain))
            return false;
    KIV_ASSERT_MSG(function->m_startList.empty(), "startFunctionList.empty()");
    return true;
}

void DestroyFrameValues(const ScriptScope& scope)
{
    const Function* function = scope.m_function;
    for (const VariableInfo& info : function->GetPrototype()->m_arguments)
        if (MayNeedDestroy(info.m_type) && info.m_type.NeedsDestroy())
            info.m_type.DestroyValue(scope.m_locals + info.GetOffset());
    for (const VariableInfo& info : function->m_locals)
        if (MayNeedDestroy(info.m_type) && info.m_type.NeedsDestroy())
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

// One plain value: its 4 bytes, or its low byte.
inline void CopyPlain(uint8* to, const void* from, const DataType& type)
{
    if (type.GetPlainBytes() == 4)
        memcpy(to, from, 4);
    else
        *to = *static_cast<const uint8*>(from);
}

// Arguments from the caller's slots, locals from their defaults, for frames
// of plain variables only: byte copies into the zeroed frame.
void BuildPlainFrame(uint8* locals, const Function* function, int32 argc, const uint32* args)
{
    const Prototype* prototype = function->GetPrototype();
    const int32 count = int32(prototype->m_arguments.Size());
    const VariableInfo* arguments = prototype->m_arguments.Data();
    // A missing slot (a native caller passed fewer) keeps the default 0.
    const int32 given = args ? (argc < count ? argc : count) : 0;
    for (int32 i = 0; i < given; ++i)
        CopyPlain(locals + arguments[i].GetOffset(), &args[i], arguments[i].m_type);
    for (const VariableInfo& info : function->m_locals)
        CopyPlain(locals + info.GetOffset(), &info.m_default, info.m_type);
}

// The general form: every kind through its data type.
void BuildFrame(uint8* locals, ScriptObject* object, const Function* function, int32 argc, const uint32* args)
{
    const Prototype* prototype = function->GetPrototype();
    int32 i = 0;
    for (const VariableInfo& info : prototype->m_arguments)
    {
        void* value = locals + info.GetOffset();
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
        info.m_type.InitValueFromData(locals + info.GetOffset(), &info.m_default);
    for (const VariableInfo& info : function->m_locals)
        InitNativeValuesInScript(info.m_type, locals + info.GetOffset(), object, function);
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

namespace
{
// The scope of a call whose records have been checked; `plain` as FrameFits
// found it.
ScriptScope* BuildCallScope(int32 kind, ScriptObject* object, const Function* function, int32 argc,
                            const uint32* args, void* result, ScriptScope* record, bool plain)
{
    const uint32 frameSize = function->GetInstanceSize() ? function->GetInstanceSize() : 4u;
    ScriptScope* scope = record;
    uint8* locals = nullptr;
    uint32* stack = nullptr;
    bool onPad = false;
    uint32 padMark = 0;
    if (kind == ScriptScope::FUNCTION)
    {
        // One block: [record of a plain call] [operand stack] [frame].
        const uint32 head = record ? 0u : kScopeRecordBytes;
        const uint32 stackBytes = (function->GetStackSize() * 4u + 15u) & ~15u;
        uint8* block = static_cast<uint8*>(AllocBlock(head + stackBytes + frameSize, onPad, padMark));
        if (!block)
            return nullptr;
        if (!record)
            scope = reinterpret_cast<ScriptScope*>(block);
        stack = reinterpret_cast<uint32*>(block + head);
        locals = block + head + stackBytes;
    }
    else
    {
        KIV_ASSERT(record);
        if (!record)
            return nullptr;
        locals = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), frameSize, ScriptMemTags::Script()));
        if (!locals)
            return nullptr;
    }

    memset(scope, 0, sizeof(*scope));
    scope->m_type = kind;
    scope->m_self = object;
    scope->m_stackOnPad = onPad;
    scope->m_state = object->GetState();
    scope->pc = function->m_code.Data();
    scope->m_SP = -1;
    scope->m_stack = stack;
    scope->m_locals = locals;
    scope->m_function = function;
    scope->m_padMark = padMark;
    scope->m_record = record ? ScriptScope::kRecordInExec : ScriptScope::kRecordInBlock;
    scope->m_plainFrame = plain;

    if ((frameSize & 3u) == 0 && frameSize <= 64)
    {
        // The common small frame: word stores beat a call to memset.
        for (uint32 at = 0; at < frameSize; at += 4)
            memset(locals + at, 0, 4);
    }
    else
    {
        memset(locals, 0, frameSize);
    }
    if (function->GetPrototype()->m_returnType.GetType() != DataType::VOID)
    {
        const uint32 address = uint32(reinterpret_cast<uintptr_t>(result));
        memcpy(locals, &address, 4);
    }
    if (plain)
        BuildPlainFrame(locals, function, argc, args);
    else
        BuildFrame(locals, object, function, argc, args);
    return scope;
}
} // namespace

ScriptScope* ScriptExec::NewCallScope(int32 kind, ScriptObject* object, const Function* function, int32 argc,
                                      const uint32* args, void* result, ScriptScope* record)
{
    KIV_ASSERT_MSG(kind != ScriptScope::LOCALSEQUENCE, "m_type != LOCALSEQUENCE");
    bool plain = false;
    if (!object || !function || function->IsNative() || !FrameFits(function, plain) ||
        !KIV_VERIFY(!function->m_code.empty()))
        return nullptr;
    return BuildCallScope(kind, object, function, argc, args, result, record, plain);
}

ScriptScope* ScriptExec::NewPlainCallScope(ScriptObject* object, const Function* function, int32 argc,
                                           const uint32* args, void* result)
{
    return BuildCallScope(ScriptScope::FUNCTION, object, function, argc, args, result, nullptr, true);
}

ScriptScope* ScriptExec::PushPlainCall(ScriptObject* object, const Function* function, int32 argc,
                                       const uint32* args, void* result)
{
    scripttiming::StartCallFunc();
    ScriptScope* scope = NewPlainCallScope(object, function, argc, args, result);
    scripttiming::StopCallFunc();
    if (scope)
        m_scope.push_front(scope);
    return scope;
}

void ScriptExec::PopFinishedCall()
{
    ScriptScope* top = m_scope.front();
    if (!top)
        return;
    m_scope.pop_front();
    DestroyScope(top);
}

bool ScriptExec::IsPlainFrame(const Function* function)
{
    const Prototype* prototype = function ? function->GetPrototype() : nullptr;
    if (!prototype || function->IsNative() || function->m_code.empty() || !function->m_startList.empty())
        return false;
    if (prototype->m_returnType.GetType() != DataType::VOID && function->GetInstanceSize() < 4)
        return false;
    // As CheckVariable's quiet part: a variable that passes it there is one
    // that FrameFits accepts as plain without a report.
    auto plain = [function](const VariableInfo& info) {
        const uint32 bytes = info.m_type.GetPlainBytes();
        return bytes && info.GetOffset() + bytes <= function->GetInstanceSize() &&
               (bytes <= function->GetInstanceAlign() || bytes <= 1) && info.GetOffset() % bytes == 0 &&
               info.m_type.HasCompiledFlag();
    };
    for (const VariableInfo& info : prototype->m_arguments)
        if (!plain(info))
            return false;
    for (const VariableInfo& info : function->m_locals)
        if (!plain(info))
            return false;
    return true;
}

void ScriptExec::DestroyScope(ScriptScope* scope)
{
    if (scope->m_type != ScriptScope::LOCALSEQUENCE)
    {
        KIV_ASSERT_MSG(scope->m_function, "m_function");
        if (scope->m_function && scope->m_locals && !scope->m_plainFrame)
            DestroyFrameValues(*scope);
        if (scope->m_type != ScriptScope::FUNCTION && scope->m_locals)
            KIV_FREE(Alloc::GetDefaultAllocator(), scope->m_locals);
    }
    const bool inBlock = scope->m_record == ScriptScope::kRecordInBlock;
    if (scope->m_stackOnPad)
    {
        // A plain call's record is on the pad with its block: popping frees
        // it. Pop asserts "s_allocated >= pushValue" for a mark out of order.
        const uint32 mark = scope->m_padMark;
        scope->m_stack = nullptr;
        ScratchPad::Pop(mark);
    }
    else if (inBlock)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), scope);
        return;
    }
    else if (scope->m_stack)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), scope->m_stack);
    }
    if (!inBlock)
        memset(scope, 0, sizeof(*scope));
}

ScriptExec::ScriptExec(ScriptObject* object, const Function* function, int32 argc, const uint32* args, void* result)
    : m_wait(0.0f), m_seq(ScriptMemTags::ContainerSList())
{
    memset(&m_bottom, 0, sizeof(m_bottom));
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
    ScriptScope* scope = NewCallScope(kind, object, function, argc, args, result, &m_bottom);
    if (scope)
        m_scope.push_front(scope);
    else
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Script function cannot run: its record is damaged\n");
}

ScriptExec::ScriptExec(const ScriptScope& parent) : m_wait(0.0f), m_seq(ScriptMemTags::ContainerSList())
{
    memset(&m_bottom, 0, sizeof(m_bottom));
    SetHasChildren(true);
    KIV_ASSERT_MSG(parent.m_SP == -1, "parent->m_SP == -1");
    ScriptScope* scope = &m_bottom;
    scope->m_type = ScriptScope::LOCALSEQUENCE;
    scope->m_self = parent.m_self;
    scope->pc = parent.pc;
    scope->m_locals = parent.m_locals;
    scope->m_function = parent.m_function;
    scope->m_state = parent.m_self ? parent.m_self->GetState() : 0;
    scope->m_SP = -1;
    scope->m_line = parent.m_line;
    scope->m_record = ScriptScope::kRecordInExec;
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
    ScriptScope* caller = m_scope.front();
    const Prototype* prototype = function ? function->GetPrototype() : nullptr;
    if (!caller || !prototype)
        return false;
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
            scripttiming::NativeCallSpan span;
            function->m_nativeFunction(object, argc, args, result);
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
    scripttiming::StartCallFunc();
    ScriptScope* scope = NewCallScope(ScriptScope::FUNCTION, object, function, argc, args, result, nullptr);
    scripttiming::StopCallFunc();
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
        ScriptSequence* sequence = nullptr;
        if (function->m_nativeSequence)
        {
            scripttiming::NativeCallSpan span;
            sequence = function->m_nativeSequence(object, argc, args);
        }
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
