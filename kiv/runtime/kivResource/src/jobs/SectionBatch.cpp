#include "kivResource/SectionBatch.h"

#include "jobs/DadezSectionInternal.h"
#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
using namespace dadez;

namespace
{
uint32 StreamEnd(const SectionEntry* e)
{
    return e->extraInfo.streamOffset + e->GetRelocationSize() + e->info.dataSize;
}

uint32 Min(uint32 a, uint32 b)
{
    return a < b ? a : b;
}

// The delivered part of a read of `size` bytes at `progress` (0..1), in the
// bytes-in-flight budget's units.
int64 InFlightPart(uint32 size, float progress)
{
    return int64(double(size) * double(progress));
}
} // namespace

SectionBatch::SectionBatch()
    : m_requestStarted(false), m_state(kInit), m_pRequest(nullptr), m_sections(QueueTag()), m_index(0),
      m_pEntry(nullptr), m_pRelocation(nullptr), m_position(0), m_needed(0), m_skipCarry(0), m_received(0),
      m_readSize(0), m_totalUncompressedSize(0), m_progress(0.0f), m_currentEnd(0), m_directRequest()
{
    ++dadez::GetState().liveBatches;
}

SectionBatch::~SectionBatch()
{
    dadez::State& s = dadez::GetState();
    if (m_pRelocation)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pRelocation);
    if (m_pRequest)
        m_pRequest->Release();
    if (m_state != kInit)
        s.bytesInFlight += InFlightPart(m_readSize, m_progress) - int64(m_readSize);
    // No entry may keep pointing at a batch that is gone.
    for (SectionEntry* entry : m_sections)
        if (entry && entry->pBatch == this)
            FailSection(entry, "its archive read ended early");
    if (--s.liveBatches <= 0)
    {
        s.liveBatches = 0;
        DadezSectionLoader::FlushReadyQueue();
    }
}

bool SectionBatch::AddSection(SectionEntry* entry)
{
    return m_sections.push_back(entry);
}

uint32 SectionBatch::GetReadSize() const
{
    if (m_sections.empty() || !m_sections.front() || !m_sections.back())
        return 0;
    const SectionEntry* first = m_sections.front();
    const SectionEntry* last = m_sections.back();
    return last->GetOffset() + last->extraInfo.compressedSize - first->GetOffset();
}

bool SectionBatch::Start(bool highPriority)
{
    KIV_ASSERT_MSG(m_state == kInit, "m_state == kInit");
    if (m_sections.empty())
    {
        m_state = kDone;
        KIV_DELETE(this);
        return false;
    }
    const SectionEntry* first = m_sections.front();
    const SectionEntry* last = m_sections.back();
    KIV_ASSERT_MSG(first->GetArchiveIndex() == last->GetArchiveIndex(),
                   "first->GetArchiveIndex() == last->GetArchiveIndex()");
    KIV_ASSERT_MSG(first->GetDLCIndex() == last->GetDLCIndex(), "first->GetDLCIndex() == last->GetDLCIndex()");
    // The stream positions come from the files: sections must follow each other
    // in the stream as they do in the archive, or the walk would skip backwards.
    const char* damage = nullptr;
    for (uint32 i = 0; i + 1 < m_sections.size() && !damage; ++i)
        if (m_sections[i + 1]->extraInfo.streamOffset < StreamEnd(m_sections[i]))
            damage = "sections overlap in the archive stream";
    m_totalUncompressedSize = damage ? 0 : StreamEnd(last) - first->extraInfo.streamOffset;
    if (damage)
    {
        for (SectionEntry* entry : m_sections)
            FailSection(entry, damage);
        m_sections.clear();
        m_state = kDone;
        KIV_DELETE(this);
        return false;
    }
    m_state = kStartSection;
    m_readSize = GetReadSize();
    dadez::GetState().bytesInFlight += int64(m_readSize);
    if (m_totalUncompressedSize == 0)
    {
        // Nothing to read (empty sections only): complete them at once.
        uint8 none = 0;
        bool lock = false;
        ReceiveData(nullptr, &none, 0, 0, lock);
        KIV_DELETE(this);
        return true;
    }
    m_directRequest.m_magic = DadezDirectOffsetRequest::kMagic;
    m_directRequest.m_size = m_readSize;
    m_directRequest.m_location = first->extraInfo.location;
    m_pRequest = GetFileSystem()->RequestRead(this, reinterpret_cast<const char*>(&m_directRequest), 0);
    KIV_ASSERT_MSG(m_pRequest, "m_pRequest");
    if (!m_pRequest)
    {
        for (SectionEntry* entry : m_sections)
            FailSection(entry, "the archive refused its read");
        m_sections.clear();
        KIV_DELETE(this);
        return false;
    }
    m_pRequest->SetUserData(uintptr_t(this));
    m_pRequest->Submit(highPriority ? 2 : 4);
    return true;
}

uint32 SectionBatch::NextSection()
{
    if (m_pRelocation)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pRelocation);
        m_pRelocation = nullptr;
    }
    ++m_index;
    m_pEntry = nullptr;
    if (m_index >= m_sections.size())
    {
        m_state = kDone;
        return 0;
    }
    m_state = kStartSection;
    const SectionEntry* next = m_sections[m_index];
    // Start checked that later sections never begin before earlier ones end.
    return next && next->extraInfo.streamOffset >= m_currentEnd ? next->extraInfo.streamOffset - m_currentEnd : 0;
}

uint32 SectionBatch::Step(const uint8* data, uint32 remaining)
{
    switch (m_state)
    {
    case kStartSection:
    {
        SectionEntry* entry = m_index < m_sections.size() ? m_sections[m_index] : nullptr;
        if (!entry)
        {
            // Only the slot of a removed one-section batch is empty.
            m_state = kDone;
            return 0;
        }
        m_pEntry = entry;
        entry->state = DadezSectionLoader::kSectionStateLoading;
        m_currentEnd = StreamEnd(entry);
        m_position = 0;
        m_needed = entry->GetRelocationSize();
        if (m_needed)
        {
            m_pRelocation = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), m_needed, RelocationTag()));
            if (!m_pRelocation)
            {
                FailCurrent("out of memory for its relocation table");
                return 0;
            }
            m_state = kReadRelocation;
        }
        else
            m_state = kStartData;
        return 0;
    }
    case kReadRelocation:
    {
        if (m_needed == 0)
        {
            m_state = kStartData;
            return 0;
        }
        const uint32 n = Min(m_needed, remaining);
        if (n)
            std::memcpy(m_pRelocation + m_position, data, n);
        return n;
    }
    case kStartData:
        m_position = 0;
        m_needed = m_pEntry->info.dataSize;
        m_state = kReadData;
        return 0;
    case kReadData:
    {
        SectionEntry* entry = m_pEntry;
        uint32 n = 0;
        const uint32 offer = Min(m_needed, remaining);
        if (offer > 0)
        {
            ResolveSection* handler = Handler(entry->info.type);
            n = handler ? handler->HandleResourceData(entry->rtrId, data, offer, m_position) : offer;
            KIV_ASSERT_MSG(n <= offer, "size<=blockSize");
            if (n > offer)
                n = offer;
        }
        if (n == m_needed)
        {
            const bool relocated = !m_pRelocation || DadezSectionLoader::ApplyRelocations(
                                                         m_pRelocation, entry->GetRelocationSize(), &entry->info,
                                                         entry->rtrId);
            m_pEntry = nullptr;
            // The batch is done with it: a listener (now or later) may release
            // and free the entry, so the slot must not keep pointing at it.
            m_sections[m_index] = nullptr;
            m_state = kEndSection;
            if (relocated)
                DadezSectionLoader::MarkLoaded(entry);
            else
                // Damaged on its way (its table does not fit): its data would
                // be read through pointers that were never fixed up.
                FailSection(entry, "its relocation table does not match its counts");
        }
        return n;
    }
    case kEndSection:
        return NextSection();
    case kSkipSection:
    {
        const uint32 n = m_needed;
        m_state = kStartSection;
        return n;
    }
    default:
        KIV_ASSERT_MSG(false, "0");
        m_state = kDone;
        return 0;
    }
}

uint32 SectionBatch::ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                                 bool& lockData)
{
    KIV_UNUSED(requestOffset);
    KIV_UNUSED(lockData);
    const uint8* p = static_cast<const uint8*>(data);
    uint64 consumed = 0;
    uint32 remaining = bytes;
    if (m_skipCarry)
    {
        const uint32 skip = Min(m_skipCarry, bytes);
        p += skip;
        consumed = m_skipCarry;
        remaining -= skip;
        m_skipCarry = 0;
    }
    bool changed = true;
    while (consumed < bytes || changed)
    {
        if (m_state == kDone)
        {
            if (consumed < bytes && request)
            {
                // More data than the sections need: nothing further is wanted.
                request->Cancel();
                return bytes;
            }
            break;
        }
        const int before = m_state;
        const uint32 n = Step(p, remaining);
        changed = m_state != before;
        const uint32 advance = Min(n, remaining);
        p += advance;
        consumed += n;
        remaining -= advance;
        const uint32 used = Min(n, m_needed);
        m_position += used;
        m_needed -= used;
        if (n == 0 && !changed)
            break; // the handler takes nothing now; the rest is offered again
    }
    uint32 result = uint32(consumed < bytes ? consumed : bytes);
    if (consumed > bytes)
        m_skipCarry = uint32(consumed - bytes);
    m_received += result;
    const float oldProgress = m_progress;
    m_progress = m_totalUncompressedSize ? float(m_received) / float(m_totalUncompressedSize) : 1.0f;
    if (m_progress > 1.0f)
        m_progress = 1.0f;
    dadez::GetState().bytesInFlight += InFlightPart(m_readSize, oldProgress) - InFlightPart(m_readSize, m_progress);
    return result;
}

void SectionBatch::FailCurrent(const char* why)
{
    SectionEntry* entry = m_pEntry;
    if (!entry)
        return;
    // Skip the rest of its table and data, then carry on with the next one.
    if (m_state == kStartSection || m_state == kReadRelocation)
        m_needed = entry->GetRelocationSize() + entry->info.dataSize;
    m_sections[m_index] = nullptr;
    const uint32 gap = NextSection();
    m_needed += gap;
    FailSection(entry, why);
    if (m_state != kDone)
        m_state = kSkipSection;
}

void SectionBatch::RemoveSection(SectionEntry* entry)
{
    KIV_ASSERT_MSG(m_state != kInit, "m_state != kInit");
    KIV_ASSERT_MSG(entry && entry->pBatch == this, "pEntry->pBatch == this");
    uint32 slot = m_sections.size();
    for (uint32 i = m_index; i < m_sections.size(); ++i)
        if (m_sections[i] == entry)
        {
            slot = i;
            break;
        }
    if (slot == m_sections.size())
        return;
    entry->pBatch = nullptr;
    if (entry->state == DadezSectionLoader::kSectionStateBatched)
    {
        if (m_sections.size() == 1)
        {
            m_sections[0] = nullptr;
            m_state = kDone;
            Cancel();
            return;
        }
        if (slot == m_index)
        {
            KIV_ASSERT_MSG(m_state == kStartSection || m_state == kSkipSection,
                           "m_state == kStartSection || m_state == kSkipSection");
            m_currentEnd = StreamEnd(entry);
            m_sections[slot] = nullptr;
            const uint32 gap = NextSection();
            m_needed += gap + entry->GetRelocationSize() + entry->info.dataSize;
            if (m_state == kDone)
                Cancel();
            else
                m_state = kSkipSection;
            return;
        }
        m_sections.erase(m_sections.begin() + slot);
        return;
    }
    KIV_ASSERT_MSG(entry == m_pEntry, "pEntry == m_pEntry");
    if (entry != m_pEntry)
        return;
    if (m_state == kStartSection || m_state == kReadRelocation)
        m_needed += entry->info.dataSize;
    m_sections[slot] = nullptr;
    const uint32 gap = NextSection();
    m_needed += gap;
    if (m_state == kDone)
        Cancel();
    else
        m_state = kSkipSection;
}

void SectionBatch::Cancel()
{
    if (m_pRequest)
        m_pRequest->Cancel();
}

void SectionBatch::RequestStarted(FileRequest* request, uint32 fileSize)
{
    KIV_UNUSED(request);
    KIV_UNUSED(fileSize);
    m_requestStarted = true;
    KIV_ASSERT_MSG(m_state == kStartSection || m_state == kSkipSection || m_state == kDone,
                   "m_state == kStartSection || m_state == kSkipSection");
}

void SectionBatch::RequestCompleted(FileRequest* request)
{
    KIV_UNUSED(request);
    if (m_state != kDone)
    {
        // A final zero-byte delivery finishes sections of size 0 at the end.
        bool lock = false;
        ReceiveData(nullptr, nullptr, 0, 0, lock);
    }
    if (m_state != kDone)
        KIV_RESOLVE_REPORT("Archive read of %u bytes at location 0x%08x ended before its sections did",
                           m_readSize, m_directRequest.m_location);
    KIV_DELETE(this); // the destructor fails what was not delivered
}

void SectionBatch::RequestCancelled(FileRequest* request)
{
    KIV_UNUSED(request);
    if (m_state != kDone)
    {
        bool lock = false;
        ReceiveData(nullptr, nullptr, 0, 0, lock);
    }
    KIV_DELETE(this);
}
} // namespace kiv
