#include "kivResource/Relocation.h"

#include "ResourceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
// Patch words sit at any byte offset the data gives; memcpy keeps the accesses
// defined whatever the alignment.
uint32 ReadU32(const uint8* p)
{
    uint32 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void WriteU32(uint8* p, uint32 v)
{
    std::memcpy(p, &v, sizeof(v));
}

uint32 AddressOf(const void* p, uint32 offset)
{
    return uint32(reinterpret_cast<uintptr_t>(p)) + offset;
}

class Relocator
{
public:
    Relocator(const RelocationContext& ctx, uint32 index, uint8* base, uint32 size)
        : m_ctx(ctx), m_section(ctx.sections[index]), m_base(base), m_size(size), m_failures(0)
    {
    }

    void Internal(const uint8* entries, uint32 count);
    void External(const uint8* entries, uint32 count);
    void ResourceIds(const uint8* entries, uint32 count);
    void ShortResourceIds(const uint8* entries, uint32 count);
    void ResourcePointers(const uint8* entries, uint32 count);

    uint32 GetFailures() const { return m_failures; }

private:
    // The `width` bytes at `offset` lie inside the section's data.
    bool Fits(uint64 offset, uint32 width) const { return offset + width <= m_size; }
    bool CheckLocation(uint64 offset, uint32 width)
    {
        if (Fits(offset, width))
            return true;
        KIV_RESOLVE_REPORT("%s (corrupted drm)", m_ctx.drmName);
        ++m_failures;
        return false;
    }
    bool CheckType(uint32 type)
    {
        if (type < NUM_SECTION_TYPES)
            return true;
        KIV_RESOLVE_REPORT("type >= SECTION_GENERAL && type < NUM_SECTION_TYPES (type %u in %s)", type,
                           m_ctx.drmName);
        ++m_failures;
        return false;
    }

    const RelocationContext& m_ctx;
    const DRMSectionHeader& m_section;
    uint8* m_base;
    uint32 m_size;
    uint32 m_failures;
};

void Relocator::Internal(const uint8* entries, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        DRMInternalPointer e;
        std::memcpy(&e, entries + 8 * i, sizeof(e));
        // A target one past the end is a valid end pointer; beyond that it is damage.
        if (!CheckLocation(e.offset, 4) || !CheckLocation(e.target, 0))
            continue;
        WriteU32(m_base + e.offset, AddressOf(m_base, e.target));
    }
}

void Relocator::External(const uint8* entries, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        uint64 v;
        std::memcpy(&v, entries + 8 * i, sizeof(v));
        const uint32 target = DRMExternalSection(v);
        const uint32 word = DRMExternalPatchWord(v);
        const uint32 offset = DRMExternalTargetOffset(v);
        if (target >= m_ctx.numSections)
        {
            KIV_RESOLVE_REPORT("sectionIndex < m_numSections (%u, %u in %s)", target, m_ctx.numSections,
                               m_ctx.drmName);
            ++m_failures;
            continue;
        }
        if (!CheckLocation(uint64(word) * 4, 4))
            continue;
        const uint32 type = m_ctx.sections[target].type;
        const int32 rtr = m_ctx.rtrIDs[target];
        // A section that was never started (excluded by its mask, refused by its
        // handler) has no data to point into; its base would be meaningless.
        void* targetBase = nullptr;
        uint32 size = 0;
        if (type < NUM_SECTION_TYPES && rtr != INVALID_RTRID)
        {
            targetBase = m_ctx.targets->GetRelocationBase(type, rtr);
            size = m_ctx.targets->GetResourceSize(type, rtr);
        }
        if (!targetBase || (size != 0 && offset >= size))
        {
            KIV_RESOLVE_REPORT("Corrupt external pointer fixup data, section index %d (with size %d, referenced "
                               "offset %d) %s.",
                               int(target), int(size), int(offset),
                               targetBase ? "exists, but is not large enough" : "does not exist");
            ++m_failures;
            continue;
        }
        WriteU32(m_base + uint64(word) * 4, AddressOf(targetBase, offset));
    }
}

void Relocator::ResourceIds(const uint8* entries, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 v = ReadU32(entries + 4 * i);
        const uint32 type = DRMEntryType(v);
        const uint64 at = uint64(DRMEntryPatchWord(v)) * 4;
        if (!CheckType(type) || !CheckLocation(at, 4))
            continue;
        const int32 rtr = m_ctx.targets->FindResource(type, ReadU32(m_base + at));
        // Written even when absent: users test the word against INVALID_RTRID.
        WriteU32(m_base + at, uint32(rtr));
        if (rtr == INVALID_RTRID)
        {
            KIV_RESOLVE_REPORT("*ptr != INVALID_RTRID (type %u in %s)", type, m_ctx.drmName);
            ++m_failures;
        }
    }
}

void Relocator::ShortResourceIds(const uint8* entries, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        DRMShortResourceId e;
        std::memcpy(&e, entries + 8 * i, sizeof(e));
        if (!CheckType(e.type) || !CheckLocation(e.offset, 2))
            continue;
        uint16 low;
        std::memcpy(&low, m_base + e.offset, sizeof(low));
        const int32 rtr = m_ctx.targets->FindResource(e.type, (uint32(e.idHigh) << 16) | low);
        // INVALID_RTRID is 0xFFFFFFFF as unsigned, so one test covers both. The
        // field keeps the low half of the id when nothing fits in 16 bits.
        if (uint32(rtr) >= 0xFFFF)
        {
            KIV_RESOLVE_REPORT("rtrID < 0xffff (type %u, id %u in %s)", uint32(e.type),
                               (uint32(e.idHigh) << 16) | low, m_ctx.drmName);
            ++m_failures;
            continue;
        }
        const uint16 value = uint16(rtr);
        std::memcpy(m_base + e.offset, &value, sizeof(value));
    }
}

void Relocator::ResourcePointers(const uint8* entries, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 v = ReadU32(entries + 4 * i);
        const uint32 type = DRMEntryType(v);
        const uint64 at = uint64(DRMEntryPatchWord(v)) * 4;
        if (!CheckType(type) || !CheckLocation(at, 4))
            continue;
        const uint32 word = ReadU32(m_base + at);
        const int32 rtr = m_ctx.targets->FindResource(type, word & 0x7FFFFFFF);
        if (rtr == INVALID_RTRID)
        {
            if (!(word & 0x80000000u))
            {
                KIV_RESOLVE_REPORT("Resource %d (type %d, file %s) can't find resource %d (type %d). \nSomething "
                                   "probably didn't get built properly!",
                                   int(m_section.id), int(m_section.type), m_ctx.drmName, int(word), int(type));
                ++m_failures;
            }
            WriteU32(m_base + at, 0);
            continue;
        }
        WriteU32(m_base + at, AddressOf(m_ctx.targets->GetBaseResourcePointer(type, rtr), 0));
    }
}
} // namespace

uint32 ApplyRelocations(const RelocationContext& ctx, uint32 sectionIndex, const uint8* table, uint32 tableSize)
{
    if (!KIV_VERIFY(ctx.sections && ctx.rtrIDs && ctx.targets && sectionIndex < ctx.numSections))
        return 1;
    const char* name = ctx.drmName ? ctx.drmName : "?";
    DRMRelocationHeader counts;
    if (!table || tableSize < sizeof(counts))
    {
        KIV_RESOLVE_REPORT("Relocation table size mismatch in %s", name);
        return 1;
    }
    std::memcpy(&counts, table, sizeof(counts));
    if (DRMRelocationTableSize(counts) != tableSize)
    {
        KIV_RESOLVE_REPORT("Relocation table size mismatch in %s", name);
        return 1;
    }
    const DRMSectionHeader& section = ctx.sections[sectionIndex];
    const int32 rtr = ctx.rtrIDs[sectionIndex];
    uint8* base = nullptr;
    uint32 size = section.dataSize;
    if (section.type < NUM_SECTION_TYPES && rtr != INVALID_RTRID)
    {
        base = static_cast<uint8*>(ctx.targets->GetRelocationBase(section.type, rtr));
        // The handler may store fewer bytes than the section has; never patch past them.
        const uint32 stored = ctx.targets->GetResourceSize(section.type, rtr);
        if (stored != 0 && stored < size)
            size = stored;
    }
    const uint64 entries = uint64(counts.numInternal) + counts.numExternal + counts.numResourceIds +
                           counts.numShortResourceIds + counts.numResourcePointers;
    if (!base)
    {
        if (entries != 0)
            KIV_RESOLVE_REPORT("%s (corrupted drm): section %u has fix-ups but no stored data", name, sectionIndex);
        return uint32(entries);
    }

    RelocationContext named = ctx;
    named.drmName = name;
    Relocator relocator(named, sectionIndex, base, size);
    const uint8* p = table + sizeof(counts);
    relocator.Internal(p, counts.numInternal);
    p += 8 * counts.numInternal;
    relocator.External(p, counts.numExternal);
    p += 8 * counts.numExternal;
    relocator.ResourceIds(p, counts.numResourceIds);
    p += 4 * counts.numResourceIds;
    relocator.ShortResourceIds(p, counts.numShortResourceIds);
    p += 8 * counts.numShortResourceIds;
    relocator.ResourcePointers(p, counts.numResourcePointers);
    return relocator.GetFailures();
}
} // namespace kiv
