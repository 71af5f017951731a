#pragma once
// The file module's registrations: its memory tags, trace channels and debug
// timers. All of them are registered before main by a static initialiser of
// this module, in the order listed below; every accessor also builds its
// object on first use, so code running in another static initialiser may use
// it safely. Objects built here are destroyed at exit in reverse order.
// (The options are in kivFile/FileOptions.h.)

#include "kivSys/TraceLog.h"

namespace kiv
{
class DebugTimeRecord;

namespace FileMemTags
{
// Registered in this order, both at once on first use.
uint32 TempBuffer(); // "kivFile/TEMP_BUFFER"
uint32 CDLoader();   // "kivFile/CD_LOADER": every object of the module (GetFileMemTag)
} // namespace FileMemTags

namespace FileTraceLogs
{
// Below the default log, in this order.
TraceLog& Decomp();          // "FSDecomp", off
TraceLog& Thread();          // "FSThread", off
TraceLog& MultiFileSystem(); // "MultiFileSystem", off: a line for every access through it
} // namespace FileTraceLogs

namespace FileTimers
{
// Built together, in this order, on first use of any of them.
DebugTimeRecord& FileOpen();           // "kivFile" "fileOpen" (history)
DebugTimeRecord& FileSize();           // "kivFile" "fileSize" (history)
DebugTimeRecord& FileExists();         // "kivFile" "fileExists" (history)
DebugTimeRecord& EmbeddedRelease();    // "Sound" "Embedded Release" (history)
DebugTimeRecord& DecompressorUpdate(); // "Decompressor" "Update": the layer's Update
DebugTimeRecord& DecompressorUpdateCount(); // "Decompressor" "UpdateCount" (history): Updates counted
DebugTimeRecord& DecompressorReceiver();    // "Decompressor" "Receiver" (history): its receiver's ReceiveData
DebugTimeRecord& DecompressorFileSystem();  // "Decompressor" "FileSystem" (history): the layer below's Update
DebugTimeRecord& DecompressorProcessBlocks(); // "Decompressor" "ProcessBlocks" (history): the reader
} // namespace FileTimers
} // namespace kiv
