#include "kivResource/HeldDataSection.h"

#include "kivResource/ResourceModule.h"
#include "kivResource/Resolve.h"

#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
HeldDataSection::HeldDataSection(uint32 memTag)
    : m_memTag(memTag), m_byId(GetResolveMemTag(), true, 0), m_numResident(0)
{
}

HeldDataSection::~HeldDataSection()
{
    // Whatever is still held goes with the handler (leaked files were reported).
    for (auto it = m_byId.begin(); it != m_byId.end(); ++it)
    {
        if (GetResolveHeap())
            KIV_FREE(GetResolveHeap(), it.value());
    }
}

HeldDataSection::Entry* HeldDataSection::Get(int32 rtrID)
{
    return rtrID == INVALID_RTRID ? nullptr : reinterpret_cast<Entry*>(uintptr_t(uint32(rtrID)));
}

int32 HeldDataSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    if (Entry** found = m_byId.FindValue(id))
    {
        ++(*found)->refCount;
        alreadyResident = true;
        return int32(uint32(uintptr_t(*found)));
    }
    alreadyResident = false;
    Allocator* heap = GetResolveHeap();
    KIV_ASSERT_MSG(heap, "s_resolveHeap");
    const uint64 bytes = uint64(kDataOffset) + size;
    Entry* e = heap && bytes <= 0xFFFFFFFFu ? static_cast<Entry*>(KIV_ALLOC(heap, uint32(bytes), m_memTag)) : nullptr;
    if (!e)
    {
        TraceLogPrintf(GetResolveLogId(), "Out of memory for resource %u (%u bytes); its data are skipped\n", id,
                       size);
        alreadyResident = true;
        return INVALID_RTRID;
    }
    e->id = id;
    e->refCount = 1;
    e->size = size;
    e->version = version;
    e->pad = 0;
    m_byId.insert(id, e);
    ++m_numResident;
    return int32(uint32(uintptr_t(e)));
}

void HeldDataSection::ReleaseResource(int32 rtrID)
{
    Entry* e = Get(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->refCount != 0, "refCount");
    if (e->refCount == 0 || --e->refCount != 0)
        return;
    const uint32 id = e->id;
    auto it = m_byId.find(id);
    if (it != m_byId.end())
        m_byId.erase(it);
    --m_numResident;
    KIV_FREE(GetResolveHeap(), e);
    Resolve::ResourceUnloaded(id, 0);
}

uint32 HeldDataSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    Entry* e = Get(rtrID);
    if (e && size && uint64(offset) + size <= e->size)
        std::memcpy(Data(e) + offset, data, size);
    return size;
}

void HeldDataSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void* HeldDataSection::GetBaseResourcePointer(int32 rtrID)
{
    Entry* e = Get(rtrID);
    return e ? Data(e) : nullptr;
}

uint32 HeldDataSection::GetResourceSize(int32 rtrID)
{
    Entry* e = Get(rtrID);
    return e ? e->size : 0;
}

uint32 HeldDataSection::GetRefCount(int32 rtrID)
{
    Entry* e = Get(rtrID);
    return e ? e->refCount : 0;
}

uint32 HeldDataSection::GetRefCountById(uint32 id)
{
    Entry** found = m_byId.FindValue(id);
    return found ? (*found)->refCount : 0;
}

uint16 HeldDataSection::GetResourceVersion(int32 rtrID)
{
    Entry* e = Get(rtrID);
    return e ? e->version : 0;
}

int32 HeldDataSection::FindResource(uint32 id)
{
    Entry** found = m_byId.FindValue(id);
    return found ? int32(uint32(uintptr_t(*found))) : INVALID_RTRID;
}

bool HeldDataSection::AddRefIfResident(uint32 id)
{
    Entry** found = m_byId.FindValue(id);
    if (!found)
        return false;
    ++(*found)->refCount;
    return true;
}
} // namespace kiv
