// Engine/Math/RandomStream: the engine's seeded random stream.
//
// Each draw sets Seed = Seed x 196314165 + 907633515 (modulo 2^32) and returns the fraction made
// from the new seed's top 23 bits, a float in 0..1 (1 excluded). The same seed always gives the
// same numbers, so per-item effects need no stored state.
#pragma once

#include <cstdint>

class FRandomStream {
public:
    constexpr FRandomStream() = default;
    constexpr explicit FRandomStream(int32_t InSeed) : InitialSeed(InSeed), Seed(uint32_t(InSeed)) {}

    // Starts over from a new seed / from the initial seed.
    void Initialize(int32_t InSeed) { InitialSeed = InSeed; Seed = uint32_t(InSeed); }
    void Reset() { Seed = uint32_t(InitialSeed); }
    int32_t GetInitialSeed() const { return InitialSeed; }
    int32_t GetCurrentSeed() const { return int32_t(Seed); }

    // One draw in 0..1 (1 excluded). FRand is the same draw.
    float GetFraction() { MutateSeed(); return FractionFromBits(Seed); }
    float FRand() { return GetFraction(); }
    // One draw scaled to Min..Max.
    float FRandRange(float Min, float Max) { return Min + (Max - Min) * GetFraction(); }
    // One draw as a whole number in 0..A-1 (0 when A <= 0).
    int32_t RandHelper(int32_t A);
    // One draw as a whole number in Min..Max, both included (Min when Max < Min).
    int32_t RandRange(int32_t Min, int32_t Max);

    // The fraction of a 32-bit value's top 23 bits: the float with that mantissa and the exponent
    // of 1.0, minus 1 (exact, in 0..1 with 1 excluded).
    static constexpr float FractionFromBits(uint32_t Bits) { return float(Bits >> 9) * (1.0f / 8388608.0f); }

private:
    void MutateSeed() { Seed = Seed * 196314165u + 907633515u; }

    int32_t InitialSeed = 0;
    uint32_t Seed = 0;
};
