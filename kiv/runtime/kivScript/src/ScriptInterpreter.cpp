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

interp::NativeSpan::NativeSpan()
{
    ScriptTimers::ByteCode().Stop();
}

interp::NativeSpan::~NativeSpan()
{
    ScriptTimers::ByteCode().Start();
}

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

bool ScriptExec::Interpret()
{
    ScriptScope* scope = TopScope();
    if (!scope)
        return true;
    ScriptScope& sc = *scope;
    ScriptObject* self = sc.m_self;
    if (!self || !self->GetInstance() || self->IsPendingDestroy())
    {
        // Such an object runs nothing. A plain call on it cannot stay
        // suspended (its frame lives only for this update): it is skipped
        // and its caller goes on.
        if (m_scope.size() != 1 || sc.m_type == ScriptScope::FUNCTION)
            return true;
        return false;
    }
    const Function* fn = sc.m_function;
    const uint32* code = fn->m_code.Data();
    const int32 codeSize = int32(fn->m_code.Size());
    const int32 stackSize = int32(fn->GetStackSize());
    uint32* st = sc.m_stack;
    uint8* locals = sc.m_locals;
    const uint32 frameSize = fn->GetInstanceSize();
    if (!code || !st)
    {
        Fault("no code or operand stack");
        return true;
    }
    const void* const* labels = FastStepLabels();
    PreparedStep* temporary = nullptr;
    const PreparedStep* steps = FindPreparedSteps(self, fn, labels, &temporary);
    uint32 epoch = g_preparedEpoch;
    if (!steps)
    {
        Fault("no memory for the decoded code");
        return true;
    }
    FastRun run = {st, locals, stackSize, frameSize, code, steps, &sc};
    // Frees the temporary steps of a function outside its types' arrays.
    struct TemporarySteps
    {
        PreparedStep*& m_steps;
        ~TemporarySteps() { FreeTemporarySteps(m_steps); }
    } ownTemporary{temporary};
    ByteCodeTimer timer;
    // What an instruction's outcome means: -1 go on, else the answer (0 or 1).
    auto settle = [&](int32 outcome) -> int32 {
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

    for (;;)
    {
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
            }
            const int32* orders = StepOrders(steps, uint32(codeSize));
            int32 sp = sc.m_SP;
            int32 base = timer.m_count - orders[at];
            const PreparedStep* stop = RunFastSteps(run, steps + at, sp, base);
            const int32 index = int32(stop - steps);
            timer.m_count = base + orders[index];
            sc.pc = code + index;
            sc.m_SP = sp;
            // The grouped instructions go straight to their handlers with the
            // operands their step holds: opcode, operand B and the stack were
            // checked as the code below would check them.
            const uint32 kind = stop->m_kind;
            const uint32 group = kind < Opcode::kCount ? uint32(kGroups[kind]) : uint32(kGroupNone);
            if (group != kGroupNone)
            {
                ++timer.m_count;
                sc.pc += stop->m_words;
                int32 outcome;
                if (group == kGroupMove)
                    outcome = ExecuteMove(sc, kind, stop->m_a, stop->m_b);
                else if (group == kGroupArith)
                    outcome = ExecuteArithmetic(sc, kind);
                else
                    outcome = ExecuteControl(sc, kind, stop->m_a, stop->m_b);
                const int32 answer = settle(outcome);
                if (answer >= 0)
                    return answer != 0;
                continue;
            }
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
            else
                outcome = ExecuteControl(sc, op, a, b);
            break;
        }

        const int32 answer = settle(outcome);
        if (answer >= 0)
            return answer != 0;
    }
}
} // namespace kiv
