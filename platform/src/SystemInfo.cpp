#include "platform/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool IsFolder(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CopyOut(const char* text, char* out, uint32_t outSize)
{
    size_t length = std::strlen(text);
    if (length >= outSize)
    {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, text, length + 1);
    return true;
}

// Copies `text`, cut to fit, always terminated.
void CopyCut(const char* text, char* out, size_t outSize)
{
    size_t length = strnlen(text, outSize - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

// "MemAvailable:  123456 kB" from /proc/meminfo; 0 when the line is missing
// (kernels before 3.14), so the caller can fall back to the free count.
uint64_t ReadMemAvailable()
{
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof(line), file))
    {
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            break;
        kb = 0;
    }
    std::fclose(file);
    return uint64_t(kb) * 1024u;
}
} // namespace

void GetUtcTime(UtcTime* out)
{
    if (!out)
        return;
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm parts;
    if (!::gmtime_r(&seconds, &parts))
    {
        std::memset(out, 0, sizeof(*out));
        return;
    }
    out->m_year = uint16_t(parts.tm_year + 1900);
    out->m_month = uint16_t(parts.tm_mon + 1);
    out->m_day = uint16_t(parts.tm_mday);
    out->m_hour = uint16_t(parts.tm_hour);
    out->m_minute = uint16_t(parts.tm_min);
    out->m_second = uint16_t(parts.tm_sec);
    out->m_millisecond = uint16_t(now.tv_usec / 1000);
}

bool GetDocumentsFolder(char* out, uint32_t outSize)
{
    if (!out || outSize == 0)
        return false;
    const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
    if (IsFolder(xdg))
        return CopyOut(xdg, out, outSize);

    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        char documents[4096];
        int n = std::snprintf(documents, sizeof(documents), "%s/Documents", home);
        if (n > 0 && size_t(n) < sizeof(documents) && IsFolder(documents))
            return CopyOut(documents, out, outSize);
    }
    return CopyOut(".", out, outSize);
}

bool GetExecutablePath(char* out, uint32_t outSize)
{
    if (!out || outSize == 0)
        return false;
    ssize_t n = ::readlink("/proc/self/exe", out, outSize);
    // readlink does not terminate; a result filling the buffer may be cut.
    if (n <= 0 || uint32_t(n) >= outSize)
    {
        out[0] = 0;
        return false;
    }
    out[n] = 0;
    return true;
}

void GetMemoryStatus(MemoryStatus* out)
{
    if (!out)
        return;
    out->m_totalPhysical = 0;
    out->m_availablePhysical = 0;
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    out->m_totalPhysical = uint64_t(info.totalram) * unit;
    uint64_t available = ReadMemAvailable();
    out->m_availablePhysical = available ? available : uint64_t(info.freeram) * unit;
}

void GetOSVersion(OSVersion* out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof(*out));
    struct utsname names;
    if (::uname(&names) != 0)
        return;
    out->m_family = OSVersion::kFamilyLinux;
    out->m_workstation = true;
    CopyCut(names.sysname, out->m_name, sizeof(out->m_name));
    CopyCut(names.release, out->m_release, sizeof(out->m_release));
    int major = 0, minor = 0, patch = 0;
    std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch);
    out->m_major = major;
    out->m_minor = minor;
    out->m_build = patch;
}
} // namespace platform
