#pragma once
// The object record and design-data fields the object section reads and
// writes, and the checked access to them. Records come from files: a pointer
// the handler follows either starts inside the object's own bytes (the
// section's data as stored), and then the whole range it reads must lie inside
// them, or leads into another resident resource (the design data have sections
// of their own), where the relocator already checked that its target exists.
// A range that breaks this is damaged data, reported and skipped. Private to
// the object section.

#include "kivResource/Resolve.h"
#include "kivSys/Types.h"

#include <cstring>

namespace kiv
{
namespace objrec
{
static_assert(sizeof(void*) == 4, "object records hold 32-bit pointers");

// Byte offsets within the object record.
enum RecordField
{
    kDesignData = 0,     // pointer to the design data
    kChainedList = 4,    // pointer to the 16-bit chained list
    kBoneSetLists = 20,  // pointer to the run-list table (owned)
    kMaxBoneSetRuns = 24,
    kToolType = 36,
    kModelCount = 46,
    kAnimCount = 48,
    kModelTable = 52,
    kAnimList = 56,
    kName = 76,
    kSoftAccessories = 80, // pointer to the soft-accessory records (owned)
    kChainCount = 90,
    kObjectId = 102,
};

// Byte offsets within the design data.
enum DesignField
{
    kFlags = 0,
    kSoftAccessoryCount = 148,   // u32
    kSoftAccessoryEntries = 152, // pointer to {name, file name} pairs
    kBoneSetCount = 160,         // u32
    kBoneSetEntries = 164,       // pointer to 12-byte bone-set entries
    kDesignModelCount = 224,     // u16
    kDesignModelTable = 228,
    kDesignBytes = 232,          // the design data read here
};

// The part of a model read here: its version word, its bone count and the
// pointer to its 4-byte-entry list.
enum ModelField
{
    kModelVersion = 0,
    kModelBoneCount = 4, // u32
    kModelEntryList = 112,
    kModelBytes = 116,
};

template <class T>
T Read(const void* base, uint32 at)
{
    T v;
    std::memcpy(&v, static_cast<const uint8*>(base) + at, sizeof(T));
    return v;
}

template <class T>
void Write(void* base, uint32 at, T v)
{
    std::memcpy(static_cast<uint8*>(base) + at, &v, sizeof(T));
}

inline uint8* ReadPtr(const void* base, uint32 at)
{
    return reinterpret_cast<uint8*>(uintptr_t(Read<uint32>(base, at)));
}

inline void WritePtr(void* base, uint32 at, const void* p)
{
    Write<uint32>(base, at, uint32(uintptr_t(p)));
}

// The bytes of one object record, [begin, end).
struct ObjectBytes
{
    const uint8* begin;
    const uint8* end;

    // True when `p` starts inside these bytes (or just past them).
    bool Contains(const void* p) const
    {
        return uintptr_t(p) >= uintptr_t(begin) && uintptr_t(p) <= uintptr_t(end);
    }

    // True when `bytes` bytes from `p` may be read: `p` is non-null and a
    // multiple of `align`; when it starts inside these bytes the whole range
    // lies inside them, and a pointer elsewhere must lead into the bytes of a
    // resource some file holds: a word the relocation never touched holds
    // whatever the file stored.
    bool CanFollow(const void* p, uint64 bytes, uint32 align = 4) const
    {
        const uintptr_t at = uintptr_t(p);
        if (!p || at % align != 0)
            return false;
        if (Contains(p))
            return bytes <= uint64(uintptr_t(end) - at);
        const uint64 room = Resolve::GetResidentRoom(p);
        return room != 0 && bytes <= room;
    }
};

// The memory tag of object records and the blocks they own ("kivResource/Object").
uint32 ObjectMemTag();

// Step 2 of the ready step: builds the record's bone-set run lists (fields 20
// and 24) from the design data's bone sets, and fills the module's remap table
// on the first object loaded with the animation information present. Fields 20
// and 24 must be clear on entry.
void BuildBoneSets(uint8* object, const uint8* vuv, const ObjectBytes& bytes, uint32 id);
// Frees the run lists and their table (field 20), leaving the field null.
void FreeBoneSets(uint8* object);
} // namespace objrec
} // namespace kiv
