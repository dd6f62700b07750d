// Engine/Math/Color: FLinearColor (four floats, linear light) and FColor (8-bit, B G R A order).
//
// sRGB encoding is c <= 0.0031308 ? 12.92 c : 1.055 c^(1/2.4) - 0.055; decoding is the standard
// inverse (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055)^2.4). Alpha is never curved.
#pragma once

#include <cstdint>

struct FColor;

struct FLinearColor {
    float R = 0.f, G = 0.f, B = 0.f, A = 0.f;

    constexpr FLinearColor() = default;
    constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.f) : R(InR), G(InG), B(InB), A(InA) {}

    static const FLinearColor White;
    static const FLinearColor Black;
    static const FLinearColor Transparent;

    constexpr FLinearColor operator+(const FLinearColor& C) const { return {R + C.R, G + C.G, B + C.B, A + C.A}; }
    constexpr FLinearColor operator-(const FLinearColor& C) const { return {R - C.R, G - C.G, B - C.B, A - C.A}; }
    constexpr FLinearColor operator*(const FLinearColor& C) const { return {R * C.R, G * C.G, B * C.B, A * C.A}; }
    constexpr FLinearColor operator*(float S) const { return {R * S, G * S, B * S, A * S}; }
    constexpr FLinearColor operator/(float S) const { return {R / S, G / S, B / S, A / S}; }
    FLinearColor& operator+=(const FLinearColor& C) { R += C.R; G += C.G; B += C.B; A += C.A; return *this; }
    FLinearColor& operator*=(const FLinearColor& C) { R *= C.R; G *= C.G; B *= C.B; A *= C.A; return *this; }
    FLinearColor& operator*=(float S) { R *= S; G *= S; B *= S; A *= S; return *this; }
    constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
    constexpr bool operator!=(const FLinearColor& C) const { return !(*this == C); }

    bool Equals(const FLinearColor& C, float Tolerance = 1e-4f) const;
    // Every channel clamped to Lo..Hi (NaN gives Lo).
    FLinearColor GetClamped(float Lo = 0.f, float Hi = 1.f) const;

    // 8-bit colour: channels clamped to 0..1, colour sRGB-encoded when bSRGB, each scaled by
    // 255.999 and floored.
    FColor ToFColor(bool bSRGB) const;
    // One channel by the same rule: clamped to 0..1 (NaN as 0), sRGB-encoded when bSRGB, scaled by
    // 255.999, floored.
    static uint8_t QuantizeChannel(float Value, bool bSRGB);
    // Colour channels through the sRGB decoding curve, alpha / 255.
    static FLinearColor FromSRGBColor(const FColor& Color);

    // The curves on one channel value.
    static float LinearToSRGB(float Linear);
    static float SRGBToLinear(float Encoded);

    // RGB to (hue in degrees 0..360, saturation, value, alpha) stored in R, G, B, A.
    FLinearColor LinearRGBToHSV() const;
    // The inverse: this colour holds hue (degrees, any value, wrapped into 0..360), saturation,
    // value and alpha.
    FLinearColor HSVToLinearRGB() const;

    // Blends in HSV: hue the short way round the circle, saturation, value and alpha linearly.
    static FLinearColor LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, float Progress);
};

inline constexpr FLinearColor FLinearColor::White{1.f, 1.f, 1.f, 1.f};
inline constexpr FLinearColor FLinearColor::Black{0.f, 0.f, 0.f, 1.f};
inline constexpr FLinearColor FLinearColor::Transparent{0.f, 0.f, 0.f, 0.f};

constexpr FLinearColor operator*(float S, const FLinearColor& C) { return C * S; }

struct FColor {
    // Memory order B, G, R, A, as the engine's 8-bit colour (and BGRA pixel buffers).
    uint8_t B = 0, G = 0, R = 0, A = 0;

    constexpr FColor() = default;
    constexpr FColor(uint8_t InR, uint8_t InG, uint8_t InB, uint8_t InA = 255) : B(InB), G(InG), R(InR), A(InA) {}

    constexpr bool operator==(const FColor& C) const { return B == C.B && G == C.G && R == C.R && A == C.A; }
    constexpr bool operator!=(const FColor& C) const { return !(*this == C); }
};
