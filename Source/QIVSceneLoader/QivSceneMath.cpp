/*
 * Builds the rotation from three axes, taking from Up only the part perpendicular to Direction.
 */
#include "QivSceneMath.h"

FQuat MakeFacingRotation(const FVector& Direction, const FVector& Up)
{
    const double Length2 = Direction.SizeSquared();
    const FVector Z = Length2 < 1e-8 ? FVector::ZeroVector : (Length2 == 1.0 ? Direction : Direction / std::sqrt(Length2));
    FVector YPrime = Up - Z * FVector::DotProduct(Up, Z);
    // For a unit Up this means within about 0.6 degrees of Z's line, either way.
    if (YPrime.SizeSquared() < 1e-4) {
        YPrime = FVector::ForwardVector - Z * FVector::DotProduct(FVector::ForwardVector, Z);
    }
    if (YPrime.SizeSquared() > 1e-8) {
        YPrime = YPrime / YPrime.Size();
    }
    return FQuat::MakeFromAxes(FVector::CrossProduct(Z, YPrime), -YPrime, Z);
}
