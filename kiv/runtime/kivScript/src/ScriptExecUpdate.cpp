// The update of an execution, stopping, releasing sequences, the run stack
// and its dump. See ScriptExec.cpp for the memory rules.
#include "kivScript/ScriptExec.h"

#include "ScriptCallTiming.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/ScratchPad.h"
#include "kivSys/TraceLog.h"

#include <new>

namespace kiv
{
int32 ScriptExec::s_callStackSize = 0;

namespace
{
// One more slot than the limit: the update that overflows is entered, dumped
// and refused.
ScriptExec* s_runStack[ScriptExec::kMaxCallDepth + 1];

// Handles keep the nodes of deferred sequences until they are released.
GCHandle* s_deferred = nullptr;
uint32 s_deferredCount = 0;
uint32 s_deferredCapacity = 0;
int32 s_hold = 0;

bool PushDeferred(GCObject* object)
{
    if (s_deferredCount == s_deferredCapacity)
    {
        const uint32 capacity = s_deferredCapacity ? s_deferredCapacity * 2 : 64;
        GCHandle* grown = static_cast<GCHandle*>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), capacity * sizeof(GCHandle), ScriptMemTags::Script()));
        if (!grown)
            return false;
        for (uint32 i = 0; i < s_deferredCount; ++i)
        {
            new (&grown[i]) GCHandle(s_deferred[i]);
            s_deferred[i].~GCHandle();
        }
        if (s_deferred)
            KIV_FREE(Alloc::GetDefaultAllocator(), s_deferred);
        s_deferred = grown;
        s_deferredCapacity = capacity;
    }
    new (&s_deferred[s_deferredCount++]) GCHandle(object);
    return true;
}

const char* SymbolText(uint16 id)
{
    return id ? Symbol(id).c_str() : "";
}

bool OnRunStack(const ScriptExec* exec)
{
    for (int32 i = 0; i < ScriptExec::GetCallStackSize() && i <= ScriptExec::kMaxCallDepth; ++i)
        if (s_runStack[i] == exec)
            return true;
    return false;
}

const char* const kRule = "============================================================\n";
} // namespace

ScriptExec* ScriptExec::GetRunningExec()
{
    return s_callStackSize > 0 ? s_runStack[s_callStackSize - 1] : nullptr;
}

ScriptExec* ScriptExec::GetRunStackEntry(int32 index)
{
    return index >= 0 && index < s_callStackSize && index <= kMaxCallDepth ? s_runStack[index] : nullptr;
}

void ScriptExec::LeaveRunStack()
{
    KIV_ASSERT_MSG(s_callStackSize > 0, "s_callStackSize > 0");
    if (s_callStackSize > 0)
        --s_callStackSize;
    KIV_ASSERT_MSG(s_callStackSize > 0 || ScratchPad::GetFree() == ScratchPad::kSize,
                   "s_callStackSize > 0 || ScratchPad::GetBytesRemaining() == ScratchPad::kSize");
}

void ScriptExec::TerminateScopesOf(const ScriptObject* object)
{
    for (int32 i = 0; i < s_callStackSize && i <= kMaxCallDepth; ++i)
        for (ScriptScope* scope : s_runStack[i]->m_scope)
            if (scope->m_self == object)
                scope->m_terminate = true;
}

void ScriptExec::Fault(const char* reason)
{
    ScriptScope* scope = TopScope();
    const ScriptType* type = scope && scope->m_self ? scope->m_self->GetScriptType() : nullptr;
    const Prototype* prototype = scope && scope->m_function ? scope->m_function->GetPrototype() : nullptr;
    const uint32 pc = scope && scope->m_function && scope->pc
                          ? uint32(scope->pc - scope->m_function->m_code.Data())
                          : 0;
    TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(),
                   "Script %s/%s function %s stopped at word %u: %s\n",
                   type && type->GetStreamData()->m_packageText ? type->GetStreamData()->m_packageText : "?",
                   type && type->GetStreamData()->m_nameText ? type->GetStreamData()->m_nameText : "?",
                   prototype ? SymbolText(prototype->m_name.str) : "?", unsigned(pc), reason);
    for (ScriptScope* s : m_scope)
        s->m_terminate = true;
}

bool ScriptExec::AllocateStack(ScriptScope* scope)
{
    const uint32 bytes = scope->m_function->GetStackSize() ? scope->m_function->GetStackSize() * 4u : 4u;
    scope->m_padMark = ScratchPad::GetMark();
    scope->m_stack = static_cast<uint32*>(ScratchPad::Alloc(bytes));
    scope->m_stackOnPad = scope->m_stack != nullptr;
    if (!scope->m_stack)
        scope->m_stack =
            static_cast<uint32*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, ScriptMemTags::Script()));
    return scope->m_stack != nullptr;
}

void ScriptExec::ReleaseStack(ScriptScope* scope)
{
    if (!scope->m_stack)
        return;
    if (scope->m_stackOnPad)
        ScratchPad::Pop(scope->m_padMark);
    else
        KIV_FREE(Alloc::GetDefaultAllocator(), scope->m_stack);
    scope->m_stack = nullptr;
    scope->m_stackOnPad = false;
}

void ScriptExec::Update(float dt)
{
    if (m_scope.empty())
    {
        KIV_ASSERT_MSG(m_seq.empty(), "m_seq.empty()");
        return;
    }
    if (IsBranched())
    {
        Stop();
        KIV_ASSERT_MSG(m_seq.empty(), "m_seq.empty()");
        return;
    }
    DebugTimeScope timer(ScriptTimers::SeqUpdate());
    s_runStack[s_callStackSize++] = this;
    if (s_callStackSize > kMaxCallDepth)
    {
        DumpCallStack();
        FatalError("FATAL ERROR: Script callstack overflowed... see log for stack.");
        // Continued past the fatal error: refuse this update and end the
        // execution, so nothing runs deeper.
        --s_callStackSize;
        Stop();
        return;
    }

    for (SList<ScriptSequence*>::iterator it = m_seq.begin(); it != m_seq.end();)
    {
        ScriptSequence* child = *it;
        child->Update(dt);
        if (!child->IsPlaying())
        {
            it = m_seq.erase_after(it);
            ReleaseSequence(child);
        }
        else
        {
            ++it;
        }
        KIV_ASSERT_MSG(!m_scope.empty(), "!m_scope.empty()");
        if (m_scope.empty() || IsBranched())
        {
            LeaveRunStack();
            Stop();
            KIV_ASSERT_MSG(m_seq.empty(), "m_seq.empty()");
            return;
        }
    }
    if (!m_seq.empty())
    {
        KIV_ASSERT_MSG(!IsBranched(), "!IsBranched()");
        LeaveRunStack();
        return;
    }
    m_wait -= dt;
    if (m_wait > 0.0f)
    {
        KIV_ASSERT_MSG(!IsBranched(), "!IsBranched()");
        LeaveRunStack();
        return;
    }

    KIV_ASSERT_MSG(m_scope.size() == 1, "m_scope.size() == 1");
    ScriptScope* bottom = m_scope.front();
    if (!bottom->m_stack)
    {
        KIV_ASSERT_MSG(bottom->m_type != ScriptScope::FUNCTION, "scope->m_type != Scope::FUNCTION");
        if (!AllocateStack(bottom))
            Fault("out of memory for the operand stack");
    }

    // "Byte Code" runs once around the whole loop: the calls and returns of
    // plain functions inside it then cost no time-stamp reads.
    scripttiming::StartByteCode();
    for (ScriptScope* top = m_scope.front(); top; top = m_scope.front())
    {
        if (top->m_terminate)
        {
            m_scope.pop_front();
            DestroyScope(top);
            continue;
        }
        if (Interpret())
        {
            if (m_scope.front() == top)
            {
                m_scope.pop_front();
                DestroyScope(top);
            }
            continue;
        }
        KIV_ASSERT_MSG(!IsBranched(), "!IsBranched()");
        break;
    }
    scripttiming::StopByteCode();

    if (!m_scope.empty())
    {
        ScriptScope* scope = m_scope.front();
        KIV_ASSERT_MSG(m_scope.size() == 1, "m_scope.size() == 1");
        KIV_ASSERT_MSG(scope->m_type != ScriptScope::FUNCTION, "scope->m_type != Scope::FUNCTION");
        ReleaseStack(scope);
    }
    if (!(m_wait > 0.0f))
        m_wait = 0.0f;
    LeaveRunStack();
    if (m_scope.empty() && !m_seq.empty())
        Stop();
    KIV_ASSERT_MSG((m_seq.empty() && m_scope.empty()) || m_scope.empty() || !IsBranched(),
                   "(m_seq.empty() && m_scope.empty()) || !IsBranched()");
}

void ScriptExec::Stop()
{
    if (OnRunStack(this))
    {
        KIV_ASSERT_MSG(!m_scope.empty(), "!m_scope.empty()");
        if (!m_scope.empty() && !m_scope.front()->m_terminate)
        {
            KIV_ASSERT_MSG(false, "IsBranched()");
            DumpCallStack();
        }
        return;
    }
    while (!m_seq.empty())
    {
        ScriptSequence* child = m_seq.front();
        m_seq.pop_front();
        ReleaseSequence(child);
    }
    KIV_ASSERT_MSG(m_scope.size() <= 1, "scope.size() <= 1");
    while (!m_scope.empty())
    {
        ScriptScope* scope = m_scope.front();
        m_scope.pop_front();
        DestroyScope(scope);
    }
}

void ScriptExec::ReleaseSequence(ScriptSequence* sequence)
{
    if (!sequence)
        return;
    sequence->Stop();
    if (s_callStackSize == 0 && s_hold == 0)
    {
        if (GarbageCollectorPtr())
            GarbageCollectorPtr()->DestroyObject(sequence);
        return;
    }
    // The collector frees it later if the list cannot grow.
    PushDeferred(sequence);
}

void ScriptExec::FlushDeferredReleases()
{
    if (s_callStackSize != 0 || s_hold != 0)
        return;
    // Releases can queue nothing new while the run stack is empty.
    const uint32 count = s_deferredCount;
    s_deferredCount = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        GCObject* object = s_deferred[i].Get();
        s_deferred[i].~GCHandle();
        if (object && GarbageCollectorPtr())
            GarbageCollectorPtr()->DestroyObject(object);
    }
}

void ScriptExec::HoldReleases(bool hold)
{
    s_hold += hold ? 1 : -1;
    KIV_ASSERT_MSG(s_hold >= 0, "s_hold >= 0");
}

void ScriptExec::ShutdownRunStack()
{
    FlushDeferredReleases();
    if (s_deferred)
        KIV_FREE(Alloc::GetDefaultAllocator(), s_deferred);
    s_deferred = nullptr;
    s_deferredCount = s_deferredCapacity = 0;
}

void ScriptExec::DumpCallStack()
{
    const uint32 log = ScriptTraceLogs::Critical().GetIndex();
    TraceLogPrintf(log, "\n%s", kRule);
    TraceLogPrintf(log, "%s", kRule);
    TraceLogPrintf(log, "Script call stack:\n");
    for (int32 i = (s_callStackSize <= kMaxCallDepth ? s_callStackSize : kMaxCallDepth + 1) - 1; i >= 0; --i)
    {
        // Bottom scope first: the list holds the top first.
        const ScriptExec* exec = s_runStack[i];
        const uint32 count = exec->m_scope.size();
        for (uint32 n = count; n > 0; --n)
        {
            const ScriptScope* scope = nullptr;
            uint32 k = 0;
            for (const ScriptScope* s : exec->m_scope)
                if (++k == n)
                    scope = s;
            if (!scope)
                continue;
            const ScriptType* type = scope->m_self ? scope->m_self->GetScriptType() : nullptr;
            const Function* function = scope->m_function;
            const ScriptArray<NameIds>& states = type ? type->GetStreamData()->m_stateNames : ScriptArray<NameIds>();
            const int stateId = scope->m_state < states.Size() ? states[scope->m_state].str : 0;
            TraceLogPrintf(log, "Obj=%p, PC=%d, Func=%d.%d.%d%s", static_cast<void*>(scope->m_self),
                           function && scope->pc ? int(scope->pc - function->m_code.Data()) : 0,
                           type ? int(type->GetStreamData()->m_name.str) : 0, stateId,
                           function && function->GetPrototype() ? int(function->GetPrototype()->m_name.str) : 0,
                           scope->m_terminate ? " -- TERMINATED\n" : "\n");
        }
    }
    TraceLogPrintf(log, "%s", kRule);
    TraceLogPrintf(log, "%s", kRule);
}
} // namespace kiv
