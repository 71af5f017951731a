#pragma once
// kiv::OSHeap: a heap over a 512 MiB reservation of address space. Pages are
// committed as the break grows and given back to the OS as it shrinks; the
// reservation is kept for the life of the process.
//
// Pages given back stay accessible (the OS reclaims them when it needs memory):
// the heap trims whenever its top passes 128 KiB, and removing and restoring
// access on every trim would cost two system calls and a page fault per page
// each time the heap breathes.

#include "kivSys/Heap.h"

namespace kiv
{
class OSHeap : public Heap
{
public:
    static constexpr uint32 kReserveSize = 0x20000000;

    // Reserves the address space; when that fails the process cannot run and
    // exits with code -1 after saying so.
    OSHeap(uint32 alignment, uint32 alignOffset);
    ~OSHeap() override;

    uint32 GetSize() const override { return m_reserveSize; }
    char* MoreCore(int32 delta) override;

    const char* GetReserveBase() const { return m_reserveBase; }

private:
    char* m_committedEnd; // current break
    char* m_reserveBase;
    uint32 m_reserveSize;
};

static_assert(sizeof(OSHeap) == 1084, "heap allocators in the globals' buffer rely on this size");
} // namespace kiv
