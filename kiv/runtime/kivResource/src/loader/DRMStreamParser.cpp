#include "kivResource/DRMStreamParser.h"

#include "kivResource/Relocation.h"
#include "kivResource/ResourceModule.h"

#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"
#include "platform/Clock.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
uint64 Min64(uint64 a, uint64 b)
{
    return a < b ? a : b;
}

void* AllocBytes(uint32 size)
{
    return KIV_ALLOC(Alloc::GetDefaultAllocator(), size ? size : 1, GetResolveMemTag());
}

void FreeBytes(void* p)
{
    if (p)
        KIV_FREE(Alloc::GetDefaultAllocator(), p);
}
} // namespace

DRMStreamParser::DRMStreamParser(IDRMParserClient* client, const char* name)
    : m_pClient(client), m_state(kStateHeader), m_nextState(kStateFindNext), m_specMask(1), m_archivePath(false),
      m_superSkip(false), m_emulatedLoad(false), m_aligned(false), m_haveHeader(false), m_tablesComplete(false),
      m_fileSize(0), m_streamSize(0), m_position(0), m_pendingSkip(0), m_stallEnd(0), m_header(), m_headerFill(0),
      m_pTables(nullptr), m_tablesSize(0), m_tablesFill(0), m_tablesCapacity(0), m_pSections(nullptr),
      m_pLoadAfter(nullptr), m_pLoadFirst(nullptr), m_pArchiveRecords(nullptr), m_pRtrIDs(nullptr),
      m_pExcluded(nullptr), m_numLoadable(0), m_current(0), m_remainingData(0), m_relocationSize(0),
      m_relocationFill(0), m_pRelocation(nullptr)
{
    KIV_ASSERT(client);
    std::snprintf(m_name, sizeof(m_name), "%s", name ? name : "?");
    m_error[0] = '\0';
}

DRMStreamParser::~DRMStreamParser()
{
    FreeBuffers();
}

void DRMStreamParser::FreeBuffers()
{
    FreeBytes(m_pRelocation);
    m_pRelocation = nullptr;
    FreeBytes(m_pTables);
    m_pTables = nullptr;
    m_pSections = nullptr;
    m_pLoadAfter = m_pLoadFirst = nullptr;
    m_pArchiveRecords = nullptr;
    FreeBytes(m_pRtrIDs);
    m_pRtrIDs = nullptr;
    m_pExcluded = nullptr; // lives in the rtrID block
}

void DRMStreamParser::Fail(const char* format, ...)
{
    if (m_state == kStateFailed)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_error, sizeof(m_error), format, args);
    va_end(args);
    KIV_RESOLVE_REPORT("DRM '%s' failed to load: %s", m_name, m_error);
    m_state = kStateFailed;
    FreeBytes(m_pRelocation);
    m_pRelocation = nullptr;
    m_pClient->OnParseFailed(*this);
}

bool DRMStreamParser::IsExcluded(uint32 index) const
{
    return m_pExcluded && index < m_header.numSections && m_pExcluded[index] != 0;
}

void DRMStreamParser::BeginSkip(uint64 bytes, int next)
{
    m_pendingSkip = bytes;
    m_nextState = next;
    m_state = kStateSkip;
}

uint32 DRMStreamParser::Consume(const void* data, uint32 bytes, uint32 offset)
{
    if (m_state == kStateFailed || m_state == kStateSuspended)
        return bytes;
    if (offset != m_position)
    {
        Fail("data arrived out of order (at %u, expected %llu)", offset, (unsigned long long)m_position);
        return bytes;
    }
    if (!data && bytes)
    {
        Fail("no data");
        return bytes;
    }
    const uint8* p = static_cast<const uint8*>(data);
    uint32 left = bytes;
    auto advance = [&](uint32 n) {
        p += n;
        left -= n;
        m_position += n;
    };

    for (;;)
    {
        switch (m_state)
        {
        case kStateHeader:
        {
            advance(ConsumeTables(p, left));
            if (m_state == kStateHeader)
                return bytes - left; // all of it: the tables need more bytes
            break;
        }
        case kStateSkip:
        {
            const uint32 n = uint32(Min64(left, m_pendingSkip));
            advance(n);
            m_pendingSkip -= n;
            if (m_pendingSkip != 0)
                return bytes - left;
            m_state = m_nextState;
            break;
        }
        case kStateFindNext:
        {
            uint64 seek = 0;
            if (!FindNextSection(left, seek))
                break;
            // Seek over a run of skipped sections longer than this chunk.
            const uint32 n = left;
            advance(n);
            m_position += seek;
            return uint32(Min64(uint64(bytes) + seek, 0xFFFFFFFFu));
        }
        case kStateRelocationSize:
            m_relocationSize = m_pSections[m_current].GetRelocationSize();
            m_relocationFill = 0;
            if (m_relocationSize == 0)
            {
                m_remainingData = m_pSections[m_current].dataSize;
                m_state = kStateData;
            }
            else
                m_state = kStateRelocation;
            break;
        case kStateRelocation:
        {
            if (!m_pRelocation)
            {
                m_pRelocation = static_cast<uint8*>(AllocBytes(m_relocationSize));
                if (!m_pRelocation)
                {
                    Fail("out of memory for a relocation table of %u bytes", m_relocationSize);
                    return bytes;
                }
            }
            const uint32 n = uint32(Min64(left, m_relocationSize - m_relocationFill));
            if (n)
                std::memcpy(m_pRelocation + m_relocationFill, p, n);
            m_relocationFill += n;
            advance(n);
            if (m_relocationFill < m_relocationSize)
                return bytes - left;
            m_remainingData = m_pSections[m_current].dataSize;
            const uint64 padding = DRMAlignPosition(m_position, m_aligned) - m_position;
            if (padding)
                BeginSkip(padding, kStateData);
            else
                m_state = kStateData;
            break;
        }
        case kStateData:
        {
            if (m_remainingData != 0)
            {
                if (left == 0)
                    return bytes;
                const uint32 offered = uint32(Min64(left, m_remainingData));
                const uint32 at = m_pSections[m_current].dataSize - m_remainingData;
                uint32 taken =
                    m_pClient->HandleSectionData(m_current, m_pRtrIDs[m_current], p, offered, at);
                if (taken > offered)
                {
                    KIV_ASSERT_MSG(false, "size<=blockSize");
                    taken = offered;
                }
                advance(taken);
                m_remainingData -= taken;
                if (taken < offered)
                    return bytes - left;
                if (m_remainingData != 0)
                    return bytes - left;
            }
            CompleteSection();
            break;
        }
        case kStateDone:
            advance(left);
            return bytes;
        case kStateStall:
        {
            if (platform::ReadPerformanceCounter() < m_stallEnd)
                return bytes - left;
            m_state = kStateSkip;
            break;
        }
        case kStateFailed:
        case kStateSuspended:
            return bytes;
        default:
            KIV_ASSERT_MSG(false, "0");
            m_state = kStateDone;
            return bytes;
        }
    }
}

bool DRMStreamParser::Finish()
{
    if (m_state == kStateStall)
        m_state = kStateSkip; // nothing left to wait for
    // Runs the steps that need no bytes (sections of size 0, the end check).
    Consume(nullptr, 0, uint32(m_position));
    if (m_state == kStateDone)
        return true;
    if (m_state == kStateFailed)
        return false;
    if ((m_state == kStateSkip && m_nextState == kStateFindNext) || m_state == kStateFindNext)
    {
        if (NothingLeftToRead())
        {
            m_state = kStateDone;
            return true;
        }
    }
    Fail("the file ends at byte %llu, before all its sections (truncated)", (unsigned long long)m_position);
    return false;
}

bool DRMStreamParser::NothingLeftToRead() const
{
    for (uint32 i = m_current; i < m_header.numSections; ++i)
    {
        if (!m_pSections[i].IsSkipped())
            return false;
    }
    return true;
}

uint64 DRMStreamParser::SectionEnd(uint32 index, uint64 start) const
{
    const DRMSectionHeader& s = m_pSections[index];
    uint64 pos = DRMAlignPosition(start, m_aligned) + s.GetRelocationSize();
    pos = DRMAlignPosition(pos, m_aligned) + s.dataSize;
    if (index + 1 < m_header.numSections)
        pos = DRMAlignPosition(pos, m_aligned);
    return pos;
}

bool DRMStreamParser::FindNextSection(uint32 left, uint64& seek)
{
    uint64 end = m_position;
    while (m_current < m_header.numSections && m_pSections[m_current].IsSkipped())
        end = SectionEnd(m_current++, end);
    if (m_current == m_header.numSections)
    {
        m_state = kStateDone; // the rest of the stream is not parsed
        return false;
    }
    const uint64 skip = end - m_position;
    if (skip == 0)
        m_state = kStateRelocationSize;
    else if (m_superSkip && skip > left)
    {
        seek = skip - left;
        m_state = kStateRelocationSize;
        return true;
    }
    else
        BeginSkip(skip, kStateRelocationSize);
    return false;
}

void DRMStreamParser::CompleteSection()
{
    const uint32 index = m_current;
    const DRMSectionHeader& header = m_pSections[index];
    if (m_pRelocation)
    {
        IRelocationTargets* targets = m_pClient->GetRelocationTargets();
        bool notApplied = false;
        if (KIV_VERIFY(targets != nullptr))
        {
            const RelocationContext ctx = {m_pSections, m_pRtrIDs, m_header.numSections, m_name, targets};
            ApplyRelocations(ctx, index, m_pRelocation, m_relocationSize, &notApplied);
        }
        FreeBytes(m_pRelocation);
        m_pRelocation = nullptr;
        if (notApplied)
        {
            // The section's data would be read through pointers that were never
            // fixed up: the load fails. (A damaged single entry is skipped, and
            // resources it names that are missing read as none: the section's
            // own business.)
            Fail("the relocation table of section %u (id %u) does not match its counts", index,
                 unsigned(header.id));
            return;
        }
    }
    m_pClient->OnSectionLoaded(index, m_pRtrIDs[index], header);
    if (m_state == kStateFailed)
        return;
    ++m_current;
    if (m_current >= m_header.numSections)
    {
        m_state = kStateDone;
        return;
    }
    const uint64 padding = DRMAlignPosition(m_position, m_aligned) - m_position;
    if (padding)
        BeginSkip(padding, kStateFindNext);
    else
        m_state = kStateFindNext;
}
} // namespace kiv
