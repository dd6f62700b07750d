/*
 * Pins down the results of the FMath helpers, mostly with tables of input and expected output.
 * Besides ordinary values, the tables hold the awkward ones: NaN, infinities, reversed ranges, and
 * zero speed or time. Interpolation is tested for scalars, vectors and rotators, since each has
 * its own rule for snapping or for taking the short way round. Noise and random numbers have no
 * fixed expected figures, so they are checked by their bounds and behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "MathTestUtil.h"

namespace {
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr double Inf = std::numeric_limits<double>::infinity();
} // namespace

// Nothing out of int32's range, and no NaN, ever reaches a cast.
TEST(FMathTest, IntConversionsSaturate) {
    struct FCase {
        double In;
        int32_t Round, Floor, Trunc, Ceil;
    };
    // Rounding is floor(x + 0.5), so halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round
    // would give -3. Near the limits each function saturates by its own result: 2147483646.5 still
    // floors to 2147483646, while rounding it reaches the maximum. NaN becomes 0.
    const FCase Cases[] = {
        {NAN, 0, 0, 0, 0},
        {Inf, IntMax, IntMax, IntMax, IntMax},
        {-Inf, IntMin, IntMin, IntMin, IntMin},
        {1e12, IntMax, IntMax, IntMax, IntMax},
        {-1e12, IntMin, IntMin, IntMin, IntMin},
        {2.5, 3, 2, 2, 3},
        {-2.5, -2, -3, -2, -2},
        {-0.5, 0, -1, 0, 0},
        {0.49, 0, 0, 0, 1},
        {-1.7, -2, -2, -1, -1},
        {2147483646.5, IntMax, 2147483646, 2147483646, IntMax},
        {2147483647.9, IntMax, IntMax, IntMax, IntMax},
        {-2147483648.4, IntMin, IntMin, IntMin, IntMin},
        {-2147483649.0, IntMin, IntMin, IntMin, IntMin},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.In);
        EXPECT_EQ(FMath::RoundToInt(Case.In), Case.Round);
        EXPECT_EQ(FMath::FloorToInt(Case.In), Case.Floor);
        EXPECT_EQ(FMath::TruncToInt(Case.In), Case.Trunc);
        EXPECT_EQ(FMath::CeilToInt(Case.In), Case.Ceil);
    }
    // A float argument rounds in double: 0.5f + 0.5 is exact.
    EXPECT_EQ(FMath::RoundToInt(0.5f), 1);
    EXPECT_EQ(FMath::RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(FMathTest, ClampKeepsNaNOut) {
    // NaN gives the lower bound rather than zero, as the next line shows with -2. Code that clamps
    // before using a value can rely on the result lying in range.
    EXPECT_EQ(FMath::Clamp(std::nan(""), 0.0, 1.0), 0.0);
    EXPECT_EQ(FMath::Clamp(std::nanf(""), -2.f, 1.f), -2.f);
    EXPECT_EQ(FMath::Clamp(Inf, 0.0, 1.0), 1.0);
    EXPECT_EQ(FMath::Clamp(-Inf, 0.0, 1.0), 0.0);
    EXPECT_EQ(FMath::Clamp(0.25f, 0, 1), 0.25f);  // bounds take the value's type
    EXPECT_EQ(FMath::Clamp(7, 0, 5), 5);
    EXPECT_EQ(FMath::Clamp(-7, 0, 5), 0);
}

TEST(FMathTest, FmodFracAndWrap) {
    EXPECT_DOUBLE_EQ(FMath::Fmod(5.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(FMath::Fmod(-5.5, 2), -1.5);  // sign follows the dividend
    // A zero divisor gives 0 where the C function fmod would give NaN, and a divisor as small as
    // 1e-9 is treated alike.
    EXPECT_EQ(FMath::Fmod(1, 0), 0.0);
    EXPECT_EQ(FMath::Fmod(1, 1e-9), 0.0);
    // The fraction is measured from the floor: -0.25 - (-1) = 0.75, so it is not negative for
    // negative input.
    EXPECT_DOUBLE_EQ(FMath::Frac(-0.25), 0.75);
    EXPECT_DOUBLE_EQ(FMath::Frac(3.75), 0.75);

    struct FCase {
        double X, Min, Max, Expected;
    };
    // The range includes Min but not Max: 360 in 0..360 gives 0, and -190 in -180..180 gives -190
    // + 360 = 170. Input that is not finite, an empty range and a reversed range give Min.
    const FCase Cases[] = {
        {370, 0, 360, 10},   {-10, 0, 360, 350},  {360, 0, 360, 0},     {720, 0, 360, 0},
        {180, -180, 180, -180}, {-180, -180, 180, -180}, {-190, -180, 180, 170}, {5, 0, 1, 0},
        {NAN, 2, 3, 2},      {Inf, 2, 3, 2},      {5, 3, 3, 3},         {5, 4, 3, 4},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.X << " in " << Case.Min << ".." << Case.Max);
        EXPECT_NEAR(FMath::Wrap(Case.X, Case.Min, Case.Max), Case.Expected, 1e-9);
    }
    // Adding 360 to -1e-17 rounds to exactly 360 in double, so a simple shift would return the
    // excluded upper end.
    EXPECT_LT(FMath::Wrap(-1e-17, 0, 360), 360.0);
}

TEST(FMathTest, FInterpToRules) {
    struct FCase {
        const char* Name;
        double Current, Target, Dt, Speed, Expected;
    };
    // The step is distance * Dt * Speed, with the factor held to at most 1: 10 * 0.1 * 5 = 5 in
    // the first row, while a factor of 5 in the fourth stops at the target. Zero or negative speed
    // means jump, but zero or negative time means stay, so the two must not be treated alike.
    const FCase Cases[] = {
        {"part of the way", 0, 10, 0.1, 5, 5},
        {"speed 0 jumps", 0, 10, 0.1, 0, 10},
        {"negative speed jumps", 0, 10, 0.1, -1, 10},
        {"step over 1 stops at target", 0, 10, 1, 5, 10},
        {"tiny distance snaps", 10, 10.00005, 0.001, 1, 10.00005},
        {"zero time stays", 3, 10, 0, 5, 3},
        {"negative time stays", 3, 10, -1, 5, 3},
        {"NaN speed stays", 3, 10, 0.1, NAN, 3},
        {"downward", 10, 0, 0.25, 2, 5},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_DOUBLE_EQ(FMath::FInterpTo(Case.Current, Case.Target, Case.Dt, Case.Speed), Case.Expected);
    }
}

TEST(FMathTest, VInterpToSnapsWithinItsWiderTolerance) {
    EXPECT_TRUE(VecNear(FMath::VInterpTo({0, 0, 0}, {10, 0, 0}, 0.1, 5), {5, 0, 0}));
    // An ordinary step would move only 0.005 * 0.01 = 0.00005. Getting the target exactly shows
    // that the distance was small enough to snap.
    EXPECT_EQ(FMath::VInterpTo({0, 0, 0}, {0.005, 0, 0}, 0.01, 1), FVector(0.005, 0, 0));
    EXPECT_EQ(FMath::VInterpTo({1, 2, 3}, {4, 5, 6}, 0.1, 0), FVector(4, 5, 6));
}

TEST(FMathTest, RInterpToTakesTheShortWayRound) {
    const FRotator R = FMath::RInterpTo({0, 170, 0}, {0, -170, 0}, 0.1, 5);
    // The absolute value is taken because 180 and -180 are the same angle and either may come
    // back.
    EXPECT_NEAR(std::fabs(R.Yaw), 180, 1e-9);  // half of the 20 degree gap through 180, not 170 back
    // The factor is 0.1 * 2.2 = 0.22, so pitch goes from 10 to 7.8 and roll from -20 to -15.6.
    const FRotator Toward = FMath::RInterpTo({10, 0, -20}, {0, 0, 0}, 0.1, 2.2);
    EXPECT_NEAR(Toward.Pitch, 10 - 10 * 0.22, 1e-9);
    EXPECT_NEAR(Toward.Roll, -20 + 20 * 0.22, 1e-9);
    // The result is normalised.
    const FRotator Wound = FMath::RInterpTo({0, 350, 0}, {0, 370, 0}, 0.1, 5);
    // Half of the way from 350 to 370 is 360, which is returned as 0.
    EXPECT_NEAR(Wound.Yaw, 0, 1e-9);
    EXPECT_EQ(FMath::RInterpTo({1, 2, 3}, {4, 5, 6}, 0, 5), FRotator(1, 2, 3));
    EXPECT_EQ(FMath::RInterpTo({1, 2, 3}, {4, 5, 6}, 0.1, 0), FRotator(4, 5, 6));
    // Snapping returns the target as given, so the yaw of 360 is not normalised here.
    EXPECT_EQ(FMath::RInterpTo({0, 0, 0}, {0, 360, 0}, 0.1, 1), FRotator(0, 360, 0));  // same rotation: snaps
}

TEST(FMathTest, SmoothStepCurves) {
    struct FCase {
        double X, Expected;
    };
    // The curve is x * x * (3 - 2x): 0.0625 * 2.5 = 0.15625 for x = 0.25. Input outside 0..1 is
    // held to the ends, and NaN gives 0.
    for (const FCase& Case : {FCase{0, 0}, {1, 1}, {0.5, 0.5}, {0.25, 0.15625}, {-1, 0}, {2, 1}, {NAN, 0}}) {
        SCOPED_TRACE(Case.X);
        EXPECT_DOUBLE_EQ(FMath::SmoothStep(Case.X), Case.Expected);
    }
    struct FRangeCase {
        double A, B, X, Expected;
    };
    // X is first scaled to the range: 2.5 in 2..4 becomes 0.25, hence 0.15625. When both bounds
    // are equal the curve turns into a step that is already 1 at the bound itself. The reversed
    // range 4..2 gives 0 for 3 and 1 for 5.
    const FRangeCase RangeCases[] = {{2, 4, 3, 0.5}, {2, 4, 1, 0},  {2, 4, 4, 1},   {2, 4, 2.5, 0.15625},
                                     {3, 3, 3, 1},   {3, 3, 2.9, 0}, {2, 4, NAN, 0}, {4, 2, 3, 0}, {4, 2, 5, 1}};
    for (const FRangeCase& Case : RangeCases) {
        SCOPED_TRACE(testing::Message() << Case.A << " " << Case.B << " " << Case.X);
        EXPECT_DOUBLE_EQ(FMath::SmoothStep(Case.A, Case.B, Case.X), Case.Expected);
    }
}

TEST(FMathTest, PerlinNoiseIsBoundedSmoothAndZeroAtIntegers) {
    for (double I = -300; I <= 300; I += 1) EXPECT_EQ(FMath::PerlinNoise1D(I), 0.0) << I;
    double Largest = 0, Previous = FMath::PerlinNoise1D(-300);
    for (double X = -300; X <= 300; X += 0.01) {
        const double N = FMath::PerlinNoise1D(X);
        ASSERT_LE(std::fabs(N), 1.0) << X;
        // Neighbouring samples are 0.01 apart, so this bounds the slope at about 5 and would
        // reveal a break between two cells.
        ASSERT_LT(std::fabs(N - Previous), 0.05) << "jump at " << X;  // also across the table's wrap at 256
        Largest = std::fmax(Largest, std::fabs(N));
        Previous = N;
    }
    // Guards against a function that passes the checks above by returning almost nothing but zero.
    EXPECT_GT(Largest, 0.5);
    EXPECT_EQ(FMath::PerlinNoise1D(7.3), FMath::PerlinNoise1D(7.3));
    // Both points have the same fraction, so a difference proves that the integer part matters as
    // well.
    EXPECT_NE(FMath::PerlinNoise1D(7.3), FMath::PerlinNoise1D(8.3));
    // Values no int can hold still give a number.
    for (double X : {1e20, -1e20, Inf, -Inf, double(NAN), 3e9 + 0.5}) {
        SCOPED_TRACE(X);
        const double N = FMath::PerlinNoise1D(X);
        EXPECT_TRUE(std::isfinite(N));
        EXPECT_LE(std::fabs(N), 1.0);
    }
}

// The C library's rand() is wider than 15 bits on this platform; the engine's is not.
TEST(FMathTest, RandStaysWithinFifteenBits) {
    // A fixed seed repeats the same sequence on each run with the same C library, as far as the
    // numbers come from rand().
    std::srand(12345);
    int32_t Highest = 0;
    for (int I = 0; I < 20000; ++I) {
        const int32_t R = FMath::Rand();
        ASSERT_GE(R, 0);
        ASSERT_LE(R, 32767);
        Highest = std::max(Highest, R);
        const float F = FMath::FRand();
        ASSERT_GE(F, 0.f);
        ASSERT_LE(F, 1.f);
    }
    // With 20000 draws the highest should come close to 32767; a much lower one would mean that
    // part of the range is not used.
    EXPECT_GT(Highest, 30000);
}

TEST(FMathTest, LerpWorksForScalarsVectorsAndColours) {
    EXPECT_DOUBLE_EQ(FMath::Lerp(2.0, 4.0, 0.25), 2.5);
    // The factor 1.5 lies beyond the end: 2 + 2 * 1.5 = 5.
    EXPECT_FLOAT_EQ(FMath::Lerp(2.f, 4.f, 1.5), 5.f);  // unclamped
    EXPECT_TRUE(VecNear(FMath::Lerp(FVector(0, 0, 0), FVector(10, -10, 4), 0.5), {5, -5, 2}));
    EXPECT_TRUE(FMath::Lerp(FLinearColor(0, 0, 0, 0), FLinearColor(1, 0.5f, 0, 1), 0.5f)
                    .Equals(FLinearColor(0.5f, 0.25f, 0, 0.5f)));
}
