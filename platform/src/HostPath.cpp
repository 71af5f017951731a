#include "platform/HostPath.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform
{
namespace
{
bool Exists(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

// Appends `text` (length `len`) to out[pos..]; false when it does not fit.
bool Append(char* out, uint32_t outSize, uint32_t& pos, const char* text, uint32_t len)
{
    if (uint64_t(pos) + len + 1 > outSize)
        return false;
    std::memcpy(out + pos, text, len);
    pos += len;
    out[pos] = 0;
    return true;
}

// Finds the entry of folder `dir` ("" = working directory) that equals
// `name[0..len)` ignoring ASCII case; copies its name into `found`.
bool FindFolded(const char* dir, const char* name, uint32_t len, char* found, uint32_t foundSize)
{
    DIR* d = ::opendir(*dir ? dir : ".");
    if (!d)
        return false;
    bool ok = false;
    while (struct dirent* e = ::readdir(d))
    {
        if (std::strlen(e->d_name) == len && ::strncasecmp(e->d_name, name, len) == 0 && len < foundSize)
        {
            std::memcpy(found, e->d_name, len);
            found[len] = 0;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}
} // namespace

bool HostPathExists(const char* hostPath)
{
    return hostPath && *hostPath && Exists(hostPath);
}

bool ResolveGamePath(const char* gamePath, char* out, uint32_t outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!gamePath)
        return false;

    const char* p = gamePath;
    bool absolute = false;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':')
    {
        p += 2;
        absolute = true;
    }
    if (*p == '\\' || *p == '/')
        absolute = true;

    uint32_t pos = 0;
    if (absolute && !Append(out, outSize, pos, "/", 1))
        return false;

    bool allFound = true;
    bool first = true;
    char entry[256];
    while (*p)
    {
        while (*p == '\\' || *p == '/')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != '\\' && *p != '/')
            ++p;
        uint32_t len = uint32_t(p - start);

        const uint32_t dirEnd = pos;
        if (!first && !(pos == 1 && absolute) && !Append(out, outSize, pos, "/", 1))
        {
            out[0] = 0;
            return false;
        }
        first = false;
        const uint32_t compStart = pos;
        if (!Append(out, outSize, pos, start, len))
        {
            out[0] = 0;
            return false;
        }
        if (!allFound || Exists(out))
            continue;

        // Not there as written: look for the same name in another case.
        out[dirEnd] = 0;
        bool found = FindFolded(out, start, len, entry, sizeof(entry));
        if (dirEnd != compStart)
            out[dirEnd] = '/';
        if (found)
            std::memcpy(out + compStart, entry, len);
        out[compStart + len] = 0;
        if (!found)
            allFound = false;
    }
    if (pos == 0)
        return false;
    return allFound;
}
} // namespace platform
