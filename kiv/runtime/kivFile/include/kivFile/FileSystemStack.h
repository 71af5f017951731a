#pragma once
// The global file-system stack: g_pFS, the file system every client uses, and
// the functions that build it at start-up, reach it, load whole files through
// it, lock it against the "FileSystem" thread and tear it down.
//
// Start-up order: InitFileSystem, MountArchives; then the game's start-up adds
// InitDecompressorFileSystem and InitThreadedFileSystem (or only the
// decompressor when the option "threadedfs" is off), and InitDadezSectionLayer
// when the archive index is in use. ShutdownFileSystem undoes all of it.
// All of these run on the main thread.

#include "kivFile/FileSystem.h"

namespace kiv
{
class Allocator;
class ArchiveFileSystemBase;
class MSFileSystem;
class MultiFileSystem;
class ThreadedFileSystem;

// Creates the Win32 leaf (mounts "native" and "local", both without a root,
// "local" the default) and the base multi-source file system, and makes the
// latter g_pFS; the symbol table file ("symbol.ids") is read through g_pFS
// from then on. Asserts that g_pFS was null.
void InitFileSystem();
// Loose files (`archiveMode` false): the variant-list layer over the leaf
// becomes g_pFS and the archive option goes off. Archive mode (the start-up's
// "-ARCHIVE" switch): mounts "BIGFILE.000" and, with the index option,
// "PATCH1.000" into the base multi-source file system. False when the main
// archive could not be mounted (reported).
bool MountArchives(bool archiveMode);
// Creates an archive layer over the Win32 leaf: the indexed (".dadez") reader
// with the option "dadez" on, else the older reader. Not opened; the caller
// owns it.
ArchiveFileSystemBase* CreateArchiveFileSystem();
// With the option "dadez" on and "PATCH1.000.dadez" present: opens the patch
// archive and adds it to the front of the base multi-source file system.
void MountPatchArchive();
// Puts the section loader's layer (made by the resource module over g_pFS)
// on top and makes it g_pFS; the stack owns it from then on. Asserts the
// option "dadez".
void InitDadezSectionLayer(FileSystem* layer);
// Puts the resource decompressor layer over g_pFS.
void InitDecompressorFileSystem();
// Puts the threaded file system over g_pFS and starts its thread.
void InitThreadedFileSystem();
// Builds the upper stack as the game's start-up does, from the option
// "kivFile/Use threaded filesystem".
void InitUpperFileSystem();
// Tears the whole stack down (threaded file system first, which joins its
// thread; the leaf's read thread last) and clears g_pFS.
void ShutdownFileSystem();

// g_pFS (asserted not null).
FileSystem* GetFileSystem();
// Replaces g_pFS (asserted not null).
void SetFileSystem(FileSystem* fs);
// The parts of the stack, null where absent.
MSFileSystem* GetWin32FileSystem();
MultiFileSystem* GetBaseMultiFileSystem();
ThreadedFileSystem* GetThreadedFileSystem();

// Take and leave the threaded file system's lock (recursive); nothing without
// it. Every change to the stack below it (members, archives, languages) is made
// between the two.
void LockFileSystem();
void UnlockFileSystem();

// Reads the whole file `fileName` through g_pFS into a new buffer of its size
// plus one (a 0 byte after the data), allocated from `allocator` (null: the
// default allocator) with `tag`. Null, with nothing allocated, when the file
// does not exist or is empty; null (buffer freed) when the read fails. The
// caller frees the buffer. `outSize` (optional) receives the size.
uint8* LoadFile(const char* fileName, Allocator* allocator, uint32 tag, uint32* outSize = nullptr);
// Reads the whole file into `destination` (at least `capacity` bytes). False
// ("Can't find file %s" and an assertion) when g_pFS lacks it; false when the
// file does not fit or the read fails.
bool ReadFileInto(const char* fileName, void* destination, uint32 capacity);
} // namespace kiv

// The file system every client uses (the top of the stack), or null.
extern kiv::FileSystem* g_pFS;
