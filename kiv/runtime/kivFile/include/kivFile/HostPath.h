#pragma once
// Game paths to host paths, with a cache. Every place of the engine that opens
// a file by name reaches the host through here (the Win32 leaf's disk source and
// the debug file system); nothing else calls fopen or open on a game name.
//
// Game names use backslashes and compare without regard to case; the mapping
// itself is platform::ResolveGamePath. Resolving is a walk over the folders of
// the path, so results for existing files are cached (keyed by the name folded
// to lower case with '/' separators); a cached path whose file has gone is
// resolved again. Thread-safe.

#include "kivSys/Types.h"

namespace kiv
{
// The host path of `gamePath` in `out` (capacity `outSize`). True when the file
// or folder exists; false otherwise, `out` then holding the name a new file of
// that game name should be given (see platform::ResolveGamePath), or "" when it
// does not fit.
bool ResolveHostPath(const char* gamePath, char* out, uint32 outSize);
// Forgets every cached result (tests; after files were renamed by hand).
void ClearHostPathCache();
// Number of lookups answered from the cache so far.
uint32 GetHostPathCacheHits();
} // namespace kiv
