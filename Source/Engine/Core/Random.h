// Engine/Core/Random: the C library's small random numbers and new unique ids.
#pragma once

#include <cstdint>
#include <string>

namespace Engine {

inline constexpr int RandMax = 0x7fff;

// The classic 15-bit generator: 0..RandMax, the same sequence for the same seed on every
// platform. Starts as if seeded with 1. Thread-safe (one sequence for the whole program).
int Rand();
void SRand(uint32_t Seed);

// A new random GUID as 32 lower-case hexadecimal digits in groups 8-4-4-4-12 joined by hyphens.
std::string NewGuidText();

} // namespace Engine
