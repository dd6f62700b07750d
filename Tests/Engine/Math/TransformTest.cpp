#include <gtest/gtest.h>

#include "MathTestUtil.h"

namespace {

// A child with non-uniform scale, a quarter yaw and an offset, under a parent with uniform scale,
// a quarter pitch and a lift.
struct TransformChain : testing::Test {
    const FTransform Child{FRotator(0, 90, 0), FVector(100, 0, 0), FVector(2, 1, 1)};
    const FTransform Parent{FRotator(90, 0, 0), FVector(0, 0, 50), FVector(3)};
};

} // namespace

TEST_F(TransformChain, ProductAppliesTheLeftTransformFirst) {
    // (1,0,0): scaled to (2,0,0), yawed to (0,2,0), moved to (100,2,0); then scaled by 3,
    // pitched (X to Z, Z to -X) to (0,6,300) and lifted to (0,6,350).
    EXPECT_TRUE(VecNear(Child.TransformPosition({1, 0, 0}), {100, 2, 0}, 1e-12));
    const FTransform World = Child * Parent;
    EXPECT_TRUE(VecNear(World.TransformPosition({1, 0, 0}), {0, 6, 350}, 1e-12));
    EXPECT_TRUE(VecNear(World.GetScale3D(), {6, 3, 3}, 0));
    for (const FVector& P : {FVector(0, 0, 0), FVector(1, 1, 1), FVector(-3, 7, 2)}) {
        EXPECT_TRUE(VecNear(World.TransformPosition(P), Parent.TransformPosition(Child.TransformPosition(P)), 1e-9));
    }
    // The other order is a different transform.
    EXPECT_FALSE((Parent * Child).TransformPosition({1, 0, 0}).Equals({0, 6, 350}));
    // Vectors skip the translation.
    EXPECT_TRUE(VecNear(World.TransformVector({1, 0, 0}), {0, 6, 0}, 1e-12));
}

TEST_F(TransformChain, InverseMappingsUndoNonUniformScale) {
    const FTransform World = Child * Parent;
    for (const FVector& P : {FVector(0, 0, 0), FVector(1, 1, 1), FVector(-3, 7, 2)}) {
        EXPECT_TRUE(VecNear(World.InverseTransformPosition(World.TransformPosition(P)), P, 1e-9));
        EXPECT_TRUE(VecNear(Child.InverseTransformVector(Child.TransformVector(P)), P, 1e-9));
    }
}

TEST_F(TransformChain, RelativeTransformRecoversTheChild) {
    const FTransform World = Child * Parent;
    const FTransform Relative = World.GetRelativeTransform(Parent);
    EXPECT_TRUE(Relative.Equals(Child, 1e-9));
    EXPECT_TRUE((Relative * Parent).Equals(World, 1e-9));
}

TEST(TransformTest, NonUniformParentScaleStretchesTheChildOffset) {
    const FTransform Child(FQuat::Identity, FVector(10, 10, 0));
    const FTransform Parent(FRotator(0, 90, 0), FVector::ZeroVector, FVector(2, 3, 1));
    // Offset scaled to (20,30,0), then yawed to (-30,20,0).
    EXPECT_TRUE(VecNear((Child * Parent).GetLocation(), {-30, 20, 0}, 1e-12));
    EXPECT_TRUE((Child * Parent).GetRelativeTransform(Parent).Equals(Child, 1e-9));
}

TEST(TransformTest, ZeroScaleAxisMapsBackToZeroNotInfinity) {
    const FTransform Flat(FQuat::Identity, FVector(5, 0, 0), FVector(1, 0, 2));
    const FVector Back = Flat.InverseTransformPosition({7, 9, 4});
    EXPECT_TRUE(VecNear(Back, {2, 0, 2}, 1e-12));
    const FTransform Relative = FTransform::Identity.GetRelativeTransform(Flat);
    EXPECT_TRUE(VecNear(Relative.GetScale3D(), {1, 0, 0.5}, 1e-12));
    EXPECT_TRUE(VecNear(Relative.GetLocation(), {-5, 0, 0}, 1e-12));
}
