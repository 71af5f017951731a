#pragma once
// platform::CrashHandler: the process's last stop when it faults. Handlers for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT run on an alternate signal stack
// (so a stack overflow is caught too) and, using only async-signal-safe calls,
// write two files next to each other:
//
//   <prefix>_<YYYYMMDDhhmmss>_report.txt  the readable crash report (below)
//   <prefix>_<YYYYMMDDhhmmss>.crashdump   signal, code, faulting address,
//                                         registers, the crashing thread's stack
//                                         (with symbol names where known) and
//                                         the loaded-module map
//
// The report follows the game's own format ("Exception at: ...", "Exception
// code: ...", "Exception address: ...", the stack walk as "0x%08x: module+0x..."
// lines, "CPU info:" with the registers; "\r\n" line ends). Signals map to the
// exception codes and names the report table knows (an access violation says
// whether it read or wrote). Then the installed notification runs (it may do
// work that is not async-signal-safe: the files are already written), and the
// signal is raised again with its default action, so the process ends as the
// crash it is and a parent or debugger sees it.

#include <cstdint>

namespace platform
{
// What the handler learnt about one fault.
struct CrashInfo
{
    int m_signal;
    int m_signalCode;     // si_code
    uint32_t m_exceptionCode;
    uint32_t m_faultAddress;   // the data address of an access fault, else 0
    bool m_isWrite;            // access violation: a write (else a read)
    uint32_t m_eax, m_ebx, m_ecx, m_edx, m_esi, m_edi, m_eip, m_esp, m_ebp;
};

// Local date and time of the crash.
struct CrashTime
{
    int m_year, m_month, m_day, m_hour, m_minute, m_second;
};

// Called inside the handler after both files were written. `report` is the
// report text; the paths name the two files.
typedef void (*CrashNotify)(const char* report, const char* reportPath, const char* dumpPath);

// Installs the handlers (once; a second call only replaces the prefix and the
// notification). `filePrefix` is copied (at most 400 characters; longer is
// refused). False when a handler or the alternate stack could not be set.
bool InstallCrashHandler(const char* filePrefix, CrashNotify notify);
// Puts the default actions back.
void UninstallCrashHandler();

// The exception code and its report name for a signal and si_code (the name is
// null for codes the table lacks, e.g. SIGABRT's).
uint32_t GetExceptionCode(int signal, int signalCode);
const char* GetExceptionName(uint32_t exceptionCode);

// Formats the report for `info` at `time`, with `stack` (the stack-walk lines,
// may be empty) in its place; async-signal-safe. Returns the length written
// (at most capacity - 1, always terminated).
uint32_t FormatCrashReport(const CrashInfo& info, const CrashTime& time, const char* stack, char* out,
                           uint32_t capacity);
} // namespace platform
