#pragma once
// The load-time check of a script type record (see PackageBinaryLoader.h):
// every count, reference, symbol and instruction a record carries is checked
// against its own block, the accepted records and the known script types
// before anything reads through it.

#include "kivSys/Types.h"

namespace kiv
{
class PackageBinaryLoader;
class ScriptType;

// True when the record of `type` (a block of `size` bytes) is sound; false
// with the first fault described in `why` (at most `whyCapacity` bytes).
bool CheckScriptRecord(const PackageBinaryLoader& loader, ScriptType* type, uint32 size, char* why,
                       uint32 whyCapacity);
} // namespace kiv
