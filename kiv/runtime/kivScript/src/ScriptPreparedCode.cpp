// Building and keeping the decoded form of functions' byte code (see
// ScriptPreparedCode.h). Decoding happens once per type, when the first of
// its functions runs; the fast loop then never re-reads opcodes, operand-B
// presence or jump ranges, which are fixed by the code words.
#include "ScriptPreparedCode.h"

#include "kivScript/Opcodes.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"

#include <string.h>

namespace kiv
{
// One block per type: the head, a slot per function, then the steps (and
// their order numbers) of every function with byte code.
struct PreparedSlot
{
    const uint32* m_code; // the code words the steps were built from
    uint32 m_size;
    PreparedStep* m_steps; // null for a function without byte code
};

struct PreparedCodeTable
{
    uint32 m_count;      // slots, one per function of the type
    uint32 m_generation; // DiscardPreparedCode's count when built
    PreparedSlot* Slots() { return reinterpret_cast<PreparedSlot*>(this + 1); }
};
static_assert(sizeof(PreparedCodeTable) % alignof(PreparedSlot) == 0, "slots follow the head");
static_assert(sizeof(PreparedSlot) % alignof(PreparedStep) == 0, "steps follow the slots");

namespace
{
using namespace interp;

// Bumped by DiscardPreparedCode: slots built under an older value are rebuilt.
uint32 s_generation = 1;

enum : uint32
{
    kMaxPreparedInheritance = 256, // as the record check: a longer base chain is a loop
};

struct Instruction
{
    uint32 m_op;
    uint32 m_a;
    uint32 m_b;
    uint32 m_words;
    bool m_ok; // inside the code with all its words
};

class StepBuilder
{
public:
    StepBuilder(const Function& function, const void* const* labels, PreparedStep* steps)
        : m_code(function.m_code.Data()), m_count(function.m_code.Size()), m_frame(function.GetInstanceSize()),
          m_stackSize(function.GetStackSize()),
          m_labels(labels), m_steps(steps), m_orders(reinterpret_cast<int32*>(steps + m_count + 1)),
          m_sites(reinterpret_cast<CallSite*>(m_orders + m_count + 1)), m_siteCount(0)
    {
    }

    // Call instructions with their operand B inside the code: each gets a
    // call site (at every word, so a jump into the middle of an instruction
    // finds the same as the plain decoding).
    static bool IsCallSite(const uint32* code, uint32 count, uint32 i)
    {
        const uint32 op = code[i] >> 24;
        return (op == Opcode::CALLS || op == Opcode::CALLSS || op == Opcode::CALLM) && i + 1 < count;
    }
    static uint32 CountCallSites(const Function& function)
    {
        uint32 sites = 0;
        for (uint32 i = 0; i < function.m_code.Size(); ++i)
            sites += IsCallSite(function.m_code.Data(), function.m_code.Size(), i) ? 1u : 0u;
        return sites;
    }

    void Build()
    {
        for (uint32 i = 0; i < m_count; ++i)
            DecodePlain(i);
        PreparedStep& end = m_steps[m_count];
        end = PreparedStep{m_labels[kStepEnd], 0, 0, 0, 0, 1, uint8(kStepEnd), 0};
        // Every step's plain successor lies after it, so one backward pass
        // numbers them all, whatever word a run starts at.
        m_orders[m_count] = 0;
        for (uint32 i = m_count; i-- > 0;)
        {
            const uint32 next = i + m_steps[i].m_words;
            m_orders[i] = (next <= m_count ? m_orders[next] : 0) - 1;
        }
        for (uint32 i = 0; i < m_count; ++i)
        {
            PreparedStep& step = m_steps[i];
            if (step.m_kind == kStepJump || step.m_kind == kStepJumpFalse)
                step.m_delta = m_orders[i] + 1 - m_orders[i + int32(step.m_b)];
            else if (step.m_kind == Opcode::RET)
                step.m_delta = m_orders[i]; // a return counts without a look at the order numbers
        }
        for (uint32 i = 0; i < m_count; ++i)
            Fuse(i);
        for (uint32 i = 0; i < m_count; ++i)
        {
            if (!IsCallSite(m_code, m_count, i))
                continue;
            memset(&m_sites[m_siteCount], 0, sizeof(CallSite));
            CallSite& site = m_sites[m_siteCount];
            site.m_at = i;
            site.m_callOrder = m_orders[i];
            // A call site's instruction has its operand B inside the code.
            site.m_resumeAt = i + m_steps[i].m_words;
            site.m_resumeOrder = m_orders[site.m_resumeAt];
            site.m_callerCode = m_code;
            site.m_resumePc = m_code + site.m_resumeAt;
            site.m_callerCodeSize = m_count;
            site.m_callerStackSize = m_stackSize;
            site.m_callerInstanceSize = m_frame;
            m_steps[i].m_delta = int32(++m_siteCount);
            m_steps[i].m_c = uint32(reinterpret_cast<uint8*>(&site) - reinterpret_cast<uint8*>(&m_steps[i]));
        }
    }

private:
    Instruction At(uint32 i) const
    {
        Instruction in = {0, 0, 0, 1, false};
        if (i >= m_count)
            return in;
        const uint32 word = m_code[i];
        in.m_op = word >> 24;
        in.m_a = word & 0xFFFFFFu;
        if (in.m_op >= Opcode::kCount)
            return in;
        if (kOpcodeTable[in.m_op].m_operandB != kOperandBNone)
        {
            if (i + 1 >= m_count)
                return in;
            in.m_b = m_code[i + 1];
            in.m_words = 2;
        }
        in.m_ok = true;
        return in;
    }

    void DecodePlain(uint32 i)
    {
        const Instruction in = At(i);
        PreparedStep& step = m_steps[i];
        step = PreparedStep{nullptr, in.m_a, in.m_b, in.m_op, 0, uint8(in.m_words), 0, 0};
        uint32 kind = in.m_op;
        if (in.m_op >= Opcode::kCount)
            kind = kStepUnknown;
        else if (!in.m_ok)
            kind = kStepNoOperandB;
        else if (in.m_op == Opcode::PUSHI || in.m_op == Opcode::PUSHI8)
        {
            kind = kStepPushConst1;
            step.m_b = Constant(in);
        }
        else if (in.m_op == Opcode::PUSH || in.m_op == Opcode::PUSHC)
            kind = kStepPushConst2;
        else if (in.m_op == Opcode::JMP || in.m_op == Opcode::JMPF)
        {
            int32 target = 0;
            const bool inside = JumpTarget(i, in, target);
            step.m_b = uint32(target - int32(i));
            if (in.m_op == Opcode::JMP)
                kind = inside ? kStepJump : kStepJumpOut;
            else
                kind = inside ? kStepJumpFalse : kStepJumpFalseOut;
        }
        step.m_handler = m_labels[kind];
        step.m_kind = uint8(kind);
    }

    static uint32 Constant(const Instruction& in)
    {
        if (in.m_op == Opcode::PUSHI)
            return uint32(int32(in.m_a << 8) >> 8);
        if (in.m_op == Opcode::PUSHI8)
            return in.m_a & 0xFF;
        return in.m_b;
    }

    bool JumpTarget(uint32 i, const Instruction& in, int32& target) const
    {
        const int64 t = int64(i) + 1 + (int32(in.m_a << 8) >> 8);
        target = int32(t);
        return t >= 0 && t < int64(m_count);
    }

    // A 32-bit local read that stays inside the frame.
    bool LocalOk(const Instruction& in) const { return in.m_ok && in.m_op == Opcode::PUSHL32 && in.m_a + 4 <= m_frame; }
    // One-word constants only: every fused run then covers a fixed number of
    // words, and its handler advances by a constant rather than by a loaded
    // length that every following step would wait for.
    static bool ConstOk(const Instruction& in)
    {
        return in.m_ok && (in.m_op == Opcode::PUSHI || in.m_op == Opcode::PUSHI8);
    }
    // The operand y of a run: 0 for a local, 1 for a constant, -1 for neither.
    int32 OperandForm(const Instruction& in, uint32& value) const
    {
        if (LocalOk(in))
        {
            value = in.m_a;
            return 0;
        }
        if (ConstOk(in))
        {
            value = Constant(in);
            return 1;
        }
        return -1;
    }
    static int32 ArithIndex(uint32 op)
    {
        return op == Opcode::ADDI ? 0 : op == Opcode::SUBI ? 1 : op == Opcode::MULI ? 2 : -1;
    }
    static int32 CompareIndex(uint32 op)
    {
        return op == Opcode::LTI ? 0 : op == Opcode::LTEQI ? 1 : op == Opcode::EQI ? 2 : -1;
    }

    void Set(uint32 i, uint32 kind, uint32 a, uint32 b, uint32 c, uint32 words)
    {
        m_steps[i] = PreparedStep{m_labels[kind], a, b, c, 0, uint8(words), uint8(kind), 0};
    }

    // A store or copy run at `i` of `instructions` one-word instructions that
    // a JMP inside the code follows becomes one step that also jumps.
    void JoinJump(uint32 i, uint32 kind, uint32 instructions)
    {
        const uint32 jump = i + instructions;
        if (jump >= m_count || m_steps[jump].m_kind != kStepJump)
            return;
        const int32 target = int32(jump) + int32(m_steps[jump].m_b);
        if (target - int32(i) < -32768 || target - int32(i) > 32767)
            return;
        PreparedStep& step = m_steps[i];
        step.m_handler = m_labels[kStepJumpingFirst + (kind - kStepFusedFirst)];
        step.m_kind = uint8(kStepJumpingFirst + (kind - kStepFusedFirst));
        step.m_words = uint8(instructions + 1);
        step.m_target = int16(target - int32(i));
        step.m_delta = m_orders[i] + int32(instructions) + 1 - m_orders[target];
    }

    void Fuse(uint32 i)
    {
        const Instruction first = At(i);
        if (!first.m_ok)
            return;
        const bool toLocal = first.m_op == Opcode::PUSHLA && first.m_a + 4 <= m_frame;
        const bool through = LocalOk(first);
        if (!toLocal && !through)
            return;
        uint32 at = i + first.m_words;
        const Instruction second = At(at);
        at += second.m_words;
        const Instruction third = At(at);
        at += third.m_words;
        const Instruction fourth = At(at);
        at += fourth.m_words;
        const Instruction fifth = At(at);

        // Stores of a computed value: d/p, x, y, op, MOVE32.
        uint32 y = 0;
        const int32 yForm = OperandForm(third, y);
        const int32 arith = fourth.m_ok ? ArithIndex(fourth.m_op) : -1;
        if (LocalOk(second) && yForm >= 0 && arith >= 0 && fifth.m_ok && fifth.m_op == Opcode::MOVE32)
        {
            const uint32 base = toLocal ? (yForm ? kStepStoreLocalK : kStepStoreLocalL)
                                        : (yForm ? kStepStoreThroughK : kStepStoreThroughL);
            Set(i, base + uint32(arith), first.m_a, y, second.m_a, at + fifth.m_words - i);
            JoinJump(i, base + uint32(arith), 5);
            return;
        }
        uint32 value = 0;
        const int32 valueForm = OperandForm(second, value);
        // Compare and branch: x, y, cmp, JMPF.
        const int32 compare = third.m_ok ? CompareIndex(third.m_op) : -1;
        int32 target = 0;
        if (through && valueForm >= 0 && compare >= 0 && fourth.m_ok && fourth.m_op == Opcode::JMPF &&
            JumpTarget(at - fourth.m_words, fourth, target) && target - int32(i) >= -32768 &&
            target - int32(i) <= 32767)
        {
            const uint32 kind = (valueForm ? kStepBranchK : kStepBranchL) + uint32(compare);
            Set(i, kind, first.m_a, value, 0, at - i);
            m_steps[i].m_target = int16(target - int32(i));
            m_steps[i].m_delta = m_orders[i] + 4 - m_orders[target];
            return;
        }
        // Copies: d/p, y, MOVE32.
        if (valueForm >= 0 && third.m_ok && third.m_op == Opcode::MOVE32)
        {
            const uint32 kind = toLocal ? (valueForm ? kStepCopyLocalK : kStepCopyLocalL)
                                        : (valueForm ? kStepCopyThroughK : kStepCopyThroughL);
            Set(i, kind, first.m_a, value, 0, first.m_words + second.m_words + third.m_words);
            JoinJump(i, kind, 3);
            return;
        }
        // Operations pushed: x, y, op.
        const int32 op = third.m_ok ? ArithIndex(third.m_op) : -1;
        if (through && valueForm >= 0 && op >= 0)
        {
            const uint32 kind = (valueForm ? kStepPushOpK : kStepPushOpL) + uint32(op);
            Set(i, kind, first.m_a, value, 0, first.m_words + second.m_words + third.m_words);
        }
    }

    const uint32* m_code;
    uint32 m_count;
    uint32 m_frame;
    uint32 m_stackSize;
    const void* const* m_labels;
    PreparedStep* m_steps;
    int32* m_orders;
    CallSite* m_sites;
    uint32 m_siteCount;
};

bool HasCode(const Function& function)
{
    return !function.IsNative() && function.m_code.Data();
}

// The steps, order numbers and call sites of a function's code.
uint32 StepBytes(const Function& function)
{
    return (function.m_code.Size() + 1) * uint32(sizeof(PreparedStep) + sizeof(int32)) +
           StepBuilder::CountCallSites(function) * uint32(sizeof(CallSite));
}
static_assert(sizeof(PreparedStep) % alignof(CallSite) == 0 && sizeof(int32) % alignof(CallSite) == 0,
              "call sites follow the order numbers");

PreparedStep* BuildSteps(const Function& function, const void* const* labels)
{
    PreparedStep* steps = static_cast<PreparedStep*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), StepBytes(function), ScriptMemTags::Script()));
    if (steps)
        StepBuilder(function, labels, steps).Build();
    return steps;
}

// Decodes every function of `type` at once: one block, built when the first
// of them runs.
PreparedCodeTable* BuildTable(ScriptType* type, const void* const* labels)
{
    ReleasePreparedCode(type);
    const ScriptArray<Function>& functions = type->GetFunctions();
    const uint32 count = functions.Size();
    uint32 bytes = uint32(sizeof(PreparedCodeTable) + count * sizeof(PreparedSlot));
    for (const Function& function : functions)
        if (HasCode(function))
            bytes += StepBytes(function);
    PreparedCodeTable* table = static_cast<PreparedCodeTable*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, ScriptMemTags::Script()));
    if (!table)
        return nullptr;
    table->m_count = count;
    table->m_generation = s_generation;
    uint8* next = reinterpret_cast<uint8*>(table->Slots() + count);
    for (uint32 i = 0; i < count; ++i)
    {
        const Function& function = functions[i];
        PreparedSlot& slot = table->Slots()[i];
        slot.m_code = function.m_code.Data();
        slot.m_size = function.m_code.Size();
        slot.m_steps = nullptr;
        if (!HasCode(function))
            continue;
        slot.m_steps = reinterpret_cast<PreparedStep*>(next);
        next += StepBytes(function);
        StepBuilder(function, labels, slot.m_steps).Build();
    }
    type->m_preparedCode = table;
    return table;
}

struct ByteRange
{
    uint32 m_begin;
    uint32 m_end;
};

bool Overlaps(const ByteRange* ranges, uint32 count, ByteRange r)
{
    for (uint32 i = 0; i < count; ++i)
        if (r.m_begin < ranges[i].m_end && ranges[i].m_begin < r.m_end)
            return true;
    return false;
}
} // namespace

void interp::DescribePlainCall(CallSite& site, const Function* function)
{
    site.m_blockBytes = 0;
    site.m_stackBytes = 0;
    site.m_frameWords = 0;
    site.m_argWord = 0;
    site.m_templateWords = 0;
    site.m_laidOut = 0;
    site.m_unused = 0;
    memset(site.m_frame, 0, sizeof(site.m_frame));
    const Prototype* prototype = function->GetPrototype();
    const uint32 frameSize = function->GetInstanceSize() ? function->GetInstanceSize() : 4u;
    const uint32 stackSize = function->GetStackSize();
    if ((frameSize & 3u) != 0 || frameSize / 4u > 0xFFFFu || stackSize > 0x3FFCu)
        return;
    const uint32 argCount = prototype->m_arguments.Size();
    const uint32 variables = argCount + function->m_locals.Size() + 1;
    if (variables > 64)
        return;
    ByteRange taken[64];
    uint32 count = 0;
    if (prototype->m_returnType.GetType() != DataType::VOID)
        taken[count++] = ByteRange{0, 4};
    const VariableInfo* arguments = prototype->m_arguments.Data();
    const uint32 argBase = argCount ? arguments[0].GetOffset() : 0;
    if ((argBase & 3u) != 0 || argBase / 4u > 0xFFu)
        return;
    for (uint32 i = 0; i < argCount; ++i)
    {
        const ByteRange r = {arguments[i].GetOffset(), arguments[i].GetOffset() + 4};
        if (arguments[i].m_type.GetPlainBytes() != 4 || r.m_begin != argBase + 4 * i || r.m_end > frameSize ||
            Overlaps(taken, count, r))
            return;
        taken[count++] = r;
    }
    uint8 image[sizeof(site.m_frame)] = {};
    for (const VariableInfo& info : function->m_locals)
    {
        const uint32 bytes = info.m_type.GetPlainBytes();
        const ByteRange r = {info.GetOffset(), info.GetOffset() + bytes};
        if (!bytes || r.m_end > frameSize || Overlaps(taken, count, r))
            return;
        taken[count++] = r;
        // The default as the records' copy takes it: all 4 bytes, or the
        // first byte of the data word.
        uint8 value[4];
        memcpy(value, &info.m_default, 4);
        for (uint32 k = 0; k < bytes; ++k)
        {
            if (value[k] == 0)
                continue;
            if (r.m_begin + k >= sizeof(image))
                return; // a non-zero default past what the template holds
            image[r.m_begin + k] = value[k];
        }
    }
    uint32 words = 0;
    for (uint32 w = 0; w < sizeof(image) / 4; ++w)
        if (image[4 * w] | image[4 * w + 1] | image[4 * w + 2] | image[4 * w + 3])
            words = w + 1;
    memcpy(site.m_frame, image, sizeof(image));
    site.m_stackBytes = uint16((stackSize * 4u + 15u) & ~15u);
    // A frame the template covers gets the template's whole size, so it is
    // copied in one go without a loop.
    const uint32 frameBytes = frameSize < sizeof(site.m_frame) ? uint32(sizeof(site.m_frame)) : frameSize;
    site.m_blockBytes = kScopeRecordBytes + site.m_stackBytes + frameBytes;
    site.m_argWord = uint8(argBase / 4u);
    site.m_templateWords = uint8(words);
    site.m_frameWords = uint16(frameSize / 4u);
}

void DiscardPreparedCode()
{
    ++s_generation;
    ++interp::g_preparedEpoch;
}

void ReleasePreparedCode(ScriptType* type)
{
    if (!type)
        return;
    // Counted even for a type that never ran: call sites remember classes by
    // address, and this may be the class going away.
    ++interp::g_preparedEpoch;
    if (!type->m_preparedCode)
        return;
    KIV_FREE(Alloc::GetDefaultAllocator(), type->m_preparedCode);
    type->m_preparedCode = nullptr;
}

const PreparedStep* interp::LookUpPreparedSteps(const ScriptObject* self, const Function* function,
                                                const void* const* labels, PreparedStep** temporary)
{
    *temporary = nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(function);
    uint32 depth = 0;
    for (ScriptType* type = self->GetScriptType(); type && depth < kMaxPreparedInheritance; type = type->GetSuper(), ++depth)
    {
        const ScriptArray<Function>& functions = type->GetFunctions();
        const uintptr_t first = reinterpret_cast<uintptr_t>(functions.Data());
        if (!first || at < first || at >= first + functions.Size() * sizeof(Function))
            continue;
        const uint32 index = uint32((at - first) / sizeof(Function));
        PreparedCodeTable* table = type->m_preparedCode;
        for (int32 attempt = 0; attempt < 2; ++attempt)
        {
            if (table && table->m_generation == s_generation && table->m_count == functions.Size())
            {
                const PreparedSlot& slot = table->Slots()[index];
                if (slot.m_steps && slot.m_code == function->m_code.Data() && slot.m_size == function->m_code.Size())
                {
                    g_lastPrepared = LastPrepared{function, slot.m_code, slot.m_size, g_preparedEpoch, slot.m_steps};
                    return slot.m_steps;
                }
            }
            // Built before the code changed: all of the type again.
            table = BuildTable(type, labels);
            if (!table)
                return nullptr;
        }
        break;
    }
    *temporary = BuildSteps(*function, labels);
    return *temporary;
}

void interp::FreeTemporaryStepsBlock(PreparedStep* steps)
{
    KIV_FREE(Alloc::GetDefaultAllocator(), steps);
}
} // namespace kiv
