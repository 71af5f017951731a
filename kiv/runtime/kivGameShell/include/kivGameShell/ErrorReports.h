#pragma once
// The shell's answers to assertions, fatal errors and crashes: the report to
// the assertion server, the dialogs, and the controlled end of the process.
//
// The assertion dialog is a window of our own (AssertDialog.h: "Break",
// "Ignore" with the check box "Do not assert on this condition again.",
// "Exit"; a game pad can answer it too); the failure dialog is an SDL message
// box with "OK" and "Debug" and the report text. Where no dialog can be
// shown (a headless video driver, no video at all) an assertion is written to
// the error output and answered "Ignore" (or "Break" under a debugger), and a
// fatal error ends the process.

#include "kivSys/Types.h"

namespace kiv
{
enum AssertDialogAnswer
{
    kAssertDialogBreak = 0,
    kAssertDialogIgnore = 1,
    kAssertDialogIgnoreAlways = 2,
    kAssertDialogExit = 3,
};

// 0 break, 1 ignore, 2 ignore always, 3 exit. A second dialog while one is
// open answers 1 at once.
int ShowAssertDialog(const char* message);
// True when "Debug" was chosen. A second dialog while one is open answers false.
bool ShowFailureDialog(const char* text);
// Ends the process after a failure: on the main thread the device managers,
// the sound output, the input system and the window go first, and the exit
// code is 1; on another thread the process ends at once with -1.
[[noreturn]] void TerminateAfterError();

// Tests script the dialogs: the hook answers in place of the user (kind 0 the
// assertion dialog, 1 the failure dialog; the answer as above, 1 = "Debug"
// for the failure dialog). Null: the real dialogs.
typedef int (*ReportDialogHook)(int dialogKind, const char* text);
void SetReportDialogHook(ReportDialogHook hook);
// Tests replace the process's end (the hook must not return to the caller's
// frame expecting to go on: TerminateAfterError aborts if it returns).
void SetTerminateHook(void (*hook)(int exitCode));

// The crash handler's notification (development build: posts the report).
void OnCrashReported(const char* report, const char* reportPath, const char* dumpPath);
} // namespace kiv
