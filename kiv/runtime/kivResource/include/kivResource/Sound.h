#pragma once
// The sound system's part in resource loading: its handler for wave sections
// (type 6) and its resource-unloaded hook. Until the sound system keeps its own
// banks, the wave handler holds the bytes like any held-data section.

#include "kivResource/HeldDataSection.h"

namespace kiv
{
class WaveSection : public HeldDataSection
{
public:
    WaveSection();
};

// Creates the wave handler (KIV_NEW; null when out of memory).
ResolveSection* SOUND_CreateWaveSection();

// A section handler destroyed resource `id` of `resourceType`. Nothing to do in
// this build.
void SOUND_ResourceUnloaded(uint32 id, uint32 resourceType);
} // namespace kiv
