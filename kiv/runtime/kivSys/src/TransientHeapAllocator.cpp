#include "kivSys/TransientHeapAllocator.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/HeapAllocator.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
const char* const kUnknownType = "(unknown)";

// Rounds to the heap's 16-byte granule; false when the size would wrap.
inline bool RoundSize(uint32& size)
{
    const uint32 rounded = (size + 15u) & ~15u;
    if (rounded < size)
        return false;
    size = rounded;
    return true;
}
} // namespace

TransientHeapAllocator::TransientHeapAllocator(uint32 size, bool growable, uint32 heapTag, uint32 reportChannel,
                                               uint32 userWord, const char* const* typeNames)
    : m_base(nullptr)
    , m_used(0)
    , m_size(size ? size : kDefaultSize)
    , m_typeNames(typeNames)
    , m_heapTag(heapTag)
    , m_reportChannel(reportChannel)
    , m_userWord(userWord)
{
    std::memset(m_counters, 0, sizeof(m_counters));
    std::memset(m_cleared, 0, sizeof(m_cleared));
    KIV_ASSERT(m_size > 0);
    HeapAllocator* heap = static_cast<HeapAllocator*>(Alloc::GetDefaultHeapAllocator());
    KIV_ASSERT(heap != 0);
    if (heap)
    {
        SetAllocationSite(__FILE__, __LINE__);
        m_base = static_cast<uint8*>(heap->AllocAligned(kAlignment, m_size, m_heapTag));
    }
    KIV_ASSERT_MSG(m_base != 0, "m_pHeap != 0");
    if (!m_base)
        m_size = 0; // every allocation reports the heap full
    KIV_ASSERT_MSG(!growable, "Growing heap not supported in game builds.");
}

TransientHeapAllocator::~TransientHeapAllocator()
{
    if (m_base)
        Alloc::GetDefaultHeapAllocator()->Free(m_base);
    m_base = nullptr;
}

void* TransientHeapAllocator::Alloc(uint32 size, uint32 type)
{
    if (!RoundSize(size) || size > m_size - m_used)
    {
        ReportOverflow(size, type);
        return nullptr;
    }
    if (KIV_VERIFY(type < kNumTypes))
    {
        ++m_counters[type].m_allocs;
        m_counters[type].m_bytes += size;
    }
    uint8* p = m_base + m_used;
    m_used += size;
    return p;
}

void* TransientHeapAllocator::AllocThreadSafe(uint32 size, uint32 type)
{
    const bool sizeOk = RoundSize(size);
    uint32 old = __atomic_load_n(&m_used, __ATOMIC_RELAXED);
    for (;;)
    {
        // Claim only what fits, so a failed request leaves the offset untouched and
        // no caller is ever handed memory beyond the block.
        if (!sizeOk || size > m_size - old)
        {
            KIV_ASSERT_MSG(false, "Transient heap full");
            return nullptr;
        }
        if (__atomic_compare_exchange_n(&m_used, &old, old + size, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            break;
    }
    if (KIV_VERIFY(type < kNumTypes))
    {
        __atomic_add_fetch(&m_counters[type].m_allocs, 1u, __ATOMIC_RELAXED);
        __atomic_add_fetch(&m_counters[type].m_bytes, size, __ATOMIC_RELAXED);
    }
    return m_base + old;
}

void TransientHeapAllocator::Reset()
{
    m_used = 0;
    std::memset(m_counters, 0, sizeof(m_counters));
}

void TransientHeapAllocator::Restore(const Mark& mark)
{
    KIV_ASSERT_MSG(mark.m_used <= m_used, "mark.m_used <= m_used");
    if (mark.m_used <= m_used)
        m_used = mark.m_used;
}

const char* TransientHeapAllocator::GetTypeName(uint32 type) const
{
    const char* name = (m_typeNames && type < kNumTypes) ? m_typeNames[type] : nullptr;
    return name ? name : kUnknownType;
}

void TransientHeapAllocator::PrintUsageReport() const
{
    int width = 5; // "Total"
    uint32 totalBytes = 0;
    uint32 totalAllocs = 0;
    for (uint32 t = 0; t < kNumTypes; ++t)
    {
        if (m_counters[t].m_allocs == 0)
            continue;
        const int len = (int)std::strlen(GetTypeName(t));
        if (len > width)
            width = len;
        totalBytes += m_counters[t].m_bytes;
        totalAllocs += m_counters[t].m_allocs;
    }
    for (uint32 t = 0; t < kNumTypes; ++t)
    {
        if (m_counters[t].m_allocs == 0)
            continue;
        TraceLogPrintf(m_reportChannel, "  * %-*s : %8d bytes in %d allocs\n", width, GetTypeName(t),
                       (int)m_counters[t].m_bytes, (int)m_counters[t].m_allocs);
    }
    TraceLogPrintf(m_reportChannel, "  -------------------------------------\n");
    TraceLogPrintf(m_reportChannel, "  * %-*s : %8d bytes in %d allocs\n", width, "Total", (int)totalBytes,
                   (int)totalAllocs);
}

void TransientHeapAllocator::ReportOverflow(uint32 size, uint32 type) const
{
    const uint32 free = m_size - m_used;
    TraceLogPrintf(m_reportChannel, "Out of transient heap space (%u of %u bytes free)!\n", free, m_size);
    TraceLogPrintf(m_reportChannel, "Allocation: %u bytes of type %s\n", size, GetTypeName(type));
    TraceLogPrintf(m_reportChannel, "Transient heap usage report:\n");
    PrintUsageReport();
    FatalError("Out of transient heap space allocating %u bytes (%u of %u bytes free)!%s", size, free, m_size,
               "\nSee tracelog for more info.");
}
} // namespace kiv
