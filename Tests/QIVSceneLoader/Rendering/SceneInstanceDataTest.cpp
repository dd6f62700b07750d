// Drive tiling, instance and brightness writes, facing rotations and option blends.
#include "SceneFixture.h"

#include "Rendering/QivSceneMath.h"

#include <cmath>

namespace {

using QivTest::Near;
using QivTest::SceneActorTest;

std::vector<FTransform> Row(int32_t Count, double Step = 10)
{
    std::vector<FTransform> List;
    for (int32_t I = 0; I < Count; ++I)
        List.emplace_back(FQuat::Identity, FVector(I * Step, 0, 0), FVector(1, 2, 3));
    return List;
}

TEST_F(SceneActorTest, AnUnchangedListDoesNotTouchTheComponent)
{
    UInstancedStaticMeshComponent* C = Actor->NeonISM;
    Actor->SetInstanceTransforms(C, Row(3));
    ASSERT_EQ(C->GetInstanceCount(), 3);
    const uint64_t Revision = C->GetRevision();
    Actor->SetInstanceTransforms(C, Row(3));
    EXPECT_EQ(C->GetRevision(), Revision);

    // Same length, other content: updated in place.
    Actor->SetInstanceTransforms(C, Row(3, 20));
    EXPECT_NE(C->GetRevision(), Revision);
    EXPECT_EQ(C->GetInstanceTransforms()[2].GetTranslation().X, 40);

    // Another length rebuilds; an empty list empties.
    Actor->SetInstanceTransforms(C, Row(5));
    EXPECT_EQ(C->GetInstanceCount(), 5);
    Actor->SetInstanceTransforms(C, {});
    EXPECT_EQ(C->GetInstanceCount(), 0);
    Actor->SetInstanceTransforms(nullptr, Row(2));   // ignored
}

TEST_F(SceneActorTest, AListChangedBehindTheChecksumIsStillWritten)
{
    // Instances changed by someone else: the count differs, so the list goes in again.
    UInstancedStaticMeshComponent* C = Actor->ScreenISM;
    Actor->SetInstanceTransforms(C, Row(2));
    C->AddInstance(FTransform::Identity);
    Actor->SetInstanceTransforms(C, Row(2));
    EXPECT_EQ(C->GetInstanceCount(), 2);
}

TEST_F(SceneActorTest, BrightnessRepeatsDefaultsToOneAndSkipsTinyChanges)
{
    UInstancedStaticMeshComponent* C = Actor->NeonISM;
    Actor->SetInstanceTransformsAndData(C, Row(5), {0.2f, 0.7f});
    ASSERT_EQ(C->GetNumCustomDataFloats(), 1);
    const float Expected[] = {0.2f, 0.7f, 0.2f, 0.7f, 0.2f};
    for (int32_t I = 0; I < 5; ++I)
        EXPECT_FLOAT_EQ(C->GetCustomDataValue(I, 0), Expected[I]) << I;

    const uint64_t Revision = C->GetRevision();
    Actor->SetInstanceTransformsAndData(C, Row(5), {0.203f, 0.697f});
    EXPECT_EQ(C->GetRevision(), Revision);
    EXPECT_FLOAT_EQ(C->GetCustomDataValue(0, 0), 0.2f);

    Actor->SetInstanceTransformsAndData(C, Row(5), {});
    for (int32_t I = 0; I < 5; ++I)
        EXPECT_EQ(C->GetCustomDataValue(I, 0), 1.f);
}

TEST_F(SceneActorTest, DriveTilingCopyCountsFollowTheSpanAndTheLimit)
{
    struct FCase {
        float Lo, Hi;
        int32_t MaxCopies;
        FVector Direction;
        size_t Copies;
    };
    const FCase Cases[] = {
        {0, 140, 40, {1, 0, 0}, 27},   // L = 200: 1 + ceil(10400 / 400)
        {0, 140, 10, {1, 0, 0}, 10},   // capped
        {0, 140, 1, {1, 0, 0}, 2},     // never fewer than two
        {0, 20, 60, {1, 0, 0}, 39},    // a span of 20 counts as 80: L = 140, 1 + ceil(37.14)
        {0, 140, 40, {0, 1, 0}, 19},   // across X: 1 + ceil(7200 / 400)
    };
    for (const FCase& C : Cases) {
        std::vector<FTransform> List = Row(2);
        std::vector<float> Factors;
        Actor->DriveTiling(List, C.Lo, C.Hi, 1.f, C.MaxCopies, C.Direction, FVector::ZeroVector, Factors);
        EXPECT_EQ(Factors.size(), C.Copies) << C.Hi << " " << C.MaxCopies;
        EXPECT_EQ(List.size(), C.Copies * 2);
    }

    std::vector<FTransform> Empty;
    std::vector<float> Factors{1.f};
    Actor->DriveTiling(Empty, 0, 100, 1, 8, {1, 0, 0}, FVector::ZeroVector, Factors);
    EXPECT_TRUE(Empty.empty());
    EXPECT_TRUE(Factors.empty());
}

TEST_F(SceneActorTest, DriveTilingFadesCopiesAtTheFarEndOfTheWindow)
{
    // Span 140 along X with 27 copies: L = 200, V = 5400, window from -250 to 5150 around the
    // camera at the origin. Content centre 70 keeps copy i at -250 + M with M = i L + 320 (mod V).
    std::vector<FTransform> List = {FTransform(FQuat::Identity, FVector(70, 5, 0), FVector(1, 1, 1))};
    std::vector<float> Factors;
    Actor->DriveTiling(List, 0, 140, 1.f, 27, {1, 0, 0}, FVector::ZeroVector, Factors);
    ASSERT_EQ(Factors.size(), 27u);
    const double V = 5400, L = 200, A = -250, Share = 0.05;   // 0.8 L / V is below the least share
    for (size_t I = 0; I < Factors.size(); ++I) {
        const double M = std::fmod(I * L + 320, V);
        const double O = std::clamp((1 - M / V) / Share, 0.0, 1.0);
        EXPECT_NEAR(Factors[I], O * O * (3 - 2 * O), 1e-6) << I;
        EXPECT_TRUE(Near(List[I].GetTranslation(), {A + M, 5, 0}, 1e-6)) << I;
        EXPECT_GE(List[I].GetScale3D().X, 0.001);
        EXPECT_NEAR(List[I].GetScale3D().X, std::max(std::sqrt(double(Factors[I])), 0.001), 1e-6);
    }
    EXPECT_FLOAT_EQ(Factors[0], 1.f);     // in the middle

    // Driving on moves every copy toward the window start.
    Actor->DriveDistance = 50;
    std::vector<FTransform> Moved = {FTransform(FQuat::Identity, FVector(70, 5, 0), FVector(1, 1, 1))};
    Actor->DriveTiling(Moved, 0, 140, 1.f, 27, {1, 0, 0}, FVector::ZeroVector, Factors);
    EXPECT_NEAR(Moved[0].GetTranslation().X, List[0].GetTranslation().X - 50, 1e-6);

    // Copy 0 just wrapped to the far end (M = 5399.9): faded out, its scale floored.
    Actor->DriveDistance = 320.1;
    std::vector<FTransform> Far = {FTransform(FQuat::Identity, FVector(70, 5, 0), FVector(1, 1, 1))};
    Actor->DriveTiling(Far, 0, 140, 1.f, 27, {1, 0, 0}, FVector::ZeroVector, Factors);
    EXPECT_LT(Factors[0], 1e-6f);
    EXPECT_DOUBLE_EQ(Far[0].GetScale3D().X, 0.001);
    EXPECT_NEAR(Far[0].GetTranslation().X, 5149.9, 1e-6);
}

TEST(SceneInstanceData, CustomDataIsStretchedOverTheCopies)
{
    std::vector<float> Data{0.5f};
    ARezIvirActor::ScaleCustomDataPerInstance(Data, 2, {1.f, 0.25f});
    EXPECT_EQ(Data, (std::vector<float>{0.5f, 1.f, 0.125f, 0.25f}));   // a missing entry counts as 1
    ARezIvirActor::ScaleCustomDataPerInstance(Data, 2, {});
    EXPECT_TRUE(Data.empty());
}

TEST(SceneInstanceData, FacingRotationPointsTheNormalWithUpAlongMinusY)
{
    const FQuat Q = MakeFacingRotation({0, 0, 1}, {0, 1, 0});
    EXPECT_TRUE(Near(Q.GetAxisY(), {0, -1, 0}, 1e-9));
    EXPECT_TRUE(Near(Q.GetAxisZ(), {0, 0, 1}, 1e-9));

    const FQuat Parallel = MakeFacingRotation({0, 0, 2}, {0, 0, 1});   // up hint replaced by X
    EXPECT_TRUE(Near(Parallel.GetAxisY(), {-1, 0, 0}, 1e-9));
    EXPECT_TRUE(Near(Parallel.GetAxisZ(), {0, 0, 1}, 1e-9));

    const FQuat Zero = MakeFacingRotation({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(Zero, FQuat::Identity);
    EXPECT_EQ(MakeFacingRotation({NAN, 0, 0}, {0, 0, 1}), FQuat::Identity);
}

TEST(SceneInstanceData, OptionBlendEasesBetweenTheRoundedOptions)
{
    FMotionOp Op;
    Op.Values = {{0, 0, 0, 9}, {100, -100, 10, 9}, {7, 7, 7, 7}};
    FSceneControl Control;
    Control.FromValue = 0.4f;   // option 0
    Control.Value = 0.5f;       // option 1 (halves go up)
    struct FCase {
        float Progress;
        double Share;
    };
    for (const FCase& C : {FCase{0.25f, 0.125}, FCase{0.75f, 0.875}, FCase{0.f, 0.0}, FCase{1.f, 1.0}, FCase{3.f, 1.0}}) {
        Control.TransitionProgress = C.Progress;
        EXPECT_TRUE(Near(ARezIvirActor::BlendOptionValues(Op, Control), FVector(100, -100, 10) * C.Share, 1e-6))
            << C.Progress;
    }
    Control.Value = 40.f;   // clamped to the last option
    Control.TransitionProgress = 1.f;
    EXPECT_TRUE(Near(ARezIvirActor::BlendOptionValues(Op, Control), {7, 7, 7}));

    Op.Values.clear();
    EXPECT_TRUE(Near(ARezIvirActor::BlendOptionValues(Op, Control), {0, 0, 0}));
}

} // namespace
