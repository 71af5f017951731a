#pragma once
// Facts about the process and the machine that diagnostics report: where the
// user keeps documents, what the program is called, the wall-clock time, the
// physical memory and the operating system. Every call is safe from any thread.

#include <cstdint>

namespace platform
{
// Wall-clock time in UTC, broken down.
struct UtcTime
{
    uint16_t m_year;
    uint16_t m_month;       // 1-12
    uint16_t m_day;         // 1-31
    uint16_t m_hour;        // 0-23
    uint16_t m_minute;      // 0-59
    uint16_t m_second;      // 0-59 (60 during a leap second)
    uint16_t m_millisecond; // 0-999
};
void GetUtcTime(UtcTime* out);

// The user's documents folder, without a trailing separator: $XDG_DOCUMENTS_DIR
// when set to an existing folder, else $HOME/Documents when that exists, else
// the working folder ("."). Writes at most `outSize` bytes (terminator
// included); returns false (and an empty `out`) only when the chosen folder
// does not fit or `out` is null/zero-sized.
bool GetDocumentsFolder(char* out, uint32_t outSize);

// The running executable's full path. False (and an empty `out`) when it cannot
// be read or does not fit `outSize` bytes.
bool GetExecutablePath(char* out, uint32_t outSize);

// Physical memory in bytes; both 0 when it cannot be read.
struct MemoryStatus
{
    uint64_t m_totalPhysical;
    uint64_t m_availablePhysical; // what new allocations can get without swapping
};
void GetMemoryStatus(MemoryStatus* out);

// The operating system the process runs on.
struct OSVersion
{
    enum Family
    {
        kFamilyUnknown = 0,
        kFamilyWindows = 1,
        kFamilyLinux = 2,
    };
    int32_t m_family;
    int32_t m_major;      // kernel/OS major version, 0 when unknown
    int32_t m_minor;
    int32_t m_build;      // build (Windows) or patch level (Linux)
    bool m_workstation;   // a desktop edition rather than a server edition
    char m_name[64];      // system name ("Linux"), terminated
    char m_release[64];   // full release text ("6.1.0-17-amd64"), terminated
};
void GetOSVersion(OSVersion* out);
} // namespace platform
