// Engine/Math: vectors, rotations, transforms, colours, scalar helpers and the random stream,
// with the engine's conventions (left-handed, Z up, X forward, centimetres, degrees).
//
//   Vector.h        FVector, FVector2D
//   Rotation.h      FRotator, FQuat
//   Transform.h     FTransform
//   Color.h         FLinearColor, FColor
//   MathUtility.h   FMath (clamp, lerp, saturating rounding, interpolation, smoothstep, Perlin noise)
//   RandomStream.h  FRandomStream
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Math/RandomStream.h"
#include "Engine/Math/Rotation.h"
#include "Engine/Math/Transform.h"
#include "Engine/Math/Vector.h"
