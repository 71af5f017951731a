#include "platform/Debugger.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
bool IsDebuggerPresent()
{
    // /proc/self/status names the tracer's pid; 0 means nobody is attached.
    int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0)
        return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buf[n] = 0;
    const char* p = std::strstr(buf, "TracerPid:");
    if (!p)
        return false;
    p += 10;
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p != '0';
}

void OutputDebugString(const char* text)
{
    if (text)
        std::fputs(text, stderr);
}
} // namespace platform
