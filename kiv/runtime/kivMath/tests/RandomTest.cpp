#include "kivMath/Random.h"

#include <gtest/gtest.h>

#include <climits>

using kiv::HighQualityRandomNumbers;
using kiv::uint32;

// Reference words come from the published generator (computed outside this code
// base), never from this implementation.
TEST(HighQualityRandomNumbers, MatchesReferenceSequences)
{
    struct Case
    {
        const char* name;
        uint32 seed;
        uint32 skip; // draws discarded before the checked ones
        uint32 expected[3];
    } const kCases[] = {
        {"seed 1234", 1234, 0, {822569775u, 2137449171u, 2671936806u}},
        {"seed 5489", 5489, 0, {3499211612u, 581869302u, 3890346734u}},
        {"seed 0", 0, 0, {2357136044u, 2546248239u, 3071714933u}},
        // Across the first wrap of the 624-word state (draws 622..624).
        {"seed 1234 wrap", 1234, 622, {755503097u, 1664263489u, 303637765u}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        HighQualityRandomNumbers rng(c.seed);
        for (uint32 i = 0; i < c.skip; ++i)
            rng.Next();
        for (uint32 expected : c.expected)
            EXPECT_EQ(expected, rng.Next());
    }

    HighQualityRandomNumbers rng(1234);
    uint32 word = 0;
    for (int i = 0; i < 1000; ++i)
        word = rng.Next();
    EXPECT_EQ(2266375770u, word); // draw 999
}

TEST(HighQualityRandomNumbers, DefaultSeedIs1234)
{
    HighQualityRandomNumbers a;
    HighQualityRandomNumbers b(1234);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(b.Next(), a.Next()) << "draw " << i;
}

TEST(HighQualityRandomNumbers, SeedByArrayMatchesReference)
{
    EXPECT_TRUE(HighQualityRandomNumbers().SelfTest());

    const uint32 one[1] = {0x123};
    HighQualityRandomNumbers shortKey(one, 1);
    EXPECT_EQ(2827967569u, shortKey.Next());
    EXPECT_EQ(2030268566u, shortKey.Next());

    // A key longer than the state runs max(624, length) mixing steps.
    uint32 key[700];
    for (uint32 i = 0; i < 700; ++i)
        key[i] = (i + 1) * 2654435761u;
    key[699] |= 1;
    HighQualityRandomNumbers longKey(key, 700);
    EXPECT_EQ(861825420u, longKey.Next());
    EXPECT_EQ(1068514802u, longKey.Next());
    EXPECT_EQ(575605887u, longKey.Next());

    // Reseeding restarts the sequence.
    longKey.Seed(5489);
    EXPECT_EQ(3499211612u, longKey.Next());
}

TEST(HighQualityRandomNumbers, DerivedDraws)
{
    // Seed 1234 words: 0x31076b2f, 0x7f66e2d3, 0x9f428526, 0xd15ddc35.
    HighQualityRandomNumbers unit(1234);
    const float kUnit[] = {0.05795848369598389f, 0.8037971258163452f, 0.5196883678436279f,
                           0.7332826852798462f};
    for (float expected : kUnit)
        EXPECT_EQ(expected, unit.FloatUnit());

    HighQualityRandomNumbers range(1234);
    const float kRange[] = {2.115893602371216f, 3.6075336933135986f, 3.0393009185791016f,
                            3.466465711593628f};
    for (float expected : kRange)
        EXPECT_EQ(expected, range.FloatRange(2.0f, 4.0f));

    HighQualityRandomNumbers ints(1234);
    const int kInts[] = {-4, 8, -10, -5};
    for (int expected : kInts)
        EXPECT_EQ(expected, ints.IntRange(-10, 10));

    HighQualityRandomNumbers scaled(1234);
    EXPECT_EQ(0.05795848369598389f * 8.0f, scaled.FloatScaled(8.0f));
    HighQualityRandomNumbers modulo(1234);
    EXPECT_EQ(822569775u % 1000u, modulo.NextModulo(1000));
}

TEST(HighQualityRandomNumbers, RangeEdges)
{
    HighQualityRandomNumbers rng(77);
    bool sawLow = false;
    for (int i = 0; i < 2000; ++i)
    {
        EXPECT_EQ(5, rng.IntRange(5, 5));
        EXPECT_EQ(-3.5f, rng.FloatRange(-3.5f, -3.5f));
        const float u = rng.FloatUnit();
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
        const int v = rng.IntRange(-1, 1);
        EXPECT_TRUE(v >= -1 && v <= 1);
        sawLow |= (v == -1);
    }
    EXPECT_TRUE(sawLow);

    // Regression: the full 32-bit span must not divide by zero; it is Next() offset by lo.
    HighQualityRandomNumbers full(1234);
    EXPECT_EQ(int(822569775u + uint32(INT_MIN)), full.IntRange(INT_MIN, INT_MAX));

    // The largest mantissa draw gives a value just below 1.
    HighQualityRandomNumbers top(1234);
    for (int i = 0; i < 100000; ++i)
        ASSERT_LT(top.FloatUnit(), 1.0f);
}
