// Allocators built inside the allocation globals' buffer: they need no heap and
// are never destroyed.

#include "kivSys/Alloc.h"

#include "AllocInternal.h"
#include "kivSys/Assert.h"
#include "kivSys/CHeapAllocator.h"
#include "kivSys/FixedAllocator.h"
#include "kivSys/StackAllocator.h"

#include <new>

namespace kiv
{
namespace Alloc
{
Allocator* CreateFixedAllocator(uint32 allocSize, uint32 initCount, uint32 growCount, uint32 maxAlignment)
{
    KIV_ASSERT(allocSize > 0);
    if (allocSize == 0)
        return nullptr;
    const uint32 size = (allocSize + 3) & ~3u;
    // The largest power of two dividing the size, at least 4, at most maxAlignment.
    uint32 alignment = size & (0u - size);
    if (alignment > maxAlignment)
        alignment = maxAlignment;
    if (alignment < 4)
        alignment = 4;
    void* mem = AllocFromGlobalsBuffer(sizeof(FixedAllocator));
    return mem ? new (mem) FixedAllocator(size, initCount, growCount, alignment, kMemTagAlloc) : nullptr;
}

Allocator* CreateStackAllocator(uint32 firstSize, uint32 chunkSize)
{
    void* mem = AllocFromGlobalsBuffer(sizeof(StackAllocator));
    return mem ? new (mem) StackAllocator(firstSize, chunkSize, 0) : nullptr;
}

Allocator* CreateCHeapAllocator()
{
    void* mem = AllocFromGlobalsBuffer(sizeof(CHeapAllocator));
    return mem ? new (mem) CHeapAllocator("CHeapAllocator") : nullptr;
}
} // namespace Alloc
} // namespace kiv
