#pragma once
// kiv::ObjectSection (section type 11): receives object types. Each section is
// one object record (at least kMinObjectSize bytes) with everything relocation
// points into; the rtrID is the object id. The handler keeps no table of its
// own: the object manager's tracker of the id holds the record, its state and
// the number of loaded files that hold it. Files that carry an object already
// held share it; the last release frees it.
//
// When the file is complete the record's run-time fields are filled from the
// object's design data (the record's first word), its models are checked
// (a duplicated model or a wrong model version is a fatal error, a missing one
// is logged) and the game is told (IGameNotifier).
//
// A section shorter than the record is damaged: it is reported and skipped
// (INVALID_RTRID, nothing held).

#include "kivResource/ResolveSection.h"

namespace kiv
{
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
    };

    ObjectSection();

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void ReleaseResource(int32 rtrID) override;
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

private:
    uint32 m_memTag;
};
} // namespace kiv
