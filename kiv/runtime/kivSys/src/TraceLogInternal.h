#pragma once
// Shared between the trace-log sources.

#include "kivSys/Types.h"

namespace kiv
{
class TraceBackend;

namespace detail
{
// Memory tag "kivSys/TraceLog" of the trace system's own allocations.
uint32 GetTraceLogMemTag();
// The installed back-end, or null (unlike TraceGetBackend, installs nothing).
TraceBackend* PeekTraceBackend();
// Deletes the installed back-end (when the last channel goes).
void DeleteTraceBackend();
// Tests only: TraceSetToolLaunched cannot be undone otherwise.
void SetToolLaunchedForTests(bool launched);
} // namespace detail
} // namespace kiv
