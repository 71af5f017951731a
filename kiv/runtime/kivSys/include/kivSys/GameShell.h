#pragma once
// kiv::GameShell: the engine's upward view of the application shell that hosts
// it. The engine core only needs two of its services: showing an error report
// to the user (assertions and fatal errors) and running per-frame callbacks.
// The shell module derives the platform's shell from this class, creates the
// one instance at start-up and stores it in g_pGameShell; until then (and in
// programs without a shell) reports go to the debugger output.

#include "kivSys/Types.h"

namespace kiv
{
class GameShell;

// One object the shell calls once per frame while it is registered. The
// destructor removes the object from the shell's list, so a callback may simply
// go out of scope.
class UpdateLoopCallback
{
public:
    virtual void Update() = 0;

protected:
    UpdateLoopCallback() = default;
    ~UpdateLoopCallback(); // not virtual: owners never delete through this type
};

// Answers of ReportError.
enum ErrorReportResult
{
    kReportBreak = 0,         // break into the debugger
    kReportIgnore = 1,        // go on this time
    kReportIgnoreForever = 2, // go on, and silence this site for good
    kReportExit = 3,          // the shell has ended (or is ending) the process
};

class GameShell
{
public:
    enum
    {
        kMaxUpdateLoopCallbacks = 64,
    };

    GameShell();
    // Empties the callback list. Clears g_pGameShell when it points here.
    virtual ~GameShell();

    // Shows an assertion (kind 0 code, 1 content, 2 animation) or a fatal report
    // (kind 128) to the user and returns a kReport* answer; see kivSys/Assert.h.
    // Implementations must cope with being called on any thread and from inside
    // another report (a nested call may answer kReportIgnore at once).
    virtual int ReportError(const char* text, int kind) = 0;

    // Resource-file path of the short name `name`: the shell's data root,
    // the name and ".drm", written into `out` (room for `capacity` bytes,
    // terminator included). Returns the characters written, or 0 (with `out`
    // empty when capacity > 0) when the path does not fit or `name` is null.
    // The base shell knows no data root and writes the name and ".drm".
    virtual uint32 GetDRMPath(char* out, uint32 capacity, const char* name);

    // The command line handed over by the PC tool when it connects: replaces
    // the program's own (text with terminator, shorter than 1024 bytes). The
    // base shell ignores it.
    virtual void SetCommandLine(const char* text);
    // The PC tool asked the game to quit (tool-link message 3). The base shell
    // ignores it.
    virtual void RequestQuit();

    // Appends `callback` to the per-frame list (the same pointer may be added
    // twice). Null is ignored; a full list (kMaxUpdateLoopCallbacks) is refused
    // with an assertion.
    void AddUpdateLoopCallback(UpdateLoopCallback* callback);
    // Removes the first entry holding `callback`; nothing happens when none does.
    void RemoveUpdateLoopCallback(UpdateLoopCallback* callback);
    // The registered callbacks in insertion order (the shell's frame runs them).
    uint32 GetNumUpdateLoopCallbacks() const { return m_numCallbacks; }
    // Null for an index at or past GetNumUpdateLoopCallbacks().
    UpdateLoopCallback* GetUpdateLoopCallback(uint32 index) const
    {
        return index < m_numCallbacks ? m_callbacks[index] : nullptr;
    }

private:
    UpdateLoopCallback* m_callbacks[kMaxUpdateLoopCallbacks];
    uint32 m_numCallbacks;
};

// Hands a report to g_pGameShell, or, with no shell, writes it to the debugger
// output and answers kReportBreak. A fatal report (kind 128) with neither a
// shell nor an attached debugger ends the process with exit code 1, since no
// one could be asked and the caller cannot go on.
int ReportToShell(const char* text, int kind);
} // namespace kiv

// The one shell of the process, or null. Set and cleared by the program's
// start-up and shut-down (and by test fixtures).
extern kiv::GameShell* g_pGameShell;
