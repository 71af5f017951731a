#include "kivResource/GenericSection.h"

#include "kivResource/EmptySection.h"

#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 GenericTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DRAM_GENERIC");
    return s_tag;
}

uint32 CollisionMeshTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivPhysics/Collision Mesh Section");
    return s_tag;
}

uint8* Block(int32 rtrID)
{
    return reinterpret_cast<uint8*>(uintptr_t(uint32(rtrID)));
}
} // namespace

GenericSection::GenericSection() : m_memTag(GenericTag())
{
}

GenericSection::GenericSection(uint32 memTag) : m_memTag(memTag)
{
}

CollisionMeshSection::CollisionMeshSection() : GenericSection(CollisionMeshTag())
{
}

int32 GenericSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(version);
    alreadyResident = false;
    Allocator* heap = GetResolveHeap();
    KIV_ASSERT_MSG(heap, "s_resolveHeap");
    // A section of 0 bytes still gets a block of its own, so its address is a
    // real one that other sections may point at.
    void* block = heap ? KIV_ALLOC(heap, size ? size : 1, m_memTag) : nullptr;
    if (!block)
    {
        TraceLogPrintf(GetResolveLogId(), "Out of memory for section %u (%u bytes); its data are skipped\n", id,
                       size);
        alreadyResident = true;
        return INVALID_RTRID;
    }
    return int32(uint32(uintptr_t(block)));
}

void GenericSection::ReleaseResource(int32 rtrID)
{
    if (rtrID != INVALID_RTRID && GetResolveHeap())
        KIV_FREE(GetResolveHeap(), Block(rtrID));
}

uint32 GenericSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    if (rtrID != INVALID_RTRID && size)
        std::memcpy(Block(rtrID) + offset, data, size);
    return size;
}

void GenericSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void* GenericSection::GetBaseResourcePointer(int32 rtrID)
{
    return rtrID == INVALID_RTRID ? nullptr : Block(rtrID);
}

uint32 GenericSection::GetResourceSize(int32 rtrID)
{
    return rtrID == INVALID_RTRID || !GetResolveHeap() ? 0 : GetResolveHeap()->GetSize(Block(rtrID));
}

uint32 GenericSection::GetRefCount(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    return 1;
}

uint32 GenericSection::GetRefCountById(uint32 id)
{
    KIV_UNUSED(id);
    return 1;
}

int32 GenericSection::FindResource(uint32 id)
{
    return int32(id);
}

// --- EmptySection ---

int32 EmptySection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(id);
    KIV_UNUSED(version);
    KIV_UNUSED(size);
    alreadyResident = true;
    return 0;
}

void EmptySection::ReleaseResource(int32 rtrID)
{
    KIV_UNUSED(rtrID);
}

uint32 EmptySection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(data);
    KIV_UNUSED(offset);
    return size;
}

void EmptySection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void* EmptySection::GetBaseResourcePointer(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    return nullptr;
}

uint32 EmptySection::GetResourceSize(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    return 0;
}

uint32 EmptySection::GetRefCount(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    return 1;
}

uint32 EmptySection::GetRefCountById(uint32 id)
{
    KIV_UNUSED(id);
    return 1;
}

int32 EmptySection::FindResource(uint32 id)
{
    KIV_UNUSED(id);
    return INVALID_RTRID;
}
} // namespace kiv
