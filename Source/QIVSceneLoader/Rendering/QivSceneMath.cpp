/*
 * Stateless helpers that build a facing rotation from two vectors and ease values over time.
 */
#include "Rendering/QivSceneMath.h"

#include "Engine/Math/MathUtility.h"

FQuat MakeFacingRotation(const FVector& Direction, const FVector& Up)
{
    const double Length2 = Direction.SizeSquared();
    // Negated so that a NaN length also ends here.
    if (!(Length2 >= 1e-8)) {
        return FQuat::Identity;   // no direction to face
    }
    const FVector Z = Length2 == 1.0 ? Direction : Direction / std::sqrt(Length2);
    FVector YPrime = Up - Z * FVector::DotProduct(Up, Z);
    if (YPrime.SizeSquared() < 1e-4) {
        YPrime = FVector::ForwardVector - Z * FVector::DotProduct(FVector::ForwardVector, Z);
    }
    if (YPrime.SizeSquared() > 1e-8) {
        YPrime = YPrime / YPrime.Size();
    }
    return FQuat::MakeFromAxes(FVector::CrossProduct(Z, YPrime), -YPrime, Z);
}

double EaseInOutQuad(double T)
{
    T = FMath::Clamp(T, 0.0, 1.0);
    // T = 0.75 gives 1 - 0.5 * 0.5 / 2 = 0.875.
    return T < 0.5 ? 2.0 * T * T : 1.0 - (2.0 - 2.0 * T) * (2.0 - 2.0 * T) / 2.0;
}

float EaseToward(float Value, float Target, float Rate)
{
    const float Delta = Target - Value;
    // Snapping ends an approach that would otherwise shrink forever; a NaN distance lands on
    // Target too.
    if (!(double(Delta) * double(Delta) >= 1e-8)) {
        return Target;
    }
    return Value + FMath::Clamp(Rate, 0.f, 1.f) * Delta;
}

