// The debugger's dumps for the tool: the trace, the run stack, one object's
// members and the lists of types and objects. Each is built in one buffer
// under the debugger's memory tag, sent as one message and freed.

#include "kivScript/DebugManager.h"

#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRecords.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
const uint32 kStackRecordHead = 28;

uint32 DumpLog()
{
    return ScriptTraceLogs::Debugger().GetIndex();
}

void DumpPut32(uint8* at, uint32 v)
{
    std::memcpy(at, &v, 4);
}

void DumpPut16(uint8* at, uint16 v)
{
    std::memcpy(at, &v, 2);
}

// The text bytes of the variables of `vars` held in `frame` (F bytes).
uint32 DumpTextBytes(const ScriptArray<VariableInfo>& vars, const uint8* frame, uint32 frameSize)
{
    uint32 bytes = 0;
    for (const VariableInfo& v : vars)
        if (v.GetOffset() + 4 <= frameSize)
            bytes += v.m_type.GetStringBytes(frame + v.GetOffset());
    return bytes;
}

void DumpPackTexts(const ScriptArray<VariableInfo>& vars, uint8* copy, uint32 frameSize, char* block,
                   uint32& offset)
{
    for (const VariableInfo& v : vars)
        if (v.GetOffset() + 4 <= frameSize)
            v.m_type.PackString(copy + v.GetOffset(), block, offset);
}

struct ScopeDumpSize
{
    uint32 stack;
    uint32 frame;
    uint32 text;
};

// Visits every scope on the run stack, the innermost execution first and
// within it the top scope first: visit(execution index, scope).
template <class Visit>
void DumpEachScope(Visit&& visit)
{
    for (int32 i = ScriptExec::GetCallStackSize() - 1; i >= 0; --i)
        if (ScriptExec* exec = ScriptExec::GetRunStackEntry(i))
            for (const ScriptScope* scope : exec->m_scope)
                visit(i, *scope);
}

ScopeDumpSize DumpScopeSize(const ScriptScope& scope)
{
    ScopeDumpSize size = {0, 0, 0};
    const Function* fn = scope.m_function;
    if (!fn)
        return size;
    // The stack size in slots is sent as a byte count (the tool reads it so).
    size.stack = scope.m_stack ? fn->GetStackSize() : 0;
    size.frame = scope.m_locals ? fn->GetInstanceSize() : 0;
    if (scope.m_locals)
    {
        if (const Prototype* proto = fn->GetPrototype())
            size.text += DumpTextBytes(proto->m_arguments, scope.m_locals, size.frame);
        size.text += DumpTextBytes(fn->m_locals, scope.m_locals, size.frame);
    }
    return size;
}
} // namespace

void DebugManager::TraceDump(uint32 requestId)
{
    m_traceBuf.requestId = requestId;
    Send(kMsgTraceData, sizeof(m_traceBuf), &m_traceBuf);
}

void DebugManager::StackDump(uint32 requestId)
{
    if (!m_currentScript)
    {
        // Asked for before any stop: nothing to describe. (A request from the
        // tool is not a programming error of the game.)
        TraceLogPrintf(DumpLog(), "Stack Dump requested while no script is stopped; ignored");
        return;
    }
    uint32 records = 0;
    uint64 bytes = 0;
    DumpEachScope([&](int32, const ScriptScope& scope) {
        const ScopeDumpSize size = DumpScopeSize(scope);
        bytes += uint64(size.stack) + size.frame + size.text;
        ++records;
    });
    // Every execution but the outermost counts one more record of 32 bytes
    // that nothing writes (the tool reads the length, not the slack).
    for (int32 i = ScriptExec::GetCallStackSize() - 1; i > 0; --i)
        if (ScriptExec::GetRunStackEntry(i))
        {
            bytes += 32;
            ++records;
        }
    const uint64 total = 16ull + 32ull * records + bytes;
    if (total >= 0xFFFF)
    {
        TraceLogPrintf(DumpLog(), "Stack dump of %u bytes does not fit a message; not sent", unsigned(total));
        return;
    }
    uint8* buffer = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(total), ScriptMemTags::ScriptDebug()));
    if (!buffer)
        return;
    std::memset(buffer, 0, uint32(total));
    DumpPut32(buffer, requestId);
    DumpPut32(buffer + 4, uint32(uintptr_t(m_currentScript)));
    uint32 at = 12;
    uint32 written = 0;
    DumpEachScope([&](int32, const ScriptScope& scope) {
        const ScopeDumpSize s = DumpScopeSize(scope);
        const Function* fn = scope.m_function;
        const Prototype* proto = fn ? fn->GetPrototype() : nullptr;
        uint8* rec = buffer + at;
        DumpPut16(rec, scope.m_line);
        DumpPut16(rec + 2, proto ? proto->m_vtableIndex : 0);
        DumpPut16(rec + 4, fn ? fn->m_state : 0);
        rec[6] = uint8((proto ? proto->m_callType : 0) | (fn && fn->IsNative() ? 0x80 : 0));
        DumpPut32(rec + 8, proto ? FindRid(proto->m_declaringType) : 0);
        DumpPut32(rec + 12, uint32(uintptr_t(scope.m_self)));
        DumpPut32(rec + 16, s.stack);
        DumpPut32(rec + 20, s.frame);
        DumpPut32(rec + 24, s.text);
        uint8* data = rec + kStackRecordHead;
        if (s.stack)
            std::memcpy(data, scope.m_stack, s.stack);
        if (s.frame)
        {
            uint8* frame = data + s.stack;
            std::memcpy(frame, scope.m_locals, s.frame);
            char* block = reinterpret_cast<char*>(frame + s.frame);
            uint32 offset = 0;
            if (proto)
                DumpPackTexts(proto->m_arguments, frame, s.frame, block, offset);
            DumpPackTexts(fn->m_locals, frame, s.frame, block, offset);
        }
        at += kStackRecordHead + s.stack + s.frame + s.text;
        ++written;
    });
    buffer[8] = uint8(written);
    Send(kMsgStackData, uint32(total), buffer);
    KIV_FREE(Alloc::GetDefaultAllocator(), buffer);
}

void DebugManager::InstanceDump(uint32 requestId, uint32 soid)
{
    // Only registered objects: the id comes from the tool and is never
    // dereferenced unless it names a live object.
    ScriptObject** found = soid ? m_objects.FindValue(soid) : nullptr;
    if (!found || !*found)
        return;
    ScriptObject* object = *found;
    const ScriptType* type = object->GetScriptType();
    const uint8* instance = object->GetInstance();
    if (!type || !instance)
        return;
    const uint32 a = type->GetInstanceSize();
    uint32 b = 0;
    for (ScriptType::MemberCursor m(type); !m.AtEnd(); ++m)
        if (m->GetOffset() + 4 <= a)
            b += m->m_type.GetStringBytes(instance + m->GetOffset());
    const uint32 total = a + b + 20;
    if (total >= 0xFFFF)
    {
        TraceLogPrintf(DumpLog(), "Instance dump of %u bytes does not fit a message; not sent", unsigned(total));
        return;
    }
    uint8* buffer = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), total, ScriptMemTags::ScriptDebug()));
    if (!buffer)
        return;
    std::memset(buffer, 0, total);
    DumpPut32(buffer, requestId);
    DumpPut32(buffer + 4, soid);
    DumpPut32(buffer + 8, a);
    DumpPut32(buffer + 12, b);
    uint8* copy = buffer + 16;
    std::memcpy(copy, instance, a);
    char* block = reinterpret_cast<char*>(copy + a);
    uint32 offset = 0;
    for (ScriptType::MemberCursor m(type); !m.AtEnd(); ++m)
        if (m->GetOffset() + 4 <= a)
            m->m_type.PackString(copy + m->GetOffset(), block, offset);
    Send(kMsgInstanceData, total, buffer);
    KIV_FREE(Alloc::GetDefaultAllocator(), buffer);
}

void DebugManager::DumpScriptData(uint32 requestId)
{
    const uint32 r = m_scripts.size();
    const uint32 s = m_objects.size();
    const uint64 size = 4ull * (uint64(r) + 2ull * s) + 15ull;
    uint8* data = size < 0xFFFF ? static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(size),
                                                                  ScriptMemTags::ScriptDebug()))
                                : nullptr;
    if (!data)
    {
        KIV_ASSERT_MSG(size >= 0xFFFF, "scData != 0");
        TraceLogPrintf(DumpLog(), "Couldn't allocate %d bytes for SC Data Dump.", int(size));
        return;
    }
    std::memset(data, 0, uint32(size));
    DumpPut32(data, requestId);
    DumpPut16(data + 4, uint16(r));
    DumpPut16(data + 8, uint16(s));
    DumpPut16(data + 10, uint16(4 * r));
    uint32 at = 12;
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it, at += 4)
        DumpPut32(data + at, it.key());
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it, at += 8)
    {
        DumpPut32(data + at, it.key());
        DumpPut32(data + at + 4, FindRid(it.value()->GetScriptType()));
    }
    if (m_started)
        Send(kMsgScriptData, uint32(size), data);
    TraceLogPrintf(DumpLog(), "SC Data dumped: %d RIDs and %d SOIDs", int(r), int(s));
    KIV_FREE(Alloc::GetDefaultAllocator(), data);
}
} // namespace kiv
