#include "kivResource/VUVDataSection.h"

#include "kivResource/BinaryObject.h"
#include "kivResource/DRMFormat.h"
#include "kivResource/Sound.h"

#include "loader/ResourceLog.h"
#include "sections/VUVDataTable.h"

#include "kivSys/DebugTimer.h"

#include <cstring>

namespace kiv
{
namespace
{
DebugTimeCountRecord s_soundUnloadTimer("kivResource", "VUV sound resource unloaded");

// The entry of `rtrID`, asserting "pResourceEntry" when absent.
VUVResourceEntry* VUVGet(int32 rtrID)
{
    VUVResourceEntry* e = rtrID == INVALID_RTRID ? nullptr : vuv::Find(uint32(rtrID));
    KIV_ASSERT_MSG(e, "pResourceEntry");
    return e;
}

bool Inside(uintptr_t p, uint64 bytes, uintptr_t begin, uintptr_t end)
{
    return p >= begin && uint64(p) + bytes <= uint64(end);
}

// The live-edit description at `address`, checked to lie wholly inside the
// section's bytes [begin, end) before it is used; null (reported) otherwise.
// Records that come with the section cannot own memory, whatever their flag
// words say, so the run-time ownership bits are cleared.
BinaryObject* AdoptDescription(uint32 id, uintptr_t address, uintptr_t begin, uintptr_t end)
{
    const char* why = nullptr;
    BinaryObject* object = reinterpret_cast<BinaryObject*>(address);
    if (address % 4 || !Inside(address, sizeof(BinaryObject), begin, end))
        why = "the description is outside the section";
    else if (object->m_numSubSections == 0 || object->m_numSubSections > (end - begin) / 4)
        why = "bad sub-section count";
    else
    {
        const uintptr_t array = reinterpret_cast<uintptr_t>(object->m_ppSubSections);
        if (array % 4 || !Inside(array, uint64(object->m_numSubSections) * 4, begin, end))
            why = "the record array is outside the section";
        for (uint32 i = 0; !why && i < object->m_numSubSections; ++i)
        {
            const uintptr_t r = reinterpret_cast<uintptr_t>(object->m_ppSubSections[i]);
            if (r % 4 || !Inside(r, sizeof(BinaryObjectSubSection), begin, end))
            {
                why = "a record is outside the section";
                break;
            }
            const BinaryObjectSubSection* record = object->m_ppSubSections[i];
            const uintptr_t data = reinterpret_cast<uintptr_t>(record->m_pData);
            if (data ? !Inside(data, record->m_size, begin, end) : record->m_size != 0)
                why = "a record's bytes are outside the section";
        }
    }
    if (why)
    {
        KIV_RESOLVE_REPORT("VUV resource %u: damaged live-edit description (%s); loaded without live edit", id, why);
        return nullptr;
    }
    object->m_flags &= ~uint32(BinaryObject::kRunTimeFlags);
    for (uint32 i = 0; i < object->m_numSubSections; ++i)
        object->m_ppSubSections[i]->m_flags &=
            ~uint32(BinaryObjectSubSection::kFlagAllocated | BinaryObjectSubSection::kFlagOwnsData);
    return object;
}
} // namespace

VUVDataSection::VUVDataSection()
{
    vuv::CreateTable();
}

VUVDataSection::~VUVDataSection()
{
    vuv::DestroyTable();
}

int32 VUVDataSection::StartResource(uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                    bool& alreadyResident)
{
    if (VUVResourceEntry* e = vuv::Find(id))
    {
        KIV_ASSERT_MSG(e->m_refCount != 0xFFFF, "m_refCount < 0xFFFF");
        if (e->m_refCount != 0xFFFF)
            ++e->m_refCount;
        alreadyResident = true;
        return int32(id);
    }
    alreadyResident = true; // skipped unless an entry is made below
    KIV_ASSERT_MSG(resourceType < (1u << 8), "resourceTypeID < (1<<8)");
    if (!vuv::GetTable() || resourceType >= (1u << 8) || int32(id) == INVALID_RTRID)
        return INVALID_RTRID;
    VUVResourceEntry* e = vuv::AllocEntry(size);
    if (!e)
    {
        KIV_RESOLVE_REPORT("no memory for VUV resource %u (%u bytes); section skipped", id, size);
        return INVALID_RTRID;
    }
    e->m_refCount = 1;
    e->m_version = version;
    e->m_isStreaming = 1;
    e->m_resourceType = uint8(resourceType);
    if (vuv::GetTable()->insert(id, e) == vuv::GetTable()->end())
    {
        vuv::FreeEntry(e);
        KIV_RESOLVE_REPORT("no memory to enter VUV resource %u; section skipped", id);
        return INVALID_RTRID;
    }
    alreadyResident = false;
    return int32(id);
}

void VUVDataSection::UpdateResource(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_ASSERT_MSG(uint32(rtrID) == header.id, "rtrID == info.id");
    VUVResourceEntry* old = VUVGet(rtrID);
    if (!old)
        return;
    const uint16 count = old->m_refCount;
    vuv::CallUnloaded(old, uint32(rtrID));
    VUVResourceEntry* e = vuv::AllocEntry(header.dataSize);
    vuv::FreeEntry(old);
    if (!e)
    {
        // The old bytes are gone; the start that follows makes a fresh entry
        // (or skips the section) rather than writing into a missing one.
        vuv::Erase(uint32(rtrID));
        KIV_RESOLVE_REPORT("no memory to update VUV resource %d (%u bytes)", rtrID, header.dataSize);
        return;
    }
    e->m_refCount = count;
    e->m_version = header.versionID;
    e->m_isStreaming = 1;
    e->m_resourceType = uint8(header.GetResourceType());
    *vuv::GetTable()->FindValue(uint32(rtrID)) = e;
}

void VUVDataSection::ReleaseResource(int32 rtrID)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->m_refCount != 0, "pResourceEntry->m_refCount>0");
    if (e->m_refCount != 0 && --e->m_refCount != 0)
        return;
    {
        DebugTimeScope timer(s_soundUnloadTimer, 1);
        SOUND_ResourceUnloaded(uint32(rtrID), e->m_resourceType);
    }
    vuv::CallUnloaded(e, uint32(rtrID));
    vuv::FreeEntry(e);
    vuv::Erase(uint32(rtrID));
}

uint32 VUVDataSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    if (!e || !size)
        return size;
    if (uint64(offset) + size > e->m_dataSize)
    {
        KIV_RESOLVE_REPORT("VUV resource %d: %u bytes at %u reach past its %u bytes; dropped", rtrID, size, offset,
                           e->m_dataSize);
        return size;
    }
    std::memcpy(e->GetData() + offset, data, size);
    return size;
}

void VUVDataSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    if (!e)
        return;
    BinaryObject::Destroy(e->m_pBinaryObject);
    e->m_pBinaryObject = nullptr;
    const uint32 size = e->m_dataSize;
    if (size % 4 == 0 && size >= 12 && header.HasDebugData())
    {
        uint8* data = e->GetData();
        uint32 trailer, address;
        std::memcpy(&trailer, data + size - 4, 4);
        std::memcpy(&address, data + size - 8, 4);
        if (trailer == kTrailer)
        {
            const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
            // The description lies before its pointer word and the trailer.
            e->m_pBinaryObject = AdoptDescription(uint32(rtrID), uintptr_t(address), begin, begin + size - 8);
            if (e->m_pBinaryObject)
                e->m_pBinaryObject->m_flags |= BinaryObject::kFlagRelocated;
        }
    }
    vuv::CallRelocated(e, uint32(rtrID));
}

void VUVDataSection::HandleResourceCancel(int32 rtrID)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    if (!e)
        return;
    if (e->m_refCount > 1)
    {
        --e->m_refCount;
        return;
    }
    vuv::FreeEntry(e);
    vuv::Erase(uint32(rtrID));
}

void VUVDataSection::HandleResourceReady(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    VUVResourceEntry* e = VUVGet(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->m_isStreaming, "pResourceEntry->m_isStreaming");
    e->m_isStreaming = 0;
    if (e->m_pBinaryObject)
        e->m_pBinaryObject->m_flags |= BinaryObject::kFlagLoaded;
    vuv::CallLoaded(e, uint32(rtrID));
}

bool VUVDataSection::SupportsResourceUpdates(const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    return true;
}

void* VUVDataSection::GetBaseResourcePointer(int32 rtrID)
{
    VUVResourceEntry* e = rtrID == INVALID_RTRID ? nullptr : vuv::Find(uint32(rtrID));
    KIV_ASSERT_MSG(e && e->m_refCount > 0, "pResourceEntry && (pResourceEntry->m_refCount>0)");
    return e ? e->GetData() : nullptr;
}

uint32 VUVDataSection::GetResourceSize(int32 rtrID)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    return e ? e->m_dataSize : 0;
}

uint32 VUVDataSection::GetRefCount(int32 rtrID)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    return e ? e->m_refCount : 0;
}

uint32 VUVDataSection::GetRefCountById(uint32 id)
{
    VUVResourceEntry* e = vuv::Find(id);
    return e ? e->m_refCount : 0;
}

uint16 VUVDataSection::GetResourceVersion(int32 rtrID)
{
    VUVResourceEntry* e = VUVGet(rtrID);
    KIV_ASSERT_MSG(!e || e->m_refCount > 0, "pResourceEntry->m_refCount>0");
    return e ? e->m_version : 0;
}

int32 VUVDataSection::FindResource(uint32 id)
{
    return vuv::Find(id) ? int32(id) : INVALID_RTRID;
}

bool VUVDataSection::CreateToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                        uint32 extra1, uint32 extra2)
{
    KIV_UNUSED(extra1);
    KIV_UNUSED(extra2);
    KIV_ASSERT_MSG(size == 0, "size == 0");
    KIV_ASSERT_MSG(resourceType < (1u << 8), "resourceTypeID < (1<<8)");
    if (vuv::Find(id) || !vuv::GetTable() || resourceType >= (1u << 8) || int32(id) == INVALID_RTRID)
        return false;
    VUVResourceEntry* e = vuv::AllocEntry(0);
    if (!e)
        return false;
    e->m_refCount = 1;
    e->m_version = version;
    e->m_resourceType = uint8(resourceType);
    if (vuv::GetTable()->insert(id, e) == vuv::GetTable()->end())
    {
        vuv::FreeEntry(e);
        return false;
    }
    return true;
}

bool VUVDataSection::ReplaceToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                         uint32 extra1, uint32 extra2)
{
    KIV_UNUSED(extra1);
    KIV_UNUSED(extra2);
    KIV_ASSERT_MSG(size == 0, "size == 0");
    VUVResourceEntry* old = vuv::Find(id);
    if (!old || resourceType >= (1u << 8))
        return false;
    VUVResourceEntry* e = vuv::AllocEntry(0);
    if (!e)
        return false;
    // What the type's handler made for the loaded resource goes with it.
    if (!old->m_isStreaming)
        vuv::CallUnloaded(old, id);
    e->m_refCount = uint16(old->m_refCount + 1);
    e->m_version = version;
    e->m_resourceType = uint8(resourceType);
    vuv::FreeEntry(old);
    *vuv::GetTable()->FindValue(id) = e;
    return true;
}
} // namespace kiv
