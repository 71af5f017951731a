#pragma once
// Breakpoints in byte code: the debugger writes breakpoint ids into the line
// markers (NOP words: bits 23-16 the id, 0 none; bits 15-0 the line index) of
// a function's code. The interpreter itself is ScriptExec::Interpret
// (kivScript/ScriptExec.h). Main thread only, between instructions.

#include "kivSys/Types.h"

namespace kiv
{
class ScriptType;
struct Function;

// Writes `id` into the first line marker of `function` whose line index is
// `line` (whatever id it held) and logs it. False, without a log line, for a
// native function or one without a prototype; false when no marker has the
// line.
bool InstallBreakpoint(Function* function, uint8 id, uint16 line);
// InstallBreakpoint in every function of `type`; true when at least one had
// the marker.
bool InstallBreakpointInType(ScriptType* type, uint8 id, uint16 line);
// Clears the id of the first function of `type` (in order) with a marker for
// `line`.
void RemoveBreakpointInType(ScriptType* type, uint16 line);

// The interpreter runs a decoded form of each function's code, built from the
// code words when the function first runs and kept by the function's type;
// its call instructions also remember the function they called and that
// function's frame facts. Breakpoint ids may change at any time; any other
// change of code words or function records that have run (tools and tests
// that rewrite them in place) must be followed by DiscardPreparedCode, which
// has every decoded form rebuilt before its next run. ReleasePreparedCode
// frees a type's decoded forms (its destructor does).
void DiscardPreparedCode();
void ReleasePreparedCode(ScriptType* type);
} // namespace kiv
