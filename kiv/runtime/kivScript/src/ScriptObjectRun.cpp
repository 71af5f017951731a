// Running script objects: the state bodies, state changes, the object's list
// of sequences, calls from native code and the debugger's per-object table.
//
// The sequence list may change while it is walked (a sequence can start or
// stop others, or change the object's state), so UpdateSequences walks it
// once to update and once to release what stopped, and a state change during
// the walk (which replaces the list) ends the walk at once.
#include "kivScript/ScriptObject.h"

#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
void ScriptObject::AddSequence(ScriptSequence* sequence)
{
    if (!sequence)
        return;
    const bool wasEmpty = m_sequences.empty();
    GCObject::WriteBarrier(sequence);
    m_sequences.push_front(sequence);
    if (wasEmpty)
        SequencesStarted();
}

void ScriptObject::Run()
{
    if (!m_instance)
        return;
    if (!m_sequences.empty())
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Events have been triggered before Run() is called!\n");
    const Function* body = m_scriptType->GetStateRun(m_instance[0]);
    if (!body)
        return;
    ScriptSequence* sequence = nullptr;
    if (body->IsNative())
    {
        // A native state body answers the sequence that runs it (or none).
        if (body->m_nativeSequence)
            sequence = body->m_nativeSequence(this, 0, nullptr);
    }
    else
    {
        sequence = KIV_NEW(ScriptExec, ScriptMemTags::Script(), this, body, 0, nullptr, nullptr);
    }
    AddSequence(sequence);
}

void ScriptObject::GotoState(uint8 state)
{
    if (state == 0 || state >= m_scriptType->GetStreamData()->m_stateNames.Size() || !m_instance)
        return;
    ScriptExec::TerminateScopesOf(this);
    if (!m_sequences.empty())
        StopSequences();
    if (m_sequences.empty())
    {
        m_instance[0] = state;
        Run();
        RunImmediate();
    }
}

void ScriptObject::StopSequences()
{
    KIV_ASSERT_MSG(!m_sequences.empty(), "!m_sequences.empty()");
    SList<ScriptSequence*> detached(ScriptMemTags::ContainerSList());
    // Newest first in both lists: reverse while moving so order is kept.
    SList<ScriptSequence*> reversed(ScriptMemTags::ContainerSList());
    while (!m_sequences.empty())
    {
        reversed.push_front(m_sequences.front());
        m_sequences.pop_front();
    }
    while (!reversed.empty())
    {
        detached.push_front(reversed.front());
        reversed.pop_front();
    }
    m_updatingSequences = false;
    while (!detached.empty())
    {
        ScriptSequence* sequence = detached.front();
        detached.pop_front();
        ScriptExec::ReleaseSequence(sequence);
    }
}

void ScriptObject::UpdateSequences(float dt)
{
    KIV_ASSERT_MSG(!m_sequences.empty(), "!m_sequences.empty()");
    m_updatingSequences = true;
    for (SList<ScriptSequence*>::iterator it = m_sequences.begin(); it != m_sequences.end(); ++it)
    {
        (*it)->Update(dt);
        if (!m_updatingSequences)
            return;
    }
    m_updatingSequences = false;
    SList<ScriptSequence*> finished(ScriptMemTags::ContainerSList());
    for (SList<ScriptSequence*>::iterator it = m_sequences.begin(); it != m_sequences.end();)
    {
        if (!(*it)->IsPlaying())
        {
            finished.push_front(*it);
            it = m_sequences.erase_after(it);
        }
        else
        {
            ++it;
        }
    }
    while (!finished.empty())
    {
        ScriptSequence* sequence = finished.front();
        finished.pop_front();
        ScriptExec::ReleaseSequence(sequence);
    }
    ScriptExec::FlushDeferredReleases();
}

void ScriptObject::CallFunction(const Function* function, int32 argc, uint32* args, void* result)
{
    if (!function || !m_instance)
        return;
    if (function->IsNative())
    {
        if (function->m_nativeFunction)
            function->m_nativeFunction(this, argc, args, result);
        return;
    }
    ScriptExec* exec = KIV_NEW(ScriptExec, ScriptMemTags::Script(), this, function, argc, args, result);
    if (!exec)
        return;
    GCRoot<ScriptExec> root(exec);
    exec->Update(0.0f);
    if (exec->IsPlaying())
    {
        KIV_ASSERT_MSG(function->GetPrototype()->GetCallType() == Prototype::EVENT,
                       "function->GetPrototype()->GetCallType() == Prototype::EVENT");
        AddSequence(exec);
        return;
    }
    KIV_ASSERT_MSG(exec->m_seq.empty() && exec->m_scope.empty(), "exec->m_seq.empty() && exec->m_scope.empty()");
    root.Set(nullptr);
    ScriptExec::ReleaseSequence(exec);
}

ScriptSequence* ScriptObject::PlaySequence(const Function* function, int32 argc, uint32* args)
{
    if (!function || !m_instance)
        return nullptr;
    if (function->IsNative())
        return function->m_nativeSequence ? function->m_nativeSequence(this, argc, args) : nullptr;
    ScriptExec* exec = KIV_NEW(ScriptExec, ScriptMemTags::Script(), this, function, argc, args, nullptr);
    if (!exec)
        return nullptr;
    GCRoot<ScriptExec> root(exec);
    exec->Update(0.0f);
    return exec;
}

void ScriptObject::SetLocalBreakpoint(uint8 id, bool enabled)
{
    bool* entry = m_localBPTable.FindValue(id);
    const char* action = entry ? "    Set" : "    Added";
    if (entry)
        *entry = enabled;
    else
        m_localBPTable.insert(id, enabled);
    TraceLogPrintf(ScriptTraceLogs::Debugger().GetIndex(), "%s Local BP Entry for BPID %02x to instance %08x (%s)",
                   action, unsigned(id), unsigned(uintptr_t(this)), enabled ? "enabled" : "disabled");
}

void ScriptObject::RemoveLocalBreakpoint(uint8 id)
{
    HashMap<uint8, bool>::iterator it = m_localBPTable.find(id);
    const bool found = it != m_localBPTable.end();
    if (found)
        m_localBPTable.erase(it);
    TraceLogPrintf(ScriptTraceLogs::Debugger().GetIndex(), "%s Local BP Entry for BPID %02x from instance %08x",
                   found ? "    Removed" : "     Could not Remove non-existent", unsigned(id),
                   unsigned(uintptr_t(this)));
}

void ScriptObject::CopyLocalBreakpoints(const HashMap<uint8, bool>& table)
{
    KIV_ASSERT_MSG(m_localBPTable.size() == 0, "m_localBPTable.size() == 0");
    for (HashMap<uint8, bool>::iterator it = table.begin(); it != table.end(); ++it)
        SetLocalBreakpoint(it.key(), it.value());
}
} // namespace kiv
