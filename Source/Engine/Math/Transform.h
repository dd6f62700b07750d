// Engine/Math/Transform: FTransform, a rotation, a translation and a 3D scale.
//
// A point is scaled, then rotated, then moved. A * B applies A first, then B (so a child's
// world transform is Child * Parent). With non-uniform scale under rotation the product keeps
// no shear, as in the engine.
#pragma once

#include "Engine/Math/Rotation.h"
#include "Engine/Math/Vector.h"

class FTransform {
public:
    constexpr FTransform() = default;
    constexpr FTransform(const FQuat& InRotation, const FVector& InTranslation,
                         const FVector& InScale3D = FVector::OneVector)
        : Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D) {}
    FTransform(const FRotator& InRotation, const FVector& InTranslation,
               const FVector& InScale3D = FVector::OneVector)
        : Rotation(InRotation.Quaternion()), Translation(InTranslation), Scale3D(InScale3D) {}
    constexpr explicit FTransform(const FVector& InTranslation) : Translation(InTranslation) {}

    static const FTransform Identity;

    const FQuat& GetRotation() const { return Rotation; }
    FRotator Rotator() const { return Rotation.Rotator(); }
    const FVector& GetTranslation() const { return Translation; }
    const FVector& GetLocation() const { return Translation; }
    const FVector& GetScale3D() const { return Scale3D; }
    void SetRotation(const FQuat& InRotation) { Rotation = InRotation; }
    void SetTranslation(const FVector& InTranslation) { Translation = InTranslation; }
    void SetLocation(const FVector& InLocation) { Translation = InLocation; }
    void SetScale3D(const FVector& InScale3D) { Scale3D = InScale3D; }

    // This transform first, then Other.
    FTransform operator*(const FTransform& Other) const;

    FVector TransformPosition(const FVector& V) const { return Rotation.RotateVector(Scale3D * V) + Translation; }
    FVector TransformVector(const FVector& V) const { return Rotation.RotateVector(Scale3D * V); }
    FVector TransformVectorNoScale(const FVector& V) const { return Rotation.RotateVector(V); }
    // The inverse mappings; a zero scale component maps to 0 on that axis.
    FVector InverseTransformPosition(const FVector& V) const;
    FVector InverseTransformVector(const FVector& V) const;

    // The transform R with R * Other == this (this expressed in Other's space).
    FTransform GetRelativeTransform(const FTransform& Other) const;

    bool Equals(const FTransform& Other, double Tolerance = 1e-4) const;

private:
    FQuat Rotation = FQuat::Identity;
    FVector Translation = FVector::ZeroVector;
    FVector Scale3D = FVector::OneVector;
};

inline constexpr FTransform FTransform::Identity{};
