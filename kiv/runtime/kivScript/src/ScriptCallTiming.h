#pragma once
// The debug timers that the call path takes.
//
// "Byte Code" runs while an execution's update runs its scopes on the
// interpreter: it is started once around the update's run loop, so the calls
// and returns inside it cost no time-stamp read, and it is paused around
// native calls and object creation, which it excludes. "Call Func" runs around
// the set-up of a called function's scope.
//
// One time-stamp read costs about as much as a whole script call on the
// machines we ship on, so a pair of them per call is the largest single cost
// of a call. The timers are development instruments (only the development
// build can show them), so the shipping build leaves out the per-call spans
// (KIV_SCRIPT_CALL_TIMERS 0): "Call Func" then stays 0 and "Byte Code" keeps
// its per-update span, natives included, and its instruction count.

#include "kivScript/ScriptRegistrations.h"
#include "kivSys/DebugTimer.h"

#ifndef KIV_SCRIPT_CALL_TIMERS
#define KIV_SCRIPT_CALL_TIMERS KIV_DEVELOPMENT
#endif

namespace kiv
{
namespace scripttiming
{
// Around an update's run loop (one pair per update).
inline void StartByteCode()
{
    ScriptTimers::ByteCode().Start();
}
inline void StopByteCode()
{
    ScriptTimers::ByteCode().Stop();
}

#if KIV_SCRIPT_CALL_TIMERS
inline void StartCallFunc()
{
    ScriptTimers::CallFunc().Start();
}
inline void StopCallFunc()
{
    ScriptTimers::CallFunc().Stop();
}
// Stops "Byte Code" however deeply it is nested (the interpreter and updates
// run from inside another's interpreter nest it) and answers the depth to
// resume. A depth wrapped by an unmatched Stop counts as one level.
inline uint16 PauseByteCode()
{
    DebugTimeRecord& record = ScriptTimers::ByteCode();
    const uint16 depth = record.GetDepth() < 0x100 ? record.GetDepth() : 1;
    for (uint16 i = 0; i < depth; ++i)
        record.Stop();
    return depth;
}
inline void ResumeByteCode(uint16 depth)
{
    DebugTimeRecord& record = ScriptTimers::ByteCode();
    for (uint16 i = 0; i < depth; ++i)
        record.Start();
}
#else
inline void StartCallFunc() {}
inline void StopCallFunc() {}
inline uint16 PauseByteCode()
{
    return 0;
}
inline void ResumeByteCode(uint16) {}
#endif

// Keeps a native call or an object creation out of "Byte Code".
class NativeCallSpan
{
public:
    NativeCallSpan() : m_depth(PauseByteCode()) {}
    ~NativeCallSpan() { ResumeByteCode(m_depth); }
    NativeCallSpan(const NativeCallSpan&) = delete;
    NativeCallSpan& operator=(const NativeCallSpan&) = delete;

private:
    uint16 m_depth;
};
} // namespace scripttiming
} // namespace kiv
