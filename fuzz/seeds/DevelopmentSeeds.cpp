// Seeds of the targets around input and the development tools: force-feedback
// libraries.
#include "SeedSet.h"

#include "contentwriter/PadShockLibraryWriter.h"

namespace fuzzseeds
{
namespace
{
kiv::content::PadShockChannel PadShockRamp(int32_t kind, float endTime, float scale)
{
    kiv::content::PadShockChannel c;
    c.kind = kind;
    c.scale = scale;
    c.points = {{0.0f, 0.0f}, {endTime * 0.5f, 1.0f}, {endTime, 0.25f}};
    return c;
}

void WritePadShockLibraries(SeedSet& seeds)
{
    kiv::content::PadShockEffectDesc once;
    once.name = "Hit_Light";
    once.channels = {PadShockRamp(1, 0.4f, 1.0f), PadShockRamp(2, 0.3f, 0.5f)};
    kiv::content::PadShockEffectDesc loop;
    loop.name = "engine_loop";
    loop.loopMode = 1;
    loop.loopStart = 0.1f;
    loop.loopEnd = 0.6f;
    loop.channels = {PadShockRamp(1, 1.0f, 0.8f)};
    kiv::content::PadShockEffectDesc many;
    many.name = "zz_many_channels";
    for (int i = 0; i < 5; ++i)
        many.channels.push_back(PadShockRamp(1 + i % 2, 0.2f * float(i + 1), 1.0f));
    kiv::content::PadShockLibraryWriter w;
    w.AddEffect(once);
    w.AddEffect(loop);
    w.AddEffect(many);
    const Bytes library = w.Build();
    seeds.Put("PadShock", "three-effects", library);
    Bytes cut = library;
    cut.resize(cut.size() - 10);
    seeds.Put("PadShock", "cut-short", cut);
    kiv::content::PadShockEffectDesc badLoop = loop;
    badLoop.loopEnd = badLoop.loopStart;
    kiv::content::PadShockLibraryWriter bad;
    bad.AddEffect(badLoop);
    seeds.Put("PadShock", "loop-without-length", bad.Build());
}
} // namespace

void WriteDevelopmentSeeds(SeedSet& seeds)
{
    WritePadShockLibraries(seeds);
}
} // namespace fuzzseeds
