#pragma once
// Writes force-feedback libraries ("padshocklib.tfb"), little-endian:
//   u32 0, i32 entry count, per entry {i32 0, i32 record offset} sorted by
//   effect name without regard to case, then the effect records (4-byte
//   aligned): "PHI!", i32 version 31, char[64] name, i32 channel count,
//   i32 loop mode, f32 loop start, f32 loop end, 8 zero bytes, then the
//   channels {i32 points, i32 kind, i32 0, f32 bias, f32 scale, points of
//   (f32 time, f32 value)}.
// Also writes single effect records (the tool's live previews).

#include <cstdint>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
struct PadShockPoint
{
    float time;
    float value;
};

struct PadShockChannel
{
    int32_t kind = 1; // 1 linear, 2 steps
    float bias = 0.0f;
    float scale = 1.0f;
    std::vector<PadShockPoint> points;
};

struct PadShockEffectDesc
{
    std::string name;
    int32_t loopMode = 0; // 0 once, 1 loop
    float loopStart = 0.0f;
    float loopEnd = 0.0f;
    int32_t version = 31;
    std::vector<PadShockChannel> channels;
};

class PadShockLibraryWriter
{
public:
    void AddEffect(const PadShockEffectDesc& effect) { m_effects.push_back(effect); }
    // The library's bytes (entries sorted by name).
    std::vector<uint8_t> Build() const;
    // One effect record on its own.
    static std::vector<uint8_t> BuildRecord(const PadShockEffectDesc& effect);

private:
    std::vector<PadShockEffectDesc> m_effects;
};
} // namespace content
} // namespace kiv
