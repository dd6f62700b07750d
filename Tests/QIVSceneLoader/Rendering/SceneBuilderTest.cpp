// The scene instance builder: pools, tints, spin, travel, flicker, tiling and reflections.
#include "ActorFixture.h"
#include "SceneFixture.h"

#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using QivTest::MakeElement;
using QivTest::Near;
using QivTest::SceneActorTest;

// Adds up the three places where the builder puts instances: the shape and role pools, the tinted
// or textured components, and the mirrored copies. A slot may be null when nothing has needed its
// component yet, and then counts as zero.
int32_t TotalInstances(const ARezIvirActor& A)
{
    int32_t N = 0;
    for (auto* C : A.CustomISMs)
        N += C ? C->GetInstanceCount() : 0;
    for (const auto& [Key, C] : A.TintISMs)
        N += C ? C->GetInstanceCount() : 0;
    for (auto* C : A.ReflISMs)
        N += C ? C->GetInstanceCount() : 0;
    return N;
}

// Fixture for the scene builder tests. A test fills in a scene definition, registers it with
// UseScene, sets the actor's time, drive or effect fields and calls UpdateSceneInstances with the
// scene's index and a phase. It then reads the instances back from the pools, where custom data
// value 0 is the brightness of each one. UseScene stores a copy, so a later change has to be made
// in the actor's SceneDefinitions.
class SceneBuilderTest : public SceneActorTest {
protected:
    // Some tests read or change the actor's materials, so these have to exist before the first
    // update.
    SceneBuilderTest() { Actor->EnsureMaterialInstances(); }
};

TEST_F(SceneBuilderTest, ElementsGoToTheirShapeAndRolePoolScaledByTheSceneScale)
{
    FSceneDefinition Scene;
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {10, 20, 30}),
                      MakeElement(EElementShape::Plane, EElementRole::Screen, {0, 0, 5}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {-10, 0, 0})};
    Scene.Elements[1].Scale = {2, 2, 1};
    const int32_t Index = UseScene(Scene);
    // The scene scale multiplies positions and sizes alike: 10 becomes 14, and a size of 2 becomes
    // 2.8.
    Actor->ClampedCubeScale = 1.f;   // S = 1.4
    Actor->UpdateSceneInstances(Index, 0);

    const auto* Neon = PoolInstances(EElementShape::Cube, EElementRole::Neon);
    ASSERT_NE(Neon, nullptr);
    // Elements 0 and 2 share this pool and keep their order in the scene, although the screen
    // stands between them.
    ASSERT_EQ(Neon->size(), 2u);
    EXPECT_TRUE(Near((*Neon)[0].GetTranslation(), {14, 28, 42}));
    EXPECT_TRUE(Near((*Neon)[1].GetTranslation(), {-14, 0, 0}));
    const auto* Screens = PoolInstances(EElementShape::Plane, EElementRole::Screen);
    ASSERT_NE(Screens, nullptr);
    EXPECT_TRUE(Near((*Screens)[0].GetScale3D(), {2.8, 2.8, 1.4}));
    // Slot 7 is the pool of plane screens.
    EXPECT_EQ(Actor->CustomISMs[7]->GetCustomDataValue(0, 0), 1.f);

    Actor->bScreensOn = false;   // screens are never drawn then
    Actor->UpdateSceneInstances(Index, 0);
    // The component stays in its slot and only loses its instances.
    EXPECT_EQ(Actor->CustomISMs[7]->GetInstanceCount(), 0);
}

TEST_F(SceneBuilderTest, ABuiltInLayoutEmptiesEverySceneComponentAndComingBackKeepsTheSpin)
{
    FSceneDefinition Scene;
    // Ten degrees for each unit of phase, about the vertical axis.
    Scene.Groups[1].Spin = {0, 10, 0};
    Scene.Tints = {FLinearColor(1, 0, 0, 1)};
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {100, 0, 0}, 1),
                      MakeElement(EElementShape::Cube, EElementRole::Solid, {0, 50, 0}, 1)};
    // The tint sends this element to a component of its own, so the emptying below covers both
    // kinds of storage.
    Scene.Elements[1].TintIndex = 0;
    const int32_t Index = UseScene(Scene);
    Actor->FrameDeltaSeconds = 0.1f;
    Actor->UpdateSceneInstances(Index, 0.f);
    // The phase has grown by 0.5 since the first update, which turns the group by 0.5 x 10 = 5
    // degrees.
    Actor->UpdateSceneInstances(Index, 0.5f);
    EXPECT_EQ(TotalInstances(*Actor), 2);
    EXPECT_NEAR(Actor->GroupSpinAngles[1].Y, 5.0, 1e-9);

    // Index -1 stands for a layout without a scene definition.
    Actor->UpdateSceneInstances(-1, 0.7f);
    EXPECT_EQ(TotalInstances(*Actor), 0);
    ASSERT_EQ(Actor->TintISMs.size(), 1u);   // the component stays, empty

    // Back after a long pause: the phase step is capped at one unit.
    Actor->UpdateSceneInstances(Index, 9.f);
    // The phase is now far ahead, but only one unit counts: 5 + 1 x 10 = 15. Without the cap the
    // group would jump by many degrees on its return.
    EXPECT_NEAR(Actor->GroupSpinAngles[1].Y, 15.0, 1e-9);
    const auto* Neon = PoolInstances(EElementShape::Cube, EElementRole::Neon);
    ASSERT_EQ(Neon->size(), 1u);
    EXPECT_TRUE(Near((*Neon)[0].GetTranslation(), FVector(std::cos(FMath::DegreesToRadians(15)),
                                                          std::sin(FMath::DegreesToRadians(15)), 0) * 100.0));
}

TEST_F(SceneBuilderTest, ASpinThatStopsEasesBackToTheNearestFullTurn)
{
    FSceneDefinition Scene;
    // With a rate of zero the group has no turn of its own, so any angle left over is worked off
    // by easing.
    Scene.Groups[0].Spin = {0, 0, 0};
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {100, 0, 0}, 0)};
    const int32_t Index = UseScene(Scene);
    Actor->FrameDeltaSeconds = 0.1f;
    Actor->UpdateSceneInstances(Index, 0);
    // Sets angles as an earlier spin might have left them: one just short of a full turn, one just
    // past zero on the negative side.
    Actor->GroupSpinAngles[0] = {0, 350, -20};
    Actor->UpdateSceneInstances(Index, 0);
    // Ten degrees are missing to 360, and a quarter of that gives 352.5. Going to 0 instead would
    // unwind nearly a whole turn.
    EXPECT_NEAR(Actor->GroupSpinAngles[0].Y, 352.5, 1e-6);   // toward 360 by 25 %
    EXPECT_NEAR(Actor->GroupSpinAngles[0].Z, -15.0, 1e-6);   // toward 0
    // Each update leaves three quarters of the distance, so 200 of them bring it far below the
    // limit checked next.
    for (int I = 0; I < 200; ++I)
        Actor->UpdateSceneInstances(Index, 0);
    // The square is below 1e-8 when the angle is within 0.0001 degrees of the full turn.
    EXPECT_LT(FMath::Square(360.0 - Actor->GroupSpinAngles[0].Y), 1e-8);
    const double Settled = Actor->GroupSpinAngles[0].Y;
    Actor->UpdateSceneInstances(Index, 0);
    // Compared exactly: a settled angle must not creep on.
    EXPECT_EQ(Actor->GroupSpinAngles[0].Y, Settled);   // stopped
}

// A thumbnail must depend on the phase alone, so that taking it again gives the same picture. Spin
// is worked out directly from the phase and not added up over frames, and flicker and fading are
// left out.
TEST_F(SceneBuilderTest, WhileThumbnailsAreCapturedTheSamePhaseGivesTheSameInstances)
{
    FSceneDefinition Scene;
    Scene.Groups[0].Spin = {0, 30, 0};
    Scene.Groups[0].Travel = {1, 0, 0};
    Scene.Groups[0].Wrap = 800;
    Scene.Groups[0].TravelMin = -400;
    // The elements reach from 0 to 1443 along X, well over the wrap length of 800, so many of them
    // have to be folded back.
    for (int I = 0; I < 40; ++I)
        Scene.Elements.push_back(MakeElement(EElementShape::Cube, EElementRole::Neon, {I * 37.0, (I % 5) * 20.0, 0}, 0));
    const int32_t Index = UseScene(Scene);
    // All three are turned on to show that the capture mode overrides flicker and fading.
    Actor->bFlicker = Actor->bFade = Actor->bDrive = true;
    Actor->FlickerAmount = 1.f;
    Actor->bCapturingThumbnails = true;
    Actor->FrameDeltaSeconds = 0.1f;

    Actor->SceneTime = 3.f;
    Actor->UpdateSceneInstances(Index, 1.3f);
    // A copy, because the next update rewrites the pool.
    const auto First = *PoolInstances(EElementShape::Cube, EElementRole::Neon);
    const auto FirstData = Actor->CustomISMs[0]->GetCustomData();
    Actor->SceneTime = 7.f;
    // 50 x 0.01 moves the elements by half a unit, within the tolerance of 1 used below. A window
    // that followed the camera could shift them much further.
    Actor->DriveDistance = 50;   // travel uses TravelMin, not the camera window
    Actor->UpdateSceneInstances(Index, 1.3f);
    const auto& Second = *PoolInstances(EElementShape::Cube, EElementRole::Neon);
    ASSERT_EQ(First.size(), 40u);
    ASSERT_EQ(Second.size(), 40u);
    EXPECT_EQ(Actor->CustomISMs[0]->GetCustomData(), FirstData);
    for (size_t I = 0; I < First.size(); ++I)
        EXPECT_TRUE(First[I].Equals(Second[I], 1.0)) << I;   // only the drive distance moved them
    // 30 degrees a unit x 1.3 = 39, even after two updates at the same phase.
    EXPECT_NEAR(Actor->GroupSpinAngles[0].Y, 39.0, 1e-5);   // rate x phase
    for (float B : FirstData)
        EXPECT_EQ(B, 1.f);   // no flicker, no fade
}

TEST_F(SceneBuilderTest, ExplodeMovesAwayFromThePivotOrAlongTheGivenDirection)
{
    FSceneDefinition Scene;
    // The pivot is off the origin, so a builder that pushed elements away from the origin would
    // fail here.
    Scene.Groups[0].Pivot = {0, 0, 100};
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 200}, 0),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {50, 0, 100}, 0),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 100}, 0),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 30, 100}, 0)};
    // The flag alone decides which direction is used: a zero vector does not fall back to the one
    // away from the pivot.
    Scene.Elements[1].bHasExplodeDir = true;   // flagged, but zero: goes nowhere
    Scene.Elements[3].bHasExplodeDir = true;
    Scene.Elements[3].ExplodeDir = {0, 0, -5};
    const int32_t Index = UseScene(Scene);
    Actor->SmoothedExplode = 0.5f;
    Actor->UpdateSceneInstances(Index, 0);
    const auto& Neon = *PoolInstances(EElementShape::Cube, EElementRole::Neon);
    // Element 0 lies 100 above the pivot and moves up by 100, to 300. Element 3 goes down by 100
    // along its given direction, although it lies sideways of the pivot.
    EXPECT_TRUE(Near(Neon[0].GetTranslation(), {0, 0, 300}));
    EXPECT_TRUE(Near(Neon[1].GetTranslation(), {50, 0, 100}));
    // An element at the pivot has no direction away from it, and must not end up with an invalid
    // position from normalising a zero vector.
    EXPECT_TRUE(Near(Neon[2].GetTranslation(), {0, 0, 100}));   // at the pivot: stays
    EXPECT_TRUE(Near(Neon[3].GetTranslation(), {0, 30, 0}));
}

TEST_F(SceneBuilderTest, AnElementEnteringTheDriveWindowFadesIn)
{
    Actor->bDrive = true;
    // The camera is brought into the pivot's space because the instances are placed there.
    const FVector Camera =
        Actor->LayoutPivot->GetComponentTransform().InverseTransformPosition(Actor->ViewCamera->GetComponentLocation());
    FSceneDefinition Scene;
    Scene.Groups[0].Travel = {1, 0, 0};
    Scene.Groups[0].Wrap = 1000;
    // Set by hand, since the scene is put together here directly.
    Scene.bHasTravel = true;
    // The window is one wrap length long and ends 140 past the camera, so it runs from Camera.X -
    // 860 to Camera.X + 140.
    const double Start = Camera.X + 140 - 1000;   // window start along X at S = 1
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {Start + 100, 0, 0}, 0),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {Start + 500, 0, 0}, 0)};
    const int32_t Index = UseScene(Scene);
    Actor->UpdateSceneInstances(Index, 0);
    const auto& Neon = *PoolInstances(EElementShape::Cube, EElementRole::Neon);
    ASSERT_EQ(Neon.size(), 2u);
    // 100 units into the window the element is half faded in. Its size follows the square root,
    // about 0.71, so it grows faster than it brightens.
    EXPECT_NEAR(Actor->CustomISMs[0]->GetCustomDataValue(0, 0), 0.5f, 1e-5);
    EXPECT_NEAR(Neon[0].GetScale3D().X, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(Neon[0].GetTranslation().X, Start + 100, 1e-6);
    // 500 units in, the fade is over.
    EXPECT_EQ(Actor->CustomISMs[0]->GetCustomDataValue(1, 0), 1.f);

    // Driving 300 units wraps the second one past the window end to its start.
    Actor->DriveDistance = 60000;   // |Travel| x distance x 0.01 = 600
    // The second element is now at 500 + 600 = 1100 from the window's start, past its length of
    // 1000, and wraps to 100. There it fades in just as the first one did.
    Actor->UpdateSceneInstances(Index, 0);
    EXPECT_NEAR(Neon[1].GetTranslation().X, Start + 100, 1e-6);
    EXPECT_NEAR(Actor->CustomISMs[0]->GetCustomDataValue(1, 0), 0.5f, 1e-5);
}

// Brightness is decided for a cell of space and not for each element, so neighbours go dark at the
// same moment.
TEST_F(SceneBuilderTest, ElementsOfOneCellFlickerTogether)
{
    FSceneDefinition Scene;
    // The first two share a cell and the third is in another. The solid stands where the first
    // does, to show that its role and not its place keeps it lit. The last one lies so far out
    // that its cell number may not fit 32 bits; no value is checked for it, the updates just have
    // to cope.
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {10, 10, 10}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {40, 20, 30}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {110, 10, 10}),
                      MakeElement(EElementShape::Cube, EElementRole::Solid, {10, 10, 10}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {-4.0e11, 3.0e11, 1.0e12})};
    const int32_t Index = UseScene(Scene);
    Actor->bFlicker = true;
    Actor->FlickerAmount = 1.f;
    int32_t Dark = 0, Differ = 0;
    // 300 steps of 0.05 cover 15 units of scene time.
    for (int32_t Step = 0; Step < 300; ++Step) {
        Actor->SceneTime = Step * 0.05f;
        Actor->UpdateSceneInstances(Index, 0);
        const UInstancedStaticMeshComponent* Neon = Actor->CustomISMs[0];
        const float A = Neon->GetCustomDataValue(0, 0), B = Neon->GetCustomDataValue(1, 0);
        EXPECT_EQ(A, B) << Step;
        Dark += A < 0.5f;
        // Counts the steps at which only one of the two cells is dark.
        Differ += (A < 0.5f) != (Neon->GetCustomDataValue(2, 0) < 0.5f);
        EXPECT_EQ(Actor->CustomISMs[2]->GetCustomDataValue(0, 0), 1.f);   // solids never flicker
    }
    // Without these two minimums the test would also pass if nothing flickered, or if the whole
    // scene flickered as one.
    EXPECT_GT(Dark, 10);
    EXPECT_GT(Differ, 10);
}

// The flicker at a moment depends on that moment alone, not on the frames before it: a scene run
// frame by frame matches the same scene, and one moved within its cells, each made new at every
// frame by the other.
TEST_F(SceneBuilderTest, FlickerIsTheSameWhicheverFramesCameBefore)
{
    FSceneDefinition Scene, Moved;
    for (int32_t I = 0; I < 12; ++I) {
        const FVector Position(I * 90.0, I * -180.0, I * 270.0);
        Scene.Elements.push_back(MakeElement(EElementShape::Cube, EElementRole::Neon, Position));
        // The shift is small enough to leave each element in its cell, so the same brightness is
        // expected for both scenes.
        Moved.Elements.push_back(MakeElement(EElementShape::Cube, EElementRole::Neon, Position + FVector(1, -1, 1)));
    }
    const int32_t Index = UseScene(Scene);
    const int32_t Other = UseScene(Moved);
    Actor->bFlicker = true;
    Actor->FlickerAmount = 0.6f;
    // Builds one scene at the time of the given step and returns the brightness of its twelve
    // elements.
    const auto Pattern = [&](int32_t SceneIndex, int32_t Step) {
        Actor->SceneTime = Step * 0.07f;
        Actor->UpdateSceneInstances(SceneIndex, 0);
        std::vector<float> Values;
        for (int32_t I = 0; I < 12; ++I)
            Values.push_back(Actor->CustomISMs[0]->GetCustomDataValue(I, 0));
        return Values;
    };
    // The reference: the first scene alone, with time running forward.
    std::vector<std::vector<float>> Running;
    for (int32_t Step = 0; Step < 200; ++Step)
        Running.push_back(Pattern(Index, Step));
    int32_t Dark = 0;
    // Time now runs backward and the scenes take turns, so no update follows the one it followed
    // in the reference run. A value carried over from the previous frame would show up as a
    // difference.
    for (int32_t Step = 199; Step >= 0; --Step) {
        EXPECT_EQ(Pattern(Other, Step), Running[size_t(Step)]) << Step;
        const std::vector<float> Fresh = Pattern(Index, Step);   // new again after the moved ones
        EXPECT_EQ(Fresh, Running[size_t(Step)]) << Step;
        Dark += int32_t(std::count_if(Fresh.begin(), Fresh.end(), [](float B) { return B < 0.5f; }));
    }
    // Out of 200 x 12 = 2400 values more than 100 must be dark, or the equal patterns would prove
    // nothing.
    EXPECT_GT(Dark, 100);
}

TEST_F(SceneBuilderTest, TintsThatPrintAlikeShareOneComponentAndTexturedScreensTheirOwn)
{
    FSceneDefinition Scene;
    Scene.Controls = {QivTest::TypedControl("t", EControlType::Bool, 1.f)};
    // Both reds print as 0.123 with three decimals, and that text is the key under which
    // components are shared.
    Scene.Tints = {FLinearColor(0.1234f, 0.5f, 0.5f, 1), FLinearColor(0.1231f, 0.5f, 0.5f, 1)};
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Solid, {0, 0, 0}),
                      MakeElement(EElementShape::Cube, EElementRole::Solid, {10, 0, 0}),
                      MakeElement(EElementShape::Plane, EElementRole::Screen, {0, 0, 0}),
                      MakeElement(EElementShape::Cube, EElementRole::Solid, {20, 0, 0})};
    Scene.Elements[0].TintIndex = 0;
    Scene.Elements[1].TintIndex = 1;
    // An index past the two tints is treated as no tint.
    Scene.Elements[3].TintIndex = 7;   // outside the tints: the plain pool
    FMotionOp Tex;
    // The texture mod looks at control 0 and applies while its value is 1, which is where it
    // starts.
    Tex.ControlIndex = 0;
    Tex.Kind = uint8_t(EMotionKind::Tex);
    Tex.Value = 1;
    Scene.Elements[2].Mods = {Tex};
    const int32_t Index = UseScene(Scene);
    Actor->UpdateSceneInstances(Index, 0);

    ASSERT_EQ(Actor->TintISMs.size(), 2u);
    // The key is the printed tint followed by shape and role; the material's key below puts the
    // role first.
    UInstancedStaticMeshComponent* Tinted = Actor->TintISMs["0.123,0.500,0.500|0|2"];
    ASSERT_NE(Tinted, nullptr);
    EXPECT_EQ(Tinted->GetInstanceCount(), 2);
    EXPECT_TRUE(Tinted->GetCastShadow());
    EXPECT_EQ(Tinted->GetMaterial(0), Actor->FindTintMID("2|0.123,0.500,0.500"));
    // Hanging from the layout pivot, the tinted instances move with the rest of the scene.
    EXPECT_EQ(Tinted->GetAttachParent(), Actor->LayoutPivot);
    UInstancedStaticMeshComponent* Textured = Actor->TintISMs["TEX|1|1"];
    ASSERT_NE(Textured, nullptr);
    EXPECT_EQ(Textured->GetInstanceCount(), 1);
    EXPECT_EQ(Textured->GetMaterial(0), Actor->GetTextureMID());
    EXPECT_FALSE(Textured->GetCastShadow());
    EXPECT_EQ(PoolInstances(EElementShape::Cube, EElementRole::Solid)->size(), 1u);
    // The only screen went to the textured component, so the pool for plane screens was never
    // made.
    EXPECT_EQ(PoolInstances(EElementShape::Plane, EElementRole::Screen), nullptr);

    Scene.Controls[0].Value = 0;   // texture off: back to the screen pool, the component emptied
    // This is the line that counts: the builder reads the actor's copy, and the local Scene is no
    // longer connected to it.
    Actor->SceneDefinitions[size_t(Index)].Controls[0].Value = 0;
    Actor->UpdateSceneInstances(Index, 0);
    // The emptied component is kept, so the pointer taken above is still good here.
    EXPECT_EQ(Textured->GetInstanceCount(), 0);
    EXPECT_EQ(PoolInstances(EElementShape::Plane, EElementRole::Screen)->size(), 1u);
}

// A scene with no travelling group is made endless by laying copies of it one after another along
// the drive. The number of copies is limited by the number of elements.
TEST_F(SceneBuilderTest, ASceneWithoutTravelIsRepeatedAlongItsDriveDirection)
{
    FSceneDefinition Scene;
    Scene.DriveMin = 0;
    Scene.DriveMax = 100;
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {100, 0, 0})};
    const int32_t Index = UseScene(Scene);
    Actor->bDrive = true;
    Actor->UpdateSceneInstances(Index, 0);
    // Two elements allow ten copies; L = 160 would want 34.
    const UInstancedStaticMeshComponent* Neon = Actor->CustomISMs[0];
    // Ten copies of two elements each.
    ASSERT_EQ(Neon->GetInstanceCount(), 20);
    const auto& T = Neon->GetInstanceTransforms();
    for (int32_t I = 0; I < 10; ++I) {
        EXPECT_NEAR(T[size_t(2 * I + 1)].GetTranslation().X - T[size_t(2 * I)].GetTranslation().X, 100, 1e-6);
        // A copy fades as a whole, so both of its elements have the same brightness.
        EXPECT_NEAR(Neon->GetCustomDataValue(2 * I, 0), Neon->GetCustomDataValue(2 * I + 1, 0), 1e-6);
    }

    // With this off, driving leaves the scene as it is, with its two elements.
    Actor->SceneDefinitions[size_t(Index)].bDriveGeneric = false;
    Actor->UpdateSceneInstances(Index, 0);
    EXPECT_EQ(Neon->GetInstanceCount(), 2);
}

// Reflections are extra instances, turned over at the height of the floor and of the ceiling and
// drawn with their own dimmer material.
TEST_F(SceneBuilderTest, FakeReflectionsMirrorNeonAndScreensInTheFloorAndCeiling)
{
    FSceneDefinition Scene;
    Scene.ReflectZ = 0;
    Scene.ReflectStrength = 1;
    Scene.bCeiling = true;
    Scene.Ceiling = 500;
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 100}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, -1}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, -1.01}),
                      MakeElement(EElementShape::Cube, EElementRole::Solid, {0, 0, 100})};
    Scene.Elements[0].Rotation = FRotator(0, 30, 20);
    Scene.Elements[0].Scale = {1, 2, 3};
    const int32_t Index = UseScene(Scene);
    Actor->Reflection = 0.5f;   // g = 1

    Actor->FakeReflState = 0;   // no switch: nothing mirrored, the floor still wet
    Actor->UpdateSceneInstances(Index, 0);
    // Four is the number of the scene's own elements, so nothing is left for the mirror.
    EXPECT_EQ(TotalInstances(*Actor) - 4, 0);
    float Wetness = 0;
    ASSERT_TRUE(Actor->WetFloorMID->GetScalarParameterValue("Wetness", Wetness));
    EXPECT_FLOAT_EQ(Wetness, 0.7f);

    Actor->FakeReflState = 1;
    Actor->UpdateSceneInstances(Index, 0);
    const UInstancedStaticMeshComponent* Mirror = Actor->ReflISMs[0];
    ASSERT_NE(Mirror, nullptr);
    // Element 0: floor and ceiling copies; element 1 (1 below): floor only; 1.01 below: ceiling only.
    ASSERT_EQ(Mirror->GetInstanceCount(), 5);
    const auto& M = Mirror->GetInstanceTransforms();
    // A plane at height P sends a height z to 2P - z. For the element at 100 that is -100 in the
    // floor at 0 and 2 x 500 - 100 = 900 in the ceiling, and -1 becomes 1.
    EXPECT_TRUE(Near(M[0].GetTranslation(), {0, 0, -100}));
    EXPECT_TRUE(Near(M[1].GetTranslation(), {0, 0, 900}));
    EXPECT_TRUE(Near(M[2].GetTranslation(), {0, 0, 1}));
    // The negative Z scale turns the shape itself over, which no rotation could do.
    EXPECT_TRUE(Near(M[0].GetScale3D(), {1, 2, -3}));
    const FQuat Q = FRotator(0, 30, 20).Quaternion();
    // Mirroring in a horizontal plane negates X and Y of the quaternion. Together with the
    // negative Z scale this gives the exact mirror image of a rotated and unevenly scaled element;
    // either change alone would not.
    EXPECT_EQ(M[0].GetRotation(), FQuat(-Q.X, -Q.Y, Q.Z, Q.W));
    // The slots match those of the plain pools, and a mirror component is made only when it is
    // needed.
    EXPECT_EQ(Actor->ReflISMs[2], nullptr);   // solids are never mirrored

    float NeonPower = 0, ReflPower = 0;
    Actor->NeonMID->SetScalarParameterValue("Power", 20.f);
    // The mirror's power is set again at each update, so it follows a change made to the neon
    // material.
    Actor->UpdateSceneInstances(Index, 0);
    // Read back after the update and not taken as 20, because the update may set the neon power
    // itself; the ratio is what has to hold.
    ASSERT_TRUE(Actor->NeonMID->GetScalarParameterValue("Power", NeonPower));
    ASSERT_TRUE(Actor->ReflNeonMID->GetScalarParameterValue("Power", ReflPower));
    EXPECT_FLOAT_EQ(ReflPower, NeonPower * 0.35f);

    Actor->UpdateSceneInstances(-1, 0);   // no scene: strength 0 empties the mirror
    EXPECT_EQ(Mirror->GetInstanceCount(), 0);
}

} // namespace
