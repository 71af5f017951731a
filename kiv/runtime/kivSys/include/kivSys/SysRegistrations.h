#pragma once
// The system module's own registrations that no other kivSys service owns: the
// debug-time display options, the named-value log options and the memory-block
// report option, the trace channels "Allocator", "Net", "NamedValue" and
// "PauseQue", and the memory tag "kivSys/NamedValue". They are
// registered before main, in the order below; each accessor also builds its
// object on first use, so code running in another static initialiser may use
// them safely. (The assertion options "noassert" and "Debug/Reset Ignored
// Asserts" and the two frame-log options are registered beside the assertion
// handler and the trace logs, which they steer.)

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace SysOptions
{
// "kivSys/Simple Memory Log", bool, false: reports of single memory blocks print
// only the block pointer and its pool.
Option<bool>& SimpleMemoryLog();
// Its value, or false once the option is gone (reports from exit handlers).
bool IsSimpleMemoryLogOn();
// "Stats Menu/Timer Display Type", int, 3, listed values 0 "Frame", 1 "Average",
// 2 "Peak", 3 "All", 4 "None": which debug times the timer display shows.
Option<int>& TimerDisplayType();
// "Stats Menu/Timer Group", text, "None", listed values "None": the debug-time
// group shown. The debug-time display installs the pre-modify callback that
// switches groups, and replaces the list when groups appear.
Option<const char*>& TimerGroup();
// "Named Values/Log", "Named Values/Log Changes Only" (bool, false) and
// "Named Values/Log: Filter by" (text, empty): the named-value change log.
Option<bool>& NamedValuesLog();
Option<bool>& NamedValuesLogChangesOnly();
Option<const char*>& NamedValuesLogFilter();
} // namespace SysOptions

namespace SysTraceLogs
{
// "Allocator" (below the default log, off): the allocators' messages.
TraceLog& Allocator();
// "Net" (below the default log, off): the parent of the network channels.
TraceLog& Net();
// "NamedValue" (no parent, on): the named-value table.
TraceLog& NamedValue();
// "PauseQue" (below the default log, off): the pause queue.
TraceLog& PauseQue();
} // namespace SysTraceLogs

namespace SysMemTags
{
// "kivSys/NamedValue": the global named-value table.
uint32 NamedValue();
} // namespace SysMemTags
} // namespace kiv
