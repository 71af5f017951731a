#include "contentwriter/PadShockLibraryWriter.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace kiv
{
namespace content
{
namespace
{
void PutPadShockWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutPadShockFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutPadShockWord(out, bits);
}

void SetPadShockWord(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> PadShockLibraryWriter::BuildRecord(const PadShockEffectDesc& effect)
{
    std::vector<uint8_t> out;
    out.reserve(96);
    for (char c : {'P', 'H', 'I', '!'})
        out.push_back(uint8_t(c));
    PutPadShockWord(out, uint32_t(effect.version));
    char name[64] = {};
    std::strncpy(name, effect.name.c_str(), sizeof(name) - 1);
    out.insert(out.end(), name, name + sizeof(name));
    PutPadShockWord(out, uint32_t(effect.channels.size()));
    PutPadShockWord(out, uint32_t(effect.loopMode));
    PutPadShockFloat(out, effect.loopStart);
    PutPadShockFloat(out, effect.loopEnd);
    PutPadShockWord(out, 0);
    PutPadShockWord(out, 0);
    for (const PadShockChannel& c : effect.channels)
    {
        PutPadShockWord(out, uint32_t(c.points.size()));
        PutPadShockWord(out, uint32_t(c.kind));
        PutPadShockWord(out, 0);
        PutPadShockFloat(out, c.bias);
        PutPadShockFloat(out, c.scale);
        for (const PadShockPoint& p : c.points)
        {
            PutPadShockFloat(out, p.time);
            PutPadShockFloat(out, p.value);
        }
    }
    return out;
}

std::vector<uint8_t> PadShockLibraryWriter::Build() const
{
    std::vector<const PadShockEffectDesc*> sorted;
    for (const PadShockEffectDesc& e : m_effects)
        sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const PadShockEffectDesc* a, const PadShockEffectDesc* b) {
        return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
    });
    std::vector<uint8_t> out;
    PutPadShockWord(out, 0);
    PutPadShockWord(out, uint32_t(sorted.size()));
    const size_t table = out.size();
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        PutPadShockWord(out, 0);
        PutPadShockWord(out, 0);
    }
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        while (out.size() % 4)
            out.push_back(0);
        SetPadShockWord(out, table + 8 * i + 4, uint32_t(out.size()));
        const std::vector<uint8_t> record = BuildRecord(*sorted[i]);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}
} // namespace content
} // namespace kiv
