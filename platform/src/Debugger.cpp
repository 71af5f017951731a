#include "platform/Debugger.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{
// The system keeps at most 15 characters of a thread's name (plus terminator).
const size_t kMaxThreadNameChars = 15;
} // namespace

namespace
{
bool ReadTracerAttached()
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
} // namespace

bool IsDebuggerPresent()
{
    // Asked for every debugger-output line and every failed assertion, so the
    // answer is re-read from /proc at most every 250 ms: a debugger attached
    // later is still noticed.
    static std::atomic<int64_t> s_nextCheckMs(0);
    static std::atomic<bool> s_attached(false);
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (ms >= s_nextCheckMs.load(std::memory_order_relaxed))
    {
        s_attached.store(ReadTracerAttached(), std::memory_order_relaxed);
        s_nextCheckMs.store(ms + 250, std::memory_order_relaxed);
    }
    return s_attached.load(std::memory_order_relaxed);
}

namespace
{
std::atomic<DebugOutputSink> s_debugOutputSink(nullptr);
} // namespace

void SetDebugOutputSink(DebugOutputSink sink)
{
    s_debugOutputSink.store(sink);
}

DebugOutputSink GetDebugOutputSink()
{
    return s_debugOutputSink.load();
}

void OutputDebugString(const char* text)
{
    if (DebugOutputSink sink = s_debugOutputSink.load())
    {
        if (text)
            sink(text);
        return;
    }
    // Like the debugger output channel it stands in for, this text is seen only
    // while a debugger is attached; it then goes to standard error. Messages a
    // user must see without a debugger go to standard error directly.
    if (text && IsDebuggerPresent())
        std::fputs(text, stderr);
}

uint32_t GetCallingThreadId()
{
    return uint32_t(::syscall(SYS_gettid));
}

bool SetThreadDebugName(uint32_t threadId, const char* name)
{
    if (!name)
        return false;
    char cut[kMaxThreadNameChars + 1];
    std::strncpy(cut, name, kMaxThreadNameChars);
    cut[kMaxThreadNameChars] = 0;

    if (threadId == kCallingThread || threadId == GetCallingThreadId())
        return ::prctl(PR_SET_NAME, cut, 0, 0, 0) == 0;

    // Another thread of this process: its name is the "comm" file of its task
    // entry. The id is formatted as a number, so it cannot name another path.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", unsigned(threadId));
    int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    size_t len = std::strlen(cut);
    ssize_t written = ::write(fd, cut, len);
    ::close(fd);
    return written == ssize_t(len);
}
} // namespace platform
