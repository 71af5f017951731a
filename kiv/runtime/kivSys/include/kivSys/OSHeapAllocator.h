#pragma once
// kiv::OSHeapAllocator: a game heap over 512 MiB of reserved address space whose
// pages are committed on demand (the "Default Heap Allocator" is one).

#include "kivSys/GameHeapAllocator.h"
#include "kivSys/OSHeap.h"

namespace kiv
{
class OSHeapAllocator : public GameHeapAllocator
{
public:
    // `sizeHint`: 0 (alignment 16); a power of two >= 8 picks that alignment instead.
    OSHeapAllocator(uint32 sizeHint, const char* name);
    ~OSHeapAllocator() override;

    const OSHeap& GetOSHeap() const { return m_osHeap; }

private:
    OSHeap m_osHeap;
};

static_assert(sizeof(OSHeapAllocator) == 1164, "the globals' buffer is sized for this allocator");
} // namespace kiv
