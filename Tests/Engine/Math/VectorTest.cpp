/*
 * Pins down the arithmetic of the 3D and 2D vector types. Products and distances are compared
 * exactly, because their inputs and results are small numbers that doubles hold without rounding.
 * Normalising and rotating use tolerances, except where a result must come back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"

TEST(VectorTest, CrossProductIsTheUsualFormula) {
    EXPECT_EQ(FVector::ForwardVector ^ FVector::RightVector, FVector::UpVector);
    EXPECT_EQ(FVector::RightVector ^ FVector::UpVector, FVector::ForwardVector);
    EXPECT_EQ(FVector::UpVector ^ FVector::ForwardVector, FVector::RightVector);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
    EXPECT_EQ(FVector(1, 2, 3) ^ FVector(4, 5, 6), FVector(-3, 6, -3));
    EXPECT_EQ(FVector(1, 2, 3) | FVector(4, -5, 6), 12.0);
    EXPECT_EQ(FVector::Distance({1, 2, 3}, {4, 6, 3}), 5.0);
    EXPECT_EQ(FVector(1, 2, 3) * FVector(2, 0.5, -1), FVector(2, 1, -3));
}

TEST(VectorTest, SafeNormalEdgeCases) {
    struct FCase {
        const char* Name;
        FVector In, Expected;
    };
    // The cutoff applies to the squared size: 1e-5 squares to 1e-10 and gives zero, while 2e-4
    // squares to 4e-8 and is normalised. NaN must also end as zero rather than spread.
    const FCase Cases[] = {
        {"zero", {0, 0, 0}, {0, 0, 0}},
        {"squared size below 1e-8", {1e-5, 0, 0}, {0, 0, 0}},
        {"just above", {2e-4, 0, 0}, {1, 0, 0}},
        {"3-4-5", {3, 4, 0}, {0.6, 0.8, 0}},
        {"NaN", {NAN, 1, 0}, {0, 0, 0}},
        {"negative", {0, 0, -9}, {0, 0, -1}},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_TRUE(VecNear(Case.In.GetSafeNormal(), Case.Expected, 1e-15));
    }
    // A vector of squared size exactly 1 comes back bit for bit.
    const FVector Unit(0.6, 0.8, 0);
    // The exact comparison below rests on this, so the test stops here if 0.36 + 0.64 does not
    // round to 1.
    ASSERT_EQ(Unit.SizeSquared(), 1.0);
    EXPECT_EQ(Unit.GetSafeNormal(), Unit);

    // Below the cutoff Normalize reports false and leaves the vector as it was, unlike
    // GetSafeNormal, which returns zero.
    FVector Tiny(1e-5, 0, 0);
    EXPECT_FALSE(Tiny.Normalize());
    EXPECT_EQ(Tiny, FVector(1e-5, 0, 0));
    FVector Long(0, 10, 0);
    EXPECT_TRUE(Long.Normalize());
    EXPECT_EQ(Long, FVector(0, 1, 0));
}

TEST(VectorTest, RotateAngleAxisMatchesTheQuaternion) {
    const FVector Axis = FVector(1, -2, 0.5).GetSafeNormal();
    const FVector V(3, 1, -4);
    for (double Angle : {-270.0, -33.0, 0.0, 15.0, 90.0, 200.0}) {
        SCOPED_TRACE(Angle);
        // RotateAngleAxis takes degrees and the quaternion radians; both need the unit axis made
        // above.
        EXPECT_TRUE(VecNear(V.RotateAngleAxis(Angle, Axis), FQuat(Axis, FMath::DegreesToRadians(Angle)).RotateVector(V), 1e-12));
    }
}

TEST(VectorTest, NearlyZeroAndEqualsArePerComponent) {
    // The tolerance is inclusive: a component equal to it still counts as zero.
    EXPECT_TRUE(FVector(0.0001, -0.0001, 0).IsNearlyZero(0.0001));
    EXPECT_FALSE(FVector(0.0002, 0, 0).IsNearlyZero(0.0001));
    EXPECT_TRUE(FVector(1, 2, 3).Equals({1.00005, 2, 2.99995}));
    EXPECT_FALSE(FVector(1, 2, 3).Equals({1, 2, 3.001}));
    EXPECT_FALSE(FVector(NAN, 0, 0).IsNearlyZero());
    EXPECT_EQ(FVector(1, 5, -3).ComponentMin({2, -1, -3}), FVector(1, -1, -3));
    EXPECT_EQ(FVector(1, 5, -3).ComponentMax({2, -1, -3}), FVector(2, 5, -3));
}

TEST(VectorTest, Vector2DBasics) {
    const FVector2D A(3, 4);
    EXPECT_EQ(A.Size(), 5.0);
    EXPECT_TRUE(A.GetSafeNormal().Equals({0.6, 0.8}, 1e-15));
    EXPECT_EQ(FVector2D(1e-5, 0).GetSafeNormal(), FVector2D::ZeroVector);
    EXPECT_EQ(FVector2D::DotProduct(A, {2, -1}), 2.0);
    EXPECT_EQ(A * 2 - FVector2D(1, 1), FVector2D(5, 7));
}
