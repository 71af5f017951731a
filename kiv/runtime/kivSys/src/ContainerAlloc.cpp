#include "kivSys/ContainerAlloc.h"

namespace kiv
{
namespace ContainerMem
{
Allocator* GetAllocator()
{
    // Taken once: a block must go back to the allocator it came from even if
    // the program installs another default allocator later.
    static Allocator* s_allocator = Alloc::GetDefaultAllocator();
    return s_allocator;
}

void* Allocate(uint32 size, uint32 tag, const char* file, int line)
{
    SetAllocationSite(file, line);
    return GetAllocator()->Alloc(size, tag);
}

void Free(void* block)
{
    if (block)
        GetAllocator()->Free(block);
}

uint32 GetBlockTag(const void* block)
{
    return block ? Alloc::GetBlockTag(block) : 0;
}

void SetBlockTag(void* block, uint32 tag)
{
    if (block)
        Alloc::SetMemTag(block, tag);
}

void TagEnclosingBlock(void* object, uint32 size, uint32 tag)
{
#if KIV_DEVELOPMENT
    // Only a block's own start is re-tagged: an object inside a larger block
    // (a member, an array element) belongs to whoever allocated that block.
    // The cheap address-range test comes first, since most fixed arrays live
    // on the stack; the size test guards against an interior address that
    // happens to look like a block start.
    Allocator* allocator = GetAllocator();
    if (Alloc::FindAllocatorForAddress(object) == allocator && allocator->IsValidBlock(object) &&
        allocator->GetSize(object) >= size)
        Alloc::SetMemTag(object, tag);
#else
    KIV_UNUSED(object);
    KIV_UNUSED(size);
    KIV_UNUSED(tag);
#endif
}
} // namespace ContainerMem
} // namespace kiv
