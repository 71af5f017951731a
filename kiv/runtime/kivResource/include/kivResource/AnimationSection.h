#pragma once
// kiv::AnimationSection (type 2): animation data kept in the animation
// tracker's table (kivResource/AnimComponents.h), shared by animation id. The
// rtrID is the animation id (0 .. ANITRACKER_MAX_ANIMS - 1).

#include "kivResource/ResolveSection.h"

namespace kiv
{
class AnimationSection : public ResolveSection
{
public:
    // The other overloads forward to the ones overridden here.
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    // Starts the id at the tracker: a resident animation takes a reference and
    // reports `alreadyResident`. An id out of range, or bytes the resolve heap
    // cannot supply, are reported and answer INVALID_RTRID with
    // `alreadyResident` set (the section is skipped).
    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void* GetBaseResourcePointer(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    int32 FindResource(uint32 id) override;
    bool AddRefIfResident(uint32 id) override;
};
} // namespace kiv
