#pragma once

#include "kivResource/SectionTypes.h"

#include "kivSys/Assert.h"
#include "kivSys/HashMap.h"
#include "kivSys/Types.h"

namespace kiv
{
// The lookups shared by the section handlers that keep one resource per id,
// shared between the files naming it and counted in the entry's `refCount`.
// `Entry` needs `refCount`, `size` and `version`. This is a view: the map
// belongs to the handler and may be null (no handler made yet, or gone); every
// lookup then finds nothing. A loader's rtrID is the resource's id.
template <typename Entry>
struct SharedSectionEntries
{
    const HashMap<uint32, Entry>* map;
    // Assertion text when an rtrID handed in by the loader names no entry.
    const char* missing;

    Entry* Find(uint32 id) const { return map ? map->FindValue(id) : nullptr; }

    // The entry of `rtrID`; null (asserting `missing` when `assertPresent`) when absent.
    Entry* Get(int32 rtrID, bool assertPresent = true) const
    {
        Entry* e = rtrID == INVALID_RTRID ? nullptr : Find(uint32(rtrID));
        if (!e && assertPresent)
            KIV_ASSERT_MSG(false, missing);
        return e;
    }

    // The loader's queries; 0 (or INVALID_RTRID) for an absent entry.
    uint32 GetResourceSize(int32 rtrID) const
    {
        Entry* e = Get(rtrID);
        return e ? e->size : 0;
    }

    uint32 GetRefCount(int32 rtrID) const
    {
        Entry* e = Get(rtrID);
        return e ? e->refCount : 0;
    }

    uint32 GetRefCountById(uint32 id) const
    {
        Entry* e = Find(id);
        return e ? e->refCount : 0;
    }

    uint16 GetResourceVersion(int32 rtrID) const
    {
        Entry* e = Get(rtrID);
        return e ? e->version : 0;
    }

    int32 FindResource(uint32 id) const { return Find(id) ? int32(id) : INVALID_RTRID; }

    // Counts one more holder of a resident entry; false (nothing counted) when
    // the id is unknown or its last holder already let go.
    bool AddRefIfResident(uint32 id) const
    {
        Entry* e = Find(id);
        if (!e || e->refCount == 0)
            return false;
        ++e->refCount;
        return true;
    }
};
} // namespace kiv
