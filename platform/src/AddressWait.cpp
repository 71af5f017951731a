#include "platform/AddressWait.h"

#include "platform/EventWait.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is a plain 32-bit word");

bool WaitOnWord(const std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs)
{
    uint32_t* address = reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(word));
    if (timeoutMs == kInfinite)
    {
        syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
        return true;
    }
    timespec relative;
    relative.tv_sec = time_t(timeoutMs / 1000);
    relative.tv_nsec = long(timeoutMs % 1000) * 1000000L;
    const long result = syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
    return !(result != 0 && errno == ETIMEDOUT);
}

void WakeOnWord(const std::atomic<uint32_t>* word, uint32_t count)
{
    uint32_t* address = reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(word));
    const int n = count > uint32_t(INT_MAX) ? INT_MAX : int(count);
    syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}
} // namespace platform
