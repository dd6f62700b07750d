/*
 * Checks the byte colour FColor and the float colour FLinearColor against tables of known figures.
 * The tests go from memory layout through sRGB encoding and HSV conversion to blending by hue. An
 * HSV colour travels in an FLinearColor too, with hue in degrees in R, saturation in G, value in B
 * and alpha unchanged. NaN and out-of-range channels are covered because a cast to a byte could
 * not handle them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MathTestUtil.h"

// The constructor takes red, green, blue, alpha, but memory holds blue first, so (1, 2, 3, 4) is
// stored as 3, 2, 1, 4. Code that copies pixels as raw bytes depends on this order and on the size
// of 4.
TEST(ColorTest, FColorHoldsBytesInBgraOrder) {
    static_assert(sizeof(FColor) == 4);
    const FColor C(1, 2, 3, 4);
    uint8_t Bytes[4];
    std::memcpy(Bytes, &C, 4);
    EXPECT_EQ(Bytes[0], 3);
    EXPECT_EQ(Bytes[1], 2);
    EXPECT_EQ(Bytes[2], 1);
    EXPECT_EQ(Bytes[3], 4);
    EXPECT_EQ(FColor(9, 9, 9).A, 255);
}

// Every 8-bit sRGB value survives decoding to linear and encoding back.
TEST(ColorTest, SrgbBytesRoundTrip) {
    for (int V = 0; V < 256; ++V) {
        const uint8_t B = uint8_t(V);
        // Green runs against the other channels, so swapped channels would show: V = 10 gives
        // green 245. Alpha takes the same values but passes without the sRGB curve.
        const FColor In(B, uint8_t(255 - V), B, B);
        const FColor Out = FLinearColor::FromSRGBColor(In).ToFColor(true);
        ASSERT_EQ(Out, In) << V;
    }
}

TEST(ColorTest, SrgbCurveFigures) {
    struct FCase {
        float Linear;
        uint8_t Srgb, Raw;
    };
    // The raw column is not plain truncation of x * 255, which would turn 0.18 into 45 (from
    // 45.9), nor ordinary rounding, which would turn 0.5 into 128. Scaling by just under 256 and
    // truncating fits both: 127.99 gives 127 and 46.08 gives 46. Values outside 0..1 end at the
    // nearest bound, and NaN gives 0.
    const FCase Cases[] = {
        {0.f, 0, 0},        {1.f, 255, 255},  {0.5f, 188, 127}, {0.18f, 118, 46},
        {0.001f, 3, 0},     {-0.5f, 0, 0},    {2.f, 255, 255},  {NAN, 0, 0},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Linear);
        EXPECT_EQ(FLinearColor(Case.Linear, Case.Linear, Case.Linear, 1).ToFColor(true).R, Case.Srgb);
        EXPECT_EQ(FLinearColor(Case.Linear, 0, 0, 1).ToFColor(false).R, Case.Raw);
    }
    // Alpha is never curved.
    EXPECT_EQ(FLinearColor(0, 0, 0, 0.5f).ToFColor(true).A, 127);
    EXPECT_NEAR(FLinearColor::FromSRGBColor(FColor(128, 0, 0, 51)).R, 0.2158605, 1e-6);
    EXPECT_NEAR(FLinearColor::FromSRGBColor(FColor(128, 0, 0, 51)).A, 0.2, 1e-6);
    // 10 / 255 is about 0.039, below the 0.04045 limit, so the straight piece with its divisor of
    // 12.92 applies.
    EXPECT_NEAR(FLinearColor::FromSRGBColor(FColor(10, 0, 0)).R, 10 / 255.0 / 12.92, 1e-9);
    // The two pieces of each curve meet.
    EXPECT_NEAR(FLinearColor::LinearToSRGB(0.0031308f), 0.04045f, 1e-5);
    // 0.0031308 * 12.92 is about 0.04045, so an input just above the limit, on the power piece,
    // must give nearly the same result.
    EXPECT_NEAR(FLinearColor::LinearToSRGB(0.0031309f), 0.04045f, 1e-5);
    EXPECT_NEAR(FLinearColor::SRGBToLinear(0.04046f), 0.0031308f, 1e-5);
}

TEST(ColorTest, HsvOfPureColours) {
    struct FCase {
        const char* Name;
        FLinearColor Rgb;
        float H, S, V;
    };
    // Orange shows the hue formula: red is largest, so 60 * (0.5 - 0) / 1 = 30. For rose the same
    // formula gives -30, which wraps to 330. Dull red has saturation (0.5 - 0.25) / 0.5 = 0.5.
    // Greys have no hue and report 0, and black must also avoid dividing by its zero maximum.
    const FCase Cases[] = {
        {"red", {1, 0, 0}, 0, 1, 1},        {"yellow", {1, 1, 0}, 60, 1, 1},   {"green", {0, 1, 0}, 120, 1, 1},
        {"cyan", {0, 1, 1}, 180, 1, 1},     {"blue", {0, 0, 1}, 240, 1, 1},    {"magenta", {1, 0, 1}, 300, 1, 1},
        {"orange", {1, 0.5f, 0}, 30, 1, 1}, {"rose", {1, 0, 0.5f}, 330, 1, 1}, {"white", {1, 1, 1}, 0, 0, 1},
        {"grey", {0.5f, 0.5f, 0.5f}, 0, 0, 0.5f}, {"black", {0, 0, 0}, 0, 0, 0}, {"dull red", {0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const FLinearColor Hsv = FLinearColor(Case.Rgb.R, Case.Rgb.G, Case.Rgb.B, 0.25f).LinearRGBToHSV();
        EXPECT_NEAR(Hsv.R, Case.H, 1e-4);
        EXPECT_NEAR(Hsv.G, Case.S, 1e-6);
        EXPECT_NEAR(Hsv.B, Case.V, 1e-6);
        EXPECT_EQ(Hsv.A, 0.25f);
        EXPECT_TRUE(Hsv.HSVToLinearRGB().Equals(FLinearColor(Case.Rgb.R, Case.Rgb.G, Case.Rgb.B, 0.25f), 1e-5));
    }
}

TEST(ColorTest, HsvToRgbWrapsAnyHue) {
    struct FCase {
        float Hue;
        FLinearColor Expected;
    };
    // Hues are brought into one turn first: 420 becomes 60 and -60 becomes 300. For -1 the hue is
    // 359, one degree short of red, which leaves blue at 1/60. NaN counts as hue 0.
    const FCase Cases[] = {{360, {1, 0, 0}}, {420, {1, 1, 0}}, {-60, {1, 0, 1}}, {-360, {1, 0, 0}},
                           {-1, {1, 0, 1.f / 60}}, {NAN, {1, 0, 0}}, {720 + 240, {0, 0, 1}}};
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Hue);
        EXPECT_TRUE(FLinearColor(Case.Hue, 1, 1, 1).HSVToLinearRGB().Equals(Case.Expected, 1e-5));
    }
    // Half saturation and value.
    EXPECT_TRUE(FLinearColor(120, 0.5f, 0.5f, 1).HSVToLinearRGB().Equals({0.25f, 0.5f, 0.25f, 1}, 1e-6));
    // Saturation and value stay well above zero, because a grey or black result would lose the hue
    // that is read back.
    for (float H = 0; H < 360; H += 7.5f) {
        const FLinearColor Rgb = FLinearColor(H, 0.8f, 0.6f, 1).HSVToLinearRGB();
        EXPECT_NEAR(Rgb.LinearRGBToHSV().R, H, 1e-3) << H;
    }
}

TEST(ColorTest, ClampedKeepsNaNOut) {
    EXPECT_EQ(FLinearColor(NAN, 2, -1, 0.5f).GetClamped(), FLinearColor(0, 1, 0, 0.5f));
}

TEST(ColorTest, LerpUsingHsvTakesTheShortWayRound) {
    struct FCase {
        FLinearColor From, To;
        float Progress;
        FLinearColor Expected;
    };
    const FCase Cases[] = {
        {{1, 0, 0, 1}, {0, 0, 1, 0}, 0.5f, {1, 0, 1, 0.5f}},     // 0 deg to 240 deg passes 300, not 120
        {{0, 0, 1, 1}, {1, 0, 0, 1}, 0.5f, {1, 0, 1, 1}},         // the same from the other end
        {{1, 0, 0, 1}, {0, 1, 0, 1}, 0.5f, {1, 1, 0, 1}},         // 0 to 120 passes 60
        {{0, 0.9f, 1, 1}, {1, 1, 1, 1}, 0.f, {0, 0.9f, 1, 1}},    // the ends are the colours themselves
        {{0, 0.9f, 1, 1}, {1, 1, 1, 1}, 1.f, {1, 1, 1, 1}},
        {{1, 0, 0, 1}, {0, 0, 0, 1}, 0.25f, {0.75f, 0.1875f, 0.1875f, 1}},  // saturation and value fall linearly
    };
    for (const FCase& Case : Cases) {
        // In the last row red fades a quarter of the way to black, so saturation and value are
        // both 0.75. The largest channel is then 0.75 and the smallest 0.75 * (1 - 0.75) = 0.1875.
        const FLinearColor Got = FLinearColor::LerpUsingHSV(Case.From, Case.To, Case.Progress);
        EXPECT_TRUE(Got.Equals(Case.Expected, 1e-5)) << Got.R << " " << Got.G << " " << Got.B << " " << Got.A;
    }
}
