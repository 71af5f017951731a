#pragma once
// Plain unbuffered OS files: the few operations the layers that own a file
// descriptor need (the allocation trace now, the Win32-style file system later).
// Every call is safe on an invalid handle and reports failure instead.

#include <cstdint>

namespace platform
{
typedef int RawFileHandle;
constexpr RawFileHandle kInvalidRawFile = -1;

// Creates `path`, or truncates it when it exists, for binary writing.
// kInvalidRawFile when it cannot be created (missing folder, no rights, null path).
RawFileHandle RawFileCreate(const char* path);
// Opens an existing file for binary reading; kInvalidRawFile on failure.
RawFileHandle RawFileOpenRead(const char* path);

// Writes all `bytes` (retrying short writes and interruptions). True when every
// byte was written; false on an error or an invalid handle.
bool RawFileWrite(RawFileHandle file, const void* data, uint32_t bytes);
// Reads up to `bytes`; returns the count read (0 at the end of the file), or -1
// on an error or an invalid handle.
int32_t RawFileRead(RawFileHandle file, void* data, uint32_t bytes);
// Size of the open file in bytes; -1 on failure.
int64_t RawFileGetSize(RawFileHandle file);

// Reads up to `bytes` at absolute file position `offset` without moving the
// file's own position (several readers may share a handle). Returns the count
// read (0 at or past the end of the file), or -1 on an error or invalid handle.
int32_t RawFileReadAt(RawFileHandle file, uint64_t offset, void* data, uint32_t bytes);
// Forces written data of the open file to the device; false on failure.
bool RawFileFlush(RawFileHandle file);
// Last-write time of the file at `path`, as a count of 100-nanosecond intervals
// since 1 January 1601 (the time base of the game's file formats); 0 when the
// file cannot be queried.
uint64_t RawFileGetWriteTime(const char* path);
// True when `path` names an existing regular file.
bool RawFileIsRegular(const char* path);

// Closes the handle; an invalid handle is ignored.
void RawFileClose(RawFileHandle file);
} // namespace platform
