#include "kivResource/AnimationSection.h"

#include "kivResource/AnimComponents.h"

#include "loader/ResourceLog.h"

#include "kivSys/Allocator.h"

#include <cstring>

namespace kiv
{
int32 AnimationSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(version);
    const uint32 answer = ANITRACKER_Start(id, size);
    if (answer == 0 && (id >= ANITRACKER_MAX_ANIMS || ANITRACKER_GetData(id) == nullptr))
    {
        // An id out of range or no memory: the section is passed over.
        TraceLogPrintf(GetResolveLogId(), "Animation %u (%u bytes) could not be started; its data are skipped\n",
                       id, size);
        alreadyResident = true;
        return INVALID_RTRID;
    }
    alreadyResident = (answer & 1) == 0;
    return int32(id);
}

void AnimationSection::ReleaseResource(int32 rtrID)
{
    if (rtrID != INVALID_RTRID)
        ANITRACKER_Release(uint32(rtrID));
}

uint32 AnimationSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    uint8* dest = rtrID == INVALID_RTRID ? nullptr : static_cast<uint8*>(ANITRACKER_GetData(uint32(rtrID)));
    if (dest && size)
        std::memcpy(dest + offset, data, size);
    return size;
}

void AnimationSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void* AnimationSection::GetBaseResourcePointer(int32 rtrID)
{
    return rtrID == INVALID_RTRID ? nullptr : ANITRACKER_GetData(uint32(rtrID));
}

uint32 AnimationSection::GetResourceSize(int32 rtrID)
{
    void* data = GetBaseResourcePointer(rtrID);
    return data && GetResolveHeap() ? GetResolveHeap()->GetSize(data) : 0;
}

uint32 AnimationSection::GetRefCount(int32 rtrID)
{
    return rtrID == INVALID_RTRID ? 0 : ANITRACKER_GetRefCount(uint32(rtrID));
}

uint32 AnimationSection::GetRefCountById(uint32 id)
{
    return ANITRACKER_GetRefCount(id);
}

int32 AnimationSection::FindResource(uint32 id)
{
    return ANITRACKER_Find(id);
}

bool AnimationSection::AddRefIfResident(uint32 id)
{
    return ANITRACKER_AddRefIfResident(id);
}
} // namespace kiv
