#pragma once
// kiv::ResolveSection: the handler of one section type. The resource loader
// asks it to make room for a section, hands it the section's bytes, asks where
// they live for relocation, tells it when the whole file is in and later
// releases the resource. The handler owns the resource: it decides whether a
// resident id is shared (reference counted) or loaded again and where the bytes
// go.
//
// Calling order for one section of a whole-file load:
//   StartResource (slot 3)            -> rtrID; alreadyResident skips the data
//   HandleResourceData ...            pieces in increasing offset order
//   HandleResourceRelocated           after the relocation table is applied
//   HandleResourceReady               when the whole file is in
//   HandleResourcePostReady
//   ReleaseResource (slot 7)          once per reference, at unload
// or, for a load given up: HandleResourceCancel for a section still in
// progress, ReleaseResource for one already complete or resident.
//
// Every operation runs on the main thread; handlers take no locks. The virtual
// slot order below is fixed.

#include "kivResource/SectionTypes.h"

namespace kiv
{
class Allocator;
class ResolveObject;
struct DRMSectionHeader;

class ResolveSection
{
public:
    ResolveSection() {}
    // 0: handlers are allocated with KIV_NEW and deleted with KIV_DELETE.
    virtual ~ResolveSection() {}

    // 1: creates resource `id` of `size` bytes, or takes a reference to a
    // resident one (setting `alreadyResident`). Returns its rtrID; the default
    // returns INVALID_RTRID.
    virtual int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident);
    // 2: the default drops `resourceType` and calls slot 1.
    virtual int32 StartResource(uint32 id, uint32 resourceType, uint16 version, uint32 size, bool& alreadyResident);
    // 3: the default drops `owner` and calls slot 2.
    virtual int32 StartResource(ResolveObject* owner, uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                bool& alreadyResident);
    // 4: a single-type reload. The default sets `alreadyResident` and returns
    // INVALID_RTRID (nothing is read).
    virtual int32 StartResourceReload(uint32 id, uint16 version, uint32 size, bool& alreadyResident);
    // 5: the resident resource is about to be overwritten by `header`'s data.
    // Only handlers that support updates may be asked (assertion "false").
    virtual void UpdateResource(int32 rtrID, const DRMSectionHeader& header);
    // 6: drops one reference (assertion "0" unless overridden).
    virtual void ReleaseResource(int32 rtrID);
    // 7: the default ignores `owner` (may be null) and calls slot 6.
    virtual void ReleaseResource(ResolveObject* owner, int32 rtrID);
    // 8: `size` bytes of the resource's data, `offset` bytes into it; returns
    // how many were taken (<= size).
    virtual uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) = 0;
    // 9: the data are complete and relocated.
    virtual void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) = 0;
    // 10: a load given up before the data were complete; the default calls slot 6.
    virtual void HandleResourceCancel(int32 rtrID);
    // 11: the default ignores `owner` (may be null) and calls slot 10.
    virtual void HandleResourceCancel(ResolveObject* owner, int32 rtrID);
    // 12/13: the whole file is in (every section read has been relocated).
    virtual void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header);
    virtual void HandleResourcePostReady(int32 rtrID);
    // 14: whether a resident resource may be overwritten in place (default false).
    virtual bool SupportsResourceUpdates(const DRMSectionHeader& header);
    // 15: whether a resident resource wants overwriting without a forced update
    // (default false).
    virtual bool AcceptsResourceUpdate(const DRMSectionHeader& header);
    // 16: the resource itself.
    virtual void* GetBaseResourcePointer(int32 rtrID) = 0;
    // 17: the bytes fix-ups patch; the default is slot 16.
    virtual void* GetRelocationBase(int32 rtrID);
    // 18: bytes at GetRelocationBase (0 when unknown).
    virtual uint32 GetResourceSize(int32 rtrID) = 0;
    // 19/20: references held.
    virtual uint32 GetRefCount(int32 rtrID) = 0;
    virtual uint32 GetRefCountById(uint32 id) = 0;
    // 21: the resident resource's content version (default 0).
    virtual uint16 GetResourceVersion(int32 rtrID);
    // 22: the rtrID of resident resource `id`, or INVALID_RTRID.
    virtual int32 FindResource(uint32 id) = 0;
    // 23-27: owner and update notifications (default: nothing).
    virtual void SetResourceOwner(int32 rtrID, ResolveObject* owner);
    virtual void TransferResource(int32 rtrID, ResolveObject* newOwner, bool flag);
    virtual void BeginResourceUpdates();
    virtual void EndResourceUpdates();
    virtual void SetResourceHighlight(uint32 id, bool on);
    // 28: takes a reference when `id` is resident (default false: nothing done).
    virtual bool AddRefIfResident(uint32 id);
    // 29/30: resources made by the development tools (default false). The two
    // trailing words are carried for the tools and not read here.
    virtual bool CreateToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size, uint32 extra1,
                                    uint32 extra2);
    virtual bool ReplaceToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size, uint32 extra1,
                                     uint32 extra2);

    ResolveSection(const ResolveSection&) = delete;
    ResolveSection& operator=(const ResolveSection&) = delete;
};

// Whether sections of `type` are shared by id across all loaded files
// (assertion "type < NUM_SECTION_TYPES"; false for a bad type).
bool SECTION_IsUnique(uint32 type);

// The handler table, indexed by section type. Get may return null (types 3 and
// 4, or before CreateSectionHandlers); a type outside 0-13 is an assertion
// failure and answers null.
ResolveSection* GetSectionHandler(uint32 type);
// Stores `handler` (may be null) for `type`; the table owns it from then on and
// deletes it in DestroySectionHandlers. The previous entry is not deleted.
void SetSectionHandler(uint32 type, ResolveSection* handler);
// Creates the handler of every type that has one, each with KIV_NEW under the
// tag "kivResource/Resolve" (a failed allocation leaves the entry null).
void CreateSectionHandlers();
// The bytes from `address` to the end of the stored bytes of resource `rtrID`
// of section `type` (GetRelocationBase and GetResourceSize of its handler); 0
// when `address` lies outside them or either is unknown.
uint64 GetSectionRoom(uint32 type, int32 rtrID, const void* address);
// Deletes every entry that is set, in type order, and nulls it.
void DestroySectionHandlers();

// Called once per loaded file after every section of it has had
// HandleResourceReady, before update brackets close (EndResourceUpdates) and
// before the load's callbacks run: the script module links the file's script
// types there. Null (the default) calls nothing.
typedef void (*SectionsReadyHook)();
void SetSectionsReadyHook(SectionsReadyHook hook);
SectionsReadyHook GetSectionsReadyHook();

// The allocator the generic, collision-mesh and animation sections take their
// bytes from (null before Resolve::Init). Set once: a second set while one is
// held is an assertion failure ("0 == s_resolveHeap"). Clear with null.
Allocator* GetResolveHeap();
void SetResolveHeap(Allocator* heap);
} // namespace kiv
