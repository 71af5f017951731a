// The C-runtime heap allocator. This is the one place where the engine takes
// memory from malloc directly: that is the allocator's whole purpose.

#include "kivSys/CHeapAllocator.h"

#include "AllocInternal.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace kiv
{
CHeapAllocator::CHeapAllocator(const char* name)
    : HeapAllocator(name)
    , m_headSize(0)
    , m_overhead(4)
    , m_blockCount(0)
    , m_bytesInUse(0)
    , m_reserve(0)
    , m_reservedWord(0)
{
    // The C library here has no separate low-fragmentation mode to switch on.
    KIV_ASSERT(!Alloc::IsDebug());
}

CHeapAllocator::~CHeapAllocator()
{
}

void CHeapAllocator::GetInfo(AllocatorInfo& out) const
{
    out.m_blockOverhead = 4;
    out.m_blockDebugOverhead = 0;
    out.m_total0 = 0;
    out.m_total1 = 0;
}

uint32 CHeapAllocator::ReadOffset(const void* ptr) const
{
    uint32 word;
    std::memcpy(&word, static_cast<const char*>(ptr) - 4, 4);
    return word;
}

bool CHeapAllocator::InAddressSpace(const void* ptr) const
{
    return IsValidBlock(ptr);
}

bool CHeapAllocator::IsValidBlock(const void* ptr) const
{
    return ptr && (reinterpret_cast<uintptr_t>(ptr) & 3) == 0 && (ReadOffset(ptr) & ~kOffsetMask) == kMagicNumber;
}

uint32 CHeapAllocator::GetSize(const void* ptr) const
{
    uint32 word = ReadOffset(ptr);
    KIV_ASSERT_MSG((word & ~kOffsetMask) == kMagicNumber, "(offset & ~OffsetMask) == MagicNumber");
    if ((word & ~kOffsetMask) != kMagicNumber)
        return 0;
    const char* base = static_cast<const char*>(ptr) - (word & kOffsetMask);
    return uint32(malloc_usable_size(const_cast<char*>(base))) - (word & kOffsetMask);
}

uint32 CHeapAllocator::GetSizeWithOverhead(const void* ptr) const
{
    return GetSize(ptr) + 4;
}

void* CHeapAllocator::Place(void* base, uint32 offset, uint32 size, uint32 tag, uint32 alignment)
{
    char* user = static_cast<char*>(base) + offset;
    uint32 word = kMagicNumber | offset;
    std::memcpy(user - 4, &word, 4);
    ++m_blockCount;
    m_bytesInUse += uint32(malloc_usable_size(base));
    if (g_traceFile && g_traceHeap == this)
    {
        KIV_ASSERT_MSG(g_traceStartMem < reinterpret_cast<size_t>(base), "g_traceStartMem < (size_t)base");
        g_traceFile->WriteAlloc(tag, alignment, uint32(reinterpret_cast<size_t>(base) - g_traceStartMem), size, 0,
                                GetId());
    }
    return user;
}

void* CHeapAllocator::AllocEx(uint32 size, uint32 tag)
{
    if (size > GetMaxAllocSize())
        return nullptr;
    void* base = std::malloc(size + 4);
    if (!base)
        return nullptr;
    KIV_ASSERT_MSG(size + 4 <= malloc_usable_size(base), "size+4==_msize(base)");
    return Place(base, 4, size, tag, 4);
}

void* CHeapAllocator::AllocAligned(uint32 alignment, uint32 size, uint32 tag)
{
    if (alignment <= 4)
        return AllocEx(size, tag);
    if ((alignment & (alignment - 1)) != 0 || alignment > (kOffsetMask + 1) / 2 || size > GetMaxAllocSize())
        return nullptr;
    void* base = std::malloc(size + alignment + 4);
    if (!base)
        return nullptr;
    uintptr_t user = (reinterpret_cast<uintptr_t>(base) + 4 + alignment - 1) & ~uintptr_t(alignment - 1);
    return Place(base, uint32(user - reinterpret_cast<uintptr_t>(base)), size, tag, alignment);
}

void CHeapAllocator::Free(void* ptr)
{
    if (!ptr)
        return;
    uint32 word = ReadOffset(ptr);
    KIV_ASSERT_MSG((word & ~kOffsetMask) == kMagicNumber, "(offset & ~OffsetMask) == MagicNumber");
    if ((word & ~kOffsetMask) != kMagicNumber)
        return;
    char* base = static_cast<char*>(ptr) - (word & kOffsetMask);
    --m_blockCount;
    m_bytesInUse -= uint32(malloc_usable_size(base));
    if (g_traceFile && g_traceHeap == this)
        g_traceFile->WriteFree(uint32(reinterpret_cast<size_t>(base) - g_traceStartMem), GetId());
    std::free(base);
}

void* CHeapAllocator::Realloc(void* ptr, uint32 size)
{
    if (!ptr)
        return Alloc(size, 0);
    uint32 oldSize = GetSize(ptr);
    void* result = AllocEx(size, 0);
    if (!result)
        return nullptr;
    std::memcpy(result, ptr, oldSize < size ? oldSize : size);
    Free(ptr);
    return result;
}
} // namespace kiv
