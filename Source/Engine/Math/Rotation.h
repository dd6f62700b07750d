// Engine/Math/Rotation: FRotator (pitch, yaw, roll in degrees) and FQuat, the engine's way.
//
// Pitch turns about Y (positive lifts X toward +Z), yaw about Z (positive turns X toward +Y),
// roll about X (positive turns Y toward -Z). A rotator applies roll, then pitch, then yaw.
// Quaternions are (X, Y, Z, W); an axis-angle quaternion follows the right-hand rule on the
// components (+90 degrees about Z takes X to Y); Q1 * Q2 applies Q2 first.
#pragma once

#include "Engine/Math/Vector.h"

struct FQuat;

struct FRotator {
    double Pitch = 0.0, Yaw = 0.0, Roll = 0.0;

    constexpr FRotator() = default;
    constexpr FRotator(double InPitch, double InYaw, double InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
    explicit FRotator(const FQuat& Q);

    static const FRotator ZeroRotator;

    constexpr FRotator operator+(const FRotator& R) const { return {Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll}; }
    constexpr FRotator operator-(const FRotator& R) const { return {Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll}; }
    constexpr FRotator operator*(double S) const { return {Pitch * S, Yaw * S, Roll * S}; }
    FRotator& operator+=(const FRotator& R) { Pitch += R.Pitch; Yaw += R.Yaw; Roll += R.Roll; return *this; }
    FRotator& operator-=(const FRotator& R) { Pitch -= R.Pitch; Yaw -= R.Yaw; Roll -= R.Roll; return *this; }
    constexpr bool operator==(const FRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
    constexpr bool operator!=(const FRotator& R) const { return !(*this == R); }

    // Angle in 0..360 (360 excluded) and in -180..180 (-180 excluded).
    static double ClampAxis(double Angle);
    static double NormalizeAxis(double Angle);

    // Every axis normalised to -180..180 (in place / a copy).
    void Normalize();
    FRotator GetNormalized() const;
    // Every axis brought into 0..360.
    FRotator Clamp() const;

    // Same rotation axis by axis, each difference normalised before the comparison.
    bool Equals(const FRotator& R, double Tolerance = 1e-4) const;
    bool IsNearlyZero(double Tolerance = 1e-4) const;

    FQuat Quaternion() const;
    // The direction X points to after this rotation.
    FVector Vector() const;
    FVector RotateVector(const FVector& V) const;
    FVector UnrotateVector(const FVector& V) const;
};

inline constexpr FRotator FRotator::ZeroRotator{0.0, 0.0, 0.0};

struct FQuat {
    double X = 0.0, Y = 0.0, Z = 0.0, W = 1.0;

    constexpr FQuat() = default;
    constexpr FQuat(double InX, double InY, double InZ, double InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
    // Rotation by AngleRad radians about the unit vector Axis.
    FQuat(const FVector& Axis, double AngleRad);
    explicit FQuat(const FRotator& R) : FQuat(R.Quaternion()) {}

    static const FQuat Identity;

    // Hamilton product: the result applies Q first, then this.
    constexpr FQuat operator*(const FQuat& Q) const {
        return {W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y,
                W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
                W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W,
                W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z};
    }
    FQuat& operator*=(const FQuat& Q) { *this = *this * Q; return *this; }
    constexpr bool operator==(const FQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
    constexpr bool operator!=(const FQuat& Q) const { return !(*this == Q); }

    // Same rotation within Tolerance per component (Q and -Q are the same rotation).
    bool Equals(const FQuat& Q, double Tolerance = 1e-4) const;

    double Size() const;
    constexpr double SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
    // Unit length; the identity when the size is (nearly) zero or not a number.
    void Normalize();
    FQuat GetNormalized() const;
    // The opposite rotation (the conjugate; the quaternion is taken as unit length).
    constexpr FQuat Inverse() const { return {-X, -Y, -Z, W}; }

    FVector RotateVector(const FVector& V) const;
    FVector UnrotateVector(const FVector& V) const { return Inverse().RotateVector(V); }

    // Where the unit axes go under this rotation.
    FVector GetAxisX() const { return RotateVector(FVector::ForwardVector); }
    FVector GetAxisY() const { return RotateVector(FVector::RightVector); }
    FVector GetAxisZ() const { return RotateVector(FVector::UpVector); }

    // Pitch, yaw and roll; at pitch +-90 (the gimbal case) yaw and roll share the turn the engine's way.
    FRotator Rotator() const;

    // Shortest-path spherical interpolation from A (Alpha 0) to B (Alpha 1), normalised.
    static FQuat Slerp(const FQuat& A, const FQuat& B, double Alpha);

    // The rotation taking the unit axes to the given orthonormal axes (the rows of the engine's
    // rotation matrix); the identity when an axis is (nearly) zero.
    static FQuat MakeFromAxes(const FVector& XAxis, const FVector& YAxis, const FVector& ZAxis);
    // The engine's make-from-X rule: X along XAxis, up hint (0, 0, 1), or (1, 0, 0) when XAxis
    // is within 0.9999 of vertical; Y = up x X normalised, Z = X x Y.
    static FQuat MakeFromX(const FVector& XAxis);
    // X along XAxis and Z as near ZAxis as possible (Y = Z x X normalised, Z = X x Y).
    static FQuat MakeFromXZ(const FVector& XAxis, const FVector& ZAxis);
};

inline constexpr FQuat FQuat::Identity{0.0, 0.0, 0.0, 1.0};

inline FRotator::FRotator(const FQuat& Q) : FRotator(Q.Rotator()) {}
// Inline: instance placement rotates every element of a scene each frame.
inline FVector FQuat::RotateVector(const FVector& V) const
{
    const FVector Q(X, Y, Z);
    const FVector T = FVector::CrossProduct(Q, V) * 2.0;
    return V + T * W + FVector::CrossProduct(Q, T);
}
inline FVector FRotator::RotateVector(const FVector& V) const { return Quaternion().RotateVector(V); }
inline FVector FRotator::UnrotateVector(const FVector& V) const { return Quaternion().UnrotateVector(V); }
