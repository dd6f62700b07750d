// Small math rules shared by the scene renderer: facing rotations, easing and the hashes of the
// per-element patterns.
#pragma once

#include "Engine/Math/Rotation.h"
#include "Engine/Math/Vector.h"

#include <cstdint>

// The rotation that turns a plane's normal (+Z) along Direction, with its -Y axis as near Up
// as possible; an Up parallel to Direction is replaced by the X axis; a zero Direction gives
// the identity.
FQuat MakeFacingRotation(const FVector& Direction, const FVector& Up);

// Ease-in-out of a transition T (clamped to 0..1): 2T^2 below one half, 1 - (2 - 2T)^2 / 2 above.
double EaseInOutQuad(double T);

// Moves Value toward Target by the share clamp(Rate, 0, 1); lands on Target once the squared
// distance is below 1e-8.
float EaseToward(float Value, float Target, float Rate);

// Bit mixer of the flicker pattern (xor-shift and multiply, all in unsigned 32-bit arithmetic).
// Inline: the scene update calls it several times per element and frame.
inline uint32_t MixHash32(uint32_t X)
{
    X ^= X >> 16;
    X *= 0x7feb352du;
    X ^= X >> 15;
    X *= 0x846ca68bu;
    X ^= X >> 16;
    return X;
}
// The low 24 bits of the mixed value as a fraction in 0..1 (1 excluded).
inline double HashUnit(uint32_t X)
{
    return double(MixHash32(X) & 0xffffffu) / 16777216.0;
}
