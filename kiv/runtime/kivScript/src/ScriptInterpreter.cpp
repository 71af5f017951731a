// The byte-code interpreter: runs the top scope of an execution from its pc
// until it finishes, calls into a new scope, changes state or suspends. This
// file holds the dispatch loop, the instructions that read data and the
// commonest stores, arithmetic and jumps; the other moves and arithmetic are
// in ScriptInterpreterOps.cpp, calls, sequences and the other control
// instructions in ScriptInterpreterCalls.cpp.
//
// Byte code may come from files, so nothing in it is trusted: every operand
// that addresses the frame, the instance data or the operand stack, every
// jump and every opcode is checked against the records in every build. A
// failed check ends the execution with a logged reason (ScriptExec::Fault)
// instead of touching storage outside its bounds. Addresses that byte code
// computes at run time (the T, D and DREF forms) cannot be checked; null ones
// read 0 and write nothing.
//
// Most instructions run in the fast loop (ScriptInterpreterFast.cpp) on the
// function's decoded steps (ScriptPreparedCode.h), which also fuses common
// runs of instructions. Whatever the fast loop does not run, or whose checks
// do not hold there, is handed back to the loop below, which runs that one
// instruction from the code words with every check and report; so faults,
// assertions and their messages are the same whichever loop meets them.
#include "ScriptInterpreterImpl.h"
#include "ScriptPreparedCode.h"

#include "kivScript/DebugManager.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptSymbol.h"
#include "kivScript/ScriptType.h"
#include "kivScript/ScriptVuvStructRef.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"

namespace kiv
{
using namespace interp;

namespace
{
// Times the interpreter and counts the instructions it runs; the count is
// added once when the interpreter leaves.
class ByteCodeTimer
{
public:
    ByteCodeTimer() : m_record(ScriptTimers::ByteCode()), m_count(0) { m_record.Start(); }
    ~ByteCodeTimer()
    {
        m_record.AddCount(m_count);
        m_record.Stop();
    }
    ByteCodeTimer(const ByteCodeTimer&) = delete;
    ByteCodeTimer& operator=(const ByteCodeTimer&) = delete;

    DebugTimeRecord& m_record;
    int32 m_count;
};

// Bytes read by the load forms 8, 16, 32, address, reference (in that order).
const uint32 kLoadBytes[5] = {1, 2, 4, 1, 4};

// The instructions the loop below hands to a grouped handler, by opcode.
enum Group : uint8
{
    kGroupNone = 0, // run in the loop itself
    kGroupMove,     // ExecuteMove
    kGroupArith,    // ExecuteArithmetic
    kGroupControl,  // ExecuteControl
};

constexpr uint8 GroupOf(uint32 op)
{
    switch (op)
    {
    case Opcode::ADDI:
    case Opcode::SUBI:
    case Opcode::LTI:
    case Opcode::LTEQI:
    case Opcode::EQI:
    case Opcode::MOVE32:
    case Opcode::JMP:
    case Opcode::JMPF:
        return kGroupNone;
    default:
        break;
    }
    if (op >= Opcode::MOVE8 && (op <= Opcode::MOVEAT || op == Opcode::MOVEP))
        return kGroupMove;
    if (op >= Opcode::NEGI && op < Opcode::JMP)
        return kGroupArith;
    if (op > Opcode::JMPF && op < Opcode::PUSHD8)
        return kGroupControl;
    return kGroupNone;
}

struct GroupTable
{
    uint8 m_groups[Opcode::kCount];
    constexpr GroupTable() : m_groups()
    {
        for (uint32 op = 0; op < Opcode::kCount; ++op)
            m_groups[op] = GroupOf(op);
    }
    constexpr uint8 operator[](uint32 op) const { return m_groups[op]; }
};
constexpr GroupTable kGroups;
static_assert(kGroups[Opcode::MOVE8] == kGroupMove && kGroups[Opcode::MOVEP] == kGroupMove &&
                  kGroups[Opcode::MULI] == kGroupArith && kGroups[Opcode::CTOB] == kGroupArith &&
                  kGroups[Opcode::CALLU] == kGroupControl && kGroups[Opcode::WAIT] == kGroupControl &&
                  kGroups[Opcode::PUSHD8] == kGroupNone && kGroups[Opcode::ADDI] == kGroupNone,
              "the groups of the switch below");
} // namespace

const char* interp::NameOf(uint16 id)
{
    return id ? Symbol(id).c_str() : "";
}

void interp::ReportNullCall(const ScriptScope& scope, const char* called)
{
    const ScriptType* type = scope.m_self ? scope.m_self->GetScriptType() : nullptr;
    const char* package = type && type->GetStreamData()->m_packageText ? type->GetStreamData()->m_packageText : "";
    const char* name = type && type->GetStreamData()->m_nameText ? type->GetStreamData()->m_nameText : "";
    const char* function =
        scope.m_function && scope.m_function->GetPrototype() ? NameOf(scope.m_function->GetPrototype()->m_name.str) : "";
    KIV_ASSERTF(false,
                "A variable in script [%s/%s] function [%s] has a null value! The function call [%s] will be ignored.",
                package, name, function, called);
    (void)package;
    (void)name;
    (void)function;
    (void)called;
}

namespace
{
constexpr bool IsCallOp(uint32 op)
{
    return op == Opcode::CALLS || op == Opcode::CALLSS || op == Opcode::CALLM;
}

// Whether an object can run code (Interpret's first check).
inline bool CanRun(const ScriptObject* self)
{
    return self && self->GetInstance() && !self->IsPendingDestroy();
}
} // namespace

// Plain calls are entered in the same loop: the caller's scope is left
// marked m_calling with its decoded steps, the callee runs, and when it is
// done it is popped and the caller goes on, exactly as if the update's run
// loop had run the callee and entered the interpreter again for the caller.
// So a call chain of any depth takes one machine frame. Only the scope this
// call was entered for (the entry) answers to the caller of Interpret; the
// scopes above it are run to their end here, as the update would run them.
bool ScriptExec::Interpret()
{
    ScriptScope* const entry = TopScope();
    if (!entry)
        return true;
    if (!CanRun(entry->m_self))
    {
        // Such an object runs nothing. A plain call on it cannot stay
        // suspended (its frame lives only for this update): it is skipped
        // and its caller goes on.
        if (m_scope.size() != 1 || entry->m_type == ScriptScope::FUNCTION)
            return true;
        return false;
    }
    entry->m_calling = false;
    const void* const* labels = FastStepLabels();
    // The scope running and what the loop reads of it.
    ScriptScope* cur = nullptr;
    ScriptObject* self = nullptr;
    const Function* fn = nullptr;
    const uint32* code = nullptr;
    int32 codeSize = 0;
    int32 stackSize = 0;
    uint32* st = nullptr;
    uint8* locals = nullptr;
    uint32 frameSize = 0;
    PreparedStep* temporary = nullptr;
    const PreparedStep* steps = nullptr;
    uint32 epoch = 0;
    FastRun run = {};
    // Frees the temporary steps of a function outside its types' arrays.
    struct TemporarySteps
    {
        PreparedStep*& m_steps;
        ~TemporarySteps() { FreeTemporarySteps(m_steps); }
    } ownTemporary{temporary};

    // Makes `scope` the one running; `resume`: it was left for a call and
    // kept its steps. False (reported, the execution ends) when it cannot run.
    auto load = [&](ScriptScope* scope, bool resume) -> bool {
        FreeTemporarySteps(temporary);
        temporary = nullptr;
        cur = scope;
        self = scope->m_self;
        fn = scope->m_function;
        code = fn->m_code.Data();
        codeSize = int32(fn->m_code.Size());
        stackSize = int32(fn->GetStackSize());
        st = scope->m_stack;
        locals = scope->m_locals;
        frameSize = fn->GetInstanceSize();
        if (!code || !st)
        {
            Fault("no code or operand stack");
            return false;
        }
        if (resume && scope->m_resumeEpoch == g_preparedEpoch)
            steps = static_cast<const PreparedStep*>(scope->m_resumeSteps);
        else
            steps = FindPreparedSteps(self, fn, labels, &temporary);
        epoch = g_preparedEpoch;
        if (!steps)
        {
            Fault("no memory for the decoded code");
            return false;
        }
        run = FastRun{st, locals, stackSize, frameSize, code, steps, scope, uint32(codeSize),
                      this, entry, false, epoch, -1, -1, 0};
        return true;
    };
    if (!load(entry, false))
        return true;
    ByteCodeTimer timer;
    // What an instruction's outcome means for `sc`: -1 go on, else the answer
    // (0 or 1) that Interpret would give for it.
    auto settle = [&](ScriptScope& sc, int32 outcome) -> int32 {
        if (outcome == kDone)
            return 1;
        if (outcome != kSuspend)
            return -1;
        if (sc.m_terminate)
            return 1;
        // Only the bottom scope of an event, sequence or local sequence may
        // wait; its frame outlives the update, a plain call's does not.
        if (m_scope.size() != 1 || sc.m_type == ScriptScope::FUNCTION)
        {
            Fault("a plain function cannot wait");
            return 1;
        }
        return 0;
    };
    // Goes on with the top scope after the one running was done or made a
    // call: pops terminated scopes above the entry, resumes a caller as its
    // call instruction would (not when terminated meanwhile, nor when its
    // object can no longer run) or starts a scope as Interpret would.
    // Answers -1 to run `cur`, else `cur`'s answer.
    auto takeTop = [&]() -> int32 {
        for (;;)
        {
            ScriptScope* top = m_scope.front();
            if (!top)
            {
                cur = entry; // (cannot happen: the entry is below)
                return 1;
            }
            if (top != entry && top->m_terminate)
            {
                m_scope.pop_front();
                DestroyScope(top);
                continue;
            }
            if (top->m_calling)
            {
                top->m_calling = false;
                int32 outcome = kContinue;
                if (top->m_terminate)
                    outcome = kDone;
                else if (!CanRun(top->m_self))
                    outcome = m_scope.size() != 1 || top->m_type == ScriptScope::FUNCTION ? kDone : kSuspend;
                if (outcome != kContinue)
                {
                    // Ended or waiting: it runs nothing more now, so its
                    // decoded code is not looked up (nor rebuilt) for it.
                    cur = top;
                    return settle(*top, outcome);
                }
                if (!load(top, true))
                    return 1;
                return -1;
            }
            if (!CanRun(top->m_self))
            {
                cur = top;
                return m_scope.size() != 1 || top->m_type == ScriptScope::FUNCTION ? 1 : 0;
            }
            return load(top, false) ? -1 : 1;
        }
    };
    // `answer` for `cur` (-1: go on): the final answer when `cur` is the
    // entry; otherwise `cur` is done, popped when still on top, and the loop
    // goes on below it. Answers -1 to run `cur`, else Interpret's answer.
    auto leave = [&](int32 answer) -> int32 {
        for (;;)
        {
            if (answer < 0 || cur == entry)
                return answer;
            // A scope above the entry never waits; should one, the entry
            // ends here and the update takes over, as nested runs did.
            if (answer == 0)
                return 1;
            if (m_scope.front() == cur)
            {
                m_scope.pop_front();
                DestroyScope(cur);
            }
            FreeTemporarySteps(temporary);
            temporary = nullptr;
            answer = takeTop();
        }
    };
    // A call pushed a scope: leave `cur` for it.
    auto enter = [&]() -> int32 {
        cur->m_calling = true;
        cur->m_resumeSteps = steps;
        cur->m_resumeEpoch = epoch;
        return leave(takeTop());
    };

    for (;;)
    {
        ScriptScope& sc = *cur;
        // The fast loop runs what it can; the instruction it stops at runs
        // below from the code words.
        const int32 at = int32(sc.pc - code);
        if (at >= 0 && at < codeSize && sc.m_SP >= -1 && sc.m_SP < stackSize)
        {
            if (epoch != g_preparedEpoch && !temporary)
            {
                // A nested run rebuilt the decoded forms: ours may be gone.
                steps = FindPreparedSteps(self, fn, labels, &temporary);
                epoch = g_preparedEpoch;
                if (!steps)
                {
                    Fault("no memory for the decoded code");
                    return true;
                }
                run.m_steps = steps;
                run.m_stepsEpoch = epoch;
            }
            int32 sp = sc.m_SP;
            int32 base = timer.m_count - StepOrders(steps, uint32(codeSize))[at];
            // Calls entered in the loop need steps that outlive the scope.
            run.m_canEnter = temporary == nullptr;
            const PreparedStep* stop = RunFastSteps(run, steps + at, sp, base);
            if (run.m_scope != cur || !stop)
            {
                // The loop entered calls or returned from them: it stopped
                // in another scope, whose steps are of the current epoch.
                cur = run.m_scope;
                self = cur->m_self;
                fn = cur->m_function;
                code = run.m_code;
                codeSize = int32(run.m_codeSize);
                stackSize = run.m_stackSize;
                st = run.m_stack;
                locals = run.m_locals;
                frameSize = run.m_frameSize;
                steps = run.m_steps;
                epoch = run.m_stepsEpoch;
            }
            ScriptScope& fs = *cur;
            if (!stop)
            {
                // A native call in the loop left the scope's outcome.
                timer.m_count = base;
                const int32 outcome = run.m_outcome != 0 ? kDone : kContinue;
                run.m_outcome = -1;
                const int32 answer = leave(settle(fs, outcome));
                if (answer >= 0)
                    return answer != 0;
                continue;
            }
            const int32 index = int32(stop - steps);
            timer.m_count = base + StepOrders(steps, uint32(codeSize))[index];
            fs.pc = code + index;
            fs.m_SP = sp;
            // The grouped instructions go straight to their handlers with the
            // operands their step holds: opcode, operand B and the stack were
            // checked as the code below would check them.
            const uint32 kind = stop->m_kind;
            const uint32 group = kind < Opcode::kCount ? uint32(kGroups[kind]) : uint32(kGroupNone);
            if (group != kGroupNone)
            {
                ++timer.m_count;
                fs.pc += stop->m_words;
                int32 outcome;
                if (group == kGroupMove)
                    outcome = ExecuteMove(fs, kind, stop->m_a, stop->m_b);
                else if (group == kGroupArith)
                    outcome = ExecuteArithmetic(fs, kind);
                else if (IsCallOp(kind))
                    outcome = ExecuteCall(fs, kind, stop->m_a, stop->m_b, CallSiteOf(steps, uint32(codeSize), stop),
                                          temporary == nullptr);
                else
                    outcome = ExecuteControl(fs, kind, stop->m_a, stop->m_b);
                const int32 answer = outcome == kEnter ? enter() : leave(settle(fs, outcome));
                if (answer >= 0)
                    return answer != 0;
                continue;
            }
            // On with the instruction from the code words, in the scope the
            // fast loop stopped in.
            if (&fs != &sc)
                continue;
        }

        ++timer.m_count;
        KIV_ASSERT_MSG(sc.m_SP < stackSize, "sp < scope.m_function->GetStackSize()");
        if (sc.m_SP >= stackSize || sc.m_SP < -1)
        {
            Fault("operand stack beyond the function's stack size");
            return true;
        }
        const int32 index = int32(sc.pc - code);
        if (index < 0 || index >= codeSize)
        {
            Fault("the code ends without a return");
            return true;
        }
        const uint32 word = *sc.pc++;
        const uint32 op = word >> 24;
        const uint32 a = word & 0xFFFFFFu;
        uint32 b = 0;
        if (op >= Opcode::kCount)
        {
            KIV_ASSERT_MSG(0, "0");
            Fault("unknown opcode");
            return true;
        }
        if (kOpcodeTable[op].m_operandB != kOperandBNone)
        {
            if (index + 1 >= codeSize)
            {
                Fault("operand B beyond the code");
                return true;
            }
            b = *sc.pc++;
        }
        uint32& s0 = st[sc.m_SP >= 0 ? sc.m_SP : 0];
        int32 outcome = kContinue;

        switch (op)
        {
        case Opcode::NOP:
        {
            if (sc.m_SP != -1)
            {
                const ScriptType::StreamData* d = self->GetScriptType()->GetStreamData();
                KIV_ASSERTF(false,
                            "Script stack corruption in script %s/%s function %s (usually due to bad ActionGraph usage!)",
                            d->m_packageText ? d->m_packageText : "", d->m_nameText ? d->m_nameText : "",
                            fn->GetPrototype() ? NameOf(fn->GetPrototype()->m_name.str) : "");
                (void)d;
            }
            KIV_ASSERT_MSG(!sc.m_terminate, "!scope.m_terminate");
            sc.m_line = uint16(a & 0xFFFF);
            // The debugger's line hook: it may hold the game here until the
            // tool resumes.
            if (DebugManager* debugger = DebugManager::s_pInstance)
                debugger->OnLine(self, fn, locals, a);
            break;
        }
        case Opcode::POP:
            KIV_SCRIPT_NEED(1);
            --sc.m_SP;
            break;
        case Opcode::PUSH:
        case Opcode::PUSHC:
            KIV_SCRIPT_PUSH(b);
            break;
        case Opcode::PUSHI:
            KIV_SCRIPT_PUSH(uint32(int32(a << 8) >> 8));
            break;
        case Opcode::PUSHI8:
            KIV_SCRIPT_PUSH(a & 0xFF);
            break;
        case Opcode::PUSHL8:
        case Opcode::PUSHL16:
        case Opcode::PUSHL32:
        case Opcode::PUSHLA:
        case Opcode::PUSHLR:
        {
            const uint32 bytes = kLoadBytes[op - Opcode::PUSHL8];
            if (a + bytes > frameSize)
                KIV_SCRIPT_FAULT("local variable outside the frame");
            KIV_SCRIPT_PUSH(op == Opcode::PUSHLA ? Word(locals + a) : Load(locals + a, bytes));
            break;
        }
        case Opcode::PUSHS:
            KIV_SCRIPT_PUSH(Word(self));
            break;
        case Opcode::PUSHS8:
        case Opcode::PUSHS16:
        case Opcode::PUSHS32:
        case Opcode::PUSHSA:
        case Opcode::PUSHSR:
        {
            const uint32 bytes = kLoadBytes[op - Opcode::PUSHS8];
            const uint32 selfSize = self->GetScriptType()->GetInstanceSize();
            if (a + bytes > (selfSize ? selfSize : 1u))
                KIV_SCRIPT_FAULT("member outside the instance data");
            uint8* at = self->GetInstance() + a;
            KIV_SCRIPT_PUSH(op == Opcode::PUSHSA ? Word(at) : Load(at, bytes));
            break;
        }
        case Opcode::PUSHM8:
        case Opcode::PUSHM16:
        case Opcode::PUSHM32:
        case Opcode::PUSHMA:
        case Opcode::PUSHMR:
        {
            KIV_SCRIPT_NEED(1);
            const uint32 bytes = kLoadBytes[op - Opcode::PUSHM8];
            const ScriptObject* object = static_cast<const ScriptObject*>(Ptr(s0));
            uint8* instance = object ? object->GetInstance() : nullptr;
            if (!instance)
            {
                s0 = 0;
                break;
            }
            if (a + bytes > object->GetScriptType()->GetInstanceSize())
                KIV_SCRIPT_FAULT("member outside the other object's instance data");
            s0 = op == Opcode::PUSHMA ? Word(instance + a) : Load(instance + a, bytes);
            break;
        }
        case Opcode::PUSHT8:
        case Opcode::PUSHT16:
        case Opcode::PUSHT32:
        case Opcode::PUSHTA:
        case Opcode::PUSHTR:
        {
            KIV_SCRIPT_NEED(1);
            uint8* at = static_cast<uint8*>(Ptr(s0));
            if (at)
                s0 = op == Opcode::PUSHTA ? Word(at + a) : Load(at + a, kLoadBytes[op - Opcode::PUSHT8]);
            break;
        }
        case Opcode::PUSHD8:
        case Opcode::PUSHD16:
        case Opcode::PUSHD32:
        case Opcode::PUSHDA:
        {
            KIV_SCRIPT_NEED(1);
            const ScriptVuvStructRef* ref = static_cast<const ScriptVuvStructRef*>(Ptr(s0));
            const uint8* data = ref ? static_cast<const uint8*>(ref->GetData()) : nullptr;
            if (!data)
                s0 = 0;
            else
                s0 = op == Opcode::PUSHDA ? Word(data + a) : Load(data + a, kLoadBytes[op - Opcode::PUSHD8]);
            break;
        }
        case Opcode::DREF8:
        case Opcode::DREF16:
        case Opcode::DREF32:
        case Opcode::DREFR:
        {
            KIV_SCRIPT_NEED(2);
            const uint32 i = st[sc.m_SP--];
            uint32& s1 = st[sc.m_SP];
            const uint32 bytes = op == Opcode::DREF8 ? 1 : (op == Opcode::DREF16 ? 2 : 4);
            const uint8* at = static_cast<const uint8*>(Ptr(s1));
            s1 = at ? Load(at + i * bytes, bytes) : 0;
            break;
        }
        case Opcode::DREFA:
        {
            KIV_SCRIPT_NEED(2);
            const uint32 i = st[sc.m_SP--];
            uint32& s1 = st[sc.m_SP];
            if (s1)
                s1 = s1 + i * a;
            break;
        }
        case Opcode::DREFD:
        {
            KIV_SCRIPT_NEED(1);
            const ScriptDynArrayImpl* array = static_cast<const ScriptDynArrayImpl*>(Ptr(s0));
            s0 = array ? Word(array->GetData()) : 0;
            KIV_SCRIPT_PUSH(array ? uint32(array->GetSize()) : 0);
            break;
        }
        case Opcode::BOUNDS:
            KIV_SCRIPT_NEED(2);
            if (s0 >= a)
                st[sc.m_SP - 1] = 0;
            break;
        case Opcode::DBOUNDS:
        {
            KIV_SCRIPT_NEED(3);
            const uint32 i = st[sc.m_SP--];
            uint32& count = st[sc.m_SP];
            if (i < count)
            {
                count = i;
            }
            else
            {
                count = 0;
                st[sc.m_SP - 1] = 0;
            }
            break;
        }
        case Opcode::MAP8:
        case Opcode::MAP16:
        case Opcode::MAP32:
        case Opcode::MAPA:
        case Opcode::MAPR:
        case Opcode::MAPG:
        {
            KIV_SCRIPT_NEED(2);
            const char* key = static_cast<const char*>(Ptr(st[sc.m_SP--]));
            uint32& s1 = st[sc.m_SP];
            ScriptMapImpl* map = static_cast<ScriptMapImpl*>(Ptr(s1));
            void* value = nullptr;
            if (map && key)
            {
                // Through a copy of the text: the key may be owned by the map.
                ScriptSymbol copy(key);
                value = op == Opcode::MAPG ? map->FindOrCreate(copy.c_str()) : map->Lookup(copy.c_str());
            }
            if (op == Opcode::MAPA || op == Opcode::MAPG)
                s1 = Word(value);
            else
                s1 = Load(value, kLoadBytes[op - Opcode::MAP8]);
            break;
        }
        case Opcode::IMAP8:
        case Opcode::IMAP16:
        case Opcode::IMAP32:
        case Opcode::IMAPA:
        case Opcode::IMAPR:
        {
            KIV_SCRIPT_NEED(2);
            const int32 position = int32(st[sc.m_SP--]);
            uint32& s1 = st[sc.m_SP];
            ScriptMapImpl* map = static_cast<ScriptMapImpl*>(Ptr(s1));
            void* value = map && position >= 0 ? map->GetValueAt(position) : nullptr;
            s1 = op == Opcode::IMAPA ? Word(value) : Load(value, kLoadBytes[op - Opcode::IMAP8]);
            break;
        }
        // The commonest integer operations, stores and jumps run here rather
        // than through the grouped handlers below: a second dispatch per
        // instruction costs more than the operation itself. Their behaviour
        // matches ExecuteArithmetic, ExecuteMove and ExecuteControl exactly.
        case Opcode::ADDI:
        case Opcode::SUBI:
        case Opcode::LTI:
        case Opcode::LTEQI:
        case Opcode::EQI:
        {
            KIV_SCRIPT_NEED(2);
            const uint32 y = st[sc.m_SP--];
            uint32& x = st[sc.m_SP];
            if (op == Opcode::ADDI)
                x = x + y;
            else if (op == Opcode::SUBI)
                x = x - y;
            else if (op == Opcode::LTI)
                x = Bool(int32(x) < int32(y));
            else if (op == Opcode::LTEQI)
                x = Bool(int32(x) <= int32(y));
            else
                x = Bool(x == y);
            break;
        }
        case Opcode::MOVE32:
        {
            KIV_SCRIPT_NEED(2);
            const uint32 source = st[sc.m_SP--];
            void* dst = Ptr(st[sc.m_SP--]);
            if (dst)
                memcpy(dst, &source, 4);
            break;
        }
        case Opcode::JMP:
        case Opcode::JMPF:
        {
            if (op == Opcode::JMPF)
            {
                KIV_SCRIPT_NEED(1);
                if ((st[sc.m_SP--] & 0xFF) != 0)
                    break;
            }
            const int32 distance = int32(a << 8) >> 8;
            const int32 target = int32(sc.pc - code) + distance;
            if (target < 0 || target >= codeSize)
                KIV_SCRIPT_FAULT("a jump outside the code");
            sc.pc += distance;
            break;
        }
        default:
            if (op <= Opcode::MOVEAT || op == Opcode::MOVEP)
                outcome = ExecuteMove(sc, op, a, b);
            else if (op < Opcode::JMP)
                outcome = ExecuteArithmetic(sc, op);
            else if (IsCallOp(op))
                outcome = ExecuteCall(sc, op, a, b, nullptr, temporary == nullptr);
            else
                outcome = ExecuteControl(sc, op, a, b);
            break;
        }

        const int32 answer = outcome == kEnter ? enter() : leave(settle(sc, outcome));
        if (answer >= 0)
            return answer != 0;
    }
}
} // namespace kiv
