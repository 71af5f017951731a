#pragma once
// kiv::EmptySection (type 1): swallows sections that need no memory. Every
// resource is reported resident with rtrID 0, so the loader never reads its
// bytes; data offered anyway are discarded.

#include "kivResource/ResolveSection.h"

namespace kiv
{
class EmptySection : public ResolveSection
{
public:
    // The other overloads forward to the ones overridden here.
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void* GetBaseResourcePointer(int32 rtrID) override;       // null
    uint32 GetResourceSize(int32 rtrID) override;             // 0
    uint32 GetRefCount(int32 rtrID) override;                 // 1
    uint32 GetRefCountById(uint32 id) override;               // 1
    int32 FindResource(uint32 id) override;                   // INVALID_RTRID
};
} // namespace kiv
