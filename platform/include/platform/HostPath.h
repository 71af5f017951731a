#pragma once
// Game paths on the host file system. The game names its files with backslash
// separators and compares names without regard to case; the host separates with
// '/' and tells case apart. This is the one place that maps the first onto the
// second (the engine's file layer keeps a cache of the results).

#include <cstdint>

namespace platform
{
// Resolves `gamePath` to a host path in `out` (capacity `outSize`, including the
// terminator):
//  - '\\' and '/' both separate; repeated separators count as one;
//  - a leading drive ("C:") is dropped and the rest taken from the root;
//  - a relative path is relative to the working directory;
//  - each component that does not exist as written is looked up in its folder
//    ignoring the case of A-Z.
// Returns true when the whole path names an existing file or folder. On false,
// `out` holds the resolved existing prefix followed by the remaining components
// as written (what a file about to be created should be called); when even that
// does not fit, `out` is empty. Never reads outside `gamePath` or writes outside
// `out`. Thread-safe (no shared state).
bool ResolveGamePath(const char* gamePath, char* out, uint32_t outSize);
// True when the host path names an existing file or folder.
bool HostPathExists(const char* hostPath);
} // namespace platform
