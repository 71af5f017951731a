// The debugger's stops: the line hook, the stop loop, resuming and stepping,
// the execution trace and the per-frame figures.

#include "kivScript/DebugManager.h"

#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptGUIComm.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRecords.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"
#include "platform/Clock.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 s_debugFrameCounter = 0;

const char* DebugModeName(uint32 mode)
{
    static const char* const kNames[] = {"Continue", "Break Any", "Step In", "Step Over", "Step Out"};
    return mode < 5 ? kNames[mode] : "(unknown scope)";
}

const char* DebugStateName(uint32 state)
{
    return state == DebugManager::kRunning ? "Running" : state == DebugManager::kSuspended ? "Suspended"
                                                                                           : "(unknown execution state)";
}

uint32 DebugRunLog()
{
    return ScriptTraceLogs::Debugger().GetIndex();
}
} // namespace

void DebugManager::ResetFrameCounter()
{
    s_debugFrameCounter = 0;
}

const ScriptScope* DebugManager::CurrentScope()
{
    ScriptExec* exec = ScriptExec::GetRunningExec();
    return exec ? exec->TopScope() : nullptr;
}

void DebugManager::MarkScopes(uint8 value, bool skipCurrent)
{
    bool first = true;
    for (int32 i = ScriptExec::GetCallStackSize() - 1; i >= 0; --i)
    {
        ScriptExec* exec = ScriptExec::GetRunStackEntry(i);
        if (!exec)
            continue;
        for (ScriptScope* scope : exec->m_scope)
        {
            if (!(first && skipCurrent))
                scope->m_step = value;
            first = false;
        }
    }
}

bool DebugManager::IsOnRunStack(const ScriptObject* object) const
{
    for (int32 i = ScriptExec::GetCallStackSize() - 1; i >= 0; --i)
        if (ScriptExec* exec = ScriptExec::GetRunStackEntry(i))
            for (const ScriptScope* scope : exec->m_scope)
                if (scope->m_self == object)
                    return true;
    return false;
}

void DebugManager::OnLine(ScriptObject* self, const Function* function, uint8* locals, uint32 word)
{
    KIV_UNUSED(locals);
    if (!m_enabled)
        return;
    const uint8 id = uint8((word >> 16) & 0xFF);
    const uint16 line = uint16(word & 0xFFFF);
    if (m_traceOn)
    {
        KIV_ASSERT_MSG(m_traceBuf.m_start < kTraceEntries, "m_traceBuf.m_start < 50");
        KIV_ASSERT_MSG(m_traceBuf.m_curSz <= kTraceEntries, "m_traceBuf.m_curSz <= 50");
        uint32 at;
        if (m_traceBuf.m_curSz >= kTraceEntries)
        {
            at = m_traceBuf.m_start % kTraceEntries;
            m_traceBuf.m_start = uint8((at + 1) % kTraceEntries);
        }
        else
            at = m_traceBuf.m_curSz++;
        TraceEntry& e = m_traceBuf.entries[at];
        e.object = uint32(uintptr_t(self));
        e.vtableIndex = function && function->GetPrototype() ? function->GetPrototype()->m_vtableIndex : 0;
        e.line = line;
        e.frame = s_debugFrameCounter;
    }
    if (id != 0)
    {
        m_currentScript = self;
        TraceLogPrintf(DebugRunLog(), "Hit Breakpoint %02x in instance %08x at line index %d.", unsigned(id),
                       unsigned(uintptr_t(self)), int(line));
        Break(self, word);
        return;
    }
    const ScriptScope* current = CurrentScope();
    const bool stepFlag = current && current->m_step;
    switch (m_execMode)
    {
    case kContinue:
        return;
    case kBreakAny:
        m_currentScript = self;
        TraceLogPrintf(DebugRunLog(), "Hit User Break in instance %08x and line index %d.", unsigned(uintptr_t(self)),
                       int(line));
        Break(self, word);
        return;
    case kStepIn:
        if (self == m_currentScript || (m_currentScript && IsOnRunStack(m_currentScript)) || stepFlag)
        {
            m_currentScript = self;
            TraceLogPrintf(DebugRunLog(), "Hit Step In Break in instance %08x and line index %d.",
                           unsigned(uintptr_t(self)), int(line));
            Break(self, word);
        }
        return;
    case kStepOver:
        if (stepFlag)
        {
            m_currentScript = self;
            TraceLogPrintf(DebugRunLog(), "Hit Step In Break in instance %08x and line index %d.",
                           unsigned(uintptr_t(self)), int(line));
            Break(self, word);
        }
        return;
    case kStepOut:
        if (stepFlag)
        {
            m_currentScript = self;
            Break(self, word);
        }
        return;
    default:
        KIV_ASSERT_MSG(false, "false");
        return;
    }
}

void DebugManager::Break(ScriptObject* self, uint32 word)
{
    m_execState = kSuspended;
    m_execMode = kContinue;
    if (m_currentScript)
        MarkScopes(0, false);
    const uint8 id = uint8((word >> 16) & 0xFF);
    uint8 reply[16] = {};
    uint32 head;
    uint32 type;
    if (id != 0)
    {
        head = NextSerial();
        type = kMsgBreakpointHit;
    }
    else
    {
        head = m_lastRequestId;
        m_lastRequestId = kUsedRequestId;
        type = kMsgBreak;
    }
    const uint32 soid = uint32(uintptr_t(self));
    const uint16 line = uint16(word & 0xFFFF);
    std::memcpy(reply, &head, 4);
    reply[4] = id;
    std::memcpy(reply + 8, &soid, 4);
    std::memcpy(reply + 12, &line, 2);
    if (m_started)
        Send(type, 16, reply);

    while (m_execState == kSuspended)
    {
        // Without a tool nothing could ever resume the game: a tool that went
        // away (or a link that was never there) releases the stop.
        if (!ScriptGUIComm::PollToolLink() || !ScriptGUIComm::IsLinkConnected())
        {
            TraceLogPrintf(DebugRunLog(), "No debugging tool is connected; continuing script execution.");
            m_execState = kRunning;
            m_execMode = kContinue;
            m_started = 0;
            break;
        }
        if (m_execState != kSuspended)
            break;
        platform::SleepMilliseconds(kPollMilliseconds);
    }
}

void DebugManager::Resume(uint32 mode)
{
    if (m_execState != kSuspended)
    {
        TraceLogPrintf(DebugRunLog(), "Resume: Ignoring %s while %s", DebugModeName(mode), DebugStateName(m_execState));
        return;
    }
    m_execState = kRunning;
    if (mode == kContinue)
        TraceLogPrintf(DebugRunLog(), "Continuing Script execution...");
    else
        TraceLogPrintf(DebugRunLog(), "User Break(%s) message received.", DebugModeName(mode));
    switch (mode)
    {
    case kStepIn:
    case kStepOver:
        MarkScopes(1, false);
        break;
    case kStepOut:
        MarkScopes(1, true);
        break;
    case kContinue:
    case kBreakAny:
        if (m_currentScript)
            MarkScopes(0, false);
        break;
    default:
        // An unknown mode from the tool continues.
        mode = kContinue;
        break;
    }
    m_execMode = mode;
}

void DebugManager::BreakAny()
{
    if (m_execState == kSuspended)
    {
        TraceLogPrintf(DebugRunLog(), "BreakAny: Ignoring %s while %s", "Break Any", "Suspended");
        return;
    }
    TraceLogPrintf(DebugRunLog(), "User Break(%s) message received.", "Break Any");
    m_execMode = kBreakAny;
    if (m_currentScript)
        MarkScopes(0, false);
}

void DebugManager::TraceOnOff(bool on)
{
    if (on != m_traceOn)
    {
        m_traceBuf.m_start = 0;
        m_traceBuf.m_curSz = 0;
    }
    m_traceOn = on;
    TraceLogPrintf(DebugRunLog(), "Execution Trace %s", on ? "enabled" : "disabled");
}

void DebugManager::FrameBegin(uint32 n)
{
    KIV_UNUSED(n);
    ++s_debugFrameCounter;
}

void DebugManager::FrameEnd(uint32 n)
{
    if (!m_enabled)
        return;
    if (n < m_lastSample)
        m_shrinkTotal += m_lastSample - n;
    else if (n > m_lastSample)
        m_growTotal += n - m_lastSample;
    if (m_started)
    {
        uint8 reply[20] = {};
        const uint32 words[4] = {NextSerial(), s_debugFrameCounter, m_growTotal, m_shrinkTotal};
        std::memcpy(reply, words, 16);
        reply[16] = m_execState == kRunning ? 1 : 0;
        Send(kMsgFrameStatistics, 20, reply);
    }
}
} // namespace kiv
