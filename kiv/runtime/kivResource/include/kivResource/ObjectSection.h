#pragma once
// kiv::ObjectSection (section type 11): receives object types. Each section is
// one object record (at least kMinObjectSize bytes) with everything relocation
// points into; the rtrID is the object id. The handler keeps no table of its
// own: the object manager's tracker of the id holds the record, its state and
// the number of loaded files that hold it. Files that carry an object already
// held share it; the last release frees it.
//
// When the file is complete the record's run-time fields are filled from the
// object's design data (the record's first word): bone-set run lists, soft
// accessory records, the models (a duplicated model or a wrong model version is
// a fatal error, a missing one is logged and replaced by the first model of
// the object manager's default object), the animation list (resolved by the
// animation tracker); then the PC tool (message 20), the effects system, the
// object manager's access table and the game are told. The last release
// undoes all of it (message 21 to the tool).
//
// Records come from files. Everything the handler follows from the record (the
// design data, model table, models and their lists, bone sets and their
// ranges, soft-accessory entries and names, the animation list, the chained
// list) is either in the object's own bytes or, relocated there, in another
// resident resource (the design data usually have a section of their own).
// A pointer must be aligned, and one that starts in the object's own bytes
// must have the whole range read inside them; whatever breaks this is damaged
// data: it is reported (KIV_RESOLVE_REPORT) and skipped, and the fields it
// would fill keep their empty values. Ranges in other resources are followed
// as they are: the relocator checked that their target exists. Counts read:
// u32 at design data 148 (soft accessories) and 160 (bone sets), u16 at 224
// (models); a model's bone count is the u32 at its byte 4.
//
// A section shorter than the record is damaged: it is reported and skipped
// (INVALID_RTRID, nothing held).

#include "kivResource/ResolveSection.h"

#include "kivSys/Types.h"

namespace kiv
{
// One run of a bone-set run list: consecutive bones of equal weight. A list
// ends with {0, 0xFFFF, 0xFFFF}.
struct BoneSetRun
{
    float weight;
    uint16 firstBone;
    uint16 lastBone;
};
static_assert(sizeof(BoneSetRun) == 8, "bone-set runs are 8 bytes");

class ObjectSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    enum
    {
        kMinObjectSize = 104,
        kModelVersion = 0x04C20453,
        kBoneSet_Count = 11, // entries of the bone-set remap table
        kMaxBones = 0xFFFF,  // bones of a model that carries bone sets (run bones are 16-bit)
        kToolMessageObjectLoaded = 20,
        kToolMessageObjectDumped = 21,
    };

    ObjectSection();

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void ReleaseResource(int32 rtrID) override;
    // As above; when other files still hold the object and `owner` was recorded
    // as its owner, the tracker's owner becomes null (the file is going away).
    void ReleaseResource(ResolveObject* owner, int32 rtrID) override;
    void HandleResourceCancel(ResolveObject* owner, int32 rtrID) override;
    // Asserts that the piece lies inside the record; a piece beyond it is dropped.
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header) override;
    void HandleResourcePostReady(int32 rtrID) override;
    void* GetBaseResourcePointer(int32 rtrID) override;
    void* GetRelocationBase(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    // The object id when a tracker exists for it, else INVALID_RTRID.
    int32 FindResource(uint32 id) override;
    void SetResourceOwner(int32 rtrID, ResolveObject* owner) override;

    // The module-wide bone-set remap table: kBoneSet_Count entries, a bone-set
    // type's index in the global animation information's map list, -1 when
    // absent. All -1 until the first object that loads with the animation
    // information present fills it; it is then kept.
    static const int16* GetBoneSetRemap();
    static bool IsBoneSetRemapFilled();
    // The animation information's bone-set count when the table was filled.
    static uint32 GetRemappedBoneSetCount();
    // Forgets the table (a restart of the resource module; tests).
    static void ResetBoneSetRemap();

    // The object a tool or display is working on, or null; cleared when that
    // object is freed.
    static void* GetCurrentObject();
    static void SetCurrentObject(void* object);

    // Raised when an object whose design data's first word had bit 27 set when
    // it became ready is freed; stays raised until cleared.
    static bool WasNoticeObjectUnloaded();
    static void ClearNoticeObjectUnloaded();
};
} // namespace kiv
