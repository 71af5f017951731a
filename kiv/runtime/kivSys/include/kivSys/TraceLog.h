#pragma once
// Trace logs: the engine's diagnostic text output, written line by line to
// named channels. A channel (kiv::TraceLog) is a static object of the
// subsystem that owns it; channels form a tree under the unnamed default log
// and each is switched on, off, or left to inherit from its parent:
//
//   kiv::TraceLog g_resourceLog("Resource", &kiv::g_defaultLog, kiv::TraceLog::kOn);
//   kiv::TraceLogPrintf(g_resourceLog.GetIndex(), "loaded %s", name);
//
// prints "[Resource] <fr000412> loaded foo\n" in frame 412. A log id names up
// to three channels in 10-bit groups (bits 0-9 innermost, 10-19, 20-29
// outermost; 0 names nothing): it is enabled when none of them is off and at
// least one is on, and its lines carry all their names, "[Outer|Mid|Inner] ".
// A channel registered before its parent (static initialisers run in link
// order) inherits nothing until the parent registers and passes its state on.
//
// Nothing here is locked: channels are registered and switched on the main
// thread (or before main); lines from several threads may interleave.

#include "kivSys/Types.h"

#include <cstdarg>

namespace kiv
{
class TraceLog
{
public:
    enum
    {
        kMaxCount = 1024, // slots in the channel table; slot 0 is normally free
    };
    // Enable values.
    enum
    {
        kInherit = 0,
        kOn = 1,
        kOff = 2,
    };

    // Registers the channel in a free slot. `name` is not copied (static text;
    // may be empty, not null) and must be unique (asserted; the channel is still
    // registered). `parent` may be null and need not be registered yet. With
    // all kMaxCount slots taken the channel is refused (asserted) and keeps
    // index 0: it prints nothing.
    TraceLog(const char* name, TraceLog* parent, int enable);
    // Frees the slot. When the last channel goes, the installed back-end is deleted.
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // Stores the enable value (kInherit, kOn, kOff) and recomputes the effective
    // state of this channel and every channel below it.
    void SetEnabled(int enable);
    int GetEnabled() const { return m_enable; }
    // The channel's slot (its log id), 0 when it is not registered.
    int GetIndex() const { return m_index; }
    const char* GetName() const { return m_name; }
    TraceLog* GetParent() const { return m_parent; }

    // The channel in `index`, null for a free slot or an index out of range.
    static TraceLog* Get(int index);
    // Count of registered channels (the filter-file reader walks the table).
    static int GetCount() { return s_logCount; }
    // Effective state of slot `index`: 0 unset, 1 on, 2 off (0 out of range).
    static int GetEffectiveState(int index);
    // Whether lines to `logId` are written (see the top of this file).
    static bool IsEnabled(uint32 logId);

private:
    void Propagate(uint8 parentState);

    int32 m_index;
    TraceLog* m_parent;
    const char* m_name;
    int32 m_enable;

    static TraceLog* s_logs[kMaxCount];
    static int32 s_logCount;
};

// The default log: unnamed, no parent, on. Subsystems hang their channels below it.
extern TraceLog g_defaultLog;

// One output line, opened on construction and ended by End or the destructor.
// While the line is open, TraceContextPrintf appends text to it.
class TraceContext
{
public:
    // Opens a line on `logId`: writes the frame separator, the channel prefix
    // and the frame stamp when the log id is enabled. With `stripNewline`, one
    // trailing newline of each appended text is dropped (the line's own newline
    // comes from End).
    TraceContext(uint32 logId, bool stripNewline);
    ~TraceContext();
    TraceContext(const TraceContext&) = delete;
    TraceContext& operator=(const TraceContext&) = delete;

    // Ends the line with "\n" (when enabled); asserts that it was still open.
    void End();
    bool IsValid() const { return m_valid; }
    bool IsEnabled() const { return m_enabled; }
    bool GetStripNewline() const { return m_stripNewline; }

private:
    bool m_valid;
    bool m_enabled;
    bool m_stripNewline;
    // Channel made for lines written after every channel was destroyed (during
    // static destruction); freed by End.
    TraceLog* m_staticDtorLog;
};

// Appends formatted text to an open line (asserted). Text is cut to 2048
// characters; every newline in it is escaped with a backslash; a text that
// fills the buffer ends in "...".
void TraceContextPrintf(TraceContext& context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceContextVPrintf(TraceContext& context, const char* format, va_list args);

// One line on `logId`: nothing at all (not even formatting) when it is disabled.
void TraceLogPrintf(uint32 logId, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceLogVPrintf(uint32 logId, const char* format, va_list args);

// Channel-less text (memory reports): the frame stamp and the text (at most
// 2047 characters; a cut text ends in "..."), no newline added, nothing escaped.
void TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The game frame number stamped on each line; the game's main loop advances it.
uint32 TraceGetFrame();
void TraceNextFrame();

// Set when the program was started by the PC tool: frame separators are then
// never written, and frame stamps only with SetFrameLogInTargetOutput(true).
void TraceSetToolLaunched();
bool TraceIsToolLaunched();

// "Debug/Frame Log in Target Output" (default false).
void TraceSetFrameLogInTargetOutput(bool on);
bool TraceGetFrameLogInTargetOutput();
// "Debug/Frame Log Lines Between Frames" (default 0): the first line of a new
// frame is preceded by this many newlines (0: one newline; at most 31; a
// negative count writes none).
void TraceSetLinesBetweenFrames(int lines);
int TraceGetLinesBetweenFrames();
} // namespace kiv
