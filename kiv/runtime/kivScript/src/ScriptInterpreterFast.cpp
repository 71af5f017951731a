// The interpreter's fast loop: the decoded steps of the instructions that
// make up most of compiled scripts (pushes of locals and constants, integer
// operations, 32-bit stores, jumps, line markers), the fused runs of
// ScriptPreparedCode.h, and plain calls and their returns, dispatched by
// computed goto.
//
// It is kept small on purpose: only the step pointer, the stack index and the
// count base are carried from step to step, so they stay in registers. It
// never reports anything: a step whose checks do not hold (a full or empty
// stack, a local outside the frame, a jump outside the code) or that is not
// one of these instructions is handed back to ScriptExec::Interpret, which
// runs it from the code words with every check, fault and assertion.
#include "ScriptPreparedCode.h"

#include "ScriptCallTiming.h"
#include "kivScript/DebugManager.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/ScratchPad.h"

#include <string.h>

// Every handler keeps its own dispatch jump (no merged tails, which make all
// steps share one hard-to-predict indirect jump), and the slot stores stay
// plain stores.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-crossjumping", "no-gcse", "no-tree-slp-vectorize", "no-tree-loop-distribute-patterns")
#endif

namespace kiv
{
const void* interp::g_fastStepLabels[interp::kStepKindCount];

namespace
{
using namespace interp;

const void** const s_labels = interp::g_fastStepLabels;

inline uint32 Load32(const uint8* at)
{
    uint32 v;
    memcpy(&v, at, 4);
    return v;
}

inline void Store32(void* at, uint32 v)
{
    memcpy(at, &v, 4);
}

inline uint32 Word(const void* p)
{
    return uint32(reinterpret_cast<uintptr_t>(p));
}

inline void* Ptr(uint32 slot)
{
    return reinterpret_cast<void*>(uintptr_t(slot));
}

inline bool CanRun(const ScriptObject* object)
{
    return object && object->GetInstance() && !object->IsPendingDestroy();
}

// Where the loop goes on after a call or return: no step when it cannot
// be done here.
struct Switch
{
    const PreparedStep* m_step;
    int32 m_sp;
    int32 m_base;
};

// The start of the scratch pad: a block's offset from it is the pad's fill
// level before the block was taken (the pad is a bump allocator).
const uint8* const s_padBase = static_cast<const uint8*>(ScratchPad::GetBuffer());

inline void StoreWord(uint8* at, uint32 v)
{
    memcpy(at, &v, 4);
}

// ScriptExec::PushPlainCall for a call site that knows its callee's layout
// (CallSite::m_frameWords): the same scope, block and frame, built from the
// site's facts instead of the callee's records.
__attribute__((always_inline)) inline ScriptScope* PushLaidOutCall(ScriptExec* exec, const CallSite* site,
                                                                   ScriptObject* object, const uint32* args,
                                                                   void* result)
{
    scripttiming::StartCallFunc();
    const uint32 bytes = site->m_blockBytes;
    uint8* block = static_cast<uint8*>(ScratchPad::Alloc(bytes));
    bool onPad = true;
    uint32 mark;
    if (__builtin_expect(block != nullptr, 1))
    {
        mark = uint32(block - s_padBase);
    }
    else
    {
        onPad = false;
        mark = ScratchPad::GetMark();
        block = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, ScriptMemTags::Script()));
        if (!block)
        {
            scripttiming::StopCallFunc();
            return nullptr;
        }
    }
    const Function* const fn = site->m_function;
    ScriptScope* const scope = reinterpret_cast<ScriptScope*>(block);
    uint8* const frame = block + kScopeRecordBytes + site->m_stackBytes;
    scope->m_type = ScriptScope::FUNCTION;
    scope->m_self = object;
    scope->m_terminate = false;
    scope->m_stackOnPad = onPad;
    scope->m_state = object->GetState();
    scope->pc = site->m_code;
    scope->m_SP = -1;
    scope->m_stack = reinterpret_cast<uint32*>(block + kScopeRecordBytes);
    scope->m_locals = frame;
    scope->m_function = fn;
    scope->m_padMark = mark;
    scope->m_line = 0;
    scope->m_step = 0;
    scope->m_record = ScriptScope::kRecordInBlock;
    scope->m_plainFrame = true;
    scope->m_calling = false; // m_resumeSteps and m_resumeEpoch are read only while set
    scope->m_returnSite = site;
    // The frame: local defaults from the template, zero beyond it, then the
    // result address and the arguments (which share no byte with a local).
    const uint32 frameWords = site->m_frameWords;
    constexpr uint32 kTemplateWords = uint32(sizeof(site->m_frame) / 4);
    if (__builtin_expect(frameWords <= kTemplateWords, 1))
    {
        // The block holds the whole template: no loop.
        memcpy(frame, site->m_frame, sizeof(site->m_frame));
    }
    else
    {
        const uint32 templateWords = site->m_templateWords;
        uint32 w = 0;
        for (; w < templateWords; ++w)
            StoreWord(frame + 4 * w, site->m_frame[w]);
        for (; w < frameWords; ++w)
            StoreWord(frame + 4 * w, 0);
    }
    if (site->m_returns)
        StoreWord(frame, Word(result));
    uint8* const argAt = frame + 4u * site->m_argWord;
    const uint32 argc = site->m_argc;
    switch (argc)
    {
    case 3:
        StoreWord(argAt + 8, args[2]);
        [[fallthrough]];
    case 2:
        StoreWord(argAt + 4, args[1]);
        [[fallthrough]];
    case 1:
        StoreWord(argAt, args[0]);
        [[fallthrough]];
    case 0:
        break;
    default:
        for (uint32 i = 0; i < argc; ++i)
            StoreWord(argAt + 4 * i, args[i]);
        break;
    }
    scripttiming::StopCallFunc();
    exec->m_scope.push_front(scope);
    return scope;
}

// A scope whose whole memory is its block and whose frame holds nothing to
// destroy: popping it runs no code.
inline bool IsPlainBlock(const ScriptScope* scope)
{
    return scope->m_plainFrame && scope->m_type == ScriptScope::FUNCTION &&
           scope->m_record == ScriptScope::kRecordInBlock;
}

// PopFinishedCall for the top scope `top`, an IsPlainBlock scope.
inline void PopPlainBlock(ScriptExec* exec, ScriptScope* top)
{
    exec->m_scope.drop_front();
    if (top->m_stackOnPad)
        ScratchPad::Pop(top->m_padMark);
    else
        KIV_FREE(Alloc::GetDefaultAllocator(), top);
}

// Makes `scope` the scope the loop runs, with the facts of its function.
inline void SwitchRun(FastRun& run, ScriptScope* scope, uint32 stackSize, uint32 frameSize, const uint32* code,
                      uint32 codeSize, const PreparedStep* steps)
{
    run.m_stepsEpoch = g_preparedEpoch;
    run.m_scope = scope;
    run.m_stack = scope->m_stack;
    run.m_locals = scope->m_locals;
    run.m_stackSize = int32(stackSize);
    run.m_frameSize = frameSize;
    run.m_code = code;
    run.m_codeSize = codeSize;
    run.m_steps = steps;
}

#define KIV_GO_BACK_UNLESS(condition)      \
    if (__builtin_expect(!(condition), 0)) \
        return Switch{nullptr, sp, base}

// A native call from the loop: the calling scope's pc and stack index are
// stored first, as the native may look at them.
__attribute__((always_inline)) inline Switch CallNative(FastRun& run, const PreparedStep* e, const CallSite* site,
                                                         ScriptObject* object, int32 below, void* result, int32 base)
{
    ScriptScope* const caller = run.m_scope;
    uint32* const st = run.m_stack;
    const Function* fn = site->m_function;
    const int32 argc = site->m_argc;
    const int32 at = int32(site->m_at);
    const int32 count = base + site->m_callOrder + 1;
    caller->m_SP = below - site->m_returns;
    caller->pc = run.m_code + at + e->m_words;
    const uint32 epoch = g_preparedEpoch;
    if (fn->m_nativeFunction)
    {
        scripttiming::NativeCallSpan span;
        fn->m_nativeFunction(object, argc, st + below + 1, result);
    }
    if (caller->m_terminate || epoch != g_preparedEpoch)
    {
        // Ended meanwhile, or our steps may be gone: the interpreter
        // settles it from the scope.
        run.m_outcome = caller->m_terminate ? 1 : 0;
        return Switch{nullptr, caller->m_SP, count};
    }
    return Switch{e + e->m_words, caller->m_SP,
                  count - StepOrders(run.m_steps, run.m_codeSize)[at + e->m_words]};
}

// A call whose site knows a plain script function of the receiver's class:
// the callee's scope is pushed and its steps run on here, as the interpreter
// would enter it. Whatever else (no site yet, another class, a short stack,
// a null result address, an object that cannot run) goes back to the
// interpreter at the call, which takes the full path.
__attribute__((noinline)) Switch EnterAnyCall(FastRun& run, const PreparedStep* e, int32 sp, int32 base)
{
    ScriptScope* const caller = run.m_scope;
    const CallSite* const site = CallSiteOf(run.m_steps, run.m_codeSize, e);
    KIV_GO_BACK_UNLESS(site && site->m_epoch == g_preparedEpoch);
    const bool native = site->m_kind == CallSite::kNative;
    KIV_GO_BACK_UNLESS(native || (run.m_canEnter && site->m_kind == CallSite::kPlain && site->m_steps));
    uint32* const st = run.m_stack;
    int32 top = sp;
    ScriptObject* object = caller->m_self;
    if (e->m_kind == Opcode::CALLM)
    {
        KIV_GO_BACK_UNLESS(sp >= 0);
        object = static_cast<ScriptObject*>(Ptr(st[sp]));
        --top;
    }
    // A native is called on any object with instance data; a script function
    // only on one that can run.
    KIV_GO_BACK_UNLESS(object && object->GetInstance() && (native || !object->IsPendingDestroy()) &&
                       site->m_type == object->GetScriptType());
    const int32 argc = site->m_argc;
    const int32 below = top - argc; // the slot under the arguments
    KIV_GO_BACK_UNLESS(below + 1 >= site->m_returns);
    void* result = nullptr;
    if (site->m_returns)
    {
        result = Ptr(st[below]);
        KIV_GO_BACK_UNLESS(result);
    }
    const Function* fn = site->m_function;
    if (native)
        return CallNative(run, e, site, object, below, result, base);
    ScriptScope* const callee = __builtin_expect(site->m_frameWords != 0, 1)
                                    ? PushLaidOutCall(run.m_exec, site, object, st + below + 1, result)
                                    : run.m_exec->PushPlainCall(object, fn, argc, st + below + 1, result);
    KIV_GO_BACK_UNLESS(callee);
    const int32 count = base + site->m_callOrder + 1;
    caller->m_SP = below - site->m_returns;
    caller->pc = run.m_code + site->m_at + e->m_words;
    caller->m_calling = true;
    caller->m_resumeSteps = run.m_steps;
    caller->m_resumeEpoch = g_preparedEpoch;
    SwitchRun(run, callee, site->m_stackSize, site->m_instanceSize, site->m_code, site->m_codeSize, site->m_steps);
    return Switch{run.m_steps, -1, count - site->m_entryOrder};
}
// The return of a callee entered here or by the interpreter, to a caller
// that goes on as its call instruction would let it (not terminated, its
// object still able to run). The entry scope and anything unusual go back,
// and so does a callee whose frame holds values to destroy: their
// destruction may run code that ends the caller or rebuilds its decoded
// code, which the interpreter settles after the pop.
__attribute__((noinline)) Switch ReturnToAnyCaller(FastRun& run, const PreparedStep* e, int32 sp, int32 base)
{
    ScriptScope* const callee = run.m_scope;
    ScriptScope* const caller = callee->m_next;
    // A scope with a return site was entered by the loop: a plain block.
    const CallSite* const back = static_cast<const CallSite*>(callee->m_returnSite);
    KIV_GO_BACK_UNLESS(callee != run.m_entry && (back || IsPlainBlock(callee)) && caller && caller->m_calling &&
                       !caller->m_terminate && caller->m_resumeEpoch == g_preparedEpoch &&
                       run.m_exec->m_scope.front() == callee && CanRun(caller->m_self));
    const int32 count = base + e->m_delta + 1;
    // Entered through a call site of the caller's decoded code (valid while
    // the caller's m_resumeEpoch holds): the site knows where and with what
    // facts the caller goes on.
    if (__builtin_expect(back && caller->pc == back->m_callerCode + back->m_resumeAt && caller->m_SP >= -1 &&
                             caller->m_SP < int32(back->m_callerStackSize),
                         1))
    {
        PopPlainBlock(run.m_exec, callee);
        caller->m_calling = false;
        SwitchRun(run, caller, back->m_callerStackSize, back->m_callerInstanceSize, back->m_callerCode,
                  back->m_callerCodeSize, static_cast<const PreparedStep*>(caller->m_resumeSteps));
        return Switch{run.m_steps + back->m_resumeAt, caller->m_SP, count - back->m_resumeOrder};
    }
    const Function* fn = caller->m_function;
    const int32 at = int32(caller->pc - fn->m_code.Data());
    KIV_GO_BACK_UNLESS(at >= 0 && at <= int32(fn->m_code.Size()) && caller->m_SP >= -1 &&
                       caller->m_SP < int32(fn->GetStackSize()));
    PopPlainBlock(run.m_exec, callee);
    caller->m_calling = false;
    run.m_stepsEpoch = g_preparedEpoch;
    run.m_scope = caller;
    run.m_stack = caller->m_stack;
    run.m_locals = caller->m_locals;
    run.m_stackSize = int32(fn->GetStackSize());
    run.m_frameSize = fn->GetInstanceSize();
    run.m_code = fn->m_code.Data();
    run.m_codeSize = fn->m_code.Size();
    run.m_steps = static_cast<const PreparedStep*>(caller->m_resumeSteps);
    return Switch{run.m_steps + at, caller->m_SP, count - StepOrders(run.m_steps, run.m_codeSize)[at]};
}

// The call of the common kind: a site that knows a laid-out plain script
// function of the receiver's class, whose block the scratch pad holds. Only
// checks that read nothing but the site, the stack and the receiver come
// before the scope is built; anything else takes EnterAnyCall, which
// answers for every call as if this one had not looked.
__attribute__((always_inline)) inline Switch EnterCallHere(FastRun& run, const PreparedStep* e, int32 sp, int32 base)
{
    if (__builtin_expect(e->m_delta <= 0, 0))
        return EnterAnyCall(run, e, sp, base);
    const CallSite* const site = StepCallSite(e);
    if (__builtin_expect(site->m_epoch != g_preparedEpoch, 0))
        return EnterAnyCall(run, e, sp, base);
    ScriptScope* const caller = run.m_scope;
    uint32* const st = run.m_stack;
    if (site->m_kind == CallSite::kNative)
    {
        // As EnterAnyCall would: a native is called on any object with
        // instance data.
        ScriptObject* object = caller->m_self;
        int32 top = sp;
        if (e->m_kind == Opcode::CALLM)
        {
            if (sp < 0)
                return EnterAnyCall(run, e, sp, base);
            object = static_cast<ScriptObject*>(Ptr(st[sp]));
            --top;
        }
        const int32 below = top - int32(site->m_argc);
        const uint32 returns = site->m_returns;
        if (__builtin_expect(!object || !object->GetInstance() || site->m_type != object->GetScriptType() ||
                                 below + 1 < int32(returns) || (returns && !st[below]),
                             0))
            return EnterAnyCall(run, e, sp, base);
        return CallNative(run, e, site, object, below, Ptr(returns ? st[below] : 0), base);
    }
    if (__builtin_expect(!site->m_laidOut || !run.m_canEnter, 0))
        return EnterAnyCall(run, e, sp, base);
    ScriptObject* object = caller->m_self;
    int32 top = sp;
    if (e->m_kind == Opcode::CALLM)
    {
        if (sp < 0)
            return EnterAnyCall(run, e, sp, base);
        object = static_cast<ScriptObject*>(Ptr(st[sp]));
        --top;
    }
    const int32 below = top - int32(site->m_argc); // the slot under the arguments
    const uint32 returns = site->m_returns;
    if (__builtin_expect(!CanRun(object) || site->m_type != object->GetScriptType() || below + 1 < int32(returns) ||
                             (returns && !st[below]),
                         0))
        return EnterAnyCall(run, e, sp, base);
    ScriptScope* const callee =
        PushLaidOutCall(run.m_exec, site, object, st + below + 1, Ptr(returns ? st[below] : 0));
    if (__builtin_expect(!callee, 0))
        return EnterAnyCall(run, e, sp, base);
    // What the caller needs to go on: where, with what on its stack, and
    // with which steps (the interpreter's bookkeeping while it calls).
    caller->m_SP = below - int32(returns);
    caller->pc = site->m_resumePc;
    caller->m_calling = true;
    caller->m_resumeSteps = run.m_steps;
    caller->m_resumeEpoch = g_preparedEpoch;
    SwitchRun(run, callee, site->m_stackSize, site->m_instanceSize, site->m_code, site->m_codeSize, site->m_steps);
    return Switch{site->m_steps, -1, base + site->m_enterCount};
}

// The return from a scope the loop entered (it has a return site) to a
// caller that goes on exactly where the site says; anything else takes
// ReturnToAnyCaller.
__attribute__((always_inline)) inline Switch ReturnHere(FastRun& run, const PreparedStep* e, int32 sp, int32 base)
{
    ScriptScope* const callee = run.m_scope;
    const CallSite* const back = static_cast<const CallSite*>(callee->m_returnSite);
    ScriptScope* const caller = callee->m_next;
    if (__builtin_expect(!back || callee == run.m_entry || !caller || !caller->m_calling || caller->m_terminate ||
                             caller->m_resumeEpoch != g_preparedEpoch || run.m_exec->m_scope.front() != callee ||
                             caller->pc != back->m_resumePc ||
                             uint32(caller->m_SP + 1) > back->m_callerStackSize || !CanRun(caller->m_self),
                         0))
        return ReturnToAnyCaller(run, e, sp, base);
    PopPlainBlock(run.m_exec, callee);
    caller->m_calling = false;
    const PreparedStep* const steps = static_cast<const PreparedStep*>(caller->m_resumeSteps);
    SwitchRun(run, caller, back->m_callerStackSize, back->m_callerInstanceSize, back->m_callerCode,
              back->m_callerCodeSize, steps);
    return Switch{steps + back->m_resumeAt, caller->m_SP, base + e->m_delta + 1 - back->m_resumeOrder};
}

// The loop's side of a call or return: the step to go on at comes back in
// a register and the rest in `run`, rather than a structure in memory.
inline const PreparedStep* GoOn(FastRun& run, const Switch& to)
{
    run.m_nextSp = to.m_sp;
    run.m_nextBase = to.m_base;
    return to.m_step;
}

__attribute__((noinline)) const PreparedStep* EnterCall(FastRun& run, const PreparedStep* e, int32 sp, int32 base)
{
    return GoOn(run, EnterCallHere(run, e, sp, base));
}

__attribute__((noinline)) const PreparedStep* ReturnToCaller(FastRun& run, const PreparedStep* e, int32 sp, int32 base)
{
    return GoOn(run, ReturnHere(run, e, sp, base));
}

#undef KIV_GO_BACK_UNLESS
} // namespace

const PreparedStep* interp::RunFastSteps(FastRun& run, const PreparedStep* e, int32& spInOut, int32& baseInOut)
{
    if (!e)
    {
        for (uint32 k = 0; k < kStepKindCount; ++k)
            s_labels[k] = &&L_LEAVE;
        s_labels[Opcode::NOP] = &&L_NOP;
        s_labels[Opcode::POP] = &&L_POP;
        s_labels[Opcode::PUSHL32] = &&L_PUSHL32;
        s_labels[Opcode::PUSHLR] = &&L_PUSHL32;
        s_labels[Opcode::PUSHLA] = &&L_PUSHLA;
        s_labels[Opcode::ADDI] = &&L_ADDI;
        s_labels[Opcode::SUBI] = &&L_SUBI;
        s_labels[Opcode::MULI] = &&L_MULI;
        s_labels[Opcode::LTI] = &&L_LTI;
        s_labels[Opcode::LTEQI] = &&L_LTEQI;
        s_labels[Opcode::EQI] = &&L_EQI;
        s_labels[Opcode::MOVE32] = &&L_MOVE32;
        s_labels[kStepPushConst1] = &&L_PUSH_CONST1;
        s_labels[kStepPushConst2] = &&L_PUSH_CONST2;
        s_labels[kStepJump] = &&L_JUMP;
        s_labels[kStepJumpFalse] = &&L_JUMP_FALSE;
        s_labels[Opcode::CALLS] = &&L_CALL;
        s_labels[Opcode::CALLSS] = &&L_CALL;
        s_labels[Opcode::CALLM] = &&L_CALL;
        s_labels[Opcode::RET] = &&L_RET;
        const void* const fused[kStepKindCount - kStepFusedFirst] = {
            &&F_STORE_LOCAL_L_ADD, &&F_STORE_LOCAL_L_SUB, &&F_STORE_LOCAL_L_MUL,
            &&F_STORE_LOCAL_K_ADD, &&F_STORE_LOCAL_K_SUB, &&F_STORE_LOCAL_K_MUL,
            &&F_STORE_THROUGH_L_ADD, &&F_STORE_THROUGH_L_SUB, &&F_STORE_THROUGH_L_MUL,
            &&F_STORE_THROUGH_K_ADD, &&F_STORE_THROUGH_K_SUB, &&F_STORE_THROUGH_K_MUL,
            &&F_COPY_LOCAL_L, &&F_COPY_LOCAL_K, &&F_COPY_THROUGH_L, &&F_COPY_THROUGH_K,
            &&F_BRANCH_L_LT, &&F_BRANCH_L_LTEQ, &&F_BRANCH_L_EQ,
            &&F_BRANCH_K_LT, &&F_BRANCH_K_LTEQ, &&F_BRANCH_K_EQ,
            &&F_PUSH_L_ADD, &&F_PUSH_L_SUB, &&F_PUSH_L_MUL,
            &&F_PUSH_K_ADD, &&F_PUSH_K_SUB, &&F_PUSH_K_MUL,
            &&J_STORE_LOCAL_L_ADD, &&J_STORE_LOCAL_L_SUB, &&J_STORE_LOCAL_L_MUL,
            &&J_STORE_LOCAL_K_ADD, &&J_STORE_LOCAL_K_SUB, &&J_STORE_LOCAL_K_MUL,
            &&J_STORE_THROUGH_L_ADD, &&J_STORE_THROUGH_L_SUB, &&J_STORE_THROUGH_L_MUL,
            &&J_STORE_THROUGH_K_ADD, &&J_STORE_THROUGH_K_SUB, &&J_STORE_THROUGH_K_MUL,
            &&J_COPY_LOCAL_L, &&J_COPY_LOCAL_K, &&J_COPY_THROUGH_L, &&J_COPY_THROUGH_K,
        };
        for (uint32 k = kStepFusedFirst; k < kStepKindCount; ++k)
            s_labels[k] = fused[k - kStepFusedFirst];
        return nullptr;
    }

    int32 sp = spInOut;
    int32 base = baseInOut;
    uint32* st = run.m_stack;
    uint8* locals = run.m_locals;
    const PreparedStep* next = nullptr;

// Pins the step pointer and the stack index to registers at every dispatch:
// the register allocator otherwise tends to keep them in memory, and every
// step would then wait on a store and a reload.
#if defined(__GNUC__) && defined(__i386__)
#define KIV_DISPATCH()                   \
    do                                   \
    {                                    \
        __asm__("" : "+S"(e), "+D"(sp)); \
        goto* e->m_handler;              \
    } while (0)
#else
#define KIV_DISPATCH() goto* e->m_handler
#endif
#define KIV_NEXT(words)  \
    do                   \
    {                    \
        e += (words);    \
        KIV_DISPATCH();  \
    } while (0)
#define KIV_IF_NOT(condition) \
    if (__builtin_expect(!(condition), 0)) \
        goto L_LEAVE

    KIV_DISPATCH();

L_LEAVE:
    spInOut = sp;
    baseInOut = base;
    return e;

L_NOP:
{
    ScriptScope& sc = *run.m_scope;
    // With a debugger the line goes through the code-word path, which calls
    // its line hook; without one a line costs this one test.
    KIV_IF_NOT(sp == -1 && !sc.m_terminate && !DebugManager::s_pInstance);
    // Read from the code itself: the debugger writes breakpoint ids there.
    sc.m_line = uint16(run.m_code[e - run.m_steps] & 0xFFFF);
    KIV_NEXT(1);
}
L_POP:
    KIV_IF_NOT(sp >= 0);
    --sp;
    KIV_NEXT(1);
L_PUSH_CONST1:
    KIV_IF_NOT(sp + 1 < run.m_stackSize);
    st[++sp] = e->m_b;
    KIV_NEXT(1);
L_PUSH_CONST2:
    KIV_IF_NOT(sp + 1 < run.m_stackSize);
    st[++sp] = e->m_b;
    KIV_NEXT(2);
L_PUSHL32:
    KIV_IF_NOT(e->m_a + 4 <= run.m_frameSize && sp + 1 < run.m_stackSize);
    st[sp + 1] = Load32(locals + e->m_a);
    ++sp;
    KIV_NEXT(1);
L_PUSHLA:
    KIV_IF_NOT(e->m_a + 1 <= run.m_frameSize && sp + 1 < run.m_stackSize);
    st[++sp] = Word(locals + e->m_a);
    KIV_NEXT(1);

#define KIV_BINARY(label, expr)      \
    label:                           \
    {                                \
        KIV_IF_NOT(sp >= 1);         \
        const uint32 y = st[sp--];   \
        const uint32 x = st[sp];     \
        st[sp] = (expr);             \
        KIV_NEXT(1);                 \
    }
    KIV_BINARY(L_ADDI, x + y)
    KIV_BINARY(L_SUBI, x - y)
    KIV_BINARY(L_MULI, x * y)
    KIV_BINARY(L_LTI, uint32(int32(x) < int32(y)))
    KIV_BINARY(L_LTEQI, uint32(int32(x) <= int32(y)))
    KIV_BINARY(L_EQI, uint32(x == y))
#undef KIV_BINARY

L_MOVE32:
{
    KIV_IF_NOT(sp >= 1);
    const uint32 source = st[sp];
    void* dst = Ptr(st[sp - 1]);
    sp -= 2;
    if (dst)
        Store32(dst, source);
    KIV_NEXT(1);
}
L_JUMP:
    base += e->m_delta;
    KIV_NEXT(int32(e->m_b));
L_JUMP_FALSE:
    KIV_IF_NOT(sp >= 0);
    if ((st[sp--] & 0xFF) != 0)
        KIV_NEXT(1);
    base += e->m_delta;
    KIV_NEXT(int32(e->m_b));

// Calls and returns are done outside (EnterCall, ReturnToCaller), so the
// loop keeps its registers for the steps above.
L_CALL:
    next = EnterCall(run, e, sp, base);
    goto L_SWITCH_SCOPE;
L_RET:
    next = ReturnToCaller(run, e, sp, base);
L_SWITCH_SCOPE:
    if (__builtin_expect(!next, 0))
    {
        if (run.m_outcome < 0)
            goto L_LEAVE;
        spInOut = run.m_nextSp;
        baseInOut = run.m_nextBase;
        return nullptr;
    }
    e = next;
    sp = run.m_nextSp;
    base = run.m_nextBase;
    st = run.m_stack;
    locals = run.m_locals;
    KIV_DISPATCH();

// Fused runs. Each writes the operand slots the plain instructions would
// have written, so the stack reads the same afterwards; when its transient
// pushes do not fit, the plain first instruction runs.
#define KIV_OPERAND_L Load32(locals + e->m_b)
#define KIV_OPERAND_K e->m_b
// The end of a run: on to the next word, or (with `jumps`) to the target of
// the JMP that follows it.
#define KIV_RUN_END(words, jumps)      \
    do                                 \
    {                                  \
        if (jumps)                     \
        {                              \
            base += e->m_delta;        \
            KIV_NEXT(e->m_target);     \
        }                              \
        KIV_NEXT(words);               \
    } while (0)
#define KIV_FUSED_STORE(label, Y, expr, through, jumps)                             \
    label:                                                                          \
    {                                                                               \
        if (sp + 3 >= run.m_stackSize)                                              \
            goto* (through ? &&L_PUSHL32 : &&L_PUSHLA);                             \
        const uint32 x = Load32(locals + e->m_c);                                   \
        const uint32 y = Y;                                                         \
        const uint32 r = (expr);                                                    \
        const uint32 dst = through ? Load32(locals + e->m_a) : Word(locals + e->m_a); \
        st[sp + 1] = dst;                                                           \
        st[sp + 2] = r;                                                             \
        st[sp + 3] = y;                                                             \
        if (dst)                                                                    \
            Store32(Ptr(dst), r);                                                   \
        KIV_RUN_END(5, jumps);                                                      \
    }
    KIV_FUSED_STORE(F_STORE_LOCAL_L_ADD, KIV_OPERAND_L, x + y, false, false)
    KIV_FUSED_STORE(F_STORE_LOCAL_L_SUB, KIV_OPERAND_L, x - y, false, false)
    KIV_FUSED_STORE(F_STORE_LOCAL_L_MUL, KIV_OPERAND_L, x * y, false, false)
    KIV_FUSED_STORE(F_STORE_LOCAL_K_ADD, KIV_OPERAND_K, x + y, false, false)
    KIV_FUSED_STORE(F_STORE_LOCAL_K_SUB, KIV_OPERAND_K, x - y, false, false)
    KIV_FUSED_STORE(F_STORE_LOCAL_K_MUL, KIV_OPERAND_K, x * y, false, false)
    KIV_FUSED_STORE(F_STORE_THROUGH_L_ADD, KIV_OPERAND_L, x + y, true, false)
    KIV_FUSED_STORE(F_STORE_THROUGH_L_SUB, KIV_OPERAND_L, x - y, true, false)
    KIV_FUSED_STORE(F_STORE_THROUGH_L_MUL, KIV_OPERAND_L, x * y, true, false)
    KIV_FUSED_STORE(F_STORE_THROUGH_K_ADD, KIV_OPERAND_K, x + y, true, false)
    KIV_FUSED_STORE(F_STORE_THROUGH_K_SUB, KIV_OPERAND_K, x - y, true, false)
    KIV_FUSED_STORE(F_STORE_THROUGH_K_MUL, KIV_OPERAND_K, x * y, true, false)
    KIV_FUSED_STORE(J_STORE_LOCAL_L_ADD, KIV_OPERAND_L, x + y, false, true)
    KIV_FUSED_STORE(J_STORE_LOCAL_L_SUB, KIV_OPERAND_L, x - y, false, true)
    KIV_FUSED_STORE(J_STORE_LOCAL_L_MUL, KIV_OPERAND_L, x * y, false, true)
    KIV_FUSED_STORE(J_STORE_LOCAL_K_ADD, KIV_OPERAND_K, x + y, false, true)
    KIV_FUSED_STORE(J_STORE_LOCAL_K_SUB, KIV_OPERAND_K, x - y, false, true)
    KIV_FUSED_STORE(J_STORE_LOCAL_K_MUL, KIV_OPERAND_K, x * y, false, true)
    KIV_FUSED_STORE(J_STORE_THROUGH_L_ADD, KIV_OPERAND_L, x + y, true, true)
    KIV_FUSED_STORE(J_STORE_THROUGH_L_SUB, KIV_OPERAND_L, x - y, true, true)
    KIV_FUSED_STORE(J_STORE_THROUGH_L_MUL, KIV_OPERAND_L, x * y, true, true)
    KIV_FUSED_STORE(J_STORE_THROUGH_K_ADD, KIV_OPERAND_K, x + y, true, true)
    KIV_FUSED_STORE(J_STORE_THROUGH_K_SUB, KIV_OPERAND_K, x - y, true, true)
    KIV_FUSED_STORE(J_STORE_THROUGH_K_MUL, KIV_OPERAND_K, x * y, true, true)
#undef KIV_FUSED_STORE

#define KIV_FUSED_COPY(label, Y, through, jumps)                                    \
    label:                                                                          \
    {                                                                               \
        if (sp + 2 >= run.m_stackSize)                                              \
            goto* (through ? &&L_PUSHL32 : &&L_PUSHLA);                             \
        const uint32 v = Y;                                                         \
        const uint32 dst = through ? Load32(locals + e->m_a) : Word(locals + e->m_a); \
        st[sp + 1] = dst;                                                           \
        st[sp + 2] = v;                                                             \
        if (dst)                                                                    \
            Store32(Ptr(dst), v);                                                   \
        KIV_RUN_END(3, jumps);                                                      \
    }
    KIV_FUSED_COPY(F_COPY_LOCAL_L, KIV_OPERAND_L, false, false)
    KIV_FUSED_COPY(F_COPY_LOCAL_K, KIV_OPERAND_K, false, false)
    KIV_FUSED_COPY(F_COPY_THROUGH_L, KIV_OPERAND_L, true, false)
    KIV_FUSED_COPY(F_COPY_THROUGH_K, KIV_OPERAND_K, true, false)
    KIV_FUSED_COPY(J_COPY_LOCAL_L, KIV_OPERAND_L, false, true)
    KIV_FUSED_COPY(J_COPY_LOCAL_K, KIV_OPERAND_K, false, true)
    KIV_FUSED_COPY(J_COPY_THROUGH_L, KIV_OPERAND_L, true, true)
    KIV_FUSED_COPY(J_COPY_THROUGH_K, KIV_OPERAND_K, true, true)
#undef KIV_FUSED_COPY

#define KIV_FUSED_BRANCH(label, Y, expr)                    \
    label:                                                  \
    {                                                       \
        if (sp + 2 >= run.m_stackSize)                      \
            goto L_PUSHL32;                                 \
        const int32 x = int32(Load32(locals + e->m_a));     \
        const int32 y = int32(Y);                           \
        const bool holds = (expr);                          \
        st[sp + 1] = uint32(holds);                         \
        st[sp + 2] = uint32(y);                             \
        if (holds)                                          \
            KIV_NEXT(4);                                    \
        base += e->m_delta;                                 \
        KIV_NEXT(e->m_target);                              \
    }
    KIV_FUSED_BRANCH(F_BRANCH_L_LT, KIV_OPERAND_L, x < y)
    KIV_FUSED_BRANCH(F_BRANCH_L_LTEQ, KIV_OPERAND_L, x <= y)
    KIV_FUSED_BRANCH(F_BRANCH_L_EQ, KIV_OPERAND_L, x == y)
    KIV_FUSED_BRANCH(F_BRANCH_K_LT, KIV_OPERAND_K, x < y)
    KIV_FUSED_BRANCH(F_BRANCH_K_LTEQ, KIV_OPERAND_K, x <= y)
    KIV_FUSED_BRANCH(F_BRANCH_K_EQ, KIV_OPERAND_K, x == y)
#undef KIV_FUSED_BRANCH

#define KIV_FUSED_PUSH(label, Y, expr)                  \
    label:                                              \
    {                                                   \
        if (sp + 2 >= run.m_stackSize)                  \
            goto L_PUSHL32;                             \
        const uint32 x = Load32(locals + e->m_a);       \
        const uint32 y = Y;                             \
        st[sp + 2] = y;                                 \
        st[++sp] = (expr);                              \
        KIV_NEXT(3);                                    \
    }
    KIV_FUSED_PUSH(F_PUSH_L_ADD, KIV_OPERAND_L, x + y)
    KIV_FUSED_PUSH(F_PUSH_L_SUB, KIV_OPERAND_L, x - y)
    KIV_FUSED_PUSH(F_PUSH_L_MUL, KIV_OPERAND_L, x * y)
    KIV_FUSED_PUSH(F_PUSH_K_ADD, KIV_OPERAND_K, x + y)
    KIV_FUSED_PUSH(F_PUSH_K_SUB, KIV_OPERAND_K, x - y)
    KIV_FUSED_PUSH(F_PUSH_K_MUL, KIV_OPERAND_K, x * y)
#undef KIV_FUSED_PUSH
#undef KIV_OPERAND_L
#undef KIV_OPERAND_K
#undef KIV_IF_NOT
#undef KIV_RUN_END
#undef KIV_NEXT
#undef KIV_DISPATCH
}

const void* const* interp::FillFastStepLabels()
{
    int32 sp = 0;
    int32 base = 0;
    FastRun none = {};
    RunFastSteps(none, nullptr, sp, base);
    return s_labels;
}
} // namespace kiv
