#pragma once
// The shell's process-wide values: the main thread, the version texts, the
// floating-point trap flag, the exit-requested flag, and the helpers the
// start-up and the frame share.

#include "kivSys/Types.h"

namespace kiv
{
enum
{
    kMaxVersionText = 64,
};

// The main thread, filled by the start-up; the error path compares ids with it.
void SetMainThread();
bool IsMainThread();

// "v%d.%02d.%d.%d", "Build %d.%d.%d.%d" and the build component; empty and 0
// until the start-up reads the program's version.
const char* GetVersionText();
const char* GetBuildText();
uint32 GetBuildNumber();
// Fills the three from the four version components.
void SetVersion(uint32 major, uint32 minor, uint32 build, uint32 revision);
// Empties them (no version block).
void ClearVersion();

// The "Enable FPU Exceptions" switch read by SetFloatingPointMode.
extern bool g_floatingPointTraps;
// Clears pending floating-point exceptions; with the trap flag unmasks invalid
// operation, denormal, divide-by-zero and overflow, else masks these four
// (underflow and inexact stay as they are), on both the x87 and SSE units.
void SetFloatingPointMode();

// Set by "Debug/Force Game Exit", the frame capture and SIGINT/SIGTERM; never
// cleared. The frame ends the program when it is set.
bool IsExitRequested();
void RequestExit();
// Tests only: lets one process end several frame loops.
void ClearExitRequestForTests();
// Routes SIGINT and SIGTERM to RequestExit (the second one ends the process
// at once, for a program that no longer reaches its frame), and makes the
// standard output line-buffered so that such an end loses no finished line.
void InstallExitSignals();

// The start-up's handler of command-line tokens that are no option (listen,
// connect, an address, the unit); always consumes the token.
bool StartupUserSyntax(const char* token);
// True for exactly four groups of 1-3 decimal digits, each at most 255.
bool IsDottedIPv4(const char* token);
} // namespace kiv
