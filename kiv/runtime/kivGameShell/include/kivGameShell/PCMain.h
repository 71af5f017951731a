#pragma once
// kiv::PCMain: brings the program up in its fixed order, runs the game's main
// loop, and takes everything down again in reverse. Main thread.
//
// Results: 0 on a normal end and after every start-up failure shown to the
// user, -1 when parental controls deny the start, 1 when a copy started by the
// PC tool waited for another copy to end.

#include "kivSys/Types.h"

namespace kiv
{
// The game's main loop (the game registers it before PCMain). Without one the
// shell runs GameShell::UpdateLoop (and the benchmark's frame) at 30 frames a
// second until it answers false.
class IGameMainLoop
{
public:
    virtual void Run() = 0;

protected:
    ~IGameMainLoop() {}
};
void SetGameMainLoop(IGameMainLoop* loop);

// `argc`/`argv` as main receives them; the command line is argv[1..] joined
// by spaces (arguments holding blanks are quoted).
int PCMain(int argc, char** argv);

// Set by "-relaunchmce" (read after PCMain returns).
bool IsRelaunchRequested();
// The media-center shell does not exist here: logs one line, answers false.
bool RelaunchMediaCenter();

// The shell's start-up messages (no owner, OK only, caption fixed string 0).
void ShowStartupMessage(const char* text);

// Tests: every start-up and shut-down step is reported by name; start-up
// messages go to the hook instead of a message box.
void SetStartupTraceHook(void (*hook)(const char* step));
void SetStartupMessageHook(void (*hook)(const char* text));

// The parts of the start-up's command-line handling (tests).
// "-benchmarkini": the settings-file name behind it, "" when the switch is
// absent, "no filename specified" when no name follows a blank, tab or quote.
void ParseBenchmarkIni(const char* commandLine, char* out, uint32 capacity);
// "-srconfig=": the configuration up to the next space (at most 31 characters,
// longer is cut); "" when absent or empty.
void ParseSrConfig(const char* commandLine, char* out, uint32 capacity);
// The number of the first four version components (major, minor, build,
// revision) the program carries.
void GetProgramVersion(uint32* major, uint32* minor, uint32* build, uint32* revision);
} // namespace kiv
