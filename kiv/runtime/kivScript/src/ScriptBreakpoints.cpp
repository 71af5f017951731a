// Planting breakpoint ids in line markers. The walk steps over operand B of
// two-word instructions so that an immediate that happens to look like a line
// marker is never rewritten.
#include "kivScript/ScriptInterpreter.h"

#include "kivScript/Opcodes.h"
#include "kivScript/ScriptRecords.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
bool InstallBreakpoint(Function* function, uint8 id, uint16 line)
{
    if (!function || function->IsNative() || !function->GetPrototype())
        return false;
    const uint32 log = ScriptTraceLogs::Debugger().GetIndex();
    uint32* code = function->m_code.Data();
    const uint32 size = function->m_code.Size();
    TraceLogPrintf(log, "Installing Breakpoint in code for function %s(%08x) at %08x.",
                   Symbol(function->GetPrototype()->m_name.str).c_str(), unsigned(uintptr_t(function)),
                   unsigned(uintptr_t(code)));
    for (uint32 i = 0; i < size; ++i)
    {
        const uint32 op = code[i] >> 24;
        if (op == Opcode::NOP && uint16(code[i] & 0xFFFF) == line)
        {
            code[i] = (code[i] & 0xFF00FFFFu) | (uint32(id) << 16);
            TraceLogPrintf(log, "   BPID %02x installed at Line Index %d => %08x:%08x", unsigned(id), int(line),
                           unsigned(uintptr_t(&code[i])), unsigned(code[i]));
            return true;
        }
        if (op < Opcode::kCount && kOpcodeTable[op].m_operandB != kOperandBNone)
            ++i;
    }
    return false;
}

bool InstallBreakpointInType(ScriptType* type, uint8 id, uint16 line)
{
    if (!type)
        return false;
    bool any = false;
    for (Function& function : type->GetFunctions())
    {
        if (InstallBreakpoint(&function, id, line))
            any = true;
        else
            TraceLogPrintf(ScriptTraceLogs::Debugger().GetIndex(), "    Not installed.");
    }
    return any;
}

void RemoveBreakpointInType(ScriptType* type, uint16 line)
{
    if (!type)
        return;
    for (Function& function : type->GetFunctions())
        if (InstallBreakpoint(&function, 0, line))
            return;
}
} // namespace kiv
