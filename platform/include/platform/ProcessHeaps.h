#pragma once
// Usage of the process's own heaps: the C runtime's heap, which serves malloc
// (the engine's heaps take their memory from reserved address space instead).
// A diagnostic only: the figures are a snapshot and take no lock of the engine.

#include <cstdint>

namespace platform
{
struct ProcessHeapsUsage
{
    uint32_t busyBytes; // bytes in blocks handed out, with their book-keeping
    uint32_t freeBytes; // bytes in free blocks the heap keeps for reuse
};

// Fills `out` (zeros when the figures cannot be read); false in that case.
// Figures above 4 GiB are clipped.
bool GetProcessHeapsUsage(ProcessHeapsUsage& out);
} // namespace platform
