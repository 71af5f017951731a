#pragma once
// kiv::ShaderLibSection (section type 9): shader library sections become the
// render device's shader library objects, shared by id with a reference count.
// The bytes stream straight into the library, the piece that ends the section
// flagged as the last. The rtrID is the section id.
//
// A library can be replaced while the game runs (UpdateResource): a record
// with an even version refills the existing object; one with an odd version
// makes a new object and keeps the previous one alive ("retired") until the
// entry's last release, for users that still hold it.
//
// Without a registered render device sections are skipped with a log line
// (resident with INVALID_RTRID). Section data are checked in every build: a
// library the device refuses is reported and the section skipped the same way;
// a data piece reaching past the section size is reported and dropped.

#include "kivResource/ResolveSection.h"
#include "kivSys/HashMap.h"

namespace kiv
{
class IShaderLib;

class ShaderLibSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    ShaderLibSection();
    ~ShaderLibSection() override;

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void UpdateResource(int32 rtrID, const DRMSectionHeader& header) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    bool SupportsResourceUpdates(const DRMSectionHeader& header) override;
    // The current library, null when absent.
    void* GetBaseResourcePointer(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    uint16 GetResourceVersion(int32 rtrID) override;
    int32 FindResource(uint32 id) override;
    void SetResourceHighlight(uint32 id, bool on) override;
    bool AddRefIfResident(uint32 id) override;

    // Libraries kept alive by odd-version updates of `id` (0 when absent).
    uint32 GetNumRetired(uint32 id) const;
    uint32 GetNumLibraries() const;
};
} // namespace kiv
