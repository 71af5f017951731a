#pragma once
// kiv::HeldDataSection: a handler that keeps each resource's bytes in one block
// of the resolve heap, shared by id with a reference count, without reading
// them. It stands for the handler of a type whose owner is not running: script
// sections until the script module installs its own handler, so that their
// sections still load, relocate and unload like any other.
//
// The rtrID is the address of the resource's record (a block of the resolve
// heap holding the record and then the bytes).
// A block the heap cannot supply is reported and the section is skipped
// (INVALID_RTRID, alreadyResident set).

#include "kivResource/ResolveSection.h"
#include "kivSys/HashMap.h"

namespace kiv
{
class HeldDataSection : public ResolveSection
{
public:
    // The other overloads forward to the ones overridden here.
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    // `memTag`: the tag the blocks carry.
    explicit HeldDataSection(uint32 memTag);
    ~HeldDataSection() override;

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void* GetBaseResourcePointer(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    uint16 GetResourceVersion(int32 rtrID) override;
    int32 FindResource(uint32 id) override;
    bool AddRefIfResident(uint32 id) override;

    // Resources held (for tests and reports).
    uint32 GetNumResident() const { return m_numResident; }

private:
    struct Entry
    {
        uint32 id;
        uint32 refCount;
        uint32 size;
        uint16 version;
        uint16 pad;
        // the bytes follow, 16-aligned
    };
    static uint8* Data(Entry* e) { return reinterpret_cast<uint8*>(e) + kDataOffset; }
    static Entry* Get(int32 rtrID);

    enum
    {
        kDataOffset = 16,
    };
    static_assert(sizeof(Entry) <= kDataOffset, "the bytes follow the record");

    uint32 m_memTag;
    HashMap<uint32, Entry*> m_byId;
    uint32 m_numResident;
};
} // namespace kiv
