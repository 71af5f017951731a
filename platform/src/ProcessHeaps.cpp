#include "platform/ProcessHeaps.h"

#include <malloc.h>

namespace platform
{
namespace
{
uint32_t Clip(size_t bytes)
{
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}
} // namespace

bool GetProcessHeapsUsage(ProcessHeapsUsage& out)
{
    out.busyBytes = 0;
    out.freeBytes = 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // The C library's heap has one main arena, further arenas for threads and
    // blocks mapped one by one; mallinfo2 sums them all.
    const struct mallinfo2 info = ::mallinfo2();
    out.busyBytes = Clip(info.uordblks + info.hblkhd);
    out.freeBytes = Clip(info.fordblks);
    return true;
#else
    return false;
#endif
}
} // namespace platform
