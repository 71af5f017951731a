#pragma once
// The archive part of the file-system stack (kivFile/FileSystemStack.h):
// mounting the main, patch and language archives into the base multi-source
// file system, and deleting them at shut-down.

namespace kiv
{
class FileSystem;
class MSFileSystem;
class MultiFileSystem;

// Archive mode of MountArchives. False when the main archive failed to mount.
bool MountArchivesInto(MSFileSystem* win32, MultiFileSystem* baseMulti);
// Deletes the patch and main archives and clears them.
void ShutdownArchives();
// Deletes the section loader's layer, if any.
void ShutdownSectionLayer();
} // namespace kiv
