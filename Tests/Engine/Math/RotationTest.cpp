#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"

namespace {

struct FAxisCase {
    const char* Name;
    FRotator Rotation;
    FVector Input;
    FVector Expected;
};

} // namespace

// Each single axis turns the way the scene layouts rely on.
TEST(RotatorTest, SingleAxisTurnsFollowTheEngineSigns) {
    const FAxisCase Cases[] = {
        {"yaw 90 takes X to Y", {0, 90, 0}, {1, 0, 0}, {0, 1, 0}},
        {"yaw -90 takes X to -Y", {0, -90, 0}, {1, 0, 0}, {0, -1, 0}},
        {"pitch 90 takes X to Z", {90, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"pitch 90 takes Z to -X", {90, 0, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"roll 90 takes Y to -Z", {0, 0, 90}, {0, 1, 0}, {0, 0, -1}},
        {"roll 90 takes Z to Y", {0, 0, 90}, {0, 0, 1}, {0, 1, 0}},
        {"yaw 180 takes (1,2,3) to (-1,-2,3)", {0, 180, 0}, {1, 2, 3}, {-1, -2, 3}},
    };
    for (const FAxisCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_TRUE(VecNear(Case.Rotation.RotateVector(Case.Input), Case.Expected, 1e-12));
        EXPECT_TRUE(VecNear(Case.Rotation.UnrotateVector(Case.Expected), Case.Input, 1e-12));
    }
}

// A rotator applies roll first, then pitch, then yaw; its quaternion has the engine's figures.
TEST(RotatorTest, ComposedRotatorMatchesKnownQuaternionAndAxisOrder) {
    const FRotator R(30, 45, 60);
    const FQuat Q = R.Quaternion();
    EXPECT_NEAR(Q.X, -0.3604234056503559, 1e-12);
    EXPECT_NEAR(Q.Y, -0.39190383732911993, 1e-12);
    EXPECT_NEAR(Q.Z, 0.20056212114657512, 1e-12);
    EXPECT_NEAR(Q.W, 0.8223631719059993, 1e-12);

    const FQuat Composed = FRotator(0, 45, 0).Quaternion() * FRotator(30, 0, 0).Quaternion() * FRotator(0, 0, 60).Quaternion();
    EXPECT_TRUE(SameRotation(Q, Composed));

    // The forward direction is (cos P cos Y, cos P sin Y, sin P).
    const double P = FMath::DegreesToRadians(30), Y = FMath::DegreesToRadians(45);
    const FVector Forward(std::cos(P) * std::cos(Y), std::cos(P) * std::sin(Y), std::sin(P));
    EXPECT_TRUE(VecNear(R.Vector(), Forward, 1e-12));
    EXPECT_TRUE(VecNear(Q.GetAxisX(), Forward, 1e-12));

    const FRotator Back = Q.Rotator();
    EXPECT_NEAR(Back.Pitch, 30, 1e-9);
    EXPECT_NEAR(Back.Yaw, 45, 1e-9);
    EXPECT_NEAR(Back.Roll, 60, 1e-9);
}

TEST(RotatorTest, QuaternionRoundTripsAwayFromTheGimbal) {
    for (double Pitch = -85; Pitch <= 85; Pitch += 17) {
        for (double Yaw = -175; Yaw <= 180; Yaw += 35) {
            for (double Roll = -170; Roll <= 180; Roll += 50) {
                const FRotator R(Pitch, Yaw, Roll);
                const FRotator Back = R.Quaternion().Rotator();
                EXPECT_TRUE(Back.Equals(R, 1e-7)) << testing::PrintToString(R) << " came back as "
                                                  << testing::PrintToString(Back);
            }
        }
    }
}

// At pitch +-90 only yaw -+ roll is defined; the rotator that comes back must be the same rotation.
TEST(RotatorTest, GimbalCaseKeepsTheRotation) {
    const FRotator Cases[] = {{90, 0, 0}, {90, 45, 0}, {90, 30, 70}, {-90, 0, 0}, {-90, -120, 35}, {90, 180, -180}};
    for (const FRotator& R : Cases) {
        SCOPED_TRACE(testing::PrintToString(R));
        const FQuat Q = R.Quaternion();
        const FRotator Back = Q.Rotator();
        EXPECT_EQ(Back.Pitch, R.Pitch > 0 ? 90.0 : -90.0);
        EXPECT_TRUE(std::isfinite(Back.Yaw) && std::isfinite(Back.Roll));
        EXPECT_TRUE(SameRotation(Back.Quaternion(), Q, 1e-6));
    }
}

TEST(RotatorTest, WholeTurnsGiveTheSameQuaternion) {
    // Whole turns are removed before the half angles, so 720 gives +identity, not -identity.
    EXPECT_TRUE(FRotator(0, 720, 0).Quaternion().Equals(FQuat::Identity, 1e-12));
    EXPECT_GT(FRotator(0, 720, 0).Quaternion().W, 0.0);
    EXPECT_TRUE(FRotator(390, -330, 420).Quaternion().Equals(FRotator(30, 30, 60).Quaternion(), 1e-12));
}

TEST(RotatorTest, AxisNormalisationAndClamp) {
    struct FCase {
        double In, Clamped, Normalized;
    };
    const FCase Cases[] = {
        {0, 0, 0},       {180, 180, 180},  {-180, 180, 180}, {190, 190, -170}, {-190, 170, 170},
        {360, 0, 0},     {720.5, 0.5, 0.5}, {-1e-17, 0, 0},  {-90, 270, -90},  {540, 180, 180},
    };
    for (const FCase& Case : Cases) {
        SCOPED_TRACE(Case.In);
        EXPECT_NEAR(FRotator::ClampAxis(Case.In), Case.Clamped, 1e-9);
        EXPECT_NEAR(FRotator::NormalizeAxis(Case.In), Case.Normalized, 1e-9);
        EXPECT_LT(FRotator::ClampAxis(Case.In), 360.0);
        EXPECT_GT(FRotator::NormalizeAxis(Case.In), -180.0);
    }
    const FRotator R = FRotator(370, -200, 900).GetNormalized();
    EXPECT_NEAR(R.Pitch, 10, 1e-9);
    EXPECT_NEAR(R.Yaw, 160, 1e-9);
    EXPECT_NEAR(R.Roll, 180, 1e-9);
    const FRotator C = FRotator(-10, 370, -360).Clamp();
    EXPECT_NEAR(C.Pitch, 350, 1e-9);
    EXPECT_NEAR(C.Yaw, 10, 1e-9);
    EXPECT_NEAR(C.Roll, 0, 1e-9);
}

TEST(RotatorTest, EqualsComparesAcrossTheWrap) {
    EXPECT_TRUE(FRotator(0, 179.8, 0).Equals(FRotator(0, -179.9, 0), 0.5));
    EXPECT_TRUE(FRotator(0, 359.9, 0).Equals(FRotator(0, 0.2, 0), 0.5));
    EXPECT_FALSE(FRotator(0, 10, 0).Equals(FRotator(0, 10.6, 0), 0.5));
    EXPECT_FALSE(FRotator(0.6, 0, 0).Equals(FRotator::ZeroRotator, 0.5));
    EXPECT_TRUE(FRotator(0, 0, 360).IsNearlyZero());
}

// Q1 * Q2 applies Q2 first.
TEST(QuatTest, ProductAppliesTheRightFactorFirst) {
    const FQuat Yaw90(FVector::UpVector, FMath::Pi / 2);
    const FQuat Pitch90 = FRotator(90, 0, 0).Quaternion();
    // Pitch first takes X up to Z, which yaw leaves alone; yaw first takes X to Y, which pitch leaves alone.
    EXPECT_TRUE(VecNear((Yaw90 * Pitch90).RotateVector({1, 0, 0}), {0, 0, 1}, 1e-12));
    EXPECT_TRUE(VecNear((Pitch90 * Yaw90).RotateVector({1, 0, 0}), {0, 1, 0}, 1e-12));
    const FVector V(0.3, -2, 5);
    EXPECT_TRUE(VecNear((Yaw90 * Pitch90).RotateVector(V), Yaw90.RotateVector(Pitch90.RotateVector(V)), 1e-12));
}

TEST(QuatTest, AxisAngleFollowsTheRightHandRuleOnComponents) {
    struct FCase {
        FVector Axis;
        double Degrees;
        FVector In, Out;
    };
    const FCase Cases[] = {
        {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
        {{0, 1, 0}, 90, {1, 0, 0}, {0, 0, -1}},
    };
    for (const FCase& Case : Cases) {
        const FQuat Q(Case.Axis, FMath::DegreesToRadians(Case.Degrees));
        EXPECT_TRUE(VecNear(Q.RotateVector(Case.In), Case.Out, 1e-12));
        EXPECT_TRUE(VecNear(Case.In.RotateAngleAxis(Case.Degrees, Case.Axis), Case.Out, 1e-12));
    }
    // Pitch is a turn about -Y and roll a turn about -X.
    EXPECT_TRUE(SameRotation(FRotator(25, 0, 0).Quaternion(), FQuat({0, -1, 0}, FMath::DegreesToRadians(25))));
    EXPECT_TRUE(SameRotation(FRotator(0, 0, 25).Quaternion(), FQuat({-1, 0, 0}, FMath::DegreesToRadians(25))));
}

TEST(QuatTest, InverseUndoesAndUnrotateMatches) {
    const FQuat Q = FRotator(12, -77, 140).Quaternion();
    const FVector V(10, -20, 30);
    EXPECT_TRUE(VecNear(Q.Inverse().RotateVector(Q.RotateVector(V)), V, 1e-9));
    EXPECT_TRUE(VecNear(Q.UnrotateVector(Q.RotateVector(V)), V, 1e-9));
    EXPECT_TRUE((Q * Q.Inverse()).Equals(FQuat::Identity, 1e-12));
}

TEST(QuatTest, NormalizeGuardsDegenerateQuaternions) {
    EXPECT_TRUE(FQuat(0, 0, 0, 0).GetNormalized().Equals(FQuat::Identity, 0));
    EXPECT_TRUE(FQuat(NAN, 0, 0, 1).GetNormalized().Equals(FQuat::Identity, 0));
    const FQuat Q = FQuat(0, 0, 3, 4).GetNormalized();
    EXPECT_NEAR(Q.Z, 0.6, 1e-12);
    EXPECT_NEAR(Q.W, 0.8, 1e-12);
}

TEST(QuatTest, SlerpEndsMidpointAndShortestPath) {
    const FQuat A = FRotator(0, 10, 0).Quaternion();
    const FQuat B = FRotator(0, 100, 0).Quaternion();
    EXPECT_TRUE(SameRotation(FQuat::Slerp(A, B, 0), A));
    EXPECT_TRUE(SameRotation(FQuat::Slerp(A, B, 1), B));
    EXPECT_NEAR(FQuat::Slerp(A, B, 0.5).Rotator().Yaw, 55, 1e-9);
    // -B is the same rotation; the blend must still take the short way.
    const FQuat NegB(-B.X, -B.Y, -B.Z, -B.W);
    EXPECT_NEAR(FQuat::Slerp(A, NegB, 0.5).Rotator().Yaw, 55, 1e-9);
    // Across the wrap: 170 to -170 passes 180, not 0.
    const FQuat Mid = FQuat::Slerp(FRotator(0, 170, 0).Quaternion(), FRotator(0, -170, 0).Quaternion(), 0.5);
    EXPECT_NEAR(std::fabs(Mid.Rotator().Yaw), 180, 1e-9);
    // Nearly equal inputs do not divide by a zero sine.
    const FQuat Near = FQuat::Slerp(A, A, 0.3);
    EXPECT_TRUE(SameRotation(Near, A));
    EXPECT_NEAR(Near.Size(), 1.0, 1e-12);
}

TEST(QuatTest, MakeFromAxesRecoversRotations) {
    for (const FRotator& R : {FRotator(0, 0, 0), FRotator(30, 45, 60), FRotator(-80, 170, -20), FRotator(0, 180, 0),
                              FRotator(179, 0, 0), FRotator(0, 0, 180), FRotator(90, 0, 0)}) {
        SCOPED_TRACE(testing::PrintToString(R));
        const FQuat Q = R.Quaternion();
        EXPECT_TRUE(SameRotation(FQuat::MakeFromAxes(Q.GetAxisX(), Q.GetAxisY(), Q.GetAxisZ()), Q, 1e-12));
    }
    EXPECT_TRUE(FQuat::MakeFromAxes(FVector::ZeroVector, FVector::RightVector, FVector::UpVector).Equals(FQuat::Identity, 0));
}

// A facing rotation for direction (0,0,1) with up hint (0,1,0) is the matrix whose rows are
// X = Z x Y', Y = -Y', Z: its Y axis ends up at (0,-1,0).
TEST(QuatTest, FacingMatrixForUpDirectionHasYAxisDown) {
    const FVector Z(0, 0, 1), YPrime(0, 1, 0);
    const FQuat Q = FQuat::MakeFromAxes(Z ^ YPrime, -YPrime, Z);
    EXPECT_TRUE(VecNear(Q.GetAxisX(), {-1, 0, 0}, 1e-12));
    EXPECT_TRUE(VecNear(Q.GetAxisY(), {0, -1, 0}, 1e-12));
    EXPECT_TRUE(VecNear(Q.GetAxisZ(), {0, 0, 1}, 1e-12));
}

TEST(QuatTest, MakeFromXUsesTheEngineUpHints) {
    // Straight up: the up hint becomes X, so Y = X x up = (0,-1,0) and Z = (1,0,0).
    const FQuat Up = FQuat::MakeFromX({0, 0, 1});
    EXPECT_TRUE(VecNear(Up.GetAxisX(), {0, 0, 1}, 1e-12));
    EXPECT_TRUE(VecNear(Up.GetAxisY(), {0, -1, 0}, 1e-12));
    EXPECT_TRUE(VecNear(Up.GetAxisZ(), {1, 0, 0}, 1e-12));

    // A level direction keeps Z up and has no roll.
    const FQuat Level = FQuat::MakeFromX({0, 5, 0});
    EXPECT_TRUE(VecNear(Level.GetAxisX(), {0, 1, 0}, 1e-12));
    EXPECT_TRUE(VecNear(Level.GetAxisZ(), {0, 0, 1}, 1e-12));
    EXPECT_TRUE(Level.Rotator().Equals(FRotator(0, 90, 0), 1e-9));

    // Just inside the 0.9999 band still uses the vertical hint; beyond it switches to X.
    const FVector Steep = FVector(0.02, 0, 1).GetSafeNormal();
    ASSERT_LT(Steep.Z, 0.9999);
    EXPECT_NEAR(FQuat::MakeFromX(Steep).GetAxisY().Y, 1.0, 1e-9);
    const FVector Steeper = FVector(0.001, 0, -1).GetSafeNormal();
    EXPECT_TRUE(VecNear(FQuat::MakeFromX(Steeper).GetAxisY(), FVector(0, 1, 0), 1e-9));

    // Every result is a proper rotation with X along the direction.
    for (const FVector& D : {FVector(1, 2, 3), FVector(-4, 0.5, -2), FVector(0, 0, -7)}) {
        const FQuat Q = FQuat::MakeFromX(D);
        EXPECT_TRUE(VecNear(Q.GetAxisX(), D.GetSafeNormal(), 1e-12));
        EXPECT_NEAR(Q.Size(), 1.0, 1e-12);
    }
    EXPECT_TRUE(FQuat::MakeFromX(FVector::ZeroVector).Equals(FQuat::Identity, 0));
}

TEST(QuatTest, MakeFromXZKeepsXExactAndZNearTheHint) {
    const FQuat Q = FQuat::MakeFromXZ({1, 0, 0}, {0, 1, 1});
    EXPECT_TRUE(VecNear(Q.GetAxisX(), {1, 0, 0}, 1e-12));
    EXPECT_TRUE(VecNear(Q.GetAxisZ(), FVector(0, 1, 1).GetSafeNormal(), 1e-12));
    // A hint along X falls back to a valid frame instead of a zero axis.
    const FQuat Parallel = FQuat::MakeFromXZ({0, 0, 2}, {0, 0, 1});
    EXPECT_TRUE(VecNear(Parallel.GetAxisX(), {0, 0, 1}, 1e-12));
    EXPECT_NEAR(Parallel.Size(), 1.0, 1e-12);
}

TEST(VectorTest, DirectionToRotatorAndBack) {
    struct FCase {
        FVector Dir;
        double Pitch, Yaw;
    };
    const FCase Cases[] = {{{1, 0, 0}, 0, 0}, {{0, 1, 0}, 0, 90}, {{-1, 0, 0}, 0, 180}, {{0, 0, 1}, 90, 0},
                           {{1, 1, 0}, 0, 45}, {{1, 0, -1}, -45, 0}};
    for (const FCase& Case : Cases) {
        const FRotator R = Case.Dir.Rotation();
        EXPECT_NEAR(R.Pitch, Case.Pitch, 1e-9);
        EXPECT_NEAR(R.Yaw, Case.Yaw, 1e-9);
        EXPECT_EQ(R.Roll, 0);
        EXPECT_TRUE(VecNear(R.Vector(), Case.Dir.GetSafeNormal(), 1e-12));
    }
}
