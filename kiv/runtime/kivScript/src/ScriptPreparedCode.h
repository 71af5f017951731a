#pragma once
// The decoded form of a function's byte code that the interpreter's fast
// loop runs (ScriptInterpreterFast.cpp): one step per code word, so that any
// pc (a jump target, a resumed suspension, a local-sequence body) finds its
// step at the same index. A step holds the address of its handler in the fast
// loop and its operands, already decoded and sign-extended; a step the fast
// loop does not run (or whose checks fail there) goes back to
// ScriptExec::Interpret, which runs that instruction from the code words.
//
// Common stack idioms of compiled scripts are fused: the step at the first
// word of such a run does the whole run at once (pushes, operation, store or
// branch) and advances past all of its words, while the steps at the other
// words of the run still do their own single instructions. A fused step is
// made only when every local offset of the run lies inside the frame and a
// branch lands inside the code; at run time it is taken only when the
// transient pushes of the run fit on the operand stack, otherwise the plain
// instruction at its word runs instead. Line markers are never fused.
//
// Instructions are counted without a counter in the loop: every step has an
// order number such that running on from step i to the step at i + words
// always adds the instructions covered, so the number run is a running base
// plus the order number of the current step. Only a taken jump adds to the
// base (its m_delta).

#include "kivScript/ScriptRecords.h"

namespace kiv
{
class ScriptExec;
class ScriptObject;
class ScriptType;
struct ScriptScope;

struct PreparedStep
{
    const void* m_handler; // label in the dispatch loop
    uint32 m_a;            // operand A (decoded); for fused runs their first instruction's operand A
    uint32 m_b;            // operand B, a pushed constant, a jump distance in steps, or a fused operand
    uint32 m_c;            // the opcode, a fused operand (local offset), or for a call step
                           // with a call site the site's distance in bytes from the step
    int32 m_delta;         // jumps and branches: added to the count base when taken; a call
                           // step: its call site's number + 1; RET: its own order number
    uint8 m_words;         // code words covered
    uint8 m_kind;          // StepKind
    int16 m_target;        // fused branch or jump: distance to the target in steps
};
static_assert(sizeof(PreparedStep) == 24, "step layout");

namespace interp
{
// What a step does; the dispatch loop maps each kind to a label. The first
// Opcode::kCount kinds are the plain instructions by opcode.
enum StepKind : uint32
{
    kStepUnknown = 128,   // an opcode above 127: asserted and ends the execution
    kStepNoOperandB,      // a two-word instruction cut off by the end of the code
    kStepEnd,             // the word after the code
    kStepPushConst1,      // PUSHI, PUSHI8: push m_b
    kStepPushConst2,      // PUSH, PUSHC: push m_b
    kStepJump,            // JMP to a target inside the code: m_b steps
    kStepJumpOut,         // JMP outside the code
    kStepJumpFalse,       // JMPF to a target inside the code
    kStepJumpFalseOut,    // JMPF outside the code
    // Fused runs, all of one-word instructions. "L" an operand read from a
    // local (PUSHL32), "K" a constant (PUSHI, PUSHI8). Order within each
    // group: ADDI, SUBI, MULI or LTI, LTEQI, EQI.
    kStepFusedFirst,
    // PUSHLA d; PUSHL32 x; y; op; MOVE32: local d = x op y
    kStepStoreLocalL = kStepFusedFirst,
    kStepStoreLocalK = kStepStoreLocalL + 3,
    // PUSHL32 p; PUSHL32 x; y; op; MOVE32: *p = x op y
    kStepStoreThroughL = kStepStoreLocalK + 3,
    kStepStoreThroughK = kStepStoreThroughL + 3,
    // PUSHLA d; y; MOVE32 and PUSHL32 p; y; MOVE32
    kStepCopyLocalL = kStepStoreThroughK + 3,
    kStepCopyLocalK,
    kStepCopyThroughL,
    kStepCopyThroughK,
    // PUSHL32 x; y; cmp; JMPF t
    kStepBranchL,
    kStepBranchK = kStepBranchL + 3,
    // PUSHL32 x; y; op: push x op y
    kStepPushOpL = kStepBranchK + 3,
    kStepPushOpK = kStepPushOpL + 3,
    // The stores and copies above followed by a JMP inside the code (the end
    // of a loop body), in the same order: the run goes on at the target.
    kStepJumpingFirst = kStepPushOpK + 3,
    kStepKindCount = kStepJumpingFirst + (kStepCopyThroughK + 1 - kStepFusedFirst),
};
static_assert(kStepKindCount <= 256, "kinds fit a byte");

// Counts the decoded forms freed: steps found before a change of this count
// may be gone (a run nested in a native call rebuilt them) and are found anew.
inline uint32 g_preparedEpoch = 0;

// What the fast loop reads besides the steps: the scope running and its
// function's facts. A plain call or return inside the loop switches them to
// the callee or back to the caller.
struct FastRun
{
    uint32* m_stack;
    uint8* m_locals;
    int32 m_stackSize;
    uint32 m_frameSize;
    const uint32* m_code; // line markers are read from the code itself
    const PreparedStep* m_steps;
    ScriptScope* m_scope;
    uint32 m_codeSize;
    ScriptExec* m_exec;
    const ScriptScope* m_entry; // the scope the interpreter answers for: never returned from here
    bool m_canEnter;            // plain calls may be entered in the loop
    uint32 m_stepsEpoch;        // the g_preparedEpoch under which m_steps were found
    // A native call made in the loop: the calling scope's outcome (0 go on, 1
    // done, as ScriptExec's outcomes) when the loop cannot go on after it
    // (the caller was terminated, or the decoded forms changed); else -1.
    int32 m_outcome;
    // Set by a call or return done in the loop: the stack index and count
    // base it goes on with.
    int32 m_nextSp;
    int32 m_nextBase;
};

// Runs the steps from `e` for as long as they are plain pushes, integer
// operations, 32-bit stores, jumps, line markers on an empty stack, fused
// runs, and plain calls and returns whose call sites know everything needed
// (CallSite), and their checks hold; returns the first step it does not run
// (the caller runs that instruction from the code words, with every check
// and report), in the scope `run.m_scope` then names. `sp` is the stack
// index, `base` the count base, both updated. Null when a native call left
// `run.m_outcome` to settle: the scope's pc and stack index are then stored
// and `base` is the whole count. With `e` null it only fills the handler
// labels (FastStepLabels). Never inlined or cloned: the labels it hands out
// must be the addresses of the one copy that runs.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, noclone))
#endif
const PreparedStep* RunFastSteps(FastRun& run, const PreparedStep* e, int32& sp, int32& base);
// The handler labels by step kind, for FindPreparedSteps.
const void* const* FillFastStepLabels();
extern const void* g_fastStepLabels[kStepKindCount];
inline const void* const* FastStepLabels()
{
    return g_fastStepLabels[kStepEnd] ? g_fastStepLabels : FillFastStepLabels();
}

// The steps of `function` run on `self`: kept by the type whose function
// array holds the function (the self object's type or one of its bases),
// built on first use with the handler labels `labels` (kStepKindCount
// entries). A function outside those arrays gets steps of its own in
// `*temporary`, which the caller frees with FreeTemporarySteps. Null when no
// memory could be had. FindPreparedSteps answers from the function found
// last when it can; LookUpPreparedSteps always searches.
const PreparedStep* LookUpPreparedSteps(const ScriptObject* self, const Function* function, const void* const* labels,
                                        PreparedStep** temporary);

// The function found last: a recursion or a loop of calls of one function
// enters it again and again.
struct LastPrepared
{
    const Function* m_function;
    const uint32* m_code;
    uint32 m_size;
    uint32 m_epoch;
    const PreparedStep* m_steps;
};
inline LastPrepared g_lastPrepared = {};

inline const PreparedStep* FindPreparedSteps(const ScriptObject* self, const Function* function,
                                             const void* const* labels, PreparedStep** temporary)
{
    const LastPrepared& last = g_lastPrepared;
    if (function == last.m_function && last.m_epoch == g_preparedEpoch && function->m_code.Data() == last.m_code &&
        function->m_code.Size() == last.m_size)
    {
        *temporary = nullptr;
        return last.m_steps;
    }
    return LookUpPreparedSteps(self, function, labels, temporary);
}
void FreeTemporaryStepsBlock(PreparedStep* steps);
inline void FreeTemporarySteps(PreparedStep* steps)
{
    if (steps)
        FreeTemporaryStepsBlock(steps);
}

// The order numbers of the steps of code of `count` words (count + 1 of them).
inline const int32* StepOrders(const PreparedStep* steps, uint32 count)
{
    return reinterpret_cast<const int32*>(steps + count + 1);
}

// What a call instruction (CALLS, CALLSS, CALLM) found the last time it ran:
// the function its name led to from the receiver's class, and the facts of
// that function a call needs. The lookup depends only on the receiver's class
// (its chain of bases and their function indexes, fixed once linked), so the
// entry holds while the receiver's class is the same and no decoded form has
// been freed since (a freed form may mean a freed class: g_preparedEpoch).
// Only calls that need nothing but these facts are kept; every other call
// takes the full path each time.
struct CallSite
{
    enum Kind : uint8
    {
        kNone = 0,
        kPlain,  // a script function whose frame is all plain values, fitting its records
        kNative, // a native function or event
    };
    const ScriptType* m_type; // the receiver's class; null while empty
    const Function* m_function;
    const PreparedStep* m_steps; // kPlain: the callee's decoded steps, null when it has none of its type's
    uint32 m_epoch;
    uint16 m_argc;
    uint8 m_returns; // 1 when the function returns a value
    uint8 m_kind;
    // kPlain: how the callee's scope is laid out, so entering it needs no
    // look at its records (DescribePlainCall). m_frameWords 0: the frame is
    // built from the records instead.
    uint32 m_blockBytes;   // record, operand stack and frame (at least m_frame's size): one allocation
    uint16 m_stackBytes;   // the operand stack's share, a multiple of 16
    uint16 m_frameWords;   // the frame in words
    uint8 m_argWord;       // the word the first argument goes to; the others follow
    uint8 m_templateWords; // leading frame words taken from m_frame; the rest start 0
    // 1 when the loop enters the callee on the short path: kPlain, with
    // steps and a laid-out frame (m_frameWords not 0).
    uint8 m_laidOut;
    uint8 m_unused;
    uint32 m_frame[8];     // the frame before the result address and the arguments
    // Set when the steps are built: the call step's index and order number,
    // and where and with what facts of its function the caller goes on.
    uint32 m_at;
    int32 m_callOrder;
    uint32 m_resumeAt;
    int32 m_resumeOrder;
    const uint32* m_callerCode;
    const uint32* m_resumePc; // m_callerCode + m_resumeAt: the caller's pc while the callee runs
    uint32 m_callerCodeSize;
    uint32 m_callerStackSize;
    uint32 m_callerInstanceSize;
    // kPlain with m_steps: the order number of the callee's first step, and
    // the callee's facts the loop runs it with, as its record held them
    // when the site was filled.
    int32 m_entryOrder;
    int32 m_enterCount; // m_callOrder + 1 - m_entryOrder: added to the count base on entry
    const uint32* m_code;
    uint32 m_codeSize;
    uint32 m_stackSize;
    uint32 m_instanceSize;
};

// Fills the layout facts of a kPlain `site` for `function` (whose records
// ScriptExec::IsPlainFrame accepted). The template form is used only when it
// builds exactly the frame the records would: every argument a 4-byte value
// in consecutive words, no local or argument sharing a byte with another or
// with the result address, a frame of whole words.
void DescribePlainCall(CallSite& site, const Function* function);

// The call site of `step`, a call step whose m_delta is positive.
inline const CallSite* StepCallSite(const PreparedStep* step)
{
    return reinterpret_cast<const CallSite*>(reinterpret_cast<const uint8*>(step) + step->m_c);
}

// The call site of the step at `index` (a call instruction), or null. The
// sites follow the order numbers; a call step holds its site's number + 1 in
// m_delta.
inline CallSite* CallSiteOf(const PreparedStep* steps, uint32 count, const PreparedStep* step)
{
    if (step->m_delta <= 0)
        return nullptr;
    const int32* orders = StepOrders(steps, count);
    return const_cast<CallSite*>(reinterpret_cast<const CallSite*>(orders + count + 1)) + (step->m_delta - 1);
}
} // namespace interp
} // namespace kiv
