#pragma once
// The game's side of the allocators: its allocator configuration and its
// diagnostic log. These belong to the game's services module; until that module
// exists they live here with the least behaviour the allocators rely on, and the
// game's own versions replace them in place.

#include "kivSys/Types.h"

namespace kiv
{
namespace Alloc
{
// Runs once, from the first kiv::Alloc::GetAllocGlobals, before any allocator
// exists: sets the debug mode (0xF in the development build, 0 in the shipping
// build) and registers the exit handler that reports leaks when the program's
// main function returned normally.
void Configure();

// The program's main function calls this with true just before it returns
// normally; the exit-time leak report runs only then.
void SetMainReturnedNormally(bool returned);
bool HasMainReturnedNormally();
} // namespace Alloc
} // namespace kiv

namespace UberLog
{
// Appends a formatted line to the game's diagnostic log "uberlog.txt" when that
// log is enabled. The log is not enabled in this build: the text is dropped.
void Printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace UberLog
