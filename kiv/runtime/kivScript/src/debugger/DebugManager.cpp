// The debugger's life cycle, its tables of types, objects and breakpoints,
// and the dispatch of the tool's requests.

#include "kivScript/DebugManager.h"

#include "kivScript/ScriptGUIComm.h"
#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
struct DebugManager::Breakpoint
{
    uint32 flags;
    uint8 id;
    uint32 rid;
    uint32 soid;
    Array<uint16> lines;
    Array<uint32> objects;
    uint32 requestId;
};

DebugManager* DebugManager::s_pInstance = nullptr;

namespace
{
uint32 s_debugSerial = 0;

uint32 DebuggerLog()
{
    return ScriptTraceLogs::Debugger().GetIndex();
}

uint32 ReadU32(const uint8* p)
{
    uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void DebuggerStartFromOption(bool enable)
{
    if (DebugManager::s_pInstance)
        DebugManager::s_pInstance->Start(enable);
}

} // namespace

uint32 DebugManager::NextSerial()
{
    const uint32 serial = s_debugSerial == 0xFFFF ? 0 : s_debugSerial;
    s_debugSerial = serial + 1;
    return serial;
}

DebugManager::DebugManager()
    : m_scripts(ScriptMemTags::ContainerHashMap(), true, 17), m_objects(ScriptMemTags::ContainerHashMap(), true, 17),
      m_started(0), m_execState(kRunning), m_execMode(kContinue), m_lastRequestId(kUsedRequestId),
      m_breakpoints(ScriptMemTags::ContainerHashMap(), true, 17), m_currentScript(nullptr), m_traceOn(true),
      m_lastSample(0), m_growTotal(0), m_shrinkTotal(0), m_enabled(false)
{
    std::memset(&m_traceBuf, 0, sizeof(m_traceBuf));
}

DebugManager::~DebugManager() {}

void DebugManager::Create()
{
    KIV_ASSERT_MSG(s_pInstance == nullptr, "s_pInstance == 0");
    if (s_pInstance)
        return;
    s_pInstance = KIV_NEW(DebugManager, ScriptMemTags::ScriptDebug());
    if (!s_pInstance)
        return;
    TraceLogPrintf(DebuggerLog(), "DebugManager::Init()");
    ScriptGUIComm::Create();
    if (ScriptGUIComm* link = ScriptGUIComm::Get())
        link->SetNotifier(s_pInstance);
    ScriptOptions::SetScriptDebuggerStart(&DebuggerStartFromOption);
    ResetFrameCounter();
    s_pInstance->m_enabled = ScriptOptions::ScriptDebuggerEnable().Get();
}

void DebugManager::Destroy()
{
    KIV_ASSERT_MSG(s_pInstance != nullptr, "s_pInstance != 0");
    if (!s_pInstance)
        return;
    s_pInstance->Kill();
    TraceLogPrintf(DebuggerLog(), "DebugManager successfully destroyed.");
    ScriptOptions::SetScriptDebuggerStart(nullptr);
    KIV_DELETE(s_pInstance);
    s_pInstance = nullptr;
}

void DebugManager::Kill()
{
    TraceLogPrintf(DebuggerLog(), "DebugManager::Kill()");
    ClearAllBreakpoints();
    SendWord(kMsgStopAck, NextSerial());
    if (ScriptGUIComm::Get())
        ScriptGUIComm::Destroy();
}

void DebugManager::Start(bool enable)
{
    if (enable == m_enabled)
        return;
    if (enable)
    {
        m_enabled = true;
        TraceLogPrintf(DebuggerLog(), "DebugManager::Start()");
        SendWord(kMsgEnabled, NextSerial());
        return;
    }
    ClearAllBreakpoints();
    m_enabled = false;
    SendWord(kMsgDisabled, NextSerial());
}

void DebugManager::Send(uint32 type, uint32 length, const void* payload)
{
    ScriptGUIComm::Send(type, length, payload);
}

void DebugManager::SendWord(uint32 type, uint32 word)
{
    Send(type, 4, &word);
}

void DebugManager::SendError(uint32 requestId, uint16 code)
{
    uint8 reply[12] = {};
    std::memcpy(reply, &requestId, 4);
    std::memcpy(reply + 4, &code, 2);
    if (code == 1)
    {
        const uint32 version = kProtocolVersion;
        std::memcpy(reply + 6, &version, 4);
        Send(kMsgError, 12, reply);
        return;
    }
    Send(kMsgError, 8, reply);
}

void DebugManager::RegisterScript(uint32 rid, ScriptType* type)
{
    if (m_scripts.FindValue(rid))
        return;
    m_scripts.insert(rid, type);
    if (m_enabled && m_started)
    {
        const uint32 reply[2] = {NextSerial(), rid};
        Send(kMsgScriptAdded, 8, reply);
    }
}

void DebugManager::UnregisterScript(uint32 rid)
{
    auto it = m_scripts.find(rid);
    if (it == m_scripts.end())
        return;
    m_scripts.erase(it);
    if (m_enabled && m_started)
    {
        const uint32 reply[2] = {NextSerial(), rid};
        Send(kMsgScriptRemoved, 8, reply);
    }
    // The type's code is going: its breakpoint records go with it.
    for (;;)
    {
        Breakpoint* found = nullptr;
        for (auto b = m_breakpoints.begin(); b != m_breakpoints.end(); ++b)
            if (b.value()->rid == rid)
                found = b.value();
        if (!found)
            break;
        m_breakpoints.erase(m_breakpoints.find(found->id));
        DeleteBreakpoint(found);
    }
}

void DebugManager::RegisterObject(ScriptObject* object)
{
    const uint32 soid = uint32(uintptr_t(object));
    if (!object || m_objects.FindValue(soid))
        return;
    m_objects.insert(soid, object);
    if (m_enabled && m_started)
    {
        const uint32 reply[3] = {NextSerial(), FindRid(object->GetScriptType()), soid};
        Send(kMsgObjectAdded, 12, reply);
    }
}

void DebugManager::UnregisterObject(ScriptObject* object)
{
    const uint32 soid = uint32(uintptr_t(object));
    auto it = m_objects.find(soid);
    if (it == m_objects.end())
        return;
    if (m_enabled && m_started)
    {
        const uint32 reply[3] = {NextSerial(), FindRid(object->GetScriptType()), soid};
        Send(kMsgObjectRemoved, 12, reply);
    }
    m_objects.erase(it);
    // A stop must never point at a destroyed object.
    if (m_currentScript == object)
        m_currentScript = nullptr;
}

uint32 DebugManager::FindRid(const ScriptType* type) const
{
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it)
        if (it.value() == type)
            return it.key();
    return 0;
}

void DebugManager::DeleteBreakpoint(Breakpoint* bp)
{
    KIV_DELETE(bp);
}

void DebugManager::SetBreakpoint(const uint8* request, uint32 length)
{
    // Head: request id, flags, BPID, 2 bytes, rid, soid, L, O; then L u16
    // line indices and O u32 object ids. The counts come from the tool: the
    // sizes are checked in 64 bits against what arrived.
    if (length < 24)
    {
        TraceLogPrintf(DebuggerLog(), "    Set Breakpoint request of %u bytes is too short; ignored", unsigned(length));
        return;
    }
    const uint32 requestId = ReadU32(request);
    const uint8 flags = request[4];
    const uint8 id = request[5];
    const uint32 rid = ReadU32(request + 8);
    const uint32 soid = ReadU32(request + 12);
    const uint32 numLines = ReadU32(request + 16);
    const uint32 numObjects = ReadU32(request + 20);
    const uint64 needed = 24ull + 2ull * numLines + 4ull * numObjects;
    if (needed > length)
    {
        TraceLogPrintf(DebuggerLog(), "    Set Breakpoint request claims %u lines and %u objects in %u bytes; ignored",
                       unsigned(numLines), unsigned(numObjects), unsigned(length));
        return;
    }
    if (id == 0 || m_breakpoints.FindValue(id))
    {
        TraceLogPrintf(DebuggerLog(), "    Couldn't allocate breakpoint %d for rid %08x, soid %08x", int(id),
                       unsigned(rid), unsigned(soid));
        if (m_started)
            SendError(requestId, 3);
        return;
    }
    Breakpoint* bp = KIV_NEW(Breakpoint, ScriptMemTags::ScriptDebug());
    if (!bp)
        return;
    bp->flags = flags;
    bp->id = id;
    bp->rid = rid;
    bp->soid = soid;
    bp->requestId = requestId;
    for (uint32 i = 0; i < numLines; ++i)
    {
        uint16 line;
        std::memcpy(&line, request + 24 + 2 * i, 2);
        bp->lines.push_back(line);
    }
    for (uint32 i = 0; i < numObjects; ++i)
        bp->objects.push_back(ReadU32(request + 24 + 2 * numLines + 4 * i));
    m_breakpoints.insert(id, bp);

    ScriptType** type = m_scripts.FindValue(rid);
    if (!type)
    {
        TraceLogPrintf(DebuggerLog(), "    BPID %d: Couldn't find script for rid %08x, soid %08x", int(id),
                       unsigned(rid), unsigned(soid));
        if (m_started)
            SendError(requestId, 4);
        m_breakpoints.erase(m_breakpoints.find(id));
        DeleteBreakpoint(bp);
        return;
    }
    if ((*type)->SetBreakpoint(id, reinterpret_cast<ScriptObject*>(uintptr_t(soid)), bp->lines.data(),
                               bp->lines.size()))
    {
        TraceLogPrintf(DebuggerLog(), "    Set breakpoint %d for rid %08x, soid %08x", int(id), unsigned(rid),
                       unsigned(soid));
        if (m_started)
        {
            uint8 reply[12] = {};
            std::memcpy(reply, &requestId, 4);
            reply[4] = id;
            Send(kMsgBreakpointSet, 12, reply);
        }
        return;
    }
    TraceLogPrintf(DebuggerLog(), "    Error setting BPID %d for rid %08x, soid %08x: bad lix %d", int(id),
                   unsigned(rid), unsigned(soid), numLines ? int(bp->lines[0]) : -1);
    if (m_started)
        SendError(requestId, 5);
    m_breakpoints.erase(m_breakpoints.find(id));
    DeleteBreakpoint(bp);
}

void DebugManager::ClearBreakpoint(uint8 id)
{
    if (id == 0)
        return;
    auto it = m_breakpoints.find(id);
    if (it == m_breakpoints.end())
        return;
    Breakpoint* bp = it.value();
    if (ScriptType** type = m_scripts.FindValue(bp->rid))
        (*type)->ClearBreakpoint(id, bp->lines.data(), bp->lines.size());
    m_breakpoints.erase(it);
    DeleteBreakpoint(bp);
}

void DebugManager::ClearAllBreakpoints()
{
    while (m_breakpoints.size())
        ClearBreakpoint(m_breakpoints.begin().key());
}

bool DebugManager::OnMessage(uint32 type, uint16 length, const void* payload)
{
    const uint8* p = static_cast<const uint8*>(payload);
    if (!p || length < 4)
    {
        // Every request starts with its id: without one it cannot be answered.
        TraceLogPrintf(DebuggerLog(), "Debugger Message %d of %d bytes has no request id; ignored", int(type),
                       int(length));
        return true;
    }
    const uint32 requestId = ReadU32(p);
    if (!m_enabled && type != kReqStart && type != kReqStop)
    {
        SendWord(kMsgDisabled, requestId);
        return false;
    }
    switch (type)
    {
    case kReqStart:
    {
        const uint32 version = length >= 8 ? ReadU32(p + 4) : 0;
        if (version == kProtocolVersion)
        {
            m_started = 1;
            Send(kMsgStartAck, 8, p);
            TraceLogPrintf(DebuggerLog(), "Debugger Start Message with version %08x received. Debugger Started.",
                           unsigned(version));
        }
        else
        {
            TraceLogPrintf(DebuggerLog(), "Debugger Start Message with wrong version (%08x) received. Need version %08x.",
                           unsigned(version), unsigned(kProtocolVersion));
            SendError(requestId, 1);
        }
        break;
    }
    case kReqStop:
        TraceLogPrintf(DebuggerLog(), "Debugger Stop Message received.");
        m_started = 0;
        SendWord(kMsgStopAck, requestId);
        break;
    case kReqDumpScriptData:
        TraceLogPrintf(DebuggerLog(), "Dump Script Data Message Received.");
        DumpScriptData(requestId);
        break;
    case kReqSetBreakpoint:
        TraceLogPrintf(DebuggerLog(), "Set Breakpoint Message Received.");
        m_lastRequestId = requestId;
        SetBreakpoint(p, length);
        break;
    case kReqClearBreakpoint:
        TraceLogPrintf(DebuggerLog(), "Clear Breakpoint Message Received");
        if (length >= 5)
            ClearBreakpoint(p[4]);
        break;
    case kReqClearAllBreakpoints:
        TraceLogPrintf(DebuggerLog(), "Clear All Breakpoints Message Received.");
        ClearAllBreakpoints();
        break;
    case kReqUserContinue:
        TraceLogPrintf(DebuggerLog(), "User Continue Message Received.");
        m_lastRequestId = requestId;
        Resume(length >= 5 ? uint32(p[4]) : uint32(kContinue));
        break;
    case kReqUserBreak:
        TraceLogPrintf(DebuggerLog(), "User Break Message Received.");
        m_lastRequestId = requestId;
        BreakAny();
        break;
    case kReqTraceOnOff:
        TraceLogPrintf(DebuggerLog(), "Trace On/Off Message Received.");
        TraceOnOff(length >= 8 && ReadU32(p + 4) == 1);
        break;
    case kReqTraceDump:
        TraceLogPrintf(DebuggerLog(), "Trace Dump Message Received.");
        TraceDump(requestId);
        break;
    case kReqStackDump:
        TraceLogPrintf(DebuggerLog(), "Stack Dump Message Received.");
        StackDump(requestId);
        break;
    case kReqInstanceDump:
        TraceLogPrintf(DebuggerLog(), "Instance Dump Message Received.");
        if (length >= 8)
            InstanceDump(requestId, ReadU32(p + 4));
        break;
    default:
    {
        TraceLogPrintf(DebuggerLog(), "Unimplemented Debugger Message %d with length %d received.", int(type),
                       int(length));
        const uint32 reply[2] = {requestId, type};
        Send(kMsgUnknown, 8, reply);
        break;
    }
    }
    return true;
}
} // namespace kiv
