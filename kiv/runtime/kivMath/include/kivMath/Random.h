#pragma once
// kiv::HighQualityRandomNumbers: the engine's repeatable random generator, the
// 32-bit Mersenne Twister MT19937 with its published seeding routines. For a
// given seed the output equals the published reference generator's word for
// word, so a recorded seed replays the same behaviour on every build.
//
// Not thread-safe: each user owns its generator.

#include "kivSys/Types.h"

namespace kiv
{
class HighQualityRandomNumbers
{
public:
    enum
    {
        kStateSize = 624,
        kDefaultSeed = 1234,
    };

    // Seeded with kDefaultSeed.
    HighQualityRandomNumbers();
    explicit HighQualityRandomNumbers(uint32 seed);
    // Seeded by SeedByArray(key, length).
    HighQualityRandomNumbers(const uint32* key, uint32 length);
    virtual ~HighQualityRandomNumbers();

    // The reference single-word initialisation; restarts the sequence.
    void Seed(uint32 seed);
    // The reference array initialisation (init_by_array). `key` may be null only
    // when `length` is 0 (the array then mixes in nothing beyond the base seed).
    void SeedByArray(const uint32* key, uint32 length);

    // Next 32-bit word of the sequence.
    uint32 Next();
    // Next() mod n. n must be > 0 (asserts; returns 0 for n == 0).
    uint32 NextModulo(uint32 n);
    // lo + Next() mod (hi - lo + 1) in unsigned arithmetic: both ends included.
    // Requires lo <= hi (asserts). The full 32-bit span returns lo + Next().
    int32 IntRange(int32 lo, int32 hi);
    // Uniform in [0, 1) with 23 random mantissa bits; never returns 1.0.
    float FloatUnit();
    // FloatUnit() * x.
    float FloatScaled(float x);
    // Uniform in [a, b] with both ends reachable (b exactly with chance 2^-23).
    float FloatRange(float a, float b);

    // Seeds by the array {0x123, 0x234, 0x345, 0x456} and compares the first and
    // last five of 1000 draws with the reference output. Leaves the generator in
    // that state; true when the sequence matches.
    bool SelfTest();

private:
    uint32 m_state[kStateSize];
    int32 m_index; // next word to regenerate and return, 0 .. kStateSize - 1
};
} // namespace kiv
