// Long traces pass 2 GiB: 64-bit file offsets even in the 32-bit process.
#define _FILE_OFFSET_BITS 64
#include "platform/RawFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
RawFileHandle RawFileCreate(const char* path)
{
    if (!path || !*path)
        return kInvalidRawFile;
    // O_CLOEXEC: the trace file must not leak into processes the game starts.
    int fd;
    do
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidRawFile : fd;
}

RawFileHandle RawFileOpenRead(const char* path)
{
    if (!path || !*path)
        return kInvalidRawFile;
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidRawFile : fd;
}

bool RawFileWrite(RawFileHandle file, const void* data, uint32_t bytes)
{
    if (file < 0 || (!data && bytes))
        return false;
    const char* p = static_cast<const char*>(data);
    while (bytes > 0)
    {
        ssize_t n = ::write(file, p, bytes);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false; // no progress: treat as a failed device
        p += n;
        bytes -= static_cast<uint32_t>(n);
    }
    return true;
}

int32_t RawFileRead(RawFileHandle file, void* data, uint32_t bytes)
{
    if (file < 0 || (!data && bytes))
        return -1;
    if (bytes > 0x7FFFFFFFu)
        bytes = 0x7FFFFFFFu;
    ssize_t n;
    do
        n = ::read(file, data, bytes);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

int64_t RawFileGetSize(RawFileHandle file)
{
    if (file < 0)
        return -1;
    struct stat st;
    if (::fstat(file, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int32_t RawFileReadAt(RawFileHandle file, uint64_t offset, void* data, uint32_t bytes)
{
    if (file < 0 || (!data && bytes))
        return -1;
    if (bytes > 0x7FFFFFFFu)
        bytes = 0x7FFFFFFFu;
    // Fill as much as the file holds: a short read that is not at the end of
    // the file (a signal, a pipe) is continued rather than reported.
    char* p = static_cast<char*>(data);
    uint32_t total = 0;
    while (total < bytes)
    {
        ssize_t n = ::pread(file, p + total, bytes - total, static_cast<off_t>(offset + total));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(total);
}

bool RawFileFlush(RawFileHandle file)
{
    return file >= 0 && ::fsync(file) == 0;
}

uint64_t RawFileGetWriteTime(const char* path)
{
    if (!path || !*path)
        return 0;
    struct stat st;
    if (::stat(path, &st) != 0)
        return 0;
    // Seconds between 1601-01-01 and 1970-01-01.
    const int64_t kEpochDelta = 11644473600LL;
    int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochDelta;
    if (seconds < 0)
        return 0;
    return static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
}

bool RawFileIsRegular(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void RawFileClose(RawFileHandle file)
{
    if (file >= 0)
        ::close(file);
}
} // namespace platform
