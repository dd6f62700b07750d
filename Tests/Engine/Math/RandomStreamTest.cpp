/*
 * Checks the seeded random stream with exact comparisons, so even a last-bit change in the
 * generator fails. The tests follow a draw from seed step to fraction to range: known sequences,
 * restarts, the bit-to-float conversion, then the limits of the range helpers. Seeds are fixed, so
 * runs repeat the same draws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>

#include "MathTestUtil.h"

// Figures worked out from seed' = seed x 196314165 + 907633515 mod 2^32 and (seed' >> 9) / 2^23.
TEST(RandomStreamTest, KnownSequences) {
    struct FCase {
        int32_t Seed;
        float Draws[3];
    };
    // Seed -1 wraps as unsigned: 907633515 - 196314165 = 711319350, and 711319350 / 2^32 is about
    // 0.1656. The final -1 in that row is an end marker, which works because a fraction is never
    // negative.
    const FCase Cases[] = {
        {0, {0.2113248109817505f, 0.6149771213531494f, 0.957233190536499f}},
        {4127 * 3 + 91, {0.28091955184936523f, 0.1537851095199585f, 0.5851026773452759f}},
        {-1, {0.16561686992645264f, 0.9103155136108398f, -1}},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Seed);
        FRandomStream Stream(Case.Seed);
        for (float Expected : Case.Draws) {
            if (Expected < 0) break;
            EXPECT_EQ(Stream.GetFraction(), Expected);
        }
    }
    FRandomStream Stream(0);
    Stream.FRand();
    EXPECT_EQ(Stream.GetCurrentSeed(), 907633515);
}

TEST(RandomStreamTest, ResetAndInitializeRestart) {
    FRandomStream Stream(42);
    const float First = Stream.FRand(), Second = Stream.FRand();
    Stream.Reset();
    EXPECT_EQ(Stream.FRand(), First);
    EXPECT_EQ(Stream.FRand(), Second);
    Stream.Initialize(43);
    EXPECT_EQ(Stream.GetInitialSeed(), 43);
    EXPECT_NE(Stream.FRand(), First);
}

// The fraction is the float with the top 23 bits as mantissa and the exponent of 1.0, minus 1.
TEST(RandomStreamTest, FractionMatchesTheMantissaConstruction) {
    // 511 >> 9 is 0 and 512 >> 9 is 1, so this pair straddles the first step, 2^-23. 0xFFFFFFFF
    // gives 1 - 2^-23, the largest fraction.
    for (uint32_t Bits : {0u, 1u, 511u, 512u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        const uint32_t Pattern = 0x3F800000u | (Bits >> 9);
        float One;
        std::memcpy(&One, &Pattern, 4);
        EXPECT_EQ(FRandomStream::FractionFromBits(Bits), One - 1.0f) << Bits;
        EXPECT_LT(FRandomStream::FractionFromBits(Bits), 1.0f);
    }
}

TEST(RandomStreamTest, RangesCoverBothEndsOnly) {
    FRandomStream Stream(7);
    std::set<int32_t> Seen;
    for (int I = 0; I < 2000; ++I) {
        const int32_t V = Stream.RandRange(3, 5);
        ASSERT_GE(V, 3);
        ASSERT_LE(V, 5);
        Seen.insert(V);
        const float F = Stream.FRandRange(-2.f, 4.f);
        ASSERT_GE(F, -2.f);
        ASSERT_LT(F, 4.f);
        const int32_t H = Stream.RandHelper(10);
        ASSERT_GE(H, 0);
        ASSERT_LT(H, 10);
    }
    EXPECT_EQ(Seen, (std::set<int32_t>{3, 4, 5}));
    EXPECT_EQ(Stream.RandRange(5, 3), 5);
    EXPECT_EQ(Stream.RandHelper(0), 0);
    EXPECT_EQ(Stream.RandHelper(-4), 0);
    // The full int32 span does not overflow.
    bool bNegative = false, bPositive = false;
    // The width, 2^32 - 1, does not fit in int32, so draws of both signs are needed to show that
    // it did not collapse.
    for (int I = 0; I < 200; ++I) {
        const int32_t V = Stream.RandRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        bNegative |= V < 0;
        bPositive |= V > 0;
    }
    EXPECT_TRUE(bNegative && bPositive);
}
