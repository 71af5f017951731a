#pragma once
// kiv::ScriptExec: one running script function with everything it has called
// and not yet left: a stack of scopes (activations, the top one first), the
// child sequences it waits for, and the time it still has to wait.
//
// Execution is cooperative. Each update first runs the child sequences, then
// counts down the wait time, then runs the scopes on the interpreter until
// they finish or the bottom scope suspends. Plain calls push scopes on the
// same execution and never suspend; events and sequences get executions of
// their own. Only the bottom scope may suspend, so a suspended execution has
// exactly one scope and no operand stack.
//
// Process-wide and unguarded (main thread only): the run stack of executions
// whose update is in progress (at most kMaxCallDepth deep, a fatal error
// beyond), the deferred-release list, and the scratch pad that holds the
// frames of plain calls and the operand stacks.
//
// Byte code may come from files: the interpreter checks every operand that
// addresses a frame, the instance data or the operand stack, every opcode and
// every jump against the function record, in every build. A check that fails
// logs the reason to "ScriptCritical" and ends the execution (Fault).

#include "kivScript/ScriptRecords.h"
#include "kivScript/ScriptSequence.h"
#include "kivSys/SList.h"

namespace kiv
{
class ScriptObject;

// One activation of one function.
//
// Where the record lives (m_record): the bottom scope of an execution is the
// execution's own m_bottom; a plain call's record heads the one block that
// also holds its operand stack and frame (on the scratch pad, or on the heap
// when the pad is full), so a call allocates once and a return frees by
// resetting the pad.
struct ScriptScope
{
    enum Type : int32
    {
        SEQUENCE = 0,
        LOCALSEQUENCE = 1, // a block of the parent's code (TSSTART/TPSTART), sharing its frame
        FUNCTION = 2,
        EVENT = 3,
    };
    enum Record : uint8
    {
        kRecordInExec = 0,  // the execution's m_bottom
        kRecordInBlock = 1, // heads its stack-and-frame block
    };

    int32 m_type;
    ScriptObject* m_self;
    bool m_terminate;   // a state change of m_self ended this activation
    bool m_stackOnPad;  // m_stack (and a FUNCTION frame) lies on the scratch pad
    uint8 m_state;      // m_self's state when the scope was made
    const uint32* pc;   // next instruction
    int32 m_SP;         // top operand slot; -1 empty
    uint32* m_stack;    // GetStackSize slots; null while suspended
    uint8* m_locals;    // arguments and locals, GetInstanceSize bytes of the function
    const Function* m_function;
    uint32 m_padMark;   // the pad's fill level before this scope's allocation
    uint16 m_line;      // line index of the last line marker
    uint8 m_step;       // the debugger's step flag
    uint8 m_record;     // Record: where this record lives
    bool m_plainFrame;  // every argument and local is a plain value: nothing to destroy
    bool m_calling;     // the interpreter left it for a scope it called and comes back to it
    ScriptScope* m_next; // the scope below in its execution (ScriptScopeList)
    // While m_calling: its decoded steps and the g_preparedEpoch they were
    // found under (the interpreter's own bookkeeping).
    const void* m_resumeSteps;
    uint32 m_resumeEpoch;
    // A plain call the fast loop entered: the call site it came from, which
    // knows where its caller goes on (the loop's own bookkeeping); else null.
    const void* m_returnSite;
};

// The record's share of a plain call's block, keeping the operand stack
// behind it 16-byte aligned.
constexpr uint32 kScopeRecordBytes = (uint32(sizeof(ScriptScope)) + 15u) & ~15u;

// The scopes of one execution, the top first: an intrusive list through
// ScriptScope::m_next, so pushing and popping a call allocates nothing.
// size() is kept, not counted.
class ScriptScopeList
{
public:
    class iterator
    {
    public:
        explicit iterator(ScriptScope* at) : m_at(at) {}
        ScriptScope* operator*() const { return m_at; }
        iterator& operator++()
        {
            m_at = m_at->m_next;
            return *this;
        }
        bool operator==(const iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const iterator& other) const { return m_at != other.m_at; }

    private:
        ScriptScope* m_at;
    };

    ScriptScopeList() : m_head(nullptr), m_count(0) {}
    ScriptScopeList(const ScriptScopeList&) = delete;
    ScriptScopeList& operator=(const ScriptScopeList&) = delete;

    bool empty() const { return m_head == nullptr; }
    uint32 size() const { return m_count; }
    // The top scope; null when empty.
    ScriptScope* front() const { return m_head; }
    void push_front(ScriptScope* scope)
    {
        scope->m_next = m_head;
        m_head = scope;
        ++m_count;
    }
    // Unlinks the top scope (nothing when empty); the caller destroys it.
    void pop_front()
    {
        if (!m_head)
            return;
        ScriptScope* top = m_head;
        m_head = top->m_next;
        top->m_next = nullptr;
        --m_count;
    }
    // pop_front for a top scope whose record is freed next: its link is
    // left as it is. The list must not be empty.
    void drop_front()
    {
        m_head = m_head->m_next;
        --m_count;
    }
    iterator begin() const { return iterator(m_head); }
    iterator end() const { return iterator(nullptr); }

private:
    ScriptScope* m_head;
    uint32 m_count;
};

class ScriptExec : public ScriptSequence
{
public:
    enum : int32
    {
        kMaxCallDepth = 100, // nested updates allowed
    };

    // An execution of `function` on `object` with `argc` argument slots laid
    // out as byte code pushes them; `result` receives the return value (null
    // for none). The bottom scope's kind follows the call type. A function
    // without byte code, a prototype or a frame that fits its records makes an
    // execution that is not playing (reported).
    ScriptExec(ScriptObject* object, const Function* function, int32 argc, const uint32* args, void* result);
    // A local sequence: one LOCALSEQUENCE scope copied from `parent`.
    explicit ScriptExec(const ScriptScope& parent);
    // Asserts both lists are empty.
    ~ScriptExec() override;

    void MarkChildren() override;
    const char* GetTypeName() const override { return "ScriptExec"; }
    bool IsPlaying() const override { return !m_scope.empty(); }
    void Stop() override;
    void Update(float dt) override;
    bool IsBlocking() const override { return false; }

    // The top scope's m_terminate (asserts a scope).
    bool IsBranched() const;
    // A call from the top scope of `function` on `object`, taking the
    // arguments (and the result address) from that scope's stack. False when a
    // new scope was pushed or nothing was called; else true unless the calling
    // scope was terminated meanwhile.
    bool Call(ScriptObject* object, const Function* function);
    // Starts the sequence function `function` of `object` as a child sequence,
    // taking its arguments from the top scope's stack.
    void StartSequence(ScriptObject* object, const Function* function);
    // Adds `sequence` at the front of the child list (write barrier).
    void AddChild(ScriptSequence* sequence);

    // Runs the top scope (kivScript/ScriptInterpreter.cpp): true when it
    // finished or was replaced (terminated, called into a new scope), false
    // when the execution suspended or the object cannot run.
    bool Interpret();
    // Ends the whole execution from inside the interpreter after bad byte
    // code: logs `reason` with the function's names and marks every scope
    // terminated, so the update unwinds it.
    void Fault(const char* reason);

    // Stops `sequence` and hands it to the collector now, or after the
    // outermost update in progress.
    static void ReleaseSequence(ScriptSequence* sequence);
    // Releases the deferred sequences when no update is in progress.
    static void FlushDeferredReleases();
    // While held (nested), every release is deferred: used while the
    // collector finalises, when it must not be re-entered.
    static void HoldReleases(bool hold);
    // Logs the run stack to "ScriptCritical".
    static void DumpCallStack();
    // Nested updates in progress.
    static int32 GetCallStackSize() { return s_callStackSize; }
    // The execution whose update is innermost, or null.
    static ScriptExec* GetRunningExec();
    // The execution at `index` of the run stack (0 the outermost, up to
    // GetCallStackSize() - 1); null outside it.
    static ScriptExec* GetRunStackEntry(int32 index);
    // Marks every scope of `object` on the run stack terminated.
    static void TerminateScopesOf(const ScriptObject* object);
    // Frees the run stack and deferred-release arrays (test and shut-down).
    static void ShutdownRunStack();

    ScriptScope* TopScope() const { return m_scope.front(); }

    // For the interpreter's fast loop. PushPlainCall pushes the scope of a
    // plain call of `function` (whose records IsPlainFrame accepted) on
    // `object`; null, with nothing pushed, when memory is out.
    // PopFinishedCall pops and destroys the top scope.
    ScriptScope* PushPlainCall(ScriptObject* object, const Function* function, int32 argc, const uint32* args,
                               void* result);
    void PopFinishedCall();
    float GetWait() const { return m_wait; }

    float m_wait;
    SList<ScriptSequence*> m_seq;
    ScriptScopeList m_scope;

private:
    // Outcomes of the instruction groups of the interpreter.
    enum Outcome : int32
    {
        kContinue = 0, // next instruction
        kDone = 1,     // leave the interpreter answering true
        kSuspend = 2,  // suspend (or answer true when terminated meanwhile)
        kEnter = 3,    // a plain call pushed its scope: run it in the same loop
    };
    int32 ExecuteMove(ScriptScope& scope, uint32 op, uint32 a, uint32 b);
    int32 ExecuteArithmetic(ScriptScope& scope, uint32 op);
    int32 ExecuteControl(ScriptScope& scope, uint32 op, uint32 a, uint32 b);
    // CALLS, CALLSS, CALLM. `site` (may be null) is the call instruction's
    // memory of what it called; with `enter` a plain call that pushes a scope
    // answers kEnter, else it runs the scope at once (RunCalledScope).
    int32 ExecuteCall(ScriptScope& scope, uint32 op, uint32 a, uint32 b, void* site, bool enter);
    // Runs the scopes above `caller` (a plain call just pushed) to their end
    // and answers the caller's outcome (ScriptInterpreterCalls.cpp).
    int32 RunCalledScope(ScriptScope& caller);

    // Builds a scope for a call (any kind but LOCALSEQUENCE). `record` is the
    // record to fill (the execution's m_bottom) or null for a plain call,
    // whose record then heads its stack-and-frame block. Null when the
    // function cannot run (reported) or memory is out.
    static ScriptScope* NewCallScope(int32 kind, ScriptObject* object, const Function* function, int32 argc,
                                     const uint32* args, void* result, ScriptScope* record);
    // NewCallScope for a plain call of a function whose records IsPlainFrame
    // has checked: no checks, no reports.
    static ScriptScope* NewPlainCallScope(ScriptObject* object, const Function* function, int32 argc,
                                          const uint32* args, void* result);
    // Whether NewCallScope would pass `function` (a script function with
    // code) without a report and find every argument and local plain.
    static bool IsPlainFrame(const Function* function);
    static void DestroyScope(ScriptScope* scope);
    bool AllocateStack(ScriptScope* scope);
    void ReleaseStack(ScriptScope* scope);
    // Pops the run stack; frees nothing.
    void LeaveRunStack();

    static int32 s_callStackSize;

    // The record of the bottom scope (the only scope that is not a plain call).
    ScriptScope m_bottom;
};

// Frames and call scopes marked for the collector: the GC-reaching values of
// the function's arguments and locals.
void MarkScopeFrame(const ScriptScope& scope);
} // namespace kiv
