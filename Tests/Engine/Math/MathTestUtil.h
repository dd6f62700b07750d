// Printing and tolerant comparisons of math types for the math tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "Engine/Math/Math.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the same
// namespace as the types. Without them a failure would show less readable output.
inline void PrintTo(const FVector& V, std::ostream* Os) { *Os << "(" << V.X << ", " << V.Y << ", " << V.Z << ")"; }
inline void PrintTo(const FRotator& R, std::ostream* Os) {
    *Os << "(P=" << R.Pitch << ", Y=" << R.Yaw << ", R=" << R.Roll << ")";
}
inline void PrintTo(const FQuat& Q, std::ostream* Os) {
    *Os << "(" << Q.X << ", " << Q.Y << ", " << Q.Z << ", " << Q.W << ")";
}
inline void PrintTo(const FLinearColor& C, std::ostream* Os) {
    *Os << "(" << C.R << ", " << C.G << ", " << C.B << ", " << C.A << ")";
}
// The casts are needed because a uint8_t is streamed as a character: 65 would appear as the letter
// A.
inline void PrintTo(const FColor& C, std::ostream* Os) {
    *Os << "(R=" << int(C.R) << ", G=" << int(C.G) << ", B=" << int(C.B) << ", A=" << int(C.A) << ")";
}

// Returns an AssertionResult instead of a bool, so EXPECT_TRUE can report both vectors and the
// tolerance.
inline testing::AssertionResult VecNear(const FVector& Actual, const FVector& Expected, double Tol = 1e-9) {
    if (Actual.Equals(Expected, Tol)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(Actual) << " is not within " << Tol << " of "
                                       << testing::PrintToString(Expected);
}

// Same rotation: both map the three unit axes to the same vectors.
inline testing::AssertionResult SameRotation(const FQuat& A, const FQuat& B, double Tol = 1e-9) {
    // A quaternion and its negation describe the same rotation, so comparing components would
    // reject equal rotations. Comparing the rotated axes accepts both.
    for (const FVector& Axis : {FVector::ForwardVector, FVector::RightVector, FVector::UpVector}) {
        if (!A.RotateVector(Axis).Equals(B.RotateVector(Axis), Tol)) {
            return testing::AssertionFailure() << testing::PrintToString(A) << " and " << testing::PrintToString(B)
                                               << " map " << testing::PrintToString(Axis) << " differently";
        }
    }
    return testing::AssertionSuccess();
}
