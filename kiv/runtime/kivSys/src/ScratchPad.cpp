#include "kivSys/ScratchPad.h"

#include "AllocInternal.h"
#include "kivSys/Assert.h"

// Both stacks poison their unused part for the sanitizer, so a buffer used past
// its scope, or past what was asked for, is caught there.

namespace kiv
{
namespace
{
alignas(16) uint8 s_scratchPad[ScratchPad::kSize];
uint32 s_allocated = 0;

alignas(16) uint8 s_scratchStack[ScratchStack::kSize];
} // namespace

uint32 gScratchStack = 0;

void* ScratchPad::Alloc(uint32 size)
{
    const uint32 rounded = (size + 15) & ~15u;
    if (rounded < size || rounded > kSize - s_allocated)
        return nullptr;
    uint8* p = s_scratchPad + s_allocated;
    s_allocated += rounded;
    KIV_ALLOC_UNPOISON(p, size);
    return p;
}

uint32 ScratchPad::GetMark()
{
    return s_allocated;
}

void ScratchPad::Pop(uint32 pushValue)
{
    KIV_ASSERT(s_allocated >= pushValue);
    if (pushValue > s_allocated)
        return; // a stale mark: keep what is in use
    s_allocated = pushValue;
    KIV_ALLOC_POISON(s_scratchPad + s_allocated, kSize - s_allocated);
}

uint32 ScratchPad::GetFree()
{
    return kSize - s_allocated;
}

void* ScratchPad::GetBuffer()
{
    return s_scratchPad;
}

void* ScratchStack::Push(uint32 size)
{
    if (!KIV_VERIFY(size < kSize && (gScratchStack + size) < 65536))
        return nullptr;
    uint8* p = s_scratchStack + gScratchStack;
    gScratchStack += size;
    KIV_ALLOC_UNPOISON(p, size);
    return p;
}

void ScratchStack::Pop(uint32 size)
{
    if (!KIV_VERIFY(size <= gScratchStack))
        size = gScratchStack;
    gScratchStack -= size;
    KIV_ALLOC_POISON(s_scratchStack + gScratchStack, kSize - gScratchStack);
}

uint32 ScratchStack::GetFree()
{
    return kSize - gScratchStack;
}
} // namespace kiv
