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
        MAX_CMD_LINE_LENGTH = 1024,  // command line, terminator included
        MAX_UNIT_NAME_LENGTH = 128,  // unit, world, level, host and join names
    };

    GameShell();
    // Empties the callback list. Clears g_pGameShell when it points here.
    virtual ~GameShell();

    // Resource-file path of the short name `name`: the shell's data root,
    // the name and ".drm", written into `out` (room for `capacity` bytes,
    // terminator included). Returns the characters written, or 0 (with `out`
    // empty when capacity > 0) when the path does not fit or `name` is null.
    // The base shell knows no data root and writes the name and ".drm".
    virtual uint32 GetDRMPath(char* out, uint32 capacity, const char* name);
    // Display aspect ratio (width / height); the base shell knows none (0).
    virtual float GetAspectRatio() { return 0.0f; }
    // Forgets cached ratios (after a mode or size change).
    virtual void InvalidateAspectRatio() {}
    // The ratio relative to 4:3.
    virtual float GetAspectScale() { return 0.0f; }
    virtual bool IsWidescreen() { return true; }
    // True when user-interface movies divide their width by GetAspectScale.
    virtual bool IsUIWidthScaled() { return false; }

    // Shows an assertion (kind 0 code, 1 content, 2 animation) or a fatal report
    // (kind 128) to the user and returns a kReport* answer; see kivSys/Assert.h.
    // Implementations must cope with being called on any thread and from inside
    // another report (a nested call may answer kReportIgnore at once).
    virtual int ReportError(const char* text, int kind) = 0;
    // One pass of the platform's message pump; `frameTime` in seconds. False
    // once the program must end. The base shell has no pump and goes on.
    virtual bool PumpMessages(float frameTime)
    {
        (void)frameTime;
        return true;
    }
    // Asks the program to quit (the base shell ignores it).
    virtual void RequestQuit() {}
    // Reasons why quitting must wait: bits are set and cleared by their owners.
    virtual void SetSuspendFlags(uint32 bits) { (void)bits; }
    virtual void ClearSuspendFlags(uint32 bits) { (void)bits; }
    virtual void SetQuitRequested(bool requested) { m_quitRequested = requested; }
    virtual void SetSpareFlag(bool value) { m_spareFlag = value; }
    virtual bool IsQuitRequested() { return m_quitRequested; }
    virtual bool GetSpareFlag() { return m_spareFlag; }
    virtual uint32 GetSuspendFlags() { return 0; }
    // Clock milliseconds at the last change of the quit-requested flag.
    virtual uint32 GetQuitRequestTime() { return 0; }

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

    // The engine's part of every frame and its reduced form while the game
    // itself does not run (movies, single steps); `frames` is the frame's time
    // step in 1/30-second units. The answer is false once the program must end
    // and is kept for GetLastUpdateResult. Defined by the shell module
    // (kivGameShell), which alone links the subsystems they drive.
    static bool UpdateLoop(float frames);
    static bool IdleUpdateLoop(float frames);
    static bool GetLastUpdateResult();

    // Start-up parameters. Setters copy the text; a null or over-long text is
    // refused with an assertion and leaves the value as it was.
    void SetCommandLine(const char* text);
    const char* GetCommandLine() const { return m_commandLine; }
    void SetHostAddress(const char* text);
    const char* GetHostAddress() const { return m_hostAddress; }
    void SetJoinName(const char* text);
    const char* GetJoinName() const { return m_joinName; }
    void SetStartUnit(const char* text);
    const char* GetStartUnit() const { return m_startUnit; }
    void SetWorldName(const char* text);
    const char* GetWorldName() const { return m_worldName; }
    void SetLevelNum(const char* text);
    const char* GetLevelNum() const { return m_levelNum; }

    bool m_listen = false;            // start by hosting a direct network game
    bool m_connect = false;           // start by joining one
    bool m_worldGiven = false;        // m_worldName holds a name
    bool m_levelGiven = false;        // m_levelNum holds a number other than 0
    bool m_gameFrameDrawn = false;    // the game drew its scene this frame
    bool m_fullCollectionRequested = false; // next update collects all garbage
    bool m_archive = false;           // "-ARCHIVE" was given
    bool m_argFile = false;           // "-ARGFILE" was given
    bool m_externalCinematics = false; // "-EXTERNALCINE" is in the argument file

protected:
    bool m_quitRequested = false;
    bool m_spareFlag = false;

private:
    static bool CopyShellText(char* out, uint32 capacity, const char* text);

    char m_commandLine[MAX_CMD_LINE_LENGTH];
    char m_hostAddress[MAX_UNIT_NAME_LENGTH];
    char m_joinName[MAX_UNIT_NAME_LENGTH];
    char m_startUnit[MAX_UNIT_NAME_LENGTH];
    char m_worldName[MAX_UNIT_NAME_LENGTH];
    char m_levelNum[MAX_UNIT_NAME_LENGTH];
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
