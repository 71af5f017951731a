// Heap statistics: every chunk from the first block to the top is filed into
// size records, in use and free apart. At most 200 records per table; once full,
// a size without a record widens the neighbouring record that stays narrower.

#include "kivSys/Heap.h"

#include "AllocInternal.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
void AddToRecord(HeapStatRecord& r, uint32 size, const void* address)
{
    ++r.m_count;
    r.m_totalBytes += size;
    if (size < r.m_minSize)
        r.m_minSize = size;
    if (size > r.m_maxSize)
        r.m_maxSize = size;
    if (address < r.m_lowestAddress)
        r.m_lowestAddress = address;
    if (address > r.m_highestAddress)
        r.m_highestAddress = address;
}

void FileChunk(HeapStatRecord* records, uint32* recordCount, uint32 size, const void* address)
{
    // Binary search for the first record whose maximum is not below `size`.
    uint32 lo = 0;
    uint32 hi = *recordCount;
    while (lo < hi)
    {
        uint32 mid = (lo + hi) / 2;
        if (records[mid].m_maxSize < size)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32 index = lo;
    if (index < *recordCount && size >= records[index].m_minSize)
    {
        KIV_ASSERT_MSG(index < *recordCount, "index < *recordCount");
        KIV_ASSERT_MSG(size >= records[index].m_minSize && size <= records[index].m_maxSize,
                       "size >= record.minSize && size <= record.maxSize");
        AddToRecord(records[index], size, address);
        return;
    }
    if (*recordCount < HeapStatistics::kMaxRecords)
    {
        std::memmove(&records[index + 1], &records[index], (*recordCount - index) * sizeof(HeapStatRecord));
        HeapStatRecord& r = records[index];
        r.m_count = 1;
        r.m_totalBytes = size;
        r.m_minSize = r.m_maxSize = size;
        KIV_ASSERT_MSG(r.m_minSize == r.m_maxSize, "min == max");
        r.m_lowestAddress = r.m_highestAddress = address;
        ++*recordCount;
        return;
    }
    // Full: records[index - 1] lies below `size`, records[index] above it.
    bool hasNext = index < *recordCount;
    bool usePrevious = index > 0 && (!hasNext || size - records[index - 1].m_minSize < records[index].m_maxSize - size);
    AddToRecord(records[usePrevious ? index - 1 : index], size, address);
}
} // namespace

KIV_ALLOC_NO_ASAN void Heap::GetStatistics(HeapStatistics& out) const
{
    out.m_inUseCount = 0;
    out.m_freeCount = 0;
    out.m_topSize = GetTopSize();
    if (!m_firstBlock)
        return;
    const char* top = GetTop();
    const char* c = m_firstBlock - 8;
    while (c < top)
    {
        const uint32 size = reinterpret_cast<const uint32*>(c)[1] & ~3u;
        const char* next = c + size;
        const bool inUse = (reinterpret_cast<const uint32*>(next)[1] & 1u) != 0;
        if (inUse)
            FileChunk(out.m_inUse, &out.m_inUseCount, size, c);
        else
            FileChunk(out.m_free, &out.m_freeCount, size, c);
        c = next;
    }
}
} // namespace kiv
