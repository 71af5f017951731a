// The animation tracker's tables. Everything here runs on the main thread.

#include "kivResource/AnimComponents.h"

#include "kivResource/ResolveSection.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
uint16 s_refCounts[ANITRACKER_MAX_ANIMS];
void* s_data[ANITRACKER_MAX_ANIMS];
uint32 s_numLoaded;

uint32 AnimationTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivAnimComponents/Animation");
    return s_tag;
}

bool ValidId(uint32 animID)
{
    KIV_ASSERT_MSG(animID < ANITRACKER_MAX_ANIMS, "animID < 22000");
    return animID < ANITRACKER_MAX_ANIMS;
}

void FreeData(uint32 animID)
{
    if (s_data[animID] && GetResolveHeap())
        KIV_FREE(GetResolveHeap(), s_data[animID]);
    s_data[animID] = nullptr;
}
} // namespace

void ANITRACKER_Init()
{
    ANITRACKER_Shutdown();
}

void ANITRACKER_Shutdown()
{
    for (uint32 i = 0; i < ANITRACKER_MAX_ANIMS; ++i)
    {
        FreeData(i);
        s_refCounts[i] = 0;
    }
    s_numLoaded = 0;
}

uint32 ANITRACKER_Start(uint32 animID, uint32 size)
{
    if (!ValidId(animID))
        return 0;
    if (s_refCounts[animID] != 0)
    {
        // The count is 16 bits: a resource shared 65535 times stays at the top.
        KIV_ASSERT_MSG(s_refCounts[animID] != 0xFFFF, "refCount < 0xFFFF");
        if (s_refCounts[animID] != 0xFFFF)
            ++s_refCounts[animID];
        return animID * 2;
    }
    Allocator* heap = GetResolveHeap();
    KIV_ASSERT_MSG(heap, "s_resolveHeap");
    void* data = heap ? KIV_ALLOC(heap, size ? size : 1, AnimationTag()) : nullptr;
    if (!data)
        return 0;
    s_data[animID] = data;
    s_refCounts[animID] = 1;
    ++s_numLoaded;
    return animID * 2 + 1;
}

void ANITRACKER_Release(uint32 handle)
{
    KIV_ASSERT_MSG(handle < ANITRACKER_MAX_ANIMS, "handle < 22000");
    if (handle >= ANITRACKER_MAX_ANIMS)
        return;
    KIV_ASSERT_MSG(s_refCounts[handle] != 0, "refCount");
    if (s_refCounts[handle] == 0)
        return;
    if (--s_refCounts[handle] == 0)
    {
        FreeData(handle);
        --s_numLoaded;
    }
}

uint32 ANITRACKER_GetRefCount(uint32 animID)
{
    return ValidId(animID) ? s_refCounts[animID] : 0;
}

bool ANITRACKER_AddRefIfResident(uint32 animID)
{
    if (!ValidId(animID) || s_refCounts[animID] == 0 || s_refCounts[animID] == 0xFFFF)
        return false;
    ++s_refCounts[animID];
    return true;
}

int32 ANITRACKER_Find(uint32 animID)
{
    return ValidId(animID) && s_refCounts[animID] != 0 ? int32(animID) : -1;
}

void* ANITRACKER_GetData(uint32 animID)
{
    return ValidId(animID) ? s_data[animID] : nullptr;
}

uint32 ANITRACKER_GetNumLoaded()
{
    return s_numLoaded;
}

void ANITRACKER_ResolveAnimList(void* entries, uint32 count)
{
    KIV_ASSERT_MSG(entries != nullptr || count == 0, "anim != 0");
    uint8* entry = static_cast<uint8*>(entries);
    for (uint32 i = 0; entry && i < count; ++i, entry += 4)
    {
        uint16 animID;
        std::memcpy(&animID, entry, 2);
        // Objects may load before their animations: an id not resident yet
        // gets -1 quietly, like id 0.
        int16 index = -1;
        if (animID != 0 && ValidId(animID) && s_refCounts[animID] != 0)
            index = int16(animID);
        std::memcpy(entry + 2, &index, 2);
    }
}
} // namespace kiv
