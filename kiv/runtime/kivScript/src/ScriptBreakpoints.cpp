// Planting breakpoint ids in line markers. The walk steps over operand B of
// two-word instructions so that an immediate that happens to look like a line
// marker is never rewritten.
#include "kivScript/ScriptInterpreter.h"

#include "kivScript/Opcodes.h"
#include "kivScript/ScriptRecords.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptType.h"
#include "kivSys/TraceLog.h"

#include <cstdio>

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

namespace
{
void BreakpointLineText(char* out, uint32 size, const uint16* lines, uint32 count)
{
    std::snprintf(out, size, "(%d):%d%s", int(count), count ? int(lines[0]) : -1, count > 1 ? ", ..." : "");
}
} // namespace

bool ScriptType::SetBreakpoint(uint8 id, ScriptObject* object, const uint16* lines, uint32 numLines)
{
    char text[500];
    BreakpointLineText(text, sizeof(text), lines, numLines);
    TraceLogPrintf(ScriptTraceLogs::Debugger().GetIndex(), "SetBreakpoint(%02x, %08x, [%s]", unsigned(id),
                   unsigned(uintptr_t(object)), text);
    const bool present = m_breakpoints.FindValue(id) != nullptr;
    bool installed = false;
    if (!present)
    {
        for (uint32 i = 0; i < numLines; ++i)
            if (InstallBreakpointInType(this, id, lines[i]))
                installed = true;
        if (installed)
            m_breakpoints.insert(id, true);
    }
    if (present || installed)
        for (ScriptObject* o : m_objects)
            o->SetLocalBreakpoint(id, object == nullptr || object == o);
    return installed;
}

void ScriptType::ClearBreakpoint(uint8 id, const uint16* lines, uint32 numLines)
{
    char text[500];
    BreakpointLineText(text, sizeof(text), lines, numLines);
    const uint32 log = ScriptTraceLogs::Debugger().GetIndex();
    TraceLogPrintf(log, "ClearBreakpoint(%02x, [%s]", unsigned(id), text);
    auto it = m_breakpoints.find(id);
    if (it == m_breakpoints.end())
    {
        TraceLogPrintf(log, "...This script does not have BPID %02x", unsigned(id));
        return;
    }
    m_breakpoints.erase(it);
    for (uint32 i = 0; i < numLines; ++i)
        RemoveBreakpointInType(this, lines[i]);
    for (ScriptObject* o : m_objects)
        o->RemoveLocalBreakpoint(id);
}
} // namespace kiv
