#define _FILE_OFFSET_BITS 64
#include "platform/FileStore.h"

#include "platform/RawFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform
{
bool FileReplaceAtomically(const char* path, const void* data, uint32_t size)
{
    if (!path || !*path || (!data && size))
        return false;
    char tmp[4096];
    if (std::snprintf(tmp, sizeof(tmp), "%s.tmp", path) >= int(sizeof(tmp)))
        return false;
    RawFileHandle f = RawFileCreate(tmp);
    if (f == kInvalidRawFile)
        return false;
    const bool written = RawFileWrite(f, data, size) && RawFileFlush(f);
    RawFileClose(f);
    if (!written || ::rename(tmp, path) != 0)
    {
        ::unlink(tmp);
        return false;
    }
    return true;
}

bool FileMakeFolders(const char* path)
{
    if (!path || !*path)
        return false;
    char buf[4096];
    const size_t len = std::strlen(path);
    if (len >= sizeof(buf))
        return false;
    std::memcpy(buf, path, len + 1);
    for (size_t i = 1; i <= len; ++i)
    {
        if (buf[i] == '/' || buf[i] == 0)
        {
            const char saved = buf[i];
            buf[i] = 0;
            if (::mkdir(buf, 0755) != 0 && errno != EEXIST)
                return false;
            buf[i] = saved;
        }
    }
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileDelete(const char* path)
{
    if (!path || !*path)
        return false;
    return ::unlink(path) == 0 || errno == ENOENT;
}

int32_t FileListFolder(const char* path, void (*visit)(const char* name, void* context), void* context)
{
    DIR* dir = path ? ::opendir(path) : nullptr;
    if (!dir)
        return -1;
    int32_t count = 0;
    char full[4096];
    while (dirent* e = ::readdir(dir))
    {
        const char* name = e->d_name;
        const size_t len = std::strlen(name);
        if (name[0] == '.' || (len > 4 && std::strcmp(name + len - 4, ".tmp") == 0))
            continue;
        if (std::snprintf(full, sizeof(full), "%s/%s", path, name) >= int(sizeof(full)))
            continue;
        struct stat st;
        if (::stat(full, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (visit)
            visit(name, context);
        ++count;
    }
    ::closedir(dir);
    return count;
}

bool FileModifiedTime(const char* path, uint64_t* nanoseconds)
{
    struct stat st;
    if (!path || !nanoseconds || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *nanoseconds = uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec);
    return true;
}

uint64_t FileFreeBytes(const char* path)
{
    struct statvfs st;
    if (!path || ::statvfs(path, &st) != 0)
        return 0;
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

bool FileUserDataFolder(const char* app, char* out, uint32_t outSize)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    int n;
    if (xdg && *xdg)
        n = std::snprintf(out, outSize, "%s/%s", xdg, app);
    else if (const char* home = std::getenv("HOME"))
        n = std::snprintf(out, outSize, "%s/.local/share/%s", home, app);
    else
        return false;
    return n > 0 && uint32_t(n) < outSize;
}
} // namespace platform
