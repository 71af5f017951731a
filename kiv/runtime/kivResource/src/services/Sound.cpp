// The sound system's part in resource loading, until it keeps its own banks.

#include "kivResource/Sound.h"

#include "kivResource/ResourceModule.h"

#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
uint32 WaveTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSound/WaveSection");
    return s_tag;
}
} // namespace

WaveSection::WaveSection() : HeldDataSection(WaveTag())
{
}

ResolveSection* SOUND_CreateWaveSection()
{
    return KIV_NEW(WaveSection, GetResolveMemTag());
}

void SoundResourceType::HandleResourceLoaded(uint32 id)
{
    KIV_UNUSED(id);
}

void SoundResourceType::HandleResourceUnloaded(uint32 id)
{
    KIV_UNUSED(id);
}

void SOUND_ResourceUnloaded(uint32 id, uint32 resourceType)
{
    KIV_UNUSED(id);
    KIV_UNUSED(resourceType);
}
} // namespace kiv
