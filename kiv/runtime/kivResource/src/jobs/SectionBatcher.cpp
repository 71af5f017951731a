// The section batcher's table and its packets. The table is open addressing
// with linear probing over a prime number of slots; entries are freed only by
// a flush, which sends them.
//
// A flush frees entries out of the middle of probe runs. A freed slot keeps a
// mark (bit 2 of its first word, unused while free) that a key search walks
// past; only a slot free since the table was last empty ends the search. The
// marks go when the table empties.

#include "kivResource/SectionBatcher.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"
#include "kivSys/Option.h"

#include <cstring>

namespace kiv
{
namespace
{
const uint32 kHeaderBytes = 8;
// A send buffer must hold the header and at least this much to be used.
const uint32 kMinPayloadRoom = 24;
// The header's length field is 16 bits: never fill more than this.
const uint32 kMaxPayload = 0xFFF0;
// Word 0 of a slot that was used since the table was last empty.
const uint32 kFreedMark = SectionBatcher::kStateFree | 4u;

void WriteU16(uint8* out, uint16 value)
{
    std::memcpy(out, &value, sizeof(value));
}

void WriteBatchU32(uint8* out, uint32 value)
{
    std::memcpy(out, &value, sizeof(value));
}

uint32 ClampRefCount(uint32 refCount)
{
    return refCount > SectionBatcher::kMaxRefCount ? uint32(SectionBatcher::kMaxRefCount) : refCount;
}

// Registered here, beside the batcher the loader always links, so that the
// command is there whenever the loader is.
#if KIV_DEVELOPMENT
void ConsistencyCheckCommand(CommandOption*)
{
    SectionBatcher::SendConsistencyDump();
}

CommandOption& ConsistencyCheckOption()
{
    static CommandOption s_option("kivResource/RazeRED RTResourceDB Consistency Check", &ConsistencyCheckCommand);
    return s_option;
}

const bool s_batcherOptionsRegistered = (ConsistencyCheckOption().SetHelp(
                               "Selecting this option will do a consistency check with the loaded resources in the "
                               "RazeRED"),
                           true);
#endif
} // namespace

SectionBatcher* SectionBatcher::s_pSoleInstance = nullptr;

SectionBatcher::Entry SectionBatcher::MakeEntry(uint32 dataSize, uint32 type, uint32 refCount, uint16 version,
                                                uint32 packed, uint32 id)
{
    Entry entry;
    entry.sizeState = dataSize << 2;
    entry.typeRefVer = (uint32(version) << 16) | (ClampRefCount(refCount) << 4) | (type & 0xF);
    entry.packed = packed;
    entry.id = id;
    return entry;
}

SectionBatcher::SectionBatcher() : m_numUsed(0), m_pEntries(nullptr)
{
    m_pEntries = static_cast<Entry*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(Entry) * kNumSlots, GetResolveMemTag()));
    if (!m_pEntries)
        return;
    for (uint32 i = 0; i < kNumSlots; ++i)
    {
        m_pEntries[i].sizeState = kStateFree;
        m_pEntries[i].typeRefVer = 0;
        m_pEntries[i].packed = 0;
        m_pEntries[i].id = 0;
    }
}

SectionBatcher::~SectionBatcher()
{
    if (m_pEntries)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pEntries);
}

void SectionBatcher::Create()
{
    KIV_ASSERT_MSG(!s_pSoleInstance, "!s_pSoleInstance");
    if (s_pSoleInstance)
        return;
    SectionBatcher* batcher = KIV_NEW(SectionBatcher, GetResolveMemTag());
    if (!batcher || !batcher->m_pEntries)
    {
        FatalError("Out of memory creating the section batcher");
        if (batcher)
            KIV_DELETE(batcher);
        return;
    }
    s_pSoleInstance = batcher;
}

void SectionBatcher::Destroy()
{
    if (!s_pSoleInstance)
        return;
    KIV_DELETE(s_pSoleInstance);
    s_pSoleInstance = nullptr;
}

SectionBatcher* SectionBatcher::Get()
{
    KIV_ASSERT_MSG(s_pSoleInstance, "SectionBatcher::s_pSoleInstance");
    return s_pSoleInstance;
}

SectionBatcher* SectionBatcher::TryGet()
{
    return s_pSoleInstance;
}

void SectionBatcher::ReportSection(const DRMSectionHeader& header, uint32 refCount)
{
    if (!GUIComm::GetConnected())
        return;
    KIV_ASSERT_MSG(refCount, "info.refCount");
    if (SectionBatcher* batcher = Get())
        batcher->Add(MakeEntry(header.dataSize, header.type, refCount, header.versionID, header.packed, header.id));
}

void SectionBatcher::ReportRefCount(uint32 type, uint32 id, uint32 refCount)
{
    if (!GUIComm::GetConnected())
        return;
    if (SectionBatcher* batcher = Get())
        batcher->SetRefCount(type, id, refCount);
}

uint32 SectionBatcher::GetKeySlot(uint32 type, uint32 id)
{
    // In 64 bits so that large ids keep their place instead of wrapping.
    return uint32((uint64(id) * 16u + type) % kNumSlots);
}

int32 SectionBatcher::FindSlot(uint32 type, uint32 id) const
{
    // Walks past freed slots, so a key behind one is found and never entered
    // twice; stops at a never-used slot or once every used entry was seen.
    uint32 seen = 0;
    uint32 slot = GetKeySlot(type, id);
    for (uint32 n = 0; n < kNumSlots && seen < m_numUsed; ++n)
    {
        const Entry& e = m_pEntries[slot];
        if (e.GetState() != kStateFree)
        {
            if (e.id == id && e.GetType() == type)
                return int32(slot);
            ++seen;
        }
        else if (e.sizeState != kFreedMark)
        {
            return -1;
        }
        slot = (slot + 1 == kNumSlots) ? 0 : slot + 1;
    }
    return -1;
}

int32 SectionBatcher::FindFreeSlot(uint32 type, uint32 id) const
{
    if (m_numUsed >= kNumSlots)
        return -1;
    uint32 slot = GetKeySlot(type, id);
    for (uint32 n = 0; n < kNumSlots; ++n)
    {
        if (m_pEntries[slot].GetState() == kStateFree)
            return int32(slot);
        slot = (slot + 1 == kNumSlots) ? 0 : slot + 1;
    }
    return -1;
}

void SectionBatcher::Add(const Entry& entry)
{
    if (!GUIComm::GetConnected())
        return;
    const uint32 type = entry.GetType();
    const bool unique = SECTION_IsUnique(type);
    KIV_ASSERT_MSG(unique, "SECTION_IsUnique((SectionType)info.sectionType)");
    if (!unique)
        return;
    Entry changed = entry;
    changed.sizeState &= ~uint32(3); // state: changed

    bool didFlushLastPass = false;
    for (;;)
    {
        int32 slot = FindSlot(type, entry.id);
        if (slot < 0)
        {
            slot = FindFreeSlot(type, entry.id);
            if (slot >= 0)
                ++m_numUsed;
        }
        if (slot >= 0)
        {
            m_pEntries[slot] = changed;
            return;
        }
        KIV_ASSERT_MSG(!didFlushLastPass, "!bDidFlushLastPass");
        if (didFlushLastPass)
            return; // the link takes nothing: this change is lost to the tool
        Flush(true);
        didFlushLastPass = true;
    }
}

void SectionBatcher::SetRefCount(uint32 type, uint32 id, uint32 refCount)
{
    if (!GUIComm::GetConnected())
        return;
    const bool unique = type < NUM_SECTION_TYPES && SECTION_IsUnique(type);
    KIV_ASSERT_MSG(unique, "SECTION_IsUnique((SectionType)sectionType)");
    if (!unique)
        return;
    const uint32 countBits = ClampRefCount(refCount) << 4;

    bool didFlushLastPass = false;
    for (;;)
    {
        const int32 found = FindSlot(type, id);
        if (found >= 0)
        {
            Entry& e = m_pEntries[found];
            e.typeRefVer = (e.typeRefVer & ~(uint32(kMaxRefCount) << 4)) | countBits;
            return;
        }
        const int32 slot = FindFreeSlot(type, id);
        if (slot >= 0)
        {
            Entry& e = m_pEntries[slot];
            e.sizeState = kStateRefCount;
            e.typeRefVer = countBits | type;
            e.packed = 0;
            e.id = id;
            ++m_numUsed;
            return;
        }
        KIV_ASSERT_MSG(!didFlushLastPass, "!bDidFlushLastPass");
        if (didFlushLastPass)
            return;
        Flush(true);
        didFlushLastPass = true;
    }
}

uint32 SectionBatcher::FillPacket(uint8* out, uint32 room)
{
    uint32 written = 0;
    for (uint32 slot = 0; slot < kNumSlots && room - written >= sizeof(Entry); ++slot)
    {
        Entry& e = m_pEntries[slot];
        const State state = e.GetState();
        if (state == kStateFree)
            continue;
        if (state == kStateRefCount)
        {
            WriteBatchU32(out + written, kStateRefCount | (e.GetType() << 2) | (e.GetRefCount() << 6));
            WriteBatchU32(out + written + 4, e.id);
            written += 8;
        }
        else
        {
            // State 2 does not occur; it would go out as a full record.
            std::memcpy(out + written, &e, sizeof(Entry));
            written += sizeof(Entry);
        }
        e.sizeState = kFreedMark;
        --m_numUsed;
    }
    if (m_numUsed == 0)
    {
        for (uint32 slot = 0; slot < kNumSlots; ++slot)
            m_pEntries[slot].sizeState = kStateFree;
    }
    return written;
}

void SectionBatcher::Flush(bool wait)
{
    bool didFlushInLastPass = false;
    while (m_numUsed > 0)
    {
        GUIComm* link = GUIComm::GetConnected();
        if (!link)
            return;
        // Ordinary messages of the frame keep their reserved share of the
        // upload buffer; the packet takes what lies beyond it.
        uint32 bytesFree = 0;
        uint8* buffer = link->GetUploadSpace(bytesFree);
        const uint32 reserved = GUIComm::GetReservedUploadSpace();
        const uint32 capacity = bytesFree > reserved ? bytesFree - reserved : 0;
        if (!buffer || capacity < kHeaderBytes + kMinPayloadRoom)
        {
            link->CommitUpload(0);
            KIV_ASSERT_MSG(!didFlushInLastPass, "!bDidFlushInLastPass");
            // The link made no room when pumped: waiting longer would hang.
            if (!wait || didFlushInLastPass)
                return;
            didFlushInLastPass = true;
            link->FlushUpload();
            continue;
        }
        didFlushInLastPass = false;
        uint32 room = capacity - kHeaderBytes;
        if (room > kMaxPayload)
            room = kMaxPayload;
        const uint32 written = FillPacket(buffer + kHeaderBytes, room);
        WriteU16(buffer, uint16(kMessageBatch));
        WriteU16(buffer + 2, uint16(written));
        WriteBatchU32(buffer + 4, kPacketType);
        link->CommitUpload(kHeaderBytes + written);
        if (!wait || written == 0)
            return;
    }
}
} // namespace kiv
