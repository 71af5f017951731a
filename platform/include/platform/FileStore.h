#pragma once
// Whole-file storage for the files the game writes itself (save games,
// screenshots, the profile): atomic replacement (temporary file, flush,
// rename), whole-file reads, deletion, folder listing and free space, and
// the user's data folder. Paths are host paths.

#include <cstdint>

namespace platform
{
// Writes `size` bytes to "<path>.tmp", flushes it to the device and renames
// it over `path`, so that `path` holds either its old or its new contents.
// False (and `path` untouched, the temporary removed) on any failure.
bool FileReplaceAtomically(const char* path, const void* data, uint32_t size);
// Creates `path` and every missing parent folder; true when it exists after.
bool FileMakeFolders(const char* path);
// Removes the file; true when it is gone afterwards.
bool FileDelete(const char* path);
// Calls `visit(name, context)` for each regular file in the folder (names
// only, in no particular order, "." entries and "*.tmp" skipped); returns the
// count, or -1 when the folder cannot be read.
int32_t FileListFolder(const char* path, void (*visit)(const char* name, void* context), void* context);
// The file's modification time in nanoseconds since 1970; false when it does
// not exist or cannot be read.
bool FileModifiedTime(const char* path, uint64_t* nanoseconds);
// Free bytes for the user on the device holding `path` (0 when unknown).
uint64_t FileFreeBytes(const char* path);
// The user's data folder for the game: $XDG_DATA_HOME/<app>, else
// $HOME/.local/share/<app>; false when neither variable is set or the path
// does not fit into `outSize` bytes.
bool FileUserDataFolder(const char* app, char* out, uint32_t outSize);
} // namespace platform
