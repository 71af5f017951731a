#include "platform/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform
{
size_t GetVirtualPageSize()
{
    static const size_t s_pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return s_pageSize;
}

void* VirtualReserve(size_t size)
{
    // MAP_NORESERVE: a reservation must cost neither memory nor swap until the
    // pages are committed.
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool VirtualCommit(void* address, size_t size)
{
    return ::mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool VirtualDecommit(void* address, size_t size)
{
    // Drop the contents first so the pages are really handed back, then remove
    // access so a stray use faults as it would on an uncommitted page.
    bool ok = ::madvise(address, size, MADV_DONTNEED) == 0;
    return ::mprotect(address, size, PROT_NONE) == 0 && ok;
}

bool VirtualDiscard(void* address, size_t size)
{
#ifdef MADV_FREE
    if (::madvise(address, size, MADV_FREE) == 0)
        return true;
#endif
    // Kernels without lazy freeing drop the pages at once.
    return ::madvise(address, size, MADV_DONTNEED) == 0;
}

bool VirtualRelease(void* address, size_t size)
{
    return ::munmap(address, size) == 0;
}
} // namespace platform
