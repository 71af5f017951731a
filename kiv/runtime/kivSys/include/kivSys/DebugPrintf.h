#pragma once
// kiv::DebugPrintf: a line on the default trace log (kivSys/TraceLog.h), for
// diagnostics that belong to no particular channel.

namespace kiv
{
// Formats and prints one line on the default log: prefix-less, frame-stamped,
// one trailing newline dropped, inner newlines escaped, cut at 2048 characters.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace kiv
