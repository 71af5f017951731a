#include "kivGameShell/ErrorReports.h"

#include "kivGameShell/AssertDialog.h"
#include "kivGameShell/AssertPoster.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/PCGameShell.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivLocale/LocalizationTable.h"
#include "kivMulticore/JobSystem.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivSound/SoundOutput.h"
#include "kivSys/Assert.h"
#include "platform/Debugger.h"
#include "platform/PlatformClient.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kiv
{
namespace
{
std::atomic<bool> s_assertDialogOpen(false);
std::atomic<bool> s_failureDialogOpen(false);
ReportDialogHook s_dialogHook = nullptr;
void (*s_terminateHook)(int) = nullptr;

// Whether a message box can reach anybody.
bool CanShowDialogs()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && !IsHeadlessVideo();
}

int RunAssertBox(const char* message)
{
    // No owner in exclusive full-screen (the game window is hidden then).
    const PCGameShell* shell = GetPCGameShell();
    const bool exclusive = shell && shell->deviceSettings.Fullscreen && shell->deviceSettings.ExclusiveFullscreen;
    AssertDialog dialog(LocalizationTable::GetFixedString(0), message, exclusive ? nullptr : GetGameWindow());
    return dialog.Run();
}

int RunFailureBox(const char* text)
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"},
        {0, 1, "Debug"},
    };
    char full[4096];
    std::snprintf(full, sizeof(full), "%s\n\n%s:\n%s", LocalizationTable::GetFixedString(2),
                  LocalizationTable::GetFixedString(1), text);
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, LocalizationTable::GetFixedString(0), full,
                                    int(KIV_ARRAY_COUNT(buttons)), buttons, nullptr};
    int answer = -1;
    if (SDL_ShowMessageBox(&box, &answer) != 0)
        return -1;
    return answer;
}
} // namespace

void SetReportDialogHook(ReportDialogHook hook)
{
    s_dialogHook = hook;
}

void SetTerminateHook(void (*hook)(int exitCode))
{
    s_terminateHook = hook;
}

int ShowAssertDialog(const char* message)
{
    bool expected = false;
    if (!s_assertDialogOpen.compare_exchange_strong(expected, true))
        return kAssertDialogIgnore;
    std::fprintf(stderr, "%s", message ? message : "");
    const bool mouse = GetMouseEnabledFlag();
    SetMouseEnabledFlag(false);
    int answer;
    if (s_dialogHook)
        answer = s_dialogHook(0, message);
    else
    {
        answer = (CanShowDialogs() && IsMainThread()) ? RunAssertBox(message) : -1;
        if (answer < 0) // nobody could be asked
            answer = platform::IsDebuggerPresent() ? kAssertDialogBreak : kAssertDialogIgnore;
    }
    SetMouseEnabledFlag(mouse);
    s_assertDialogOpen = false;
    return answer;
}

bool ShowFailureDialog(const char* text)
{
    bool expected = false;
    if (!s_failureDialogOpen.compare_exchange_strong(expected, true))
        return false;
    std::fprintf(stderr, "%s\n", text ? text : "");
    const bool mouse = GetMouseEnabledFlag();
    SetMouseEnabledFlag(false);
    int answer;
    if (s_dialogHook)
        answer = s_dialogHook(1, text);
    else
    {
        answer = (CanShowDialogs() && IsMainThread()) ? RunFailureBox(text) : -1;
        if (answer < 0)
            answer = platform::IsDebuggerPresent() ? 1 : 0;
    }
    SetMouseEnabledFlag(mouse);
    s_failureDialogOpen = false;
    return answer == 1;
}

void TerminateAfterError()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const bool main = IsMainThread();
    if (main)
    {
        ReleasePCDeviceManagers();
        SoundOutput::Close();
        GetWindowEventSink()->ShutdownAfterError();
        DestroyGameWindow();
    }
    // A failure ends the process with a failure code (the shipped program
    // ended with 0, which told a calling script that all went well).
    const int code = main ? 1 : -1;
    if (s_terminateHook)
    {
        s_terminateHook(code);
        std::abort();
    }
    _exit(code);
}

int PCGameShell::ReportError(const char* text, int kind)
{
    PostAssertReport(text, "Empty Callstack", kind);
    const bool exclusive = deviceSettings.Fullscreen && deviceSettings.ExclusiveFullscreen;
    if (exclusive)
        ShowGameWindow(false);
    // No worker starts a job while the report is up; after "Break" or "Debug"
    // they stay held for the debugger.
    JobSystem::HoldWorkers();
    if (kind == kAssertFatal)
    {
        if (ShowFailureDialog(text))
            return kReportBreak;
        TerminateAfterError();
    }
    const int answer = ShowAssertDialog(text);
    if (answer == kAssertDialogBreak)
        return kReportBreak;
    if (answer == kAssertDialogIgnore || answer == kAssertDialogIgnoreAlways)
    {
        if (exclusive)
            ShowGameWindow(true);
        JobSystem::ReleaseWorkers();
        return answer == kAssertDialogIgnore ? kReportIgnore : kReportIgnoreForever;
    }
    TerminateAfterError();
}

void OnCrashReported(const char* report, const char* reportPath, const char* dumpPath)
{
    (void)reportPath;
    (void)dumpPath;
    // The platform client's own dump, when it has one.
    platform::PlatformClient* client = platform::GetPlatformClient();
    client->SetMiniDumpComment(GetBuildText());
    client->WriteMiniDump(0, report, GetBuildNumber());
#if !KIV_FINAL
    PostAssertReport("PC Fatal Exception", report, 0);
#endif
}
} // namespace kiv
