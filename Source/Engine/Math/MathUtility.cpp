/*
 * Provides scalar helpers with defined results for awkward input, frame-by-frame interpolation,
 * smooth steps, 1-D gradient noise and simple random numbers. The interpolators keep no state: the
 * caller feeds each result back in as the next Current. Noise depends only on its argument and a
 * fixed table, whereas Rand and FRand draw on the C library's shared generator.
 */
#include "Engine/Math/MathUtility.h"

#include <array>
#include <cstdlib>
#include <limits>

#include "Engine/Math/Rotation.h"
#include "Engine/Math/Vector.h"

// Casting an out-of-range or NaN double to int is undefined, so those cases are answered before
// the cast. In range, the fraction is dropped towards zero: -2.7 gives -2.
int32_t FMath::SaturateToInt(double X) {
    if (std::isnan(X)) return 0;
    if (X >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (X <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(X);
}

// A divisor near zero gives 0 where std::fmod could give NaN. Otherwise the result keeps the sign
// of X: -5 by 3 is -2.
double FMath::Fmod(double X, double Y) {
    if (std::fabs(Y) <= SmallNumber) return 0.0;
    return std::fmod(X, Y);
}

double FMath::Wrap(double X, double Min, double Max) {
    const double Size = Max - Min;
    // Written as a negated test so that a NaN size is caught as well as an empty or reversed
    // range.
    if (!(Size > 0.0) || !std::isfinite(X) || !std::isfinite(Size)) return Min;
    // The remainder takes the sign of X - Min, so values below Min need one Size added. In
    // -180..180, 190 leaves 10 and returns -170; Max itself returns Min.
    double R = std::fmod(X - Min, Size);
    if (R < 0.0) R += Size;
    if (R >= Size) R = 0.0;  // a tiny negative remainder plus Size can round up to Size
    return Min + R;
}

// Moves by a share of the remaining distance, so steps shrink near the target. From 0 to 10 with
// DeltaTime 0.1 and speed 2, the share is 0.2 and the result 2. The clamp stops a long frame from
// overshooting, and the small-distance test ends the approach exactly on the target.
double FMath::FInterpTo(double Current, double Target, double DeltaTime, double InterpSpeed) {
    if (InterpSpeed <= 0.0) return Target;
    const double Dist = Target - Current;
    if (Dist * Dist < SmallNumber) return Target;
    return Current + Dist * Clamp(DeltaTime * InterpSpeed, 0.0, 1.0);
}

FVector FMath::VInterpTo(const FVector& Current, const FVector& Target, double DeltaTime, double InterpSpeed) {
    if (InterpSpeed <= 0.0) return Target;
    const FVector Dist = Target - Current;
    if (Dist.SizeSquared() < KindaSmallNumber) return Target;
    return Current + Dist * Clamp(DeltaTime * InterpSpeed, 0.0, 1.0);
}

FRotator FMath::RInterpTo(const FRotator& Current, const FRotator& Target, double DeltaTime, double InterpSpeed) {
    // Tested before the speed, so a frame of zero length holds the rotation even at speed 0, where
    // FInterpTo and VInterpTo jump to the target.
    if (DeltaTime == 0.0 || Current == Target) return Current;
    if (InterpSpeed <= 0.0) return Target;
    // Normalised before scaling, since raw angles can differ by most of a circle: 170 to -170 is
    // -340 for a turn of 20 degrees.
    const FRotator Delta = (Target - Current).GetNormalized();
    if (Delta.IsNearlyZero()) return Target;
    return (Current + Delta * Clamp(DeltaTime * InterpSpeed, 0.0, 1.0)).GetNormalized();
}

double FMath::SmoothStep(double X) {
    const double T = Clamp(X, 0.0, 1.0);
    // The cubic has zero slope at 0 and 1, so motion starts and stops gently; 0.25 gives 0.0625 *
    // 2.5 = 0.15625.
    return T * T * (3.0 - 2.0 * T);
}

double FMath::SmoothStep(double A, double B, double X) {
    if (X < A) return 0.0;
    if (X >= B) return 1.0;  // also every X >= A when B <= A, so no division by zero below
    return SmoothStep((X - A) / (B - A));
}

namespace {

// Ken Perlin's reference permutation of 0..255.
constexpr std::array<uint8_t, 256> Permutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// With 256 entries and 256 possible bytes, finding no repeat proves that every value occurs. It
// runs at compile time, so a mistyped table entry that repeats another stops the build.
constexpr bool IsPermutation(const std::array<uint8_t, 256>& Table) {
    std::array<bool, 256> Seen{};
    for (uint8_t V : Table) {
        if (Seen[V]) return false;
        Seen[V] = true;
    }
    return true;
}
static_assert(IsPermutation(Permutation), "noise table must hold every byte once");

// Sixteen gradients -1, -7/8 ... -1/8, 1/8 ... 1 instead of just -1, 0, 1, which look banded in 1-D.
double Grad1(int Hash, double X) {
    const int H = Hash & 15;
    // Low hashes 0..7 map to -1..-1/8 and 8..15 to 1/8..1, so no gradient is zero.
    const double Scale = H < 8 ? -(8 - H) / 8.0 : (H - 7) / 8.0;
    return Scale * X;
}

} // namespace

double FMath::PerlinNoise1D(double X) {
    const double Floor = std::floor(X);
    if (!std::isfinite(Floor)) return 0.0;
    double Cell = std::fmod(Floor, 256.0);  // the table repeats every 256 cells; no int cast of huge X
    // fmod keeps the sign, so cell -1 becomes 255 and the pattern runs on unbroken below zero.
    if (Cell < 0.0) Cell += 256.0;
    const int Xi = int(Cell) & 255;
    const double X1 = X - Floor;
    // This fade curve is flat at both ends, in slope and curvature, so neighbouring cells join
    // without a visible kink; at 0.5 it gives 0.5.
    const double U = X1 * X1 * X1 * (X1 * (X1 * 6.0 - 15.0) + 10.0);
    const double Left = Grad1(Permutation[Xi], X1);
    // Measured from the next grid point, hence the negative offset; the mask joins cell 255 back
    // to 0. At a whole X the left term and the fade are both 0, so the noise is 0 there.
    const double Right = Grad1(Permutation[(Xi + 1) & 255], X1 - 1.0);
    // With gradients 1 and -1 at mid-cell both terms are 0.5, and doubling their blend reaches 1.
    return 2.0 * Lerp(Left, Right, U);  // the factor 2 spans -1..1
}

// The mask keeps low bits, so it yields an unbroken range 0..RandMax only while RandMax is a power
// of two minus one.
int32_t FMath::Rand() { return std::rand() & RandMax; }

// Divides by RandMax itself, so the range includes 1 as well as 0.
float FMath::FRand() { return float(Rand()) / float(RandMax); }
