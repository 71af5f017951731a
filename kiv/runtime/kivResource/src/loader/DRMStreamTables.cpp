// The header state of the DRM stream parser: gathering, checking and taking in
// the header and tables, then starting the loadable sections.

#include "kivResource/DRMStreamParser.h"

#include "kivResource/ResourceModule.h"

#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

namespace kiv
{
namespace
{
const uint64 kEmulatedBytesPerSecond = 4194304;
const uint32 kMinTablesGrowth = 4096;
} // namespace

uint32 DRMStreamParser::ConsumeTables(const uint8* data, uint32 bytes)
{
    uint32 used = 0;
    if (!m_haveHeader)
    {
        const uint32 n = bytes < sizeof(DRMHeader) - m_headerFill ? bytes : uint32(sizeof(DRMHeader)) - m_headerFill;
        if (n)
            std::memcpy(reinterpret_cast<uint8*>(&m_header) + m_headerFill, data, n);
        m_headerFill += n;
        used += n;
        if (m_headerFill < sizeof(DRMHeader))
            return used;
        m_haveHeader = true;
        if (!ParseHeader())
            return used;
    }
    // The tables are gathered as they arrive, in a buffer that grows with the
    // bytes actually delivered: sizes in a damaged header cost no more memory
    // than the file itself has, and no staging buffer below has to hold them whole.
    const uint32 want = m_tablesSize - m_tablesFill;
    const uint32 n = bytes - used < want ? bytes - used : want;
    if (m_tablesFill + n > m_tablesCapacity)
    {
        uint64 capacity = uint64(m_tablesCapacity) * 2;
        if (capacity < kMinTablesGrowth)
            capacity = kMinTablesGrowth;
        if (capacity < uint64(m_tablesFill) + n)
            capacity = uint64(m_tablesFill) + n;
        if (capacity > m_tablesSize)
            capacity = m_tablesSize;
        uint8* grown =
            static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(capacity), GetResolveMemTag()));
        if (!grown)
        {
            Fail("out of memory for %u bytes of tables", uint32(capacity));
            return bytes;
        }
        if (m_pTables)
        {
            std::memcpy(grown, m_pTables, m_tablesFill);
            KIV_FREE(Alloc::GetDefaultAllocator(), m_pTables);
        }
        m_pTables = grown;
        m_tablesCapacity = uint32(capacity);
    }
    if (n)
        std::memcpy(m_pTables + m_tablesFill, data + used, n);
    m_tablesFill += n;
    used += n;
    if (m_tablesFill == m_tablesSize)
        ParseTables();
    return used;
}

bool DRMStreamParser::ParseHeader()
{
    if (m_header.version != DRM_VERSION)
    {
        FatalError("Wrong DRM version data %x, code %x\nrebuild of %s needed\n", m_header.version,
                   unsigned(DRM_VERSION), m_name);
        // Reached only when the fatal report returns (a debugger, a test shell).
        Fail("wrong version %#x", m_header.version);
        return false;
    }
    if (m_header.numSections > DRM_MAX_SECTIONS)
    {
        Fail("%u sections (at most %u)", m_header.numSections, unsigned(DRM_MAX_SECTIONS));
        return false;
    }
    if (m_header.primarySection != -1 && (m_header.primarySection < 0 ||
                                          uint32(m_header.primarySection) >= m_header.numSections))
    {
        Fail("primary section %d of %u sections", m_header.primarySection, m_header.numSections);
        return false;
    }
    const uint64 size = DRMTablesSize(m_header, m_archivePath) - sizeof(DRMHeader);
    if (size > 0x7FFFFFFF)
    {
        Fail("tables of %llu bytes", (unsigned long long)size);
        return false;
    }
    m_tablesSize = uint32(size);
    m_aligned = (m_header.flags & DRM_FLAG_ALIGNED) != 0;
    return true;
}

bool DRMStreamParser::ParseTables()
{
    const uint32 num = m_header.numSections;
    m_pSections = num ? reinterpret_cast<DRMSectionHeader*>(m_pTables) : nullptr;
    uint32 at = num * uint32(sizeof(DRMSectionHeader));
    m_pLoadAfter = reinterpret_cast<const char*>(m_pTables) + at;
    at += m_header.loadAfterListSize;
    m_pLoadFirst = reinterpret_cast<const char*>(m_pTables) + at;
    at += m_header.loadFirstListSize;
    if (m_archivePath && num)
    {
        // The lists have any length: move the records in front of them so that
        // they sit on a 4-byte boundary and can be read in place.
        const uint32 listsStart = num * uint32(sizeof(DRMSectionHeader));
        std::rotate(m_pTables + listsStart, m_pTables + at, m_pTables + m_tablesSize);
        m_pArchiveRecords = reinterpret_cast<const DRMArchiveRecord*>(m_pTables + listsStart);
        const uint32 shift = num * uint32(sizeof(DRMArchiveRecord));
        m_pLoadAfter += shift;
        m_pLoadFirst += shift;
    }
    if (!m_header.loadAfterListSize)
        m_pLoadAfter = nullptr;
    if (!m_header.loadFirstListSize)
        m_pLoadFirst = nullptr;

    for (uint32 i = 0; i < num; ++i)
    {
        // The type picks a handler out of a table: one past it is never let through.
        if (m_pSections[i].type >= NUM_SECTION_TYPES)
        {
            Fail("section %u has type %u (types are below %u)", i, unsigned(m_pSections[i].type),
                 unsigned(NUM_SECTION_TYPES));
            return false;
        }
        // The loader's own marks start clear whatever the file stored.
        m_pSections[i].flags = 0;
    }
    if (!DRMIsListValid(m_pLoadAfter, m_header.loadAfterListSize) ||
        !DRMIsListValid(m_pLoadFirst, m_header.loadFirstListSize))
    {
        Fail("a load list does not end with a terminated name");
        return false;
    }
    if (!m_archivePath && m_streamSize != 0)
    {
        // Handlers size their blocks by the section records: records that need
        // more bytes than the file can deliver are refused before any section
        // is started. A file in the block container reports its stored size,
        // and a zlib stream decodes to at most kMaxDecodeRatio times its bytes.
        const uint64 limit = uint64(m_streamSize) * kMaxDecodeRatio;
        uint64 end = sizeof(DRMHeader) + uint64(m_tablesSize) + DRMAlignedSkipSize(m_header, false);
        for (uint32 i = 0; i < num && end <= limit; ++i)
            end = SectionEnd(i, end);
        if (end > limit)
        {
            Fail("its sections need %llu bytes, more than a file of %u bytes can hold", (unsigned long long)end,
                 m_streamSize);
            return false;
        }
    }
    m_tablesComplete = true;

    switch (m_pClient->OnTablesParsed(*this))
    {
    case IDRMParserClient::kTablesContinue:
        break;
    case IDRMParserClient::kTablesSuspend:
        m_state = kStateSuspended;
        return false;
    default:
        Fail("refused by the loader");
        return false;
    }
    if (!StartSections())
        return false;

    m_current = 0;
    const uint64 skip = DRMAlignedSkipSize(m_header, m_archivePath);
    // The archive path's DRM entry ends with the skip area: the sections come
    // through the single-section loader instead.
    BeginSkip(skip, m_archivePath ? kStateDone : kStateFindNext);
    if (m_emulatedLoad && m_header.projectedSize != 0)
    {
        if (m_fileSize < m_header.projectedSize)
        {
            const uint64 excess = m_header.projectedSize - m_fileSize;
            const uint64 ticks = excess * platform::GetPerformanceFrequency() / kEmulatedBytesPerSecond;
            m_stallEnd = platform::ReadPerformanceCounter() + ticks;
            m_state = kStateStall;
            TraceLogPrintf(GetResolveLogId(),
                           "Stalling load of %s for %.f seconds as projected size is %.2fKb greater\n", m_name,
                           double(excess) / double(kEmulatedBytesPerSecond), double(excess) / 1024.0);
        }
        else
        {
            TraceLogPrintf(GetResolveLogId(), "%s is %.2fKb greater than its projected size\n", m_name,
                           double(m_fileSize - m_header.projectedSize) / 1024.0);
        }
    }
    return true;
}

bool DRMStreamParser::StartSections()
{
    const uint32 num = m_header.numSections;
    if (num)
    {
        // One block: the rtrIDs, then one exclusion byte per section.
        m_pRtrIDs = static_cast<int32*>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), num * (uint32(sizeof(int32)) + 1), GetResolveMemTag()));
        if (!m_pRtrIDs)
        {
            Fail("out of memory for %u sections", num);
            return false;
        }
        m_pExcluded = reinterpret_cast<uint8*>(m_pRtrIDs + num);
    }
    // Excluded sections are told apart by their own mark, not by a special rtrID:
    // every rtrID value but INVALID_RTRID may be a real one.
    const uint32 mask = m_specMask;
    for (uint32 i = 0; i < num; ++i)
    {
        DRMSectionHeader& s = m_pSections[i];
        KIV_ASSERT_MSG(s.specMask != 0, "pSection->specMask");
        m_pRtrIDs[i] = INVALID_RTRID;
        const bool loadable = (s.specMask & mask) == mask;
        m_pExcluded[i] = loadable ? 0 : 1;
        if (loadable)
        {
            ++m_numLoadable;
            if (!m_archivePath)
                s.flags |= DRM_SECTION_SKIP; // until started
        }
        else
            s.flags |= DRM_SECTION_SKIP;
    }
    for (uint32 i = 0; i < num && m_state != kStateFailed; ++i)
    {
        if (m_pExcluded[i])
            continue;
        DRMSectionHeader& s = m_pSections[i];
        bool skip = false;
        const int32 rtr = m_pClient->StartSection(i, s, skip);
        if (rtr == INVALID_RTRID && !skip)
        {
            KIV_ASSERT_MSG(false, "a section that is read needs an rtrID");
            skip = true;
        }
        m_pRtrIDs[i] = rtr;
        if (skip)
            s.flags |= DRM_SECTION_SKIP;
        else
            s.flags &= uint8(~DRM_SECTION_SKIP);
    }
    if (m_state == kStateFailed)
        return false;
    m_pClient->OnSectionsStarted(*this);
    return m_state != kStateFailed;
}
} // namespace kiv
