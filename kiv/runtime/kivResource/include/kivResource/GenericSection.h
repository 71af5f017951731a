#pragma once
// kiv::GenericSection (type 0) and kiv::CollisionMeshSection (type 13): each
// resource is one block from the resolve heap holding the section's bytes; the
// rtrID is the block's address. Nothing is shared: two files with the same id
// get two blocks, and no table is kept (the block is the whole state).
//
// A block the heap cannot supply is reported on the "Resolve" channel and the
// section starts as resident with INVALID_RTRID, so its bytes are skipped and
// nothing is written through a missing block.

#include "kivResource/ResolveSection.h"

namespace kiv
{
class GenericSection : public ResolveSection
{
public:
    // The other overloads forward to the ones overridden here.
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    GenericSection();

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void* GetBaseResourcePointer(int32 rtrID) override;
    // The resolve heap's usable size of the block (at least the section size).
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    // Answers `id` unchanged: callers of this type hold addresses, not ids.
    int32 FindResource(uint32 id) override;

protected:
    // The memory tag the blocks carry.
    explicit GenericSection(uint32 memTag);

private:
    uint32 m_memTag;
};

// Collision-mesh data, kept for the collision system exactly as generic data.
class CollisionMeshSection : public GenericSection
{
public:
    CollisionMeshSection();
};
} // namespace kiv
