// Engine/Math/Vector: FVector (three doubles) and FVector2D.
//
// Space is left-handed, Z up, X forward, Y right, in centimetres. The cross product is the usual
// formula (X ^ Y = Z).
#pragma once

#include <cmath>

// A forward declaration is enough for the return type of Rotation(), and Rotation.h includes this
// header, so including it here would be circular.
struct FRotator;

// Serves as point, direction and per-axis scale alike. The operators are plain component
// arithmetic without checks; only the normalising methods deal with vectors too short to divide
// by.
struct FVector {
    double X = 0.0, Y = 0.0, Z = 0.0;

    constexpr FVector() = default;
    // Explicit, so a bare number never becomes a vector by accident: V + 1.0 does not compile,
    // while V + FVector(1.0) adds 1 to each component.
    constexpr explicit FVector(double InF) : X(InF), Y(InF), Z(InF) {}
    constexpr FVector(double InX, double InY, double InZ) : X(InX), Y(InY), Z(InZ) {}

    // Only declared here, because FVector is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const FVector ZeroVector;
    static const FVector OneVector;
    static const FVector ForwardVector;  // (1, 0, 0)
    static const FVector RightVector;    // (0, 1, 0)
    static const FVector UpVector;       // (0, 0, 1)

    constexpr FVector operator+(const FVector& V) const { return {X + V.X, Y + V.Y, Z + V.Z}; }
    constexpr FVector operator-(const FVector& V) const { return {X - V.X, Y - V.Y, Z - V.Z}; }
    // Component by component, neither dot nor cross: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18).
    // FTransform applies its 3D scale this way.
    constexpr FVector operator*(const FVector& V) const { return {X * V.X, Y * V.Y, Z * V.Z}; }
    constexpr FVector operator/(const FVector& V) const { return {X / V.X, Y / V.Y, Z / V.Z}; }
    constexpr FVector operator*(double S) const { return {X * S, Y * S, Z * S}; }
    constexpr FVector operator/(double S) const { return {X / S, Y / S, Z / S}; }
    constexpr FVector operator-() const { return {-X, -Y, -Z}; }
    FVector& operator+=(const FVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
    FVector& operator-=(const FVector& V) { X -= V.X; Y -= V.Y; Z -= V.Z; return *this; }
    FVector& operator*=(const FVector& V) { X *= V.X; Y *= V.Y; Z *= V.Z; return *this; }
    FVector& operator*=(double S) { X *= S; Y *= S; Z *= S; return *this; }
    FVector& operator/=(double S) { X /= S; Y /= S; Z /= S; return *this; }
    // Exact comparison: 0.0 equals -0.0, and a vector with a NaN component differs even from
    // itself. Use Equals for computed values.
    constexpr bool operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
    constexpr bool operator!=(const FVector& V) const { return !(*this == V); }

    // For unit vectors this is the cosine of the angle between them, which is how
    // FQuat::MakeFromXZ detects a Z hint lying along X.
    static constexpr double DotProduct(const FVector& A, const FVector& B) {
        return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
    }
    // Swapping A and B flips the sign of the result. Parallel vectors give zero, so the quaternion
    // builders switch to another up hint before crossing.
    static constexpr FVector CrossProduct(const FVector& A, const FVector& B) {
        return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
    }
    // Both operators bind more loosely than +, * and ==, so they need parentheses in larger
    // expressions: A | B + C means A | (B + C).
    constexpr double operator|(const FVector& V) const { return DotProduct(*this, V); }   // dot
    constexpr FVector operator^(const FVector& V) const { return CrossProduct(*this, V); } // cross

    double Size() const { return std::sqrt(SizeSquared()); }
    // Avoids the square root, which suits length comparisons as long as the limit is squared too:
    // (3, 4, 0) gives 25, to be held against 5 x 5.
    constexpr double SizeSquared() const { return X * X + Y * Y + Z * Z; }
    double Size2D() const { return std::sqrt(X * X + Y * Y); }
    static double Distance(const FVector& A, const FVector& B) { return (B - A).Size(); }
    static constexpr double DistSquared(const FVector& A, const FVector& B) { return (B - A).SizeSquared(); }

    // Unit vector in this direction; the zero vector when the squared size is below Tolerance.
    FVector GetSafeNormal(double Tolerance = 1e-8) const;
    // Normalises in place; false (and unchanged) when the squared size is below Tolerance.
    bool Normalize(double Tolerance = 1e-8);

    // Every component within Tolerance of 0 / of V's.
    bool IsNearlyZero(double Tolerance = 1e-4) const;
    // Tests each axis on its own, not the distance: at the default tolerance two points about
    // 1.7e-4 apart along the diagonal can still count as equal.
    bool Equals(const FVector& V, double Tolerance = 1e-4) const;
    constexpr bool IsZero() const { return X == 0.0 && Y == 0.0 && Z == 0.0; }

    FVector GetAbs() const { return {std::fabs(X), std::fabs(Y), std::fabs(Z)}; }
    // fmin and fmax return the other operand when one is NaN, so a NaN component gives way to the
    // number on the other side.
    FVector ComponentMin(const FVector& V) const { return {std::fmin(X, V.X), std::fmin(Y, V.Y), std::fmin(Z, V.Z)}; }
    FVector ComponentMax(const FVector& V) const { return {std::fmax(X, V.X), std::fmax(Y, V.Y), std::fmax(Z, V.Z)}; }

    // This vector turned by AngleDeg degrees about the unit vector Axis (right-hand rule on the
    // components: +90 about Z takes X to Y).
    FVector RotateAngleAxis(double AngleDeg, const FVector& Axis) const;
    // The rotator that points X along this direction (pitch and yaw, roll 0).
    FRotator Rotation() const;
};

// Being inline, these constants can sit in a header included by many source files and still be one
// object each.
inline constexpr FVector FVector::ZeroVector{0.0, 0.0, 0.0};
inline constexpr FVector FVector::OneVector{1.0, 1.0, 1.0};
inline constexpr FVector FVector::ForwardVector{1.0, 0.0, 0.0};
inline constexpr FVector FVector::RightVector{0.0, 1.0, 0.0};
inline constexpr FVector FVector::UpVector{0.0, 0.0, 1.0};

// Allows 2.0 * V as well as V * 2.0; a member operator can only have the vector on the left.
constexpr FVector operator*(double S, const FVector& V) { return V * S; }

// Follows FVector's conventions in two dimensions, without a conversion between the two types.
struct FVector2D {
    double X = 0.0, Y = 0.0;

    constexpr FVector2D() = default;
    constexpr explicit FVector2D(double InF) : X(InF), Y(InF) {}
    constexpr FVector2D(double InX, double InY) : X(InX), Y(InY) {}

    static const FVector2D ZeroVector;
    static const FVector2D UnitVector;  // (1, 1)

    constexpr FVector2D operator+(const FVector2D& V) const { return {X + V.X, Y + V.Y}; }
    constexpr FVector2D operator-(const FVector2D& V) const { return {X - V.X, Y - V.Y}; }
    constexpr FVector2D operator*(const FVector2D& V) const { return {X * V.X, Y * V.Y}; }
    constexpr FVector2D operator/(const FVector2D& V) const { return {X / V.X, Y / V.Y}; }
    constexpr FVector2D operator*(double S) const { return {X * S, Y * S}; }
    constexpr FVector2D operator/(double S) const { return {X / S, Y / S}; }
    constexpr FVector2D operator-() const { return {-X, -Y}; }
    FVector2D& operator+=(const FVector2D& V) { X += V.X; Y += V.Y; return *this; }
    FVector2D& operator-=(const FVector2D& V) { X -= V.X; Y -= V.Y; return *this; }
    FVector2D& operator*=(double S) { X *= S; Y *= S; return *this; }
    constexpr bool operator==(const FVector2D& V) const { return X == V.X && Y == V.Y; }
    constexpr bool operator!=(const FVector2D& V) const { return !(*this == V); }

    // Called by name, as this type has no | operator.
    static constexpr double DotProduct(const FVector2D& A, const FVector2D& B) { return A.X * B.X + A.Y * B.Y; }
    double Size() const { return std::sqrt(SizeSquared()); }
    constexpr double SizeSquared() const { return X * X + Y * Y; }
    static double Distance(const FVector2D& A, const FVector2D& B) { return (B - A).Size(); }
    FVector2D GetSafeNormal(double Tolerance = 1e-8) const;
    // A NaN in either vector makes the result false, since comparisons with NaN fail.
    bool Equals(const FVector2D& V, double Tolerance = 1e-4) const {
        return std::fabs(X - V.X) <= Tolerance && std::fabs(Y - V.Y) <= Tolerance;
    }
};

inline constexpr FVector2D FVector2D::ZeroVector{0.0, 0.0};
inline constexpr FVector2D FVector2D::UnitVector{1.0, 1.0};

constexpr FVector2D operator*(double S, const FVector2D& V) { return V * S; }
