#include "kivSys/DebugLog.h"

#include "platform/CriticalSection.h"
#include "platform/Debugger.h"
#include "platform/RawFile.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace DebugLog
{
namespace
{
// Read without the lock by Print to drop lines cheaply while the log is closed;
// only changed under the lock.
std::atomic<platform::RawFileHandle> s_file{platform::kInvalidRawFile};
platform::CriticalSection s_lock;
// Initialising a lock another thread may be waiting on would corrupt it, so a
// reopened log reuses the lock it set up the first time.
std::atomic<bool> s_lockReady{false};

const uint32 kMaxPathBytes = 4096;

void WriteBanner()
{
    Print("--- TELVAR log start ---");
    Print("%s", "");

    platform::MemoryStatus memory;
    platform::GetMemoryStatus(&memory);
    const double kGigabyte = 1024.0 * 1024.0 * 1024.0;
    Print("Total RAM = %.1f GB (%d MB)", double(memory.m_totalPhysical) / kGigabyte,
          int(memory.m_totalPhysical >> 20));
    Print("Avail RAM = %.1f GB (%d MB)", double(memory.m_availablePhysical) / kGigabyte,
          int(memory.m_availablePhysical >> 20));

    platform::OSVersion os;
    platform::GetOSVersion(&os);
    char line[192];
    if (os.m_family == platform::OSVersion::kFamilyWindows)
        FormatWindowsVersion(os.m_major, os.m_minor, os.m_build, os.m_workstation, line, sizeof(line));
    else if (os.m_family != platform::OSVersion::kFamilyUnknown)
        std::snprintf(line, sizeof(line), "OS = %s %s", os.m_name, os.m_release);
    else
        std::snprintf(line, sizeof(line), "OS = unknown");
    Print("%s", line);
}

bool BuildPath(char* path, uint32 size)
{
    char folder[kMaxPathBytes];
    char executable[kMaxPathBytes];
    char name[256];
    if (!platform::GetDocumentsFolder(folder, sizeof(folder)) ||
        !platform::GetExecutablePath(executable, sizeof(executable)) ||
        !MakeFileName(executable, name, sizeof(name)))
        return false;
    int n = std::snprintf(path, size, "%s/%s", folder, name);
    return n > 0 && uint32(n) < size;
}
} // namespace

bool MakeFileName(const char* executablePath, char* out, uint32 outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!executablePath)
        return false;
    const char* base = executablePath;
    for (const char* p = executablePath; *p; ++p)
    {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    const char* dot = std::strrchr(base, '.');
    size_t length = dot ? size_t(dot - base) : std::strlen(base);
    if (length + sizeof(".log") > outSize)
        return false;
    std::memcpy(out, base, length);
    std::memcpy(out + length, ".log", sizeof(".log"));
    return true;
}

void FormatWindowsVersion(int major, int minor, int build, bool workstation, char* out, uint32 outSize)
{
    if (!out || outSize == 0)
        return;
    // Editions named apart only where the workstation and server releases differ.
    const char* format;
    if (major > 6 || (major == 6 && minor >= 2))
        format = "OS = Windows 8 or newer (build %d)";
    else if (major == 6 && minor == 1)
        format = workstation ? "OS = Windows 7 (build %d)" : "OS = Windows Server 2008 R2 (build %d)";
    else if (major == 6)
        format = workstation ? "OS = Windows Vista (build %d)" : "OS = Windows Server 2008 (build %d)";
    else if (major == 5 && minor == 2)
        format = "OS = Windows Server 2003 (build %d)";
    else if (major == 5 && minor >= 1)
        format = "OS = Windows XP (build %d)";
    else
        format = "OS = Legacy Windows (unsupported)"; // no build number
    std::snprintf(out, outSize, format, build);
}

void Open()
{
    bool expected = false;
    if (s_lockReady.compare_exchange_strong(expected, true))
        s_lock.Initialize();
    s_lock.Enter();
    if (s_file.load() == platform::kInvalidRawFile)
    {
        char path[kMaxPathBytes];
        platform::RawFileHandle file = BuildPath(path, sizeof(path)) ? platform::RawFileCreate(path)
                                                                     : platform::kInvalidRawFile;
        if (file == platform::kInvalidRawFile)
        {
            s_lock.Leave();
            return;
        }
        s_file.store(file);
    }
    WriteBanner();
    s_lock.Leave();
}

void Print(const char* format, ...)
{
    if (s_file.load(std::memory_order_relaxed) == platform::kInvalidRawFile)
        return;
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void VPrint(const char* format, va_list args)
{
    if (s_file.load(std::memory_order_relaxed) == platform::kInvalidRawFile || !format)
        return;

    platform::ScopedCriticalSection hold(s_lock);
    // Close may have run between the check above and taking the lock.
    const platform::RawFileHandle file = s_file.load();
    if (file == platform::kInvalidRawFile)
        return;

    platform::UtcTime now;
    platform::GetUtcTime(&now);
    char line[kMaxLineBytes];
    // Two bytes stay free for "\r\n"; the terminator is counted in the rest.
    const int capacity = kMaxLineBytes - 2;
    int length = std::snprintf(line, capacity, "%02d:%02d:%02d:%03d (%04d) > ", now.m_hour, now.m_minute,
                               now.m_second, now.m_millisecond, int(platform::GetCurrentThreadId()));
    if (length < 0)
        length = 0;
    if (length < capacity - 1)
    {
        int more = std::vsnprintf(line + length, size_t(capacity - length), format, args);
        if (more > 0)
            length += more;
    }
    if (length > capacity - 1) // cut: the formatter filled the buffer
        length = capacity - 1;
    line[length] = 0;

    platform::OutputDebugString("[QvLog] ");
    platform::OutputDebugString(line);
    platform::OutputDebugString("\n");

    line[length] = '\r';
    line[length + 1] = '\n';
    line[length + 2] = 0;
    platform::RawFileWrite(file, line, uint32(length + 2));
    platform::RawFileFlush(file);
}

void Close()
{
    if (!s_lockReady.load())
        return; // never opened: there is no lock to take
    s_lock.Enter();
    if (s_file.load() != platform::kInvalidRawFile)
    {
        Print("--- TELVAR log closed ---");
        platform::RawFileClose(s_file.load());
        s_file.store(platform::kInvalidRawFile);
    }
    s_lock.Leave();
    // The lock stays set up (its release costs nothing here): a late Print that
    // passed the open check just before Close still finds a working lock.
}

bool IsOpen()
{
    return s_file.load() != platform::kInvalidRawFile;
}
} // namespace DebugLog
} // namespace kiv
