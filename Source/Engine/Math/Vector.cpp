/*
 * Normalises, compares and turns vectors. Lengths are tested squared, so the square root and the
 * division run only once the vector has passed the tolerance test.
 */
#include "Engine/Math/Vector.h"

#include "Engine/Math/MathUtility.h"
#include "Engine/Math/Rotation.h"

FVector FVector::GetSafeNormal(double Tolerance) const {
    const double SquareSum = SizeSquared();
    // A unit vector comes back bit for bit, whatever the Tolerance.
    if (SquareSum == 1.0) return *this;
    if (!(SquareSum >= Tolerance)) return ZeroVector;  // NaN components give zero as well
    return *this * (1.0 / std::sqrt(SquareSum));
}

bool FVector::Normalize(double Tolerance) {
    const double SquareSum = SizeSquared();
    // Stricter than GetSafeNormal: a squared size equal to Tolerance is refused too. The negated
    // test also catches NaN.
    if (!(SquareSum > Tolerance)) return false;
    *this *= 1.0 / std::sqrt(SquareSum);
    return true;
}

bool FVector::IsNearlyZero(double Tolerance) const {
    return std::fabs(X) <= Tolerance && std::fabs(Y) <= Tolerance && std::fabs(Z) <= Tolerance;
}

bool FVector::Equals(const FVector& V, double Tolerance) const { return (*this - V).IsNearlyZero(Tolerance); }

FVector FVector::RotateAngleAxis(double AngleDeg, const FVector& Axis) const {
    const double Rad = FMath::DegreesToRadians(AngleDeg);
    const double S = std::sin(Rad), C = std::cos(Rad), Omc = 1.0 - C;
    const double XX = Axis.X * Axis.X, YY = Axis.Y * Axis.Y, ZZ = Axis.Z * Axis.Z;
    const double XY = Axis.X * Axis.Y, YZ = Axis.Y * Axis.Z, ZX = Axis.Z * Axis.X;
    const double XS = Axis.X * S, YS = Axis.Y * S, ZS = Axis.Z * S;
    // Each line is one row of the axis-angle matrix times this vector. The formula needs a unit
    // Axis; a longer one would also stretch the result.
    return {(Omc * XX + C) * X + (Omc * XY - ZS) * Y + (Omc * ZX + YS) * Z,
            (Omc * XY + ZS) * X + (Omc * YY + C) * Y + (Omc * YZ - XS) * Z,
            (Omc * ZX - YS) * X + (Omc * YZ + XS) * Y + (Omc * ZZ + C) * Z};
}

FRotator FVector::Rotation() const {
    // Taking the horizontal length as second argument keeps pitch in -90..90 and avoids a
    // division: (0, 0, 1) gives pitch 90, yaw 0.
    return {FMath::RadiansToDegrees(std::atan2(Z, Size2D())), FMath::RadiansToDegrees(std::atan2(Y, X)), 0.0};
}

FVector2D FVector2D::GetSafeNormal(double Tolerance) const {
    const double SquareSum = SizeSquared();
    if (!(SquareSum >= Tolerance)) return ZeroVector;
    return *this * (1.0 / std::sqrt(SquareSum));
}
