#include "kivResource/Relocation.h"

#include "loader/ResourceLog.h"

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
    // `ctx` is the whole-file load (external targets by section index) or null
    // for a section read on its own (external targets by unique id through `lookup`).
    Relocator(const RelocationContext* ctx, IExternalSectionLookup* lookup, const DRMSectionHeader& section,
              const char* name, IRelocationTargets* targets, uint8* base, uint32 size)
        : m_ctx(ctx), m_lookup(lookup), m_section(section), m_name(name), m_targets(targets), m_base(base),
          m_size(size), m_failures(0)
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
        KIV_RESOLVE_REPORT("%s (corrupted drm)", m_name);
        ++m_failures;
        return false;
    }
    bool CheckType(uint32 type)
    {
        if (type < NUM_SECTION_TYPES)
            return true;
        KIV_RESOLVE_REPORT("type >= SECTION_GENERAL && type < NUM_SECTION_TYPES (type %u in %s)", type,
                           m_name);
        ++m_failures;
        return false;
    }

    // Where an external pointer's target lives: false (reported) when unknown.
    bool FindExternal(uint64 v, uint32 word, uint32& type, int32& rtr);

    const RelocationContext* m_ctx;
    IExternalSectionLookup* m_lookup;
    const DRMSectionHeader& m_section;
    const char* m_name;
    IRelocationTargets* m_targets;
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

bool Relocator::FindExternal(uint64 v, uint32 word, uint32& type, int32& rtr)
{
    if (m_lookup)
    {
        // Built for the archive index: the patch word itself names the target section.
        const uint32 uniqueId = ReadU32(m_base + uint64(word) * 4);
        if (!m_lookup->FindSection(uniqueId, type, rtr))
        {
            KIV_RESOLVE_REPORT("s_sectionMap.count(uniqueId) (unique id 0x%08x in %s)", uniqueId, m_name);
            ++m_failures;
            return false;
        }
        return true;
    }
    const uint32 target = DRMExternalSection(v);
    if (!m_ctx || target >= m_ctx->numSections)
    {
        KIV_RESOLVE_REPORT("sectionIndex < m_numSections (%u, %u in %s)", target, m_ctx ? m_ctx->numSections : 0u,
                           m_name);
        ++m_failures;
        return false;
    }
    type = m_ctx->sections[target].type;
    rtr = m_ctx->rtrIDs[target];
    return true;
}

void Relocator::External(const uint8* entries, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        uint64 v;
        std::memcpy(&v, entries + 8 * i, sizeof(v));
        const uint32 word = DRMExternalPatchWord(v);
        const uint32 offset = DRMExternalTargetOffset(v);
        if (!CheckLocation(uint64(word) * 4, 4))
            continue;
        uint32 type = 0;
        int32 rtr = INVALID_RTRID;
        if (!FindExternal(v, word, type, rtr))
            continue;
        // A section that was never started (excluded by its mask, refused by its
        // handler) has no data to point into; its base would be meaningless.
        void* targetBase = nullptr;
        uint32 size = 0;
        if (type < NUM_SECTION_TYPES && rtr != INVALID_RTRID)
        {
            targetBase = m_targets->GetRelocationBase(type, rtr);
            size = m_targets->GetResourceSize(type, rtr);
        }
        if (!targetBase || (size != 0 && offset >= size))
        {
            const char* what = targetBase ? "exists, but is not large enough" : "does not exist";
            if (m_lookup)
                KIV_RESOLVE_REPORT("Corrupt external pointer fixup data in %s, section type %d with id %d %s.", m_name,
                                   int(type), int(rtr), what);
            else
                // The plain load path names the section by its index in the
                // file (its rtrID may be a pointer, meaningless in a report).
                KIV_RESOLVE_REPORT("Corrupt external pointer fixup data, section index %d (with size %d, referenced "
                                   "offset %d) %s.",
                                   int(DRMExternalSection(v)), int(size), int(offset), what);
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
        const int32 rtr = m_targets->FindResource(type, ReadU32(m_base + at));
        // Written even when absent: users test the word against INVALID_RTRID.
        WriteU32(m_base + at, uint32(rtr));
        if (rtr == INVALID_RTRID)
        {
            KIV_RESOLVE_REPORT("*ptr != INVALID_RTRID (type %u in %s)", type, m_name);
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
        const int32 rtr = m_targets->FindResource(e.type, (uint32(e.idHigh) << 16) | low);
        // INVALID_RTRID is 0xFFFFFFFF as unsigned, so one test covers both. The
        // field keeps the low half of the id when nothing fits in 16 bits.
        if (uint32(rtr) >= 0xFFFF)
        {
            KIV_RESOLVE_REPORT("rtrID < 0xffff (type %u, id %u in %s)", uint32(e.type),
                               (uint32(e.idHigh) << 16) | low, m_name);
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
        const int32 rtr = m_targets->FindResource(type, word & 0x7FFFFFFF);
        if (rtr == INVALID_RTRID)
        {
            if (!(word & 0x80000000u))
            {
                KIV_RESOLVE_REPORT("Resource %d (type %d, file %s) can't find resource %d (type %d). \nSomething "
                                   "probably didn't get built properly!",
                                   int(m_section.id), int(m_section.type), m_name, int(word), int(type));
                ++m_failures;
            }
            WriteU32(m_base + at, 0);
            continue;
        }
        WriteU32(m_base + at, AddressOf(m_targets->GetBaseResourcePointer(type, rtr), 0));
    }
}
} // namespace

namespace
{
uint32 Apply(const RelocationContext* ctx, IExternalSectionLookup* lookup, const DRMSectionHeader& section,
             int32 rtr, const char* name, IRelocationTargets* targets, const uint8* table, uint32 tableSize,
             bool* notApplied)
{
    bool unused = false;
    bool& refused = notApplied ? *notApplied : unused;
    refused = false;
    DRMRelocationHeader counts;
    if (!table || tableSize < sizeof(counts))
    {
        KIV_RESOLVE_REPORT("Relocation table size mismatch in %s", name);
        refused = true;
        return 1;
    }
    std::memcpy(&counts, table, sizeof(counts));
    if (DRMRelocationTableSize(counts) != tableSize)
    {
        KIV_RESOLVE_REPORT("Relocation table size mismatch in %s", name);
        refused = true;
        return 1;
    }
    uint8* base = nullptr;
    uint32 size = section.dataSize;
    if (section.type < NUM_SECTION_TYPES && rtr != INVALID_RTRID)
    {
        base = static_cast<uint8*>(targets->GetRelocationBase(section.type, rtr));
        // The handler may store fewer bytes than the section has; never patch past them.
        const uint32 stored = targets->GetResourceSize(section.type, rtr);
        if (stored != 0 && stored < size)
            size = stored;
    }
    const uint64 entries = uint64(counts.numInternal) + counts.numExternal + counts.numResourceIds +
                           counts.numShortResourceIds + counts.numResourcePointers;
    if (!base)
    {
        if (entries != 0)
            KIV_RESOLVE_REPORT("%s (corrupted drm): section id %u has fix-ups but no stored data", name,
                               unsigned(section.id));
        refused = entries != 0;
        return uint32(entries);
    }

    Relocator relocator(ctx, lookup, section, name, targets, base, size);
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
} // namespace

uint32 ApplyRelocations(const RelocationContext& ctx, uint32 sectionIndex, const uint8* table, uint32 tableSize,
                        bool* notApplied)
{
    if (notApplied)
        *notApplied = false;
    if (!KIV_VERIFY(ctx.sections && ctx.rtrIDs && ctx.targets && sectionIndex < ctx.numSections))
    {
        if (notApplied)
            *notApplied = true;
        return 1;
    }
    const char* name = ctx.drmName ? ctx.drmName : "?";
    return Apply(&ctx, nullptr, ctx.sections[sectionIndex], ctx.rtrIDs[sectionIndex], name, ctx.targets, table,
                 tableSize, notApplied);
}

uint32 ApplySectionRelocations(const DRMSectionHeader& section, int32 rtrID, const char* name,
                               IRelocationTargets* targets, IExternalSectionLookup* sections, const uint8* table,
                               uint32 tableSize)
{
    if (!KIV_VERIFY(targets && sections))
        return 1;
    return Apply(nullptr, sections, section, rtrID, name ? name : "?", targets, table, tableSize, nullptr);
}
} // namespace kiv
