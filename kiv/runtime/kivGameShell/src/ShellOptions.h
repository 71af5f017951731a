#pragma once
// The shell's registered options that other shell files read.

namespace kiv
{
// "Help" ("-h"): print the option list after the argument file and stop.
bool IsHelpOptionOn();
// "Debug/Maximize Memory" ("-maxmem"): read by the streaming.
bool IsMaxMemOptionOn();
// Frees the argument file's text (shut-down).
void FreeArgFileText();
} // namespace kiv
