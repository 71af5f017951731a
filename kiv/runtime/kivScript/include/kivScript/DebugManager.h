#pragma once
// kiv::DebugManager: the development build's remote script debugger. A tool
// on the PC, attached through the tool link (kivScript/ScriptGUIComm.h), sets
// breakpoints on script lines, stops and resumes execution, steps line by
// line and inspects the run stack, objects and loaded types.
//
// A stop is real: the interpreter's line hook (OnLine) does not return until
// the tool resumes; meanwhile the debugger polls the link every 100 ms to
// serve the tool's requests. A tool that goes away while the game is held
// releases it. Main thread only.
//
// Requests arrive as (type, length, payload) through OnMessage; every field is
// checked against the bytes that arrived, and a short or inconsistent request
// is logged and ignored (bytes from the socket never raise an assertion).

#include "kivSys/HashMap.h"
#include "kivSys/Types.h"

namespace kiv
{
class ScriptObject;
class ScriptType;
struct Function;
struct ScriptScope;

// What the script link hands the debugger's requests to.
class IDebugNotifier
{
public:
    virtual ~IDebugNotifier() {}
    // True when the message was handled.
    virtual bool OnMessage(uint32 type, uint16 length, const void* payload) = 0;
};

class DebugManager : public IDebugNotifier
{
public:
    enum ExecState : uint32
    {
        kRunning = 0,
        kSuspended = 1,
    };
    enum ExecMode : uint32
    {
        kContinue = 0,
        kBreakAny = 1,
        kStepIn = 2,
        kStepOver = 3,
        kStepOut = 4,
    };
    // Request types (tool -> game).
    enum Request : uint32
    {
        kReqStart = 3,
        kReqStop = 7,
        kReqDumpScriptData = 13,
        kReqSetBreakpoint = 15,
        kReqClearBreakpoint = 17,
        kReqClearAllBreakpoints = 18,
        kReqUserContinue = 24,
        kReqUserBreak = 25,
        kReqTraceOnOff = 36,
        kReqTraceDump = 37,
        kReqStackDump = 39,
        kReqInstanceDump = 41,
    };
    // Message types (game -> tool, message id 47).
    enum Reply : uint32
    {
        kMsgUnknown = 0,
        kMsgStartAck = 4,
        kMsgEnabled = 5,
        kMsgDisabled = 6,
        kMsgStopAck = 8,
        kMsgScriptAdded = 9,
        kMsgScriptRemoved = 10,
        kMsgObjectAdded = 11,
        kMsgObjectRemoved = 12,
        kMsgScriptData = 14,
        kMsgBreakpointSet = 16,
        kMsgBreakpointHit = 21,
        kMsgBreak = 26,
        kMsgTraceData = 38,
        kMsgStackData = 40,
        kMsgInstanceData = 42,
        kMsgError = 45,
        kMsgFrameStatistics = 47,
    };
    enum : uint32
    {
        kProtocolVersion = 0x00010005,
        kTraceEntries = 50,
        kPollMilliseconds = 100,
        kUsedRequestId = 0xFFFFFFFFu,
    };

    struct TraceEntry
    {
        uint32 object;
        uint16 vtableIndex;
        uint16 line;
        uint32 frame;
    };
    // Sent as it is (Trace Data).
    struct TraceBuffer
    {
        uint32 requestId;
        uint8 m_curSz;
        uint8 m_start;
        uint8 reserved[2];
        TraceEntry entries[kTraceEntries];
    };

    static DebugManager* s_pInstance;

    // Creates the one instance and its link listener; the master switch comes
    // from the option "ScriptDebugger/Enable".
    static void Create();
    static void Destroy();
    // Clears every breakpoint, tells the tool and stops listening.
    void Kill();
    // The option's post-modify action: switches the debugger on or off.
    void Start(bool enable);

    // Called by the script system as types and objects come and go.
    void RegisterScript(uint32 rid, ScriptType* type);
    void UnregisterScript(uint32 rid);
    void RegisterObject(ScriptObject* object);
    void UnregisterObject(ScriptObject* object);
    // The rid under which `type` is registered; 0 when absent.
    uint32 FindRid(const ScriptType* type) const;

    // The interpreter's line hook: `word` is the line marker (bits 23-16 the
    // breakpoint id, 15-0 the line index). May stop until the tool resumes.
    void OnLine(ScriptObject* self, const Function* function, uint8* locals, uint32 word);
    // The script manager's update brackets (n: its thread count).
    void FrameBegin(uint32 n);
    void FrameEnd(uint32 n);

    bool OnMessage(uint32 type, uint16 length, const void* payload) override;

    ExecState GetExecState() const { return ExecState(m_execState); }
    ExecMode GetExecMode() const { return ExecMode(m_execMode); }
    bool IsStarted() const { return m_started != 0; }
    bool IsEnabled() const { return m_enabled; }
    uint32 GetNumBreakpoints() const { return m_breakpoints.size(); }
    const TraceBuffer& GetTrace() const { return m_traceBuf; }

    // Deletes every breakpoint record and removes its ids from the code (before
    // a live reload of script packages, and when the debugger is switched off).
    void ClearAllBreakpoints();

    // The next message serial: 0..0xFFFE, wrapping.
    static uint32 NextSerial();

    // Made by Create only (public for the allocator's construction).
    DebugManager();
    ~DebugManager() override;

private:
    struct Breakpoint;

    void Send(uint32 type, uint32 length, const void* payload);
    void SendWord(uint32 type, uint32 word);
    void SendError(uint32 requestId, uint16 code);
    void SetBreakpoint(const uint8* request, uint32 length);
    void ClearBreakpoint(uint8 id);
    void DeleteBreakpoint(Breakpoint* bp);
    void Break(ScriptObject* self, uint32 word);
    void Resume(uint32 mode);
    void BreakAny();
    void TraceOnOff(bool on);
    void TraceDump(uint32 requestId);
    void StackDump(uint32 requestId);
    void InstanceDump(uint32 requestId, uint32 soid);
    void DumpScriptData(uint32 requestId);
    // Step flags of every scope on the run stack.
    void MarkScopes(uint8 value, bool skipCurrent);
    bool IsOnRunStack(const ScriptObject* object) const;
    static const ScriptScope* CurrentScope();
    static void ResetFrameCounter();

    HashMap<uint32, ScriptType*> m_scripts;
    HashMap<uint32, ScriptObject*> m_objects;
    uint32 m_started;
    uint32 m_execState;
    uint32 m_execMode;
    uint32 m_lastRequestId;
    HashMap<uint8, Breakpoint*> m_breakpoints;
    ScriptObject* m_currentScript;
    bool m_traceOn;
    TraceBuffer m_traceBuf;
    uint32 m_lastSample;
    uint32 m_growTotal;
    uint32 m_shrinkTotal;
    bool m_enabled;
};
static_assert(sizeof(DebugManager::TraceEntry) == 12, "trace entries are 12 bytes on the wire");
static_assert(sizeof(DebugManager::TraceBuffer) == 608, "trace data is 608 bytes on the wire");
} // namespace kiv
