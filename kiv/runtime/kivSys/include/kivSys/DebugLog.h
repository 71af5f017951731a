#pragma once
// kiv::DebugLog: the plain per-run log file of the PC build, for start-up,
// device and shut-down diagnostics. Every line is stamped with the UTC time of
// day and the writing thread's id,
//
//   "14:03:27:512 (4711) > [Render] Using DirectX 11\r\n"
//
// written and flushed at once, and echoed to the debugger output as
// "[QvLog] " + line + "\n". The file is "<program>.log" in the user's documents
// folder (the executable's file name without its folder and its last
// extension), created anew by each Open; it is 8-bit text with "\r\n" line ends.
//
// One lock guards the file and every write, so lines from different threads
// never interleave. Printing while the log is closed (before Open, after Close,
// or after Open failed) does nothing and does not touch the lock.

#include "kivSys/Types.h"

#include <cstdarg>

namespace kiv
{
namespace DebugLog
{
enum
{
    // Bytes of one line: prefix, message, "\r\n" and the terminator; a longer
    // message is cut.
    kMaxLineBytes = 4096,
    // Characters of a wide message before it is converted.
    kMaxWideChars = 4064,
};

// Creates the file and writes the banner (start line, an empty line, total and
// available memory, the operating system). When the file cannot be created the
// log stays closed for good: nothing is written and the program goes on. A
// second Open while the log is open only writes the banner again.
void Open();

// Formats one line and writes it (see above). Nothing when the log is closed.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VPrint(const char* format, va_list args);

// Formats a wide-character message (at most kMaxWideChars characters) and
// prints it as 8-bit text (UTF-8 here). The formatted text is printed as it is,
// never used as a format, so percent signs in it survive. Conversions follow the
// wide printf family: %s and %ls take a const char16_t*, %hs and %S a const
// char*, %c a char16_t (passed as int), %hc a char; the numeric conversions and
// length modifiers are those of printf, plus I64/I32 sizes. %n is ignored.
void PrintWide(const char16_t* format, ...);

// Writes "--- TELVAR log closed ---", closes the file and marks the log closed.
void Close();

// True between a successful Open and Close.
bool IsOpen();

// The log's file name for an executable path: the part after the last '/' or
// '\\', without its last extension, followed by ".log" ("a/game.v2.exe" gives
// "game.v2.log"; "tool" gives "tool.log"). False (and an empty `out`) when the
// name does not fit `outSize` bytes or the path is null.
bool MakeFileName(const char* executablePath, char* out, uint32 outSize);

// The operating-system line of the banner for a Windows version (major,
// minor, build, whether a workstation edition), e.g. "OS = Windows 7 (build 7601)".
// Writes at most `outSize` bytes.
void FormatWindowsVersion(int major, int minor, int build, bool workstation, char* out, uint32 outSize);
} // namespace DebugLog
} // namespace kiv
