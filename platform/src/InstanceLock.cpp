#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
bool InstanceLock::GetLockPath(const char* name, char* out, unsigned outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = '\0';
    if (!name || !*name || std::strchr(name, '/'))
        return false;
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        folder = "/tmp";
    const int n = std::snprintf(out, outSize, "%s/%s.lock", folder, name);
    if (n < 0 || unsigned(n) >= outSize)
    {
        out[0] = '\0';
        return false;
    }
    return true;
}

InstanceLock::Result InstanceLock::TryAcquire(const char* name)
{
    if (m_fd >= 0)
        return kAcquired;
    char path[512];
    if (!GetLockPath(name, path, sizeof(path)))
        return kFailed;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return kFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? kAlreadyHeld : kFailed;
    }
    m_fd = fd;
    return kAcquired;
}

void InstanceLock::Release()
{
    if (m_fd < 0)
        return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}
} // namespace platform
