#pragma once
// The sound system's part in resource loading: its handler for wave sections
// (type 6) and its resource-unloaded hook. Until the sound system keeps its own
// banks, the wave handler holds the bytes like any held-data section.

#include "kivResource/HeldDataSection.h"
#include "kivResource/ResourceTypeHandler.h"

namespace kiv
{
class WaveSection : public HeldDataSection
{
public:
    WaveSection();
};

// The resource type handler of sound definitions (design-data resource type
// 13). The sound system does not set up its banks from them yet: its hooks do
// nothing.
class SoundResourceType : public ResourceTypeHandler
{
public:
    void HandleResourceLoaded(uint32 id) override;
    void HandleResourceUnloaded(uint32 id) override;
};

// Creates the wave handler (KIV_NEW; null when out of memory).
ResolveSection* SOUND_CreateWaveSection();

// A section handler destroyed resource `id` of `resourceType`. Nothing to do in
// this build.
void SOUND_ResourceUnloaded(uint32 id, uint32 resourceType);
} // namespace kiv
