#pragma once
// The file module's options. Each is registered before main (and built on
// first use, so other static initialisers may read them).

#include "kivSys/Option.h"

namespace kiv
{
namespace FileOptions
{
// "kivFile/Suspend file system" ("SuspendFS", false): setting it suspends the
// Win32 leaf of the stack, clearing it resumes it.
Option<bool>& SuspendFileSystem();
// "kivFile/Threaded FS Wait Time" (int ms, 0): the "FileSystem" thread sleeps
// this long before each update of the layers below it.
Option<int>& ThreadedWaitTime();
// "kivFile/Stall file system" ("StallFS", false): the Win32 leaf's Update does
// nothing while set.
Option<bool>& StallFileSystem();
// "kivFile/Sort file requests for sequential reading" ("SortReads", true):
// requests of equal priority on one open file are read in offset order.
Option<bool>& SortReads();
// "kivFile/Use threaded filesystem" ("threadedfs", true): the game's start-up
// puts the threaded file system on top of the stack.
Option<bool>& UseThreadedFileSystem();
// "kivResource/Dadez/Allow Dadez Archive" ("dadez", true, flags 0x22):
// resources come from the indexed archive; turned off by the archive mount when
// there is no index or no archive mode.
Option<bool>& AllowDadezArchive();
} // namespace FileOptions
} // namespace kiv
