// Rotation helpers shared by the actor's cube and the built-in layouts.
#pragma once

#include "Engine/Math/Rotation.h"
#include "Engine/Math/Vector.h"

// The rotation that turns a plane's normal (+Z) along Direction, with its -Y axis as near Up
// as possible; an Up parallel to Direction is replaced by the X axis.
FQuat MakeFacingRotation(const FVector& Direction, const FVector& Up);
