#pragma once
// The text command line the PC tool sends on tool-link message 31: commands
// that act on a named instance ("@name12 test 5"), switches of game-tracker
// flags and of options ("-collision", "-hardcheat 1") and help ("?", "?setpos").
// Every failure ends in printed help. Main thread only.

#include "kivSys/GUIComm.h"
#include "kivSys/Types.h"

class Instance;

namespace DebugCommandLine
{
enum : kiv::uint16
{
    kMessageId = 31,
};

// The tool link's handler: kGUICallbackNotMine for any other message id,
// kGUICallbackHandled otherwise.
// The payload is text; it is used only up to the payload's length (a text
// without its terminator inside the payload is cut there).
int Execute(const kiv::SkarnGuiMsg* header, const void* payload);
// Runs one command line (a copy is lower-cased and split).
void Run(const char* text);
// Help for a command name, "flags", or everything (null).
void PrintHelp(const char* subject);
// "name12": the instance numbered 12 of the object "name" (any case); a name
// without digits looks for number 0. Null when there is none.
Instance* FindInstanceByName(const char* text);

// Where the command line's output goes (null: the debug output). Tests.
void SetOutput(void (*write)(const char* text));
} // namespace DebugCommandLine
