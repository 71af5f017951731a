#include "contentwriter/FlammableDataWriter.h"

namespace kiv
{
namespace content
{
namespace
{
enum : uint32_t
{
    kFlammableBytes = 128,
    kDefinitionBytes = 40,
    kBoneEntryBytes = 20,
};
} // namespace

DataBlock FlammableData(const FlammableDesc& d)
{
    DataBlock b(kFlammableBytes);
    b.Put<uint8_t>(108, d.bonesAllowed ? 1 : 0);
    b.Put<int32_t>(112, d.defaultDefinition);
    if (d.definitions.empty())
        return b;
    const uint32_t at = b.Append(kDefinitionBytes * uint32_t(d.definitions.size()));
    for (size_t i = 0; i < d.definitions.size(); ++i)
    {
        const BurnDefinitionDesc& def = d.definitions[i];
        const uint32_t r = at + kDefinitionBytes * uint32_t(i);
        b.Put<float>(r + 0, def.minDuration);
        b.Put<float>(r + 4, def.maxDuration);
        b.Put<int32_t>(r + 8, def.boneSource);
        b.Put<uint8_t>(r + 12, def.allowedOnRequest ? 1 : 0);
        b.Put<uint8_t>(r + 13, def.effectsOffByDefault ? 1 : 0);
        if (!def.entries.empty())
        {
            const uint32_t list = b.Append(kBoneEntryBytes * uint32_t(def.entries.size()));
            for (size_t k = 0; k < def.entries.size(); ++k)
            {
                const uint32_t e = list + kBoneEntryBytes * uint32_t(k);
                b.Put<uint16_t>(e + 0, def.entries[k].bone);
                b.Put<uint8_t>(e + 2, def.entries[k].exclude ? 1 : 0);
                b.Put<uint8_t>(e + 3, def.entries[k].toggleEffects ? 1 : 0);
            }
            b.Put<uint32_t>(r + 16, uint32_t(def.entries.size()));
            b.Point(r + 20, list);
        }
        if (!def.curve.empty())
        {
            const uint32_t points = b.Append(8 * uint32_t(def.curve.size()));
            for (size_t k = 0; k < def.curve.size(); ++k)
            {
                b.Put<float>(points + 8 * uint32_t(k), def.curve[k].first);
                b.Put<float>(points + 8 * uint32_t(k) + 4, def.curve[k].second);
            }
            const uint32_t curve = b.Append(8);
            b.Put<uint32_t>(curve, uint32_t(def.curve.size()));
            b.Point(curve + 4, points);
            b.Point(r + 24, curve);
        }
        b.Put<uint32_t>(r + 28, def.startEffect);
        b.Put<uint32_t>(r + 32, def.stage2Effect);
        b.Put<uint32_t>(r + 36, def.stage3Effect);
    }
    b.Put<uint32_t>(116, uint32_t(d.definitions.size()));
    b.Point(120, at);
    return b;
}
} // namespace content
} // namespace kiv
