/*
 * Composes, inverts and compares transforms that scale, then rotate, then translate. The inverse
 * mappings undo those steps in the opposite order and share one reciprocal helper, which turns a
 * near-zero scale into 0 rather than a huge or infinite factor.
 */
#include "Engine/Math/Transform.h"

#include "Engine/Math/MathUtility.h"

namespace {

// 1 / S per component, 0 where the component is (nearly) 0.
FVector SafeScaleReciprocal(const FVector& S) {
    auto Inv = [](double C) { return std::fabs(C) <= FMath::SmallNumber ? 0.0 : 1.0 / C; };
    return {Inv(S.X), Inv(S.Y), Inv(S.Z)};
}

} // namespace

FTransform FTransform::operator*(const FTransform& Other) const {
    // Other maps this translation like a point: with scale 2, no turn and offset (1, 0, 0), a
    // translation of (3, 0, 0) becomes (7, 0, 0).
    return FTransform(Other.Rotation * Rotation, Other.Rotation.RotateVector(Other.Scale3D * Translation) + Other.Translation,
                      Scale3D * Other.Scale3D);
}

FVector FTransform::InverseTransformPosition(const FVector& V) const {
    return Rotation.UnrotateVector(V - Translation) * SafeScaleReciprocal(Scale3D);
}

FVector FTransform::InverseTransformVector(const FVector& V) const {
    return Rotation.UnrotateVector(V) * SafeScaleReciprocal(Scale3D);
}

FTransform FTransform::GetRelativeTransform(const FTransform& Other) const {
    const FVector InvScale = SafeScaleReciprocal(Other.Scale3D);
    // The conjugate inverts only a unit quaternion, so Other.Rotation must be normalised.
    const FQuat InvRotation = Other.Rotation.Inverse();
    return FTransform(InvRotation * Rotation, InvRotation.RotateVector(Translation - Other.Translation) * InvScale,
                      Scale3D * InvScale);
}

bool FTransform::Equals(const FTransform& Other, double Tolerance) const {
    return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance) &&
           Scale3D.Equals(Other.Scale3D, Tolerance);
}
