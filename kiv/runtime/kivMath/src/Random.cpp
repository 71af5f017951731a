#include "kivMath/Random.h"

#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
const int32 kShift = 397; // the recurrence's middle term offset
const uint32 kMatrixA = 0x9908B0DFu;
const uint32 kUpperMask = 0x80000000u;
const uint32 kLowerMask = 0x7FFFFFFFu;

// A float in [1, 2) whose mantissa is the low 23 bits of `bits`. Building the
// mantissa directly avoids an integer-to-float conversion and a division.
inline float OneToTwo(uint32 bits)
{
    const uint32 word = (bits & 0x007FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}
} // namespace

HighQualityRandomNumbers::HighQualityRandomNumbers()
{
    Seed(kDefaultSeed);
}

HighQualityRandomNumbers::HighQualityRandomNumbers(uint32 seed)
{
    Seed(seed);
}

HighQualityRandomNumbers::HighQualityRandomNumbers(const uint32* key, uint32 length)
{
    SeedByArray(key, length);
}

HighQualityRandomNumbers::~HighQualityRandomNumbers()
{
}

void HighQualityRandomNumbers::Seed(uint32 seed)
{
    m_state[0] = seed;
    for (uint32 i = 1; i < kStateSize; ++i)
    {
        const uint32 prev = m_state[i - 1];
        m_state[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    m_index = 0;
}

void HighQualityRandomNumbers::SeedByArray(const uint32* key, uint32 length)
{
    KIV_ASSERT(key != nullptr || length == 0);
    if (key == nullptr)
        length = 0;

    Seed(19650218u);
    uint32 i = 1;
    uint32 j = 0;
    uint32 steps = length > uint32(kStateSize) ? length : uint32(kStateSize);
    for (; steps != 0; --steps)
    {
        const uint32 prev = m_state[i - 1];
        // With no key the reference would read key[0]; an empty key adds nothing.
        const uint32 word = length != 0 ? key[j] : 0u;
        m_state[i] = (m_state[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + word + j;
        ++i;
        ++j;
        if (i >= kStateSize)
        {
            m_state[0] = m_state[kStateSize - 1];
            i = 1;
        }
        if (j >= length)
            j = 0;
    }
    for (steps = kStateSize - 1; steps != 0; --steps)
    {
        const uint32 prev = m_state[i - 1];
        m_state[i] = (m_state[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= kStateSize)
        {
            m_state[0] = m_state[kStateSize - 1];
            i = 1;
        }
    }
    m_state[0] = 0x80000000u; // guarantees a non-zero state
    m_index = 0;
}

uint32 HighQualityRandomNumbers::Next()
{
    // One word per draw instead of the reference's block of 624: word i combines
    // state[i], state[i+1] and state[i+397], and the ones of those already
    // regenerated in this pass are exactly the ones the block version would have
    // regenerated before word i, so the output sequence is identical.
    const int32 i = m_index;
    const int32 i1 = (i + 1 == kStateSize) ? 0 : i + 1;
    int32 im = i + kShift;
    if (im >= kStateSize)
        im -= kStateSize;

    const uint32 next = m_state[i1];
    const uint32 y = (m_state[i] & kUpperMask) | (next & kLowerMask);
    const uint32 word = m_state[im] ^ (y >> 1) ^ ((0u - (next & 1u)) & kMatrixA);
    m_state[i] = word;
    m_index = i1;

    uint32 t = word;
    t ^= t >> 11;
    t ^= (t << 7) & 0x9D2C5680u;
    t ^= (t << 15) & 0xEFC60000u;
    t ^= t >> 18;
    return t;
}

uint32 HighQualityRandomNumbers::NextModulo(uint32 n)
{
    KIV_ASSERT(n > 0);
    if (n == 0)
        return 0;
    return Next() % n;
}

int32 HighQualityRandomNumbers::IntRange(int32 lo, int32 hi)
{
    KIV_ASSERT(lo <= hi);
    const uint32 span = uint32(hi) - uint32(lo) + 1u;
    // lo = INT_MIN, hi = INT_MAX spans all 2^32 values: the count wraps to 0 and
    // a modulo would divide by zero, while every word is already in range.
    const uint32 offset = span != 0 ? Next() % span : Next();
    return int32(uint32(lo) + offset);
}

float HighQualityRandomNumbers::FloatUnit()
{
    return OneToTwo(Next()) - 1.0f;
}

float HighQualityRandomNumbers::FloatScaled(float x)
{
    return FloatUnit() * x;
}

float HighQualityRandomNumbers::FloatRange(float a, float b)
{
    // 2^23 + 1 outcomes: the 2^23 mantissa steps of [a, b) plus b itself.
    const uint32 c = Next() % 0x800001u;
    if (c == 0x800000u)
        return b;
    return a + (b - a) * (OneToTwo(c) - 1.0f);
}

bool HighQualityRandomNumbers::SelfTest()
{
    static const uint32 kKey[4] = {0x123, 0x234, 0x345, 0x456};
    static const uint32 kFirst[5] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
    static const uint32 kLast[5] = {2643151863u, 3896204135u, 2416995901u, 1397735321u, 3460025646u};

    SeedByArray(kKey, 4);
    bool ok = true;
    for (uint32 draw = 0; draw < 1000; draw += 5)
    {
        for (uint32 k = 0; k < 5; ++k)
        {
            const uint32 value = Next();
            if (draw == 0 && value != kFirst[k])
                ok = false;
            if (draw == 995 && value != kLast[k])
                ok = false;
        }
    }
    return ok;
}
} // namespace kiv
