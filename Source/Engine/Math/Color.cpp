/*
 * Converts colours between linear floats, sRGB bytes and HSV. Byte conversion goes through
 * QuantizeChannel one channel at a time, while HSV blending converts both ends, mixes them and
 * converts back. HSV results reuse the same struct, with hue in R, saturation in G and value in B,
 * so the caller must track which form a colour is in.
 */
#include "Engine/Math/Color.h"

#include <cmath>

#include "Engine/Math/MathUtility.h"

// The tolerance is inclusive and applies to each channel separately; a NaN channel makes the
// result false.
bool FLinearColor::Equals(const FLinearColor& C, float Tolerance) const {
    return std::fabs(R - C.R) <= Tolerance && std::fabs(G - C.G) <= Tolerance && std::fabs(B - C.B) <= Tolerance &&
           std::fabs(A - C.A) <= Tolerance;
}

FLinearColor FLinearColor::GetClamped(float Lo, float Hi) const {
    return {FMath::Clamp(R, Lo, Hi), FMath::Clamp(G, Lo, Hi), FMath::Clamp(B, Lo, Hi), FMath::Clamp(A, Lo, Hi)};
}

namespace {
// Negative input takes the straight branch, so pow never sees a negative base.
double EncodeSRGB(double C) { return C <= 0.0031308 ? C * 12.92 : 1.055 * std::pow(C, 1.0 / 2.4) - 0.055; }
}  // namespace

float FLinearColor::LinearToSRGB(float Linear) { return float(EncodeSRGB(Linear)); }

float FLinearColor::SRGBToLinear(float Encoded) {
    const double C = Encoded;
    return float(C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4));
}

uint8_t FLinearColor::QuantizeChannel(float Value, bool bSRGB) {
    // The curve stays in double so the byte is decided by the formula, not by a float rounding.
    double C = FMath::Clamp(Value, 0.f, 1.f);
    if (bSRGB) C = EncodeSRGB(C);
    // Floor with 255.999 gives the 256 bytes nearly equal shares of 0..1 and still puts 1.0 at
    // 255. Linear 0.5 becomes 127 uncurved, or 188 with the sRGB curve (0.7354 * 255.999 =
    // 188.25).
    return uint8_t(FMath::Clamp(FMath::FloorToInt(C * 255.999), 0, 255));
}

FColor FLinearColor::ToFColor(bool bSRGB) const {
    return FColor(QuantizeChannel(R, bSRGB), QuantizeChannel(G, bSRGB), QuantizeChannel(B, bSRGB),
                  QuantizeChannel(A, false));
}

FLinearColor FLinearColor::FromSRGBColor(const FColor& Color) {
    return {SRGBToLinear(Color.R / 255.f), SRGBToLinear(Color.G / 255.f), SRGBToLinear(Color.B / 255.f), Color.A / 255.f};
}

FLinearColor FLinearColor::LinearRGBToHSV() const {
    const double Max = std::fmax(R, std::fmax(G, B));
    const double Min = std::fmin(R, std::fmin(G, B));
    const double Range = Max - Min;
    double Hue = 0.0;
    if (Range > 0.0) {
        // Adding 360 before fmod keeps hues just below red positive: (1, 0, 0.5) gives -30 + 360 =
        // 330. Greys have no range, skip this block and keep hue 0.
        if (Max == R) Hue = std::fmod((G - B) / Range * 60.0 + 360.0, 360.0);
        else if (Max == G) Hue = (B - R) / Range * 60.0 + 120.0;
        else Hue = (R - G) / Range * 60.0 + 240.0;
    }
    // Black would divide by zero, so its saturation is set to 0.
    const double Saturation = Max == 0.0 ? 0.0 : Range / Max;
    return {float(Hue), float(Saturation), float(Max), A};
}

FLinearColor FLinearColor::HSVToLinearRGB() const {
    // Hue is wrapped first: a negative or NaN hue must not pick its sector through an int cast.
    const double Hue = FMath::Wrap(R, 0.0, 360.0);
    const double Saturation = G, Value = B;
    const double Sector = std::floor(Hue / 60.0);
    // Position within the 60 degree sector; T rises with it while Q falls. Hue 330 at full
    // saturation and value is sector 5, fraction 0.5, so Q is 0.5 and the result is (1, 0, 0.5).
    const double Fraction = Hue / 60.0 - Sector;
    const double V = Value;
    const double P = Value * (1.0 - Saturation);
    const double Q = Value * (1.0 - Fraction * Saturation);
    const double T = Value * (1.0 - (1.0 - Fraction) * Saturation);
    double Red, Green, Blue;
    switch (FMath::Clamp(int(Sector), 0, 5)) {
        case 0: Red = V; Green = T; Blue = P; break;
        case 1: Red = Q; Green = V; Blue = P; break;
        case 2: Red = P; Green = V; Blue = T; break;
        case 3: Red = P; Green = Q; Blue = V; break;
        case 4: Red = T; Green = P; Blue = V; break;
        default: Red = V; Green = P; Blue = Q; break;
    }
    return {float(Red), float(Green), float(Blue), A};
}

FLinearColor FLinearColor::LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, float Progress) {
    const FLinearColor A = From.LinearRGBToHSV();
    const FLinearColor B = To.LinearRGBToHSV();
    double HueA = A.R, HueB = B.R;
    // When the plain difference exceeds half a circle, the smaller hue is raised by one turn. From
    // 350 to 10, the 10 becomes 370, halfway is 360, and Wrap brings that back to 0.
    if (std::fabs(HueA - HueB) > 180.0) {
        (HueB > HueA ? HueA : HueB) += 360.0;
    }
    const double Hue = FMath::Wrap(HueA + (HueB - HueA) * Progress, 0.0, 360.0);
    FLinearColor Out = FLinearColor(float(Hue), A.G + (B.G - A.G) * Progress, A.B + (B.B - A.B) * Progress).HSVToLinearRGB();
    // The HSV colour above was built with the default alpha of 1, so the blended alpha has to be
    // written afterwards.
    Out.A = From.A + (To.A - From.A) * Progress;
    return Out;
}
