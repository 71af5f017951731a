// The interpreter's control instructions: jumps, calls, sequences, local
// sequences, waits, state changes, type tests and object creation.
//
// A function looked up by name that does not exist (FindFunction reports it)
// cannot be called and its argument count is unknown, so the execution ends
// there. Calls on a null address or object drop exactly the call's operands,
// report once and go on.
#include "ScriptInterpreterImpl.h"
#include "ScriptPreparedCode.h"

#include "ScriptCallTiming.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
using namespace interp;

namespace
{
// Slots a native call on an address takes: its arguments and, when it
// returns a value, the result address below them.
int32 OperandSlots(const Function* function)
{
    const Prototype* prototype = function->GetPrototype();
    return int32(prototype->m_arguments.Size()) + (prototype->m_returnType.GetType() != DataType::VOID ? 1 : 0);
}

const Function* FindIn(const ScriptType* type, uint32 b)
{
    return type ? type->FindFunction(uint16(b & 0xFFFF)) : nullptr;
}
} // namespace

namespace
{
// Plain calls running inside their caller's instruction, all executions
// together: each nests the interpreter on the machine stack (a few hundred
// bytes a level in the shipping build), so the limit bounds the stack that
// script recursion can take to some tens of kilobytes.
int32 s_nestedCalls = 0;
const int32 kMaxNestedCalls = 64;
} // namespace

// A plain call runs to its return inside the caller's call instruction, so
// the caller goes on without leaving the interpreter and entering it again
// through the update loop. The loop is the update's run loop for the scopes
// above the caller, and the caller then resumes exactly as the update would
// resume it: not when it was terminated meanwhile, and not when its object
// can no longer run. Past kMaxNestedCalls levels the call is left to the
// update loop, which bounds the machine stack.
int32 ScriptExec::RunCalledScope(ScriptScope& caller)
{
    if (s_nestedCalls >= kMaxNestedCalls)
        return kDone;
    ++s_nestedCalls;
    bool suspended = false;
    for (ScriptScope* top = m_scope.front(); top && top != &caller; top = m_scope.front())
    {
        if (top->m_terminate)
        {
            m_scope.pop_front();
            DestroyScope(top);
            continue;
        }
        if (!Interpret())
        {
            // Only a bottom scope suspends, never one above a caller; should
            // it happen, the update takes over from here.
            suspended = true;
            break;
        }
        if (m_scope.front() == top)
        {
            m_scope.pop_front();
            DestroyScope(top);
        }
    }
    --s_nestedCalls;
    if (suspended || caller.m_terminate)
        return kDone;
    const ScriptObject* self = caller.m_self;
    if (!self || !self->GetInstance() || self->IsPendingDestroy())
    {
        // As entering the interpreter again would answer: a bottom scope
        // waits, any other scope is skipped.
        return m_scope.size() != 1 || caller.m_type == ScriptScope::FUNCTION ? kDone : kSuspend;
    }
    return kContinue;
}

// The calls. What a call instruction found is kept in its call site, so the
// next call from there on a receiver of the same class skips the lookup by
// name and the checks of the callee's records; it still checks everything
// that depends on the stack. Anything unusual (events, frames with values to
// construct, a short stack, a missing function) takes the full path, which
// checks and reports.
int32 ScriptExec::ExecuteCall(ScriptScope& sc, uint32 op, uint32 a, uint32 b, void* siteMemory, bool enter)
{
    uint32* st = sc.m_stack;
    ScriptObject* object = sc.m_self;
    if (op == Opcode::CALLM)
    {
        KIV_SCRIPT_NEED(1);
        object = static_cast<ScriptObject*>(Ptr(st[sc.m_SP--]));
        if (!object || !object->GetInstance())
        {
            KIV_SCRIPT_NEED(a);
            sc.m_SP -= int32(a);
            ReportNullCall(sc, NameOf(uint16(b & 0xFFFF)));
            return kContinue;
        }
    }
    const ScriptType* receiver = object->GetScriptType();
    CallSite* site = static_cast<CallSite*>(siteMemory);
    const Function* function = nullptr;
    if (site && site->m_type == receiver && site->m_epoch == g_preparedEpoch)
    {
        function = site->m_function;
        const int32 argc = site->m_argc;
        const int32 slots = argc + site->m_returns;
        if (sc.m_SP + 1 >= slots)
        {
            sc.m_SP -= argc;
            const uint32* args = &st[sc.m_SP + 1];
            void* result = nullptr;
            if (site->m_returns)
            {
                result = Ptr(st[sc.m_SP--]);
                if (!result)
                    return kDone; // no call made: the caller ends, as on the full path
            }
            if (site->m_kind == CallSite::kNative)
            {
                if (function->m_nativeFunction)
                {
                    scripttiming::NativeCallSpan span;
                    function->m_nativeFunction(object, argc, const_cast<uint32*>(args), result);
                }
                return sc.m_terminate ? kDone : kContinue;
            }
            if (!PushPlainCall(object, function, argc, args, result))
                KIV_SCRIPT_FAULT("a called function's record is damaged");
            return enter ? kEnter : RunCalledScope(sc);
        }
        // Too few slots: the full path reports it.
    }
    else
    {
        const ScriptType* type = op == Opcode::CALLSS ? receiver->GetSuper() : receiver;
        function = FindIn(type, b);
        if (!function || !function->GetPrototype())
            KIV_SCRIPT_FAULT("a call of a function the class does not have");
        if (site)
        {
            const Prototype* prototype = function->GetPrototype();
            const Prototype::CallType callType = prototype->GetCallType();
            uint8 kind = CallSite::kNone;
            if (prototype->m_arguments.Size() > 0xFFFF)
                kind = CallSite::kNone;
            else if (function->IsNative() && (callType == Prototype::FUNCTION || callType == Prototype::EVENT))
                kind = CallSite::kNative;
            else if (callType == Prototype::FUNCTION && IsPlainFrame(function))
                kind = CallSite::kPlain;
            // The callee's steps, as entering it would find them. Finding
            // them may build decoded forms and free older ones, perhaps the
            // block that holds this site: then the site is left alone.
            const PreparedStep* steps = nullptr;
            const uint32 epoch = g_preparedEpoch;
            if (kind == CallSite::kPlain)
            {
                PreparedStep* temporary = nullptr;
                steps = LookUpPreparedSteps(object, function, FastStepLabels(), &temporary);
                if (temporary)
                {
                    FreeTemporarySteps(temporary);
                    steps = nullptr;
                }
            }
            if (epoch == g_preparedEpoch)
            {
                site->m_type = kind != CallSite::kNone ? receiver : nullptr;
                site->m_function = function;
                site->m_steps = steps;
                site->m_epoch = epoch;
                site->m_argc = uint16(prototype->m_arguments.Size());
                site->m_returns = prototype->m_returnType.GetType() != DataType::VOID ? 1 : 0;
                site->m_kind = kind;
                if (kind == CallSite::kPlain)
                    DescribePlainCall(*site, function);
                site->m_entryOrder = steps ? StepOrders(steps, function->m_code.Size())[0] : 0;
                site->m_enterCount = site->m_callOrder + 1 - site->m_entryOrder;
                site->m_laidOut = kind == CallSite::kPlain && steps && site->m_frameWords != 0 ? 1 : 0;
                site->m_code = function->m_code.Data();
                site->m_codeSize = function->m_code.Size();
                site->m_stackSize = function->GetStackSize();
                site->m_instanceSize = function->GetInstanceSize();
            }
        }
    }
    if (Call(object, function))
        return kContinue;
    // A new scope on top: run it; anything else (no call made) ends the
    // calling function as before.
    if (m_scope.front() == &sc)
        return kDone;
    return enter ? kEnter : RunCalledScope(sc);
}

int32 ScriptExec::ExecuteControl(ScriptScope& sc, uint32 op, uint32 a, uint32 b)
{
    uint32* st = sc.m_stack;
    ScriptObject* self = sc.m_self;
    switch (op)
    {
    case Opcode::JMP:
    case Opcode::JMPF:
    {
        if (op == Opcode::JMPF)
        {
            KIV_SCRIPT_NEED(1);
            if ((st[sc.m_SP--] & 0xFF) != 0)
                return kContinue;
        }
        const int32 distance = int32(a << 8) >> 8;
        const int32 target = int32(sc.pc - sc.m_function->m_code.Data()) + distance;
        if (target < 0 || target >= int32(sc.m_function->m_code.Size()))
            KIV_SCRIPT_FAULT("a jump outside the code");
        sc.pc += distance;
        return kContinue;
    }
    case Opcode::CALLU:
    case Opcode::SSEQU:
    case Opcode::PSEQU:
    {
        const Function* function = static_cast<const Function*>(Ptr(b));
        if (!function || !function->GetPrototype())
            KIV_SCRIPT_FAULT("a native call without its function record");
        KIV_SCRIPT_NEED(1);
        void* address = Ptr(st[sc.m_SP--]);
        const bool isCall = op == Opcode::CALLU;
        const int32 argc = int32(function->GetPrototype()->m_arguments.Size());
        const int32 slots = isCall ? OperandSlots(function) : argc;
        KIV_SCRIPT_NEED(slots);
        if (!address)
        {
            sc.m_SP -= slots;
            ReportNullCall(sc, NameOf(function->GetPrototype()->m_name.str));
            return isCall || op == Opcode::PSEQU ? kContinue : kSuspend;
        }
        sc.m_SP -= argc;
        uint32* args = &st[sc.m_SP + 1];
        KIV_ASSERT_MSG(function->GetFlags() & Function::NATIVE, "function->GetFlags() & Function::NATIVE");
        if (!function->IsNative())
            KIV_SCRIPT_FAULT("a native call of a script function");
        if (isCall)
        {
            void* result = nullptr;
            if (slots > argc)
            {
                result = Ptr(st[sc.m_SP--]);
                if (!result)
                    return kContinue;
            }
            if (function->m_nativeFunction)
            {
                scripttiming::NativeCallSpan span;
                function->m_nativeFunction(static_cast<GCObject*>(address), argc, args, result);
            }
            return sc.m_terminate ? kDone : kContinue;
        }
        scripttiming::NativeCallSpan span;
        ScriptSequence* sequence =
            function->m_nativeSequence ? function->m_nativeSequence(static_cast<GCObject*>(address), argc, args) : nullptr;
        if (sequence)
        {
            sequence->Update(0.0f);
            AddChild(sequence);
        }
        if (op == Opcode::SSEQU)
            return kSuspend;
        return sc.m_terminate ? kDone : kContinue;
    }
    case Opcode::CALLS:
    case Opcode::CALLSS:
    case Opcode::CALLM:
    case Opcode::SSEQS:
    case Opcode::SSEQSS:
    case Opcode::SSEQM:
    case Opcode::PSEQS:
    case Opcode::PSEQSS:
    case Opcode::PSEQM:
    {
        const bool isCall = op == Opcode::CALLS || op == Opcode::CALLSS || op == Opcode::CALLM;
        if (isCall)
            return ExecuteCall(sc, op, a, b, nullptr, false);
        const bool serial = op == Opcode::SSEQS || op == Opcode::SSEQSS || op == Opcode::SSEQM;
        ScriptObject* object = self;
        const ScriptType* type = self->GetScriptType();
        if (op == Opcode::CALLSS || op == Opcode::SSEQSS || op == Opcode::PSEQSS)
        {
            type = type->GetSuper();
        }
        else if (op == Opcode::CALLM || op == Opcode::SSEQM || op == Opcode::PSEQM)
        {
            KIV_SCRIPT_NEED(1);
            object = static_cast<ScriptObject*>(Ptr(st[sc.m_SP--]));
            if (!object || !object->GetInstance())
            {
                KIV_SCRIPT_NEED(a);
                sc.m_SP -= int32(a);
                ReportNullCall(sc, NameOf(uint16(b & 0xFFFF)));
                return serial ? kSuspend : kContinue;
            }
            type = object->GetScriptType();
        }
        const Function* function = FindIn(type, b);
        if (!function || !function->GetPrototype())
            KIV_SCRIPT_FAULT("a call of a function the class does not have");
        if (!KIV_VERIFY(function->GetPrototype()->GetCallType() == Prototype::SEQUENCE))
            KIV_SCRIPT_FAULT("a sequence start of a function that is no sequence");
        StartSequence(object, function);
        if (serial)
            return kSuspend;
        return sc.m_terminate ? kDone : kContinue;
    }
    case Opcode::START:
    {
        const Function* function = FindIn(self->GetScriptType()->GetSuper(), b);
        if (function && function->GetPrototype())
        {
            if (!KIV_VERIFY(function->GetPrototype()->GetCallType() == Prototype::SEQUENCE))
                KIV_SCRIPT_FAULT("a sequence start of a function that is no sequence");
            StartSequence(self, function);
        }
        if (a == 0)
            return kSuspend;
        return sc.m_terminate ? kDone : kContinue;
    }
    case Opcode::TSSTART:
    case Opcode::TPSTART:
    {
        // The body shares this scope's frame: only a bottom scope whose frame
        // outlives the update may start one.
        if (m_scope.size() != 1 || sc.m_type == ScriptScope::FUNCTION)
            KIV_SCRIPT_FAULT("a local sequence inside a plain call");
        const int32 bodyEnd = int32(sc.pc - sc.m_function->m_code.Data()) + int32(a);
        if (bodyEnd > int32(sc.m_function->m_code.Size()))
            KIV_SCRIPT_FAULT("a local sequence body beyond the code");
        if (sc.m_SP != -1)
            KIV_SCRIPT_FAULT("a local sequence started with operands on the stack");
        ScriptExec* exec = KIV_NEW(ScriptExec, ScriptMemTags::Script(), sc);
        if (exec)
        {
            AddChild(exec);
            exec->Update(0.0f);
        }
        sc.pc += a;
        if (op == Opcode::TSSTART)
            return kSuspend;
        return sc.m_terminate ? kDone : kContinue;
    }
    case Opcode::TEND:
        if (m_seq.empty())
            return kDone;
        --sc.pc;
        return kSuspend;
    case Opcode::RET:
        return kDone;
    case Opcode::SLEEP:
        return kSuspend;
    case Opcode::STATE:
    {
        KIV_SCRIPT_NEED(1);
        const uint8 state = uint8(st[sc.m_SP--] & 0xFF);
        self->GotoState(state);
        return kDone;
    }
    case Opcode::ISTYPE:
    {
        KIV_SCRIPT_NEED(1);
        const ScriptType* wanted = static_cast<const ScriptType*>(Ptr(b));
        const ScriptObject* object = static_cast<const ScriptObject*>(Ptr(st[sc.m_SP]));
        bool match = false;
        for (const ScriptType* t = object ? object->GetScriptType() : nullptr; t && wanted; t = t->GetSuper())
            match = match || t == wanted;
        if (!match)
            st[sc.m_SP] = 0;
        return kContinue;
    }
    case Opcode::NEW:
    {
        ScriptType* type = static_cast<ScriptType*>(Ptr(b));
        KIV_ASSERT_MSG(type, "script");
        if (sc.m_SP + 1 >= int32(sc.m_function->GetStackSize()))
            KIV_SCRIPT_FAULT("operand stack overflow");
        ScriptObject* object = nullptr;
        {
            scripttiming::NativeCallSpan span;
            object = type ? type->CreateObject(nullptr) : nullptr;
            if (object)
                object->StartObject();
        }
        KIV_SCRIPT_PUSH(Word(object));
        return kContinue;
    }
    case Opcode::WAIT:
    {
        KIV_SCRIPT_NEED(1);
        m_wait += AsFloat(st[sc.m_SP--]);
        return m_wait > 0.0f ? kSuspend : kContinue;
    }
    default:
        KIV_SCRIPT_FAULT("unknown opcode");
    }
}
} // namespace kiv
