// Engine/Math/MathUtility: scalar helpers of the engine (FMath), with the engine's rules.
//
// Conversions to int are saturating: NaN gives 0, values beyond int32 give INT32_MIN or INT32_MAX,
// so no out-of-range value ever reaches a C++ cast. Clamp never lets NaN through (it gives the
// lower bound).
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

struct FVector;
struct FRotator;

struct FMath {
    static constexpr double Pi = 3.14159265358979323846;
    static constexpr double SmallNumber = 1e-8;
    static constexpr double KindaSmallNumber = 1e-4;

    // X limited to Lo..Hi; a NaN X gives Lo. The bounds take X's type.
    template <class T>
    static constexpr T Clamp(T X, std::type_identity_t<T> Lo, std::type_identity_t<T> Hi) {
        if (!(X >= Lo)) return Lo;
        return X > Hi ? Hi : X;
    }
    // A + (B - A) x Alpha, unclamped (works for FVector and FLinearColor too).
    template <class T, class U>
    static constexpr T Lerp(const T& A, const T& B, const U& Alpha) {
        return T(A + (B - A) * Alpha);
    }
    template <class T>
    static constexpr T Square(T X) { return X * X; }

    static constexpr double DegreesToRadians(double Degrees) { return Degrees * (Pi / 180.0); }
    static constexpr double RadiansToDegrees(double Radians) { return Radians * (180.0 / Pi); }

    static bool IsNearlyEqual(double A, double B, double Tolerance = SmallNumber) {
        return std::fabs(A - B) <= Tolerance;
    }
    static bool IsNearlyZero(double A, double Tolerance = SmallNumber) { return std::fabs(A) <= Tolerance; }

    // Saturating int conversions (see the top of this file).
    static int32_t SaturateToInt(double X);
    static int32_t RoundToInt(double X) { return SaturateToInt(std::floor(X + 0.5)); }  // halves up
    static int32_t FloorToInt(double X) { return SaturateToInt(std::floor(X)); }
    static int32_t CeilToInt(double X) { return SaturateToInt(std::ceil(X)); }
    static int32_t TruncToInt(double X) { return SaturateToInt(std::trunc(X)); }

    // Remainder whose sign follows X; 0 when |Y| is below 1e-8 (instead of NaN).
    static double Fmod(double X, double Y);
    // X - floor(X), in 0..1.
    static double Frac(double X) { return X - std::floor(X); }
    // X brought into Min..Max (Max excluded) by whole periods of Max - Min; Min when the range is
    // empty or X is infinite or not a number.
    static double Wrap(double X, double Min, double Max);

    // Moves Current toward Target: speed <= 0 or a distance below 1e-4 (squared 1e-8) gives Target;
    // otherwise Current + distance x clamp(DeltaTime x Speed, 0, 1).
    static double FInterpTo(double Current, double Target, double DeltaTime, double InterpSpeed);
    // The same per vector (a squared distance below 1e-4 gives Target).
    static FVector VInterpTo(const FVector& Current, const FVector& Target, double DeltaTime,
                             double InterpSpeed);
    // The same on the normalised axis deltas (shortest way round); the result is normalised.
    // DeltaTime 0 or equal rotators give Current.
    static FRotator RInterpTo(const FRotator& Current, const FRotator& Target, double DeltaTime,
                              double InterpSpeed);

    // x x x x (3 - 2x) on X clamped to 0..1 (NaN gives 0).
    static double SmoothStep(double X);
    // 0 below A, 1 from B on, the smooth curve between; a NaN X gives 0.
    static double SmoothStep(double A, double B, double X);

    // The engine's one-dimensional Perlin noise: in -1..1, 0 at every integer, smooth between.
    static double PerlinNoise1D(double X);

    // The C library's generator reduced to 15 bits (0..32767) as on the engine's home platform.
    static int32_t Rand();
    static constexpr int32_t RandMax = 0x7fff;
    // Rand() / 32767: 0..1 inclusive.
    static float FRand();
};
