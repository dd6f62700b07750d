// The per-frame scene update and the scene lights, read off the scene objects.
#include "ActorFixture.h"
#include "SceneFixture.h"

#include "Engine/Math/MathUtility.h"

#include <cmath>

namespace {

using QivTest::MakeElement;
using QivTest::Near;
using QivTest::SceneActorTest;

// Starts from NAN because it compares unequal to everything, itself included. A missing material
// or parameter therefore fails an equality check, even when two missing values are compared with
// each other.
float Scalar(const std::shared_ptr<UMaterialInstanceDynamic>& Material, const char* Name)
{
    float Value = NAN;
    if (Material)
        Material->GetScalarParameterValue(Name, Value);
    return Value;
}

TEST_F(SceneActorTest, ALayoutOutOfRangeWithoutASceneBecomesTheCube)
{
    // Layout 7 is out of range and 5 needs a scene. Both fall back to layout 0, the cube, and the
    // member itself is rewritten, not just the layout drawn in that frame.
    Actor->Layout = 7;
    Actor->UpdateScene(0.016f);
    EXPECT_EQ(Actor->Layout, 0);
    EXPECT_TRUE(Actor->Pivot->IsVisible());

    Actor->Layout = 5;   // a scene layout without an active scene-file preset
    Actor->UpdateScene(0.016f);
    EXPECT_EQ(Actor->Layout, 0);
}

TEST_F(SceneActorTest, CentredSpinSlidersEaseTheSpinBackAndOffCentreOnesKeepTurning)
{
    Actor->SpinAngles = FRotator(40, -30, 10);
    // 0.5 is the middle of a spin slider. With all three only 0.005 away from it they count as
    // centred, and over 600 x 0.05 = 30 seconds the angles ease back to zero.
    Actor->SpinX = Actor->SpinY = Actor->SpinZ = 0.505f;
    for (int I = 0; I < 600; ++I)
        Actor->UpdateScene(0.05f);
    EXPECT_TRUE(Actor->SpinAngles.IsNearlyZero(1.0)) << Actor->SpinAngles.Pitch << " " << Actor->SpinAngles.Yaw;

    Actor->SpinAngles = FRotator(0, 0, 0);
    // One slider clearly off centre is enough to end the easing for all of them. The rate is 300
    // degrees per second times the distance from 0.5: 0.02 x 300 = 6 for pitch, 0.005 x 300 = 1.5
    // for yaw. The two half-second updates add up to one second.
    Actor->SpinX = 0.52f;
    Actor->UpdateScene(0.5f);
    Actor->UpdateScene(0.5f);
    EXPECT_NEAR(Actor->SpinAngles.Pitch, 6.0, 1e-4);   // six degrees per second
    EXPECT_NEAR(Actor->SpinAngles.Yaw, 1.5, 1e-4);     // 0.505 adds 1.5 degrees per second
}

TEST_F(SceneActorTest, WithoutRotationSpeedThePhaseCreepsAndTheCubeStaysStill)
{
    Actor->RotSpeed = 0;
    Actor->PivotYaw = 12;
    Actor->UpdateScene(2.f);
    // With no rotation speed the phase still advances by a quarter per second, so two seconds give
    // 0.5.
    EXPECT_FLOAT_EQ(Actor->AnimPhase, 0.5f);
    EXPECT_FLOAT_EQ(Actor->PivotYaw, 12.f);
    EXPECT_FLOAT_EQ(Actor->SceneTime, 2.f);
    EXPECT_DOUBLE_EQ(Actor->DriveDistance, 0.0);   // no drive
}

TEST_F(SceneActorTest, DrivingTheCubeHidesItAndTilesItsBeamsAndScreens)
{
    // While driving, the cube's own components are hidden and its 12 beams and 6 screens are drawn
    // as pool instances instead, one set for each copy along the road.
    Actor->bDrive = true;
    Actor->UpdateScene(0.016f);
    EXPECT_FALSE(Actor->Pivot->IsVisible());
    EXPECT_FALSE(Actor->Beams[0]->IsVisible());
    // Span -260..260: L = 580, ten copies wanted, eight allowed.
    EXPECT_EQ(Actor->NeonISM->GetInstanceCount(), 12 * 8);
    // Beams and screens must get the same number of copies: 12 x 8 = 96 and 6 x 8 = 48.
    EXPECT_EQ(Actor->ScreenISM->GetInstanceCount(), 6 * 8);
    EXPECT_EQ(Actor->NeonISM->GetMaterial(0), Actor->NeonMID);

    struct FCase {
        int32_t Layout;
        int32_t Neon;
    };
    // Layout 1 keeps its own 56 neon instances while driving, whereas layout 4 gets eight copies
    // of 12, which is 96.
    for (const FCase& C : {FCase{1, 56}, FCase{4, 12 * 8}}) {
        Actor->Layout = C.Layout;   // the tunnel scrolls by itself; the others are tiled
        Actor->UpdateScene(0.016f);
        EXPECT_EQ(Actor->NeonISM->GetInstanceCount(), C.Neon) << C.Layout;
    }
    Actor->bDrive = false;
    Actor->Layout = 0;
    Actor->UpdateScene(0.016f);
    EXPECT_TRUE(Actor->Pivot->IsVisible());
    // Leaving the drive must also empty the pool, or the copies would stay in view around the cube
    // that is shown again.
    EXPECT_EQ(Actor->NeonISM->GetInstanceCount(), 0);
}

TEST_F(SceneActorTest, ScreenOpacitySwitchesTheScreenPoolsToGlass)
{
    FSceneDefinition Scene;
    Scene.Elements = {MakeElement(EElementShape::Plane, EElementRole::Screen, {0, 0, 0})};
    UseScene(Scene);
    struct FCase {
        float Opacity;
        bool bGlass;
        float Expected;
    };
    // The order matters, because the rows run on one actor. 0.99 still counts as opaque, 0.5
    // switches to glass, 0.01 is raised to the floor of 0.02, and the final 1 checks that the pool
    // goes back to the ordinary screen material.
    for (const FCase& C : {FCase{0.99f, false, 0}, FCase{0.5f, true, 0.5f}, FCase{0.01f, true, 0.02f}, FCase{1.f, false, 0}}) {
        Actor->ScreenOpacity = C.Opacity;
        Actor->UpdateScene(0.016f);
        // Slot 7 is shape 1 x 6 + role 1, the plane and screen pool that the scene's single
        // element uses.
        const auto Material = Actor->CustomISMs[7]->GetMaterial(0);
        if (C.bGlass) {
            ASSERT_NE(Actor->ScreenGlassMID, nullptr);
            EXPECT_EQ(Material, Actor->ScreenGlassMID) << C.Opacity;
            EXPECT_FLOAT_EQ(Scalar(Actor->ScreenGlassMID, "Opacity"), C.Expected);
            // Glass takes over the screen's brightness, so crossing the opacity threshold does not
            // make the screens jump in power.
            EXPECT_FLOAT_EQ(Scalar(Actor->ScreenGlassMID, "Power"), Scalar(Actor->ScreenMID, "Power"));
        } else {
            EXPECT_EQ(Material, Actor->ScreenMID) << C.Opacity;
        }
    }
}

TEST_F(SceneActorTest, TwoUpdatesWhileCapturingThumbnailsGiveTheSameInstances)
{
    FSceneDefinition Scene;
    Scene.Groups[0].Spin = {0, 20, 0};
    Scene.DriveMin = -100;
    Scene.DriveMax = 100;
    for (int I = 0; I < 30; ++I)
        Scene.Elements.push_back(MakeElement(I % 2 ? EElementShape::Plane : EElementShape::Cube,
                                             I % 2 ? EElementRole::Screen : EElementRole::Neon, {I * 20.0 - 300, 0, I * 3.0}, 0));
    UseScene(Scene);
    // Everything that could move the picture is switched on, so a motion that is not held still
    // while capturing shows up as a difference.
    Actor->bFlicker = Actor->bFade = Actor->bDrive = Actor->bOrbit = Actor->bAutoCam = true;
    Actor->SpinX = 0.9f;
    Actor->Drift = 1.f;
    Actor->CamBob = Actor->CamShake = 1.f;
    Actor->UpdateScene(0.3f);   // some motion first

    Actor->bCapturingThumbnails = true;
    // Collects the instance transforms of each existing pool, then the camera and layout pivot as
    // one last list. Empty slots are skipped, so a pool made between two snapshots changes the
    // number of lists.
    const auto Snapshot = [&] {
        std::vector<std::vector<FTransform>> Lists;
        for (auto* C : Actor->CustomISMs)
            if (C)
                Lists.push_back(C->GetInstanceTransforms());
        Lists.push_back({Actor->ViewCamera->GetComponentTransform(), Actor->LayoutPivot->GetComponentTransform()});
        return Lists;
    };
    Actor->UpdateScene(0.2f);
    const auto First = Snapshot();
    // The world clock jumps by 5 seconds and the next step is 0.7 instead of 0.2. Neither the
    // clock nor the step length may reach the transforms while capturing.
    World.AdvanceTime(5.f);
    Actor->UpdateScene(0.7f);
    const auto Second = Snapshot();
    // The sizes are checked with ASSERT, here and per list, because the loops index the second
    // snapshot by the first one's sizes.
    ASSERT_EQ(First.size(), Second.size());
    for (size_t L = 0; L < First.size(); ++L) {
        ASSERT_EQ(First[L].size(), Second[L].size()) << L;
        for (size_t I = 0; I < First[L].size(); ++I)
            EXPECT_TRUE(First[L][I].Equals(Second[L][I], 1e-9)) << L << " " << I;
    }
    // The cube's yaw is pinned to 35 degrees during capture, whatever motion came before.
    EXPECT_FLOAT_EQ(Actor->PivotYaw, 35.f);
}

TEST_F(SceneActorTest, InASceneTheLayoutPivotTurnsWithSpinAndTiltAboutTheCameraTarget)
{
    FSceneDefinition Scene;
    Scene.Target = {100, 0, 50};
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0})};
    UseScene(Scene);
    Actor->Tilt = 1.f;
    Actor->UpdateScene(0.016f);
    const FQuat Q = FRotator(45, 0, 20).Quaternion();
    EXPECT_TRUE(Actor->LayoutPivot->GetRelativeRotationQuat().Equals(Q, 1e-9));
    // Turning about the target T needs a pivot offset of T - Q(T): a point p goes to Q(p) + T -
    // Q(T), which is T again for p = T. Setting the rotation alone would swing the scene about the
    // pivot's own origin.
    EXPECT_TRUE(Near(Actor->LayoutPivot->GetRelativeLocation(), Scene.Target - Q.RotateVector(Scene.Target)));
    // The camera target stays where it was.
    EXPECT_TRUE(Near(Actor->LayoutPivot->GetRelativeTransform().TransformPosition(Scene.Target), Scene.Target));
}

TEST_F(SceneActorTest, AudioFlickerDimsAfterAQuietSpellUntilABeat)
{
    Actor->bFlicker = Actor->bAudioReactive = true;
    Actor->FlickerAmount = 0.5f;
    Actor->FlickerSpeed = 0.5f;   // dims after 0.07 s of quiet
    Actor->AudioLevels = {0, 0, 0.9f, 0};
    Actor->UpdateScene(0.01f);   // loud: timer armed
    EXPECT_EQ(Actor->FlickerFactor, 1.f);
    Actor->AudioLevels = {0, 0, 0.2f, 0.3f};
    // Six steps make 0.06 s of quiet, just short of the 0.07 s limit.
    for (int I = 0; I < 6; ++I)
        Actor->UpdateScene(0.01f);
    EXPECT_EQ(Actor->FlickerFactor, 1.f);
    // Slightly more than 0.01, so the total of 0.071 is clearly past the limit and does not hang
    // on rounding in the summed steps. The factor is 1 - 0.85 x 0.5 = 0.575.
    Actor->UpdateScene(0.011f);
    EXPECT_FLOAT_EQ(Actor->FlickerFactor, 0.575f);
    // Another second of quiet dims no further: the factor is a fixed level, not a fade that goes
    // on.
    for (int I = 0; I < 20; ++I)
        Actor->UpdateScene(0.05f);
    EXPECT_FLOAT_EQ(Actor->FlickerFactor, 0.575f);
    // Outside a scene the flicker goes straight into the neon power: 20 x 0.575 x 0.5 = 5.75.
    EXPECT_FLOAT_EQ(Scalar(Actor->NeonMID, "Power"), 20.f * 0.575f * 0.5f);
    // 0.3 in this slot left the dimming alone, while 0.4 counts as a beat and brings full
    // brightness back within one frame.
    Actor->AudioLevels[3] = 0.4f;
    Actor->UpdateScene(0.01f);
    EXPECT_EQ(Actor->FlickerFactor, 1.f);
}

TEST_F(SceneActorTest, MaterialsFollowTheLookParameters)
{
    Actor->NeonHue = 0.25f;   // 90 degrees
    Actor->NeonSat = 1.f;
    Actor->ScreenPower = 0.8f;
    Actor->AudioFlash = 0.5f;
    Actor->RainPower = 0.5f;
    Actor->UpdateScene(0.016f);
    FLinearColor Neon;
    ASSERT_TRUE(Actor->NeonMID->GetVectorParameterValue("Color", Neon));
    // A hue of 90 degrees at full saturation lies halfway from yellow to green, which gives (0.5,
    // 1, 0).
    EXPECT_TRUE(Neon.Equals(FLinearColor(0.5f, 1, 0, 1), 1e-4f));
    EXPECT_FLOAT_EQ(Scalar(Actor->ScreenMID, "Power"), 6.f * 0.8f);
    // The flash of 0.5 doubles the neon: the tests here that set no flash expect 20 x 0.5, this
    // one 40 x 0.5.
    EXPECT_FLOAT_EQ(Scalar(Actor->NeonMID, "Power"), 40.f * 0.5f);
    EXPECT_FLOAT_EQ(Scalar(Actor->BeamMID, "Power"), (0.5f * 9 + 1) * 2);
    EXPECT_FLOAT_EQ(Scalar(Actor->BeamMID, "Opacity"), 0.65f);
    EXPECT_FLOAT_EQ(Scalar(Actor->RainMID, "Power"), 6.f);
    EXPECT_EQ(Scalar(Actor->ScreenMID, "UseTex"), 1.f);

    // Tint variants follow their role's brightness but keep their colour.
    const auto Tint = Actor->GetTintMID(0, FLinearColor(1, 0, 0, 1));
    const auto Textured = Actor->GetTextureMID();
    Actor->UpdateScene(0.016f);
    EXPECT_FLOAT_EQ(Scalar(Tint, "Power"), Scalar(Actor->NeonMID, "Power"));
    FLinearColor Color;
    ASSERT_TRUE(Tint->GetVectorParameterValue("Color", Color));
    EXPECT_EQ(Color, FLinearColor(1, 0, 0, 1));
    FLinearColor Screen, TexturedColor;
    ASSERT_TRUE(Actor->ScreenMID->GetVectorParameterValue("Color", Screen));
    ASSERT_TRUE(Textured->GetVectorParameterValue("Color", TexturedColor));
    // The textured variant has no tint of its own to keep, so unlike the red one it takes on the
    // current screen colour.
    EXPECT_EQ(TexturedColor, Screen);
}

TEST_F(SceneActorTest, SpreadBoundsComeFromTheScreensAndStayForASceneWithout)
{
    FSceneDefinition Scene;
    // Only screens count towards the bounds, so the neon cube at 9000 must not stretch them. X
    // from -100 to 300 has its centre at 100, Y from 20 to 40 at 30, and Z from 10 to 210 gives a
    // height of 200.
    Scene.Elements = {MakeElement(EElementShape::Plane, EElementRole::Screen, {-100, 20, 10}),
                      MakeElement(EElementShape::Plane, EElementRole::Screen, {300, 40, 210}),
                      MakeElement(EElementShape::Cube, EElementRole::Neon, {9000, 9000, 9000})};
    UseScene(Scene);
    Actor->bSpreadTexture = true;
    Actor->UpdateScene(0.016f);
    FLinearColor Centre;
    ASSERT_TRUE(Actor->ScreenMID->GetVectorParameterValue("SpreadCenter", Centre));
    EXPECT_EQ(Centre, FLinearColor(100, 30, 0, 0));
    EXPECT_FLOAT_EQ(Scalar(Actor->ScreenMID, "SpreadMinZ"), 10.f);
    // The inverse of the height is what gets stored, 1 / 200 = 0.005.
    EXPECT_FLOAT_EQ(Scalar(Actor->ScreenMID, "SpreadInvH"), 1.f / 200.f);
    EXPECT_EQ(Scalar(Actor->ScreenMID, "Spread"), 1.f);

    FSceneDefinition NoScreens;
    NoScreens.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0})};
    // With no screens there is nothing to measure, so the bounds of the earlier scene remain in
    // the material.
    UseScene(NoScreens);
    Actor->UpdateScene(0.016f);
    EXPECT_FLOAT_EQ(Scalar(Actor->ScreenMID, "SpreadMinZ"), 10.f);
    Actor->bSpreadTexture = false;
    Actor->UpdateScene(0.016f);
    EXPECT_EQ(Scalar(Actor->ScreenMID, "Spread"), 0.f);
}

TEST_F(SceneActorTest, MappedBoolControlsFollowTheirSwitchAndTransitionsEase)
{
    FSceneDefinition Scene;
    Scene.Controls = {QivTest::TypedControl("rain", EControlType::Bool, 0.f, "Rain"),
                      QivTest::RangeControl("level", 0, 10, 0)};
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0})};
    const int32_t Index = UseScene(Scene);
    // Refers to the actor's own entry, because UpdateScene writes its results there and not into
    // the local Scene.
    auto& Controls = Actor->SceneDefinitions[size_t(Index)].Controls;
    // This first frame runs before the switch is touched, so the next one sees bRain change away
    // from the control's value and has to copy it over.
    Actor->UpdateScene(0.016f);
    Actor->bRain = true;   // switched elsewhere: the control follows
    Actor->UpdateScene(0.016f);
    EXPECT_EQ(Controls[0].Value, 1.f);

    Controls[1].Value = 10;
    Actor->UpdateScene(0.35f);
    EXPECT_EQ(Controls[1].FromValue, 0.f);
    // Half the transition after 0.35 s means a full one takes 0.7 s.
    EXPECT_FLOAT_EQ(Controls[1].TransitionProgress, 0.5f);
    // Unclamped, the step would be 1.05 and the value would overshoot to 10.5.
    EXPECT_FLOAT_EQ(Controls[1].SmoothedValue, 10.f);   // rate 3 x 0.35 is clamped to 1
}

TEST_F(SceneActorTest, FillLightFollowsTheSliderAndTheScenesFill)
{
    Actor->FillLight = 1.f;
    Actor->UpdateScene(0.016f);
    ASSERT_NE(Actor->FillLightComp, nullptr);
    EXPECT_EQ(Actor->FillLightComp->GetName(), "FillLight");
    // Attached to the camera, the fill light moves along with the view.
    EXPECT_EQ(Actor->FillLightComp->GetAttachParent(), Actor->ViewCamera);
    EXPECT_FLOAT_EQ(Actor->FillLightComp->Intensity, 220.f);
    EXPECT_FALSE(Actor->FillLightComp->bCastShadows);

    FSceneDefinition Scene;
    Scene.Fill = 2;
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0})};
    UseScene(Scene);
    Actor->UpdateScene(0.016f);
    // The slider is still at 1, so the scene's fill of 2 alone raises the light from 220 to 880,
    // four times and not twice.
    EXPECT_FLOAT_EQ(Actor->FillLightComp->Intensity, 880.f);
    // The slider still has the last word: at zero it puts the light out even though the scene asks
    // for a fill of 2.
    Actor->FillLight = 0.f;
    Actor->UpdateScene(0.016f);
    EXPECT_FLOAT_EQ(Actor->FillLightComp->Intensity, 0.f);
}

TEST_F(SceneActorTest, SceneLightsAreBuiltOncePerSceneAndDrivenByTheirFollowers)
{
    FSceneDefinition Scene;
    Scene.Lights.resize(3);
    // Type 1 makes a spot light. The second light keeps the default type and must not become one.
    Scene.Lights[0].Type = 1;
    Scene.Lights[0].Cone = 40;
    Scene.Lights[0].Follow = int32_t(ELightFollow::Neon);
    Scene.Lights[1].Position = {10, 20, 30};
    Scene.Lights[1].Color = FLinearColor(2, 0.5f, -1, 1);
    Scene.Lights[1].bCastShadows = false;
    Scene.Lights[2].Follow = int32_t(ELightFollow::Screen);
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0})};
    UseScene(Scene);
    Actor->SceneLights = 1.f;
    Actor->NeonPower = 0.75f;
    Actor->UpdateScene(0.016f);
    ASSERT_EQ(Actor->SceneLightComps.size(), 3u);
    auto* Spot = dynamic_cast<USpotLightComponent*>(Actor->SceneLightComps[0]);
    ASSERT_NE(Spot, nullptr);
    // The inner cone is 0.6 of the outer one, 40 x 0.6 = 24 degrees.
    EXPECT_FLOAT_EQ(Spot->InnerConeAngle, 24.f);
    EXPECT_FLOAT_EQ(Spot->OuterConeAngle, 40.f);
    EXPECT_EQ(Spot->GetAttachParent(), Actor->LayoutPivot);
    EXPECT_EQ(dynamic_cast<USpotLightComponent*>(Actor->SceneLightComps[1]), nullptr);
    EXPECT_TRUE(Near(Actor->SceneLightComps[1]->GetRelativeLocation(), {10, 20, 30}));
    EXPECT_FALSE(Actor->SceneLightComps[1]->bCastShadows);
    // A follower scales with its slider relative to 0.5: 100 x 0.75 / 0.5 = 150. The second light
    // follows nothing and stays at 100.
    EXPECT_FLOAT_EQ(Spot->Intensity, 150.f);
    EXPECT_FLOAT_EQ(Actor->SceneLightComps[1]->Intensity, 100.f);
    // Light colours are clamped to 0..1 per channel, so (2, 0.5, -1) becomes (1, 0.5, 0).
    EXPECT_EQ(Actor->SceneLightComps[1]->LightColor, FLinearColor(1, 0.5f, 0, 1));
    FLinearColor Neon;
    // The lights are set before the neon material gets its new colour, so they run one frame
    // behind. A second update with nothing changed lets the two agree.
    Actor->UpdateScene(0.016f);   // the colour the previous frame gave the neon material
    ASSERT_TRUE(Actor->NeonMID->GetVectorParameterValue("Color", Neon));
    EXPECT_EQ(Spot->LightColor, Neon.GetClamped());

    Actor->NeonPower = 1.f;   // capped at twice
    Actor->SceneLights = 0.5f;
    Actor->UpdateScene(0.016f);
    // 100 x 2 from the neon slider x 0.5 from SceneLights = 100.
    EXPECT_FLOAT_EQ(Spot->Intensity, 100.f);
    EXPECT_FLOAT_EQ(Actor->SceneLightComps[1]->Intensity, 50.f);
    ASSERT_EQ(Actor->SceneLightComps[0], Spot);   // kept while the scene stays

    Actor->ActivePreset = 0;   // the built-in preset: every scene light goes at once
    Actor->Layout = 0;
    // Emptying the list is not enough. The component count shows that the three lights have really
    // left the actor.
    const size_t Before = Actor->GetComponents().size();
    Actor->UpdateScene(0.016f);
    EXPECT_TRUE(Actor->SceneLightComps.empty());
    EXPECT_EQ(Actor->GetComponents().size(), Before - 3);
}

TEST_F(SceneActorTest, LightsFollowTheSoftenedFlickerOfTheScene)
{
    FSceneDefinition Scene;
    Scene.Lights.resize(1);
    Scene.Elements = {MakeElement(EElementShape::Cube, EElementRole::Neon, {0, 0, 0})};
    UseScene(Scene);
    Actor->SceneLights = 1.f;
    Actor->bFlicker = Actor->bAudioReactive = true;
    Actor->FlickerAmount = 1.f;   // dims to 0.15, softened in a scene to 0.7025
    // No quiet time is left to wait for, so the very first update already dims.
    Actor->FlickerTimer = 0.f;
    Actor->UpdateScene(0.016f);
    // Inside a scene only 35 percent of the dimming is applied: 1 - 0.85 x 0.35 = 0.7025.
    EXPECT_FLOAT_EQ(Actor->FlickerFactor, 1.f - 0.85f * 0.35f);
    // The lights are driven before the new factor is worked out, so the dimming reaches them in
    // the next update.
    EXPECT_FLOAT_EQ(Actor->SceneLightComps[0]->Intensity, 100.f);   // this frame still the old factor
    Actor->UpdateScene(0.016f);
    EXPECT_LT(Actor->SceneLightComps[0]->Intensity, 100.f);
    EXPECT_FLOAT_EQ(Scalar(Actor->NeonMID, "Power"), 20.f * 0.5f);   // materials of a scene do not flicker
}

} // namespace
