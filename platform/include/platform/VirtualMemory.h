#pragma once
// Address-space reservation and page commitment. A reserved range has no access
// until committed; decommitted pages lose their contents and access but stay
// reserved. Sizes and addresses of Commit/Decommit should be whole pages.

#include <cstddef>

namespace platform
{
// Size of a page of the OS (4096 here).
size_t GetVirtualPageSize();

// Reserves `size` bytes of address space without access; null on failure.
void* VirtualReserve(size_t size);
// Makes [address, address + size) readable and writable; false on failure.
bool VirtualCommit(void* address, size_t size);
// Returns the pages of [address, address + size) to the OS and removes access.
bool VirtualDecommit(void* address, size_t size);
// Hands the pages of [address, address + size) back to the OS but keeps them
// accessible: the OS takes them when it needs memory, and a later touch reads
// either the old bytes or zeros. Cheaper than Decommit when pages come back soon.
bool VirtualDiscard(void* address, size_t size);
// Gives a whole reservation back; `size` is the reserved size.
bool VirtualRelease(void* address, size_t size);
} // namespace platform
