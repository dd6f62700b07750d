#include "Engine/Math/Rotation.h"

#include "Engine/Math/MathUtility.h"

double FRotator::ClampAxis(double Angle) {
    Angle = std::fmod(Angle, 360.0);
    if (Angle < 0.0) Angle += 360.0;
    if (Angle >= 360.0) Angle -= 360.0;  // -1e-17 + 360 rounds to 360
    return Angle;
}

double FRotator::NormalizeAxis(double Angle) {
    Angle = ClampAxis(Angle);
    if (Angle > 180.0) Angle -= 360.0;
    return Angle;
}

void FRotator::Normalize() {
    Pitch = NormalizeAxis(Pitch);
    Yaw = NormalizeAxis(Yaw);
    Roll = NormalizeAxis(Roll);
}

FRotator FRotator::GetNormalized() const {
    FRotator R = *this;
    R.Normalize();
    return R;
}

FRotator FRotator::Clamp() const { return {ClampAxis(Pitch), ClampAxis(Yaw), ClampAxis(Roll)}; }

bool FRotator::Equals(const FRotator& R, double Tolerance) const {
    return std::fabs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance && std::fabs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance &&
           std::fabs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
}

bool FRotator::IsNearlyZero(double Tolerance) const { return Equals(ZeroRotator, Tolerance); }

namespace {

// Sine and cosine of half the angle, whole turns removed first. A zero angle (of either sign)
// gives exactly what the library would, without its cost: most placed objects turn about one
// axis only.
void SinCosHalfTurnless(double Degrees, double& S, double& C)
{
    if (Degrees == 0.0) {
        S = Degrees;
        C = 1.0;
        return;
    }
    const double A = std::fmod(Degrees, 360.0) * (FMath::Pi / 360.0);
    S = std::sin(A);
    C = std::cos(A);
}

} // namespace

FQuat FRotator::Quaternion() const {
    // Yaw about +Z, then pitch as a turn about -Y, roll about -X: Q = Qz(yaw) Qy(-pitch) Qx(-roll),
    // multiplied out. Whole turns are removed first so the sign of the result matches the engine's.
    double SP, CP, SY, CY, SR, CR;
    SinCosHalfTurnless(Pitch, SP, CP);
    SinCosHalfTurnless(Yaw, SY, CY);
    SinCosHalfTurnless(Roll, SR, CR);
    return {CR * SP * SY - SR * CP * CY, -CR * SP * CY - SR * CP * SY, CR * CP * SY - SR * SP * CY,
            CR * CP * CY + SR * SP * SY};
}

FVector FRotator::Vector() const {
    const double P = FMath::DegreesToRadians(std::fmod(Pitch, 360.0));
    const double Y = FMath::DegreesToRadians(std::fmod(Yaw, 360.0));
    const double CP = std::cos(P);
    return {CP * std::cos(Y), CP * std::sin(Y), std::sin(P)};
}

FQuat::FQuat(const FVector& Axis, double AngleRad) {
    const double S = std::sin(0.5 * AngleRad);
    X = Axis.X * S;
    Y = Axis.Y * S;
    Z = Axis.Z * S;
    W = std::cos(0.5 * AngleRad);
}

bool FQuat::Equals(const FQuat& Q, double Tolerance) const {
    const bool bSame = std::fabs(X - Q.X) <= Tolerance && std::fabs(Y - Q.Y) <= Tolerance &&
                       std::fabs(Z - Q.Z) <= Tolerance && std::fabs(W - Q.W) <= Tolerance;
    const bool bNegated = std::fabs(X + Q.X) <= Tolerance && std::fabs(Y + Q.Y) <= Tolerance &&
                          std::fabs(Z + Q.Z) <= Tolerance && std::fabs(W + Q.W) <= Tolerance;
    return bSame || bNegated;
}

double FQuat::Size() const { return std::sqrt(SizeSquared()); }

void FQuat::Normalize() {
    const double SquareSum = SizeSquared();
    if (!(SquareSum >= FMath::SmallNumber) || !std::isfinite(SquareSum)) {
        *this = Identity;
        return;
    }
    const double Scale = 1.0 / std::sqrt(SquareSum);
    X *= Scale;
    Y *= Scale;
    Z *= Scale;
    W *= Scale;
}

FQuat FQuat::GetNormalized() const {
    FQuat Q = *this;
    Q.Normalize();
    return Q;
}

FRotator FQuat::Rotator() const {
    const double SingularityTest = Z * X - W * Y;
    const double YawY = 2.0 * (W * Z + X * Y);
    const double YawX = 1.0 - 2.0 * (Y * Y + Z * Z);
    const double Threshold = 0.4999995;
    const double Yaw = FMath::RadiansToDegrees(std::atan2(YawY, YawX));
    if (SingularityTest < -Threshold) {
        // Looking straight down: only yaw + roll is defined; the yaw keeps what atan2 gives.
        return {-90.0, Yaw, FRotator::NormalizeAxis(-Yaw - 2.0 * FMath::RadiansToDegrees(std::atan2(X, W)))};
    }
    if (SingularityTest > Threshold) {
        // Straight up: only yaw - roll is defined.
        return {90.0, Yaw, FRotator::NormalizeAxis(Yaw - 2.0 * FMath::RadiansToDegrees(std::atan2(X, W)))};
    }
    const double Pitch = FMath::RadiansToDegrees(std::asin(2.0 * SingularityTest));
    const double Roll =
        FMath::RadiansToDegrees(std::atan2(-2.0 * (W * X + Y * Z), 1.0 - 2.0 * (X * X + Y * Y)));
    return {Pitch, Yaw, Roll};
}

FQuat FQuat::Slerp(const FQuat& A, const FQuat& B, double Alpha) {
    const double RawCos = A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W;
    const double Cos = std::fabs(RawCos);
    double ScaleA, ScaleB;
    if (Cos < 0.9999) {
        const double Omega = std::acos(Cos);
        const double InvSin = 1.0 / std::sin(Omega);
        ScaleA = std::sin((1.0 - Alpha) * Omega) * InvSin;
        ScaleB = std::sin(Alpha * Omega) * InvSin;
    } else {
        // Nearly the same rotation: a straight blend is exact enough and avoids 0/0.
        ScaleA = 1.0 - Alpha;
        ScaleB = Alpha;
    }
    if (RawCos < 0.0) ScaleB = -ScaleB;  // the shorter way round
    return FQuat(ScaleA * A.X + ScaleB * B.X, ScaleA * A.Y + ScaleB * B.Y, ScaleA * A.Z + ScaleB * B.Z,
                 ScaleA * A.W + ScaleB * B.W)
        .GetNormalized();
}

FQuat FQuat::MakeFromAxes(const FVector& XAxis, const FVector& YAxis, const FVector& ZAxis) {
    if (XAxis.IsNearlyZero() || YAxis.IsNearlyZero() || ZAxis.IsNearlyZero()) return Identity;
    // Column j of the rotation matrix is axis j.
    const double M00 = XAxis.X, M10 = XAxis.Y, M20 = XAxis.Z;
    const double M01 = YAxis.X, M11 = YAxis.Y, M21 = YAxis.Z;
    const double M02 = ZAxis.X, M12 = ZAxis.Y, M22 = ZAxis.Z;
    const double Trace = M00 + M11 + M22;
    FQuat Q;
    if (Trace > 0.0) {
        const double S = 0.5 / std::sqrt(Trace + 1.0);
        Q = {(M21 - M12) * S, (M02 - M20) * S, (M10 - M01) * S, 0.25 / S};
    } else if (M00 > M11 && M00 > M22) {
        const double S = 2.0 * std::sqrt(1.0 + M00 - M11 - M22);
        Q = {0.25 * S, (M01 + M10) / S, (M02 + M20) / S, (M21 - M12) / S};
    } else if (M11 > M22) {
        const double S = 2.0 * std::sqrt(1.0 + M11 - M00 - M22);
        Q = {(M01 + M10) / S, 0.25 * S, (M12 + M21) / S, (M02 - M20) / S};
    } else {
        const double S = 2.0 * std::sqrt(1.0 + M22 - M00 - M11);
        Q = {(M02 + M20) / S, (M12 + M21) / S, 0.25 * S, (M10 - M01) / S};
    }
    return Q.GetNormalized();
}

FQuat FQuat::MakeFromX(const FVector& XAxis) {
    const FVector NewX = XAxis.GetSafeNormal();
    const FVector Up = std::fabs(NewX.Z) < 1.0 - FMath::KindaSmallNumber ? FVector::UpVector : FVector::ForwardVector;
    const FVector NewY = (Up ^ NewX).GetSafeNormal();
    return MakeFromAxes(NewX, NewY, NewX ^ NewY);
}

FQuat FQuat::MakeFromXZ(const FVector& XAxis, const FVector& ZAxis) {
    const FVector NewX = XAxis.GetSafeNormal();
    FVector Norm = ZAxis.GetSafeNormal();
    if (FMath::IsNearlyEqual(std::fabs(NewX | Norm), 1.0, FMath::KindaSmallNumber)) {
        // Z hint along X: fall back to the make-from-X up hint, which is never along X.
        Norm = std::fabs(NewX.Z) < 1.0 - FMath::KindaSmallNumber ? FVector::UpVector : FVector::ForwardVector;
    }
    const FVector NewY = (Norm ^ NewX).GetSafeNormal();
    return MakeFromAxes(NewX, NewY, NewX ^ NewY);
}
