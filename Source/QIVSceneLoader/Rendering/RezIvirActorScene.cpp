// Scene actor: the per-frame scene update that turns the live parameters into placement, layout
// instances, scene instances, lights, camera and material parameters.
#include "Scene/RezIvirActor.h"

#include "Rendering/QivSceneMath.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"

#include <cmath>

namespace {

// Camera pitch of each built-in layout without a scene definition.
constexpr float LayoutBasePitch[5] = {-15.f, 0.f, -5.f, -20.f, -10.f};

float Clamp01(float X)
{
    return FMath::Clamp(X, 0.f, 1.f);
}

// Hue is counted in turns and wraps, so 1.25 is the same as 0.25, or 90 degrees. Saturation is
// clamped and brightness is full.
FLinearColor HueColor(double Hue, float Saturation)
{
    return FLinearColor(float(FMath::Frac(Hue) * 360.0), Clamp01(Saturation), 1.f, 1.f).HSVToLinearRGB();
}

// The transform of a component in the space of another (its own parent chain may differ).
FTransform InSpaceOf(const USceneComponent& Component, const USceneComponent& Space)
{
    // Going through world space makes the result independent of how the two components are
    // attached.
    return Component.GetComponentTransform().GetRelativeTransform(Space.GetComponentTransform());
}

// With bZeroWhenAbsent, a name the source lacks is still written, so the target cannot keep an
// outdated value. Without it, the target's own value stays.
void CopyScalar(const UMaterialInstanceDynamic& From, UMaterialInstanceDynamic& To, const char* Name, bool bZeroWhenAbsent)
{
    float Value = 0.f;
    if (From.GetScalarParameterValue(Name, Value) || bZeroWhenAbsent) {
        To.SetScalarParameterValue(Name, Value);
    }
}

// The size test comes first because size() - 3 would wrap around for shorter keys.
bool EndsWithTex(std::string_view Key)
{
    return Key.size() >= 3 && Engine::EqualsIgnoreCase(Key.substr(Key.size() - 3), "TEX");
}

} // namespace

// One step of the whole scene, and its order matters: the mode is settled first, then placement
// and controls, then instances and lights, then the camera, and last the materials, which use the
// flicker result. Thumbnails take the same path with a fixed phase, no spin and instant
// transitions, so their look does not depend on when they are taken.
void ARezIvirActor::UpdateScene(float DeltaSeconds)
{
    const float Dt = DeltaSeconds;
    const bool bThumb = bCapturingThumbnails;
    FrameDeltaSeconds = Dt;

    // Clocks.
    const float A = bThumb ? 0.f : Dt;
    // The constant part keeps the phase moving at 0.25 per second even with RotSpeed at 0; at 1
    // the rate is 2.75.
    AnimPhase += (RotSpeed * 2.5f + 0.25f) * A;
    const float F = bThumb ? 1.3f : AnimPhase;
    if (!bThumb) {
        if (bDrive) {
            // Distance per second: a DriveSpeed of 0 still creeps at 60, and 0.5 gives 760.
            DriveDistance += (double(DriveSpeed) * 1400.0 + 60.0) * Dt;
        }
        SceneTime += Dt;
    }

    // Mode: a scene file or a built-in layout.
    Layout = FMath::Clamp(Layout, 0, 5);
    // D and Di are set together: D is null exactly when Di is -1, and code further down tests one
    // or the other.
    const FSceneDefinition* D = nullptr;
    int32_t Di = -1;
    if (Layout == 5 && ActivePreset >= 0 && ActivePreset < int32_t(Presets.size())) {
        const int32_t Custom = Presets[size_t(ActivePreset)].CustomScene;
        if (Custom >= 0 && Custom < int32_t(SceneDefinitions.size())) {
            Di = Custom;
            D = &SceneDefinitions[size_t(Di)];
        }
    }
    // Falls back to the cube when no valid definition was found. It also guarantees that Layout is
    // at most 4 whenever D is null, which the five-entry LayoutBasePitch lookup relies on.
    if (!D && Layout == 5) {
        Layout = 0;
    }

    // Frame values.
    ClampedCubeScale = FMath::Clamp(CubeScale, 0.f, 1.5f);
    // The material powers near the end are computed from these frame values, not from the
    // parameters directly.
    FrameScreenPower = ScreenPower;
    FrameNeonPower = NeonPower;
    const float E = FMath::Clamp(Explode, 0.f, 1.5f);
    const float Flash = AudioFlash;

    // Spin.
    if (!bThumb) {
        // The sliders rest at 0.5. At 1 the scene turns by 150 degrees per second, at 0 by the
        // same amount the other way.
        SpinAngles.Pitch = FMath::Fmod(SpinAngles.Pitch + (SpinX - 0.5) * 300.0 * Dt, 360.0);
        SpinAngles.Yaw = FMath::Fmod(SpinAngles.Yaw + (SpinY - 0.5) * 300.0 * Dt, 360.0);
        SpinAngles.Roll = FMath::Fmod(SpinAngles.Roll + (SpinZ - 0.5) * 300.0 * Dt, 360.0);
        const auto Centred = [](float Slider) { return std::fabs(Slider - 0.5f) <= 0.01f; };
        // With all three sliders within 0.01 of the middle, the scene eases back upright.
        // Normalizing first takes the short way round: 350 degrees counts as -10.
        if (Centred(SpinX) && Centred(SpinY) && Centred(SpinZ)) {
            SpinAngles = FMath::RInterpTo(SpinAngles.GetNormalized(), FRotator::ZeroRotator, Dt, 2.2);
        }
        if (!bOrbit) {
            // With orbiting off, the yaw decays to zero. Clamping the step keeps a long frame from
            // overshooting, and a remainder below 0.0001 degrees is set to exactly 0.
            OrbitYaw = float(FRotator::NormalizeAxis(OrbitYaw));
            OrbitYaw = double(OrbitYaw) * OrbitYaw >= 1e-8 ? OrbitYaw - Clamp01(2.2f * Dt) * OrbitYaw : 0.f;
        }
    }
    const FRotator R = bThumb ? FRotator::ZeroRotator : SpinAngles;

    bFieldActive = D && (D->bHasField || D->bHasEnv);

    // The two axes swing at different rates, so the drift wanders instead of following a fixed
    // ellipse.
    const FVector DriftOffset = bThumb ? FVector::ZeroVector
                                       : FVector(0, Drift * std::sin(0.37 * F) * 150.0, Drift * std::cos(0.29 * F) * 90.0);

    // Scene placement. The scene's turn Q (spin, then tilt) serves the field and the layout pivot.
    const FVector PositionOffset((PosX - 0.5) * 800.0, (PosY - 0.5) * 800.0, (PosZ - 0.5) * 800.0);
    const FRotator PlaceRotation((RotX - 0.5) * 360.0, (RotY - 0.5) * 360.0, (RotZ - 0.5) * 360.0);
    const FQuat Q = R.Quaternion() * FRotator((Tilt - 0.5) * 90.0, 0, (Tilt - 0.5) * 40.0).Quaternion();
    const FVector Target = D ? D->Target : FVector::ZeroVector;
    // Without a field, the placement is put on SceneXform. With one, it is recorded in
    // FieldSceneTransform while the components stay at identity, and the camera is moved by the
    // inverse further down.
    if (!bFieldActive) {
        if (SceneXform) {
            SceneXform->SetRelativeLocation(PositionOffset + DriftOffset);
            SceneXform->SetRelativeRotation(PlaceRotation);
        }
    } else {
        const double S = std::min(ClampedCubeScale, 1.f) * 0.8;
        // The scale is S + 0.6 and the offset is Target times one minus that scale, so Target
        // stays in place. A cube scale of 0.5 gives S = 0.4, scale 1 and no offset.
        const FTransform ScaleAbout(FQuat::Identity, Target * (0.4 - S), FVector(S + 0.6));
        // Rotates about Target instead of the origin: the translation cancels the shift that Q
        // alone would give that point.
        const FTransform TurnAbout(Q, Target - Q.RotateVector(Target));
        const FTransform Placement(PlaceRotation.Quaternion(), (PositionOffset + DriftOffset) * 6.0);
        // Applied from left to right: scale, turn, then place. Another order would rotate or scale
        // the placement offset as well.
        FieldSceneTransform = ScaleAbout * TurnAbout * Placement;
        if (SceneXform) {
            SceneXform->SetRelativeTransform(FTransform::Identity);
        }
        if (LayoutPivot) {
            LayoutPivot->SetRelativeTransform(FTransform::Identity);
        }
    }
    if (LayoutPivot && !bFieldActive) {
        if (D) {
            LayoutPivot->SetRelativeLocationAndRotation(Target - Q.RotateVector(Target), Q);
        } else {
            LayoutPivot->SetRelativeLocationAndRotation(FVector::ZeroVector, R.Quaternion());
        }
    }

    // The cube.
    PivotYaw = bThumb ? 35.f : float(FMath::Fmod(PivotYaw + RotSpeed * 180.0 * Dt, 360.0));
    if (Pivot) {
        // While driving, the cube itself is hidden and its beams and screens are drawn as tiled
        // instances instead.
        Pivot->SetVisibility(Layout == 0 && !bDrive, true);
        Pivot->SetRelativeRotation(R.Quaternion() * FRotator((Tilt - 0.5) * 90.0, PivotYaw, 0).Quaternion());
        Pivot->SetRelativeScale3D(FVector(std::min(ClampedCubeScale, 1.f) + 0.5));
    }
    // A time step of zero, as for thumbnails, jumps to the target, because easing would not move
    // at all.
    SmoothedExplode = A > 0.f ? float(FMath::FInterpTo(SmoothedExplode, E, A, 8.0)) : E;
    for (size_t J = 0; J < Screens.size() && J < ScreenBaseOffsets.size(); ++J) {
        if (Screens[J]) {
            // The base offsets are stretched by 72 when closed and by 242 at an explode value of
            // 1.
            Screens[J]->SetRelativeLocation(ScreenBaseOffsets[J] * (SmoothedExplode * 170.0 + 72.0));
        }
    }

    // Built-in layout instances.
    std::vector<FTransform> NeonList, ScreenList;
    std::vector<float> Factors;
    // The camera is placed later in this method, so this is still its position from the preceding
    // update.
    const FVector CameraPoint = ViewCamera && LayoutPivot
        ? LayoutPivot->GetComponentTransform().InverseTransformPosition(ViewCamera->GetComponentLocation())
        : FVector(-800, 0, 0);
    const auto TileAlongX = [&](float Lo, float Hi) {
        DriveTiling(NeonList, Lo, Hi, 1.f, 8, FVector::ForwardVector, CameraPoint, Factors);
        DriveTiling(ScreenList, Lo, Hi, 1.f, 8, FVector::ForwardVector, CameraPoint, Factors);
    };
    if (!D && Layout >= 1 && Layout <= 4) {
        BuildLayoutElements(Layout, F, NeonList, ScreenList);
        if (bDrive && Layout != int32_t(ESceneLayout::Tunel)) {
            // Starting from reversed infinities, empty lists leave Lo above Hi and the tiling is
            // skipped. Instances between X -300 and 300 give a tile from -360 to 360.
            double Lo = INFINITY, Hi = -INFINITY;
            for (const auto* List : {&NeonList, &ScreenList}) {
                for (const FTransform& T : *List) {
                    Lo = std::min(Lo, T.GetTranslation().X);
                    Hi = std::max(Hi, T.GetTranslation().X);
                }
            }
            if (Lo <= Hi) {
                TileAlongX(float(Lo - 60.0), float(Hi + 60.0));
            }
        }
    } else if (!D && Layout == 0 && bDrive && LayoutPivot) {
        // The parts sit under Pivot but are drawn through the layout pivot, so their transforms
        // are converted into its space.
        for (const UStaticMeshComponent* Beam : Beams) {
            if (Beam) {
                NeonList.push_back(InSpaceOf(*Beam, *LayoutPivot));
            }
        }
        for (const UStaticMeshComponent* Screen : Screens) {
            if (Screen) {
                ScreenList.push_back(InSpaceOf(*Screen, *LayoutPivot));
            }
        }
        TileAlongX(-260.f, 260.f);
    }
    // Runs in every mode: where no built-in layout is drawn, the empty lists remove the instances
    // left by an earlier one.
    SetInstanceTransforms(NeonISM, NeonList);
    SetInstanceTransforms(ScreenISM, ScreenList);

    // Scene controls: write-back of mapped switches, transitions and smoothing.
    if (D) {
        std::vector<FSceneControl>& Controls = SceneDefinitions[size_t(Di)].Controls;
        for (FSceneControl& C : Controls) {
            const bool bBool = C.Type == uint8_t(EControlType::Bool);
            // A mapped parameter that differs from the last snapshot was changed from outside the
            // control, so the control follows it. The snapshot must belong to this scene,
            // otherwise the comparison means nothing.
            if (!bThumb && bBool && !C.MapTo.empty() && !Engine::EqualsIgnoreCase(C.MapTo, "EnableTexture")
                && ControlSnapshotScene == Di) {
                if (const bool* Param = FindBoolParam(C.MapTo)) {
                    auto It = ControlBoolSnapshot.find(C.MapTo);
                    if (It != ControlBoolSnapshot.end() && It->second != *Param) {
                        // With bMapInvert the control shows the opposite: a parameter that is on
                        // gives 0.
                        C.Value = *Param != C.bMapInvert ? 1.f : 0.f;
                    }
                }
            }
            if (std::fabs(double(C.Value) - C.LastValue) > 1e-8) {
                // The starting value is replaced only after a finished transition; a change
                // halfway keeps the start of the one still running.
                if (C.TransitionProgress >= 1.f) {
                    C.FromValue = C.LastValue;
                }
                C.LastValue = C.Value;
                C.TransitionProgress = 0.f;
            }
            if (bThumb) {
                C.TransitionProgress = 1.f;
                C.SmoothedValue = C.Value;
            } else {
                // A transition lasts 0.7 seconds, whereas SmoothedValue approaches the value at
                // its own rate.
                C.TransitionProgress = std::min(C.TransitionProgress + Dt / 0.7f, 1.f);
                C.SmoothedValue = EaseToward(C.SmoothedValue, C.Value, 3.f * Dt);
            }
        }
        if (!bThumb) {
            if (Di != ControlSnapshotScene) {
                ControlBoolSnapshot.clear();
            }
            // Taken after the write-back above. Taken before it, the snapshot would already equal
            // the parameter and outside changes would go unnoticed.
            for (const FSceneControl& C : Controls) {
                if (C.Type != uint8_t(EControlType::Bool) || C.MapTo.empty()) {
                    continue;
                }
                if (const bool* Param = FindBoolParam(C.MapTo)) {
                    ControlBoolSnapshot.insert_or_assign(C.MapTo, *Param);
                }
            }
            ControlSnapshotScene = Di;
        }
    }

    UpdateSceneInstances(Di, F);
    UpdateRainAndLightning(Dt);
    UpdateSmokeAndParticles(Dt, D);
    UpdateSceneLights(D, Di);
    UpdateField(Di, Dt);

    // Camera values.
    const float K = bThumb || bSnapCamera ? 1000.f : 3.f;
    SmoothedCamYaw = EaseToward(SmoothedCamYaw, CamYaw, K * Dt);
    SmoothedCamTilt = EaseToward(SmoothedCamTilt, CamTilt, K * Dt);
    SmoothedCamMult = EaseToward(SmoothedCamMult, CamMult, K * Dt);
    SmoothedCamDistance = EaseToward(SmoothedCamDistance, CamDistance, K * Dt);
    SmoothedCamHeight = EaseToward(SmoothedCamHeight, CamHeight, K * Dt);
    // The snap request covers one update: the five easings above have used it, and the next update
    // glides again.
    bSnapCamera = false;
    const double HeightPitch = (SmoothedCamHeight - 0.5) * 80.0;
    const double M = D ? D->Height : 0.0;
    // In a scene with a positive Height, the height slider moves the boom up and down further
    // below, so it must not tilt the view as well.
    const double BasePitch = D ? D->Pitch + (M > 0.0 ? 0.0 : HeightPitch) : LayoutBasePitch[Layout] + HeightPitch;
    if (bOrbit && !bThumb) {
        OrbitYaw = float(FMath::Fmod(OrbitYaw + 25.0 * Dt, 360.0));
    }
    const double WorldTime = GetWorld() ? GetWorld()->GetTimeSeconds() : double(F);
    double YawAdd = 0, DistanceFactor = 1, HeightAdd = 0, PitchAdd = 0;
    if (bAutoCam && !bThumb) {
        // Each motion samples the noise at its own rate and offset, so yaw, distance and height do
        // not move in step.
        YawAdd = FMath::PerlinNoise1D(0.11 * WorldTime + 7.3) * 28.0;
        DistanceFactor = 1.0 + 0.35 * FMath::PerlinNoise1D(0.13 * WorldTime + 1.7);
        const double Wander = FMath::PerlinNoise1D(0.09 * WorldTime + 3.1);
        (M > 0.0 ? HeightAdd : PitchAdd) = M > 0.0 ? Wander * M * 0.35 : Wander * 8.0;
    }
    if (CamBoom) {
        // Stopping at 89 degrees keeps the view short of straight up or down. With both sliders at
        // 0.5, the base pitch is used unchanged.
        const double Pitch = FMath::Clamp((0.5 - SmoothedCamTilt) * 120.0 + PitchAdd + BasePitch, -89.0, 89.0);
        const double Yaw = (bThumb ? 0.0 : double(OrbitYaw)) + (D ? D->Yaw : 0.0);
        CamBoom->SetRelativeRotation(FRotator(Pitch, Yaw, 0));
        FVector Location = Target;
        if (M > 0.0) {
            // The slider spans Height in both directions: with a Height of 200, 0 lowers the boom
            // by 200 and 1 raises it by 200.
            Location.Z += (SmoothedCamHeight * 2.0 - 1.0) * M + HeightAdd;
        }
        CamBoom->SetRelativeLocation(Location);
        // The field branch below assigns a whole transform that may carry a scale, so the scale is
        // reset here before the next placement.
        if (!CamBoom->GetRelativeScale3D().Equals(FVector::OneVector, 0.0001)) {
            CamBoom->SetRelativeScale3D(FVector::OneVector);
        }
    }
    if (ViewCamera) {
        const double Near = D ? D->Near : 380.0, Far = D ? D->Far : 1100.0;
        const double Bob = bThumb ? 0.0 : -0.35 * CamBob * std::sin(1.7 * F);
        double ShakeY = 0, ShakeZ = 0;
        if (CamShake > 0.f && !bThumb) {
            const double U = 9.0 * WorldTime;
            ShakeY = FMath::PerlinNoise1D(U) * 40.0 * CamShake;
            ShakeZ = FMath::PerlinNoise1D(U + 33.0) * 40.0 * CamShake;
        }
        // With the default range of 380 to 1100, a distance slider at 0.5 gives 740. A multiplier
        // slider at 1 triples that.
        const double Distance = (Near + (Far - Near) * SmoothedCamDistance) * (1.0 + 2.0 * Clamp01(SmoothedCamMult)) * DistanceFactor;
        // The camera sits behind the boom on negative X. The bob varies the distance: with CamBob
        // at 1 it swings between 0.65 and 1.35 times the value.
        ViewCamera->SetRelativeLocation(FVector((Bob - 1.0) * Distance, ShakeY, ShakeZ));
        ViewCamera->SetRelativeRotation(FRotator(0, (SmoothedCamYaw - 0.5) * 360.0 + YawAdd, 0));
    }
    if (bFieldActive && CamBoom && ViewCamera) {
        // In a field the camera moves, not the world.
        const double CameraZBefore = ViewCamera->GetComponentLocation().Z;
        // Takes the boom relative to the field's placement, which gives the view that moving the
        // field would have given. A placement scaled to zero has no inverse, so the plain boom is
        // used then.
        const FTransform Boom(CamBoom->GetRelativeRotationQuat(), CamBoom->GetRelativeLocation());
        const bool bZeroScale = FieldSceneTransform.GetScale3D().IsNearlyZero(FMath::SmallNumber);
        CamBoom->SetRelativeTransform(bZeroScale ? Boom : Boom.GetRelativeTransform(FieldSceneTransform));
        // The limit is 250 above the root, or the earlier camera height if that was lower. With
        // the root at 0 and an earlier height of 100, the limit is 100, so a camera that was
        // already low is not pushed up to 250.
        const double Floor = std::min((Root ? Root->GetComponentLocation().Z : 0.0) + 250.0, CameraZBefore);
        const double CameraZ = ViewCamera->GetComponentLocation().Z;
        if (CameraZ < Floor) {
            FTransform World = CamBoom->GetComponentTransform();
            // The boom is lifted by the shortfall instead of the camera, so the viewing angle and
            // distance stay the same.
            World.SetTranslation(World.GetTranslation() + FVector(0, 0, Floor - CameraZ));
            CamBoom->SetWorldTransform(World);
        }
    }
    if (Capture) {
        // The capture's settings are touched only when the switch changes.
        if (int32_t(bLensFlares) != LensFlareState) {
            LensFlareState = int32_t(bLensFlares);
            Capture->SetShowFlag("LensFlares", bLensFlares);
            Capture->PostProcessSettings.Set("LensFlareIntensity", bLensFlares ? 1.0 : 0.0);
        }
        const float Fov = D ? D->Fov : 50.f;
        // Written only on a real difference, so a steady field of view is not reassigned on each
        // update.
        if (std::fabs(double(Capture->FOVAngle) - Fov) > 1e-8) {
            Capture->FOVAngle = Fov;
        }
    }
    UpdateProp(D, Dt);

    // Light flicker.
    if (bFlicker && !bThumb && FlickerAmount > 0.f) {
        // A FlickerAmount of 0.5 dims to 0.575, and 1 dims to 0.15.
        const float Dim = FMath::Clamp(1.f - FlickerAmount * 0.85f, 0.12f, 1.f);
        if (bAudioReactive) {
            // Sound above either threshold restores full light and rearms the timer. The light
            // dims once both levels have stayed low for the armed time, from 0.11 seconds at speed
            // 0 down to 0.03 at speed 1.
            if (AudioLevels[3] <= 0.35f && AudioLevels[2] <= 0.55f) {
                FlickerTimer -= Dt;
                if (FlickerTimer <= 0.f) {
                    FlickerFactor = Dim;
                }
            } else {
                FlickerFactor = 1.f;
                FlickerTimer = (1.f - FlickerSpeed) * 0.08f + 0.03f;
            }
        } else {
            FlickerTimer -= Dt;
            if (FlickerTimer <= 0.f) {
                const float U1 = FMath::FRand();
                const float U2 = FMath::FRand();
                // Each state lasts a random time: 0.2 to 0.8 seconds at speed 0, and roughly 0.013
                // to 0.053 at speed 1. The second draw picks the dim state in about 38 percent of
                // cases.
                FlickerTimer = (U1 * 1.2f + 0.4f) / (Clamp01(FlickerSpeed) * 28.f + 2.f);
                FlickerFactor = U2 >= 0.62f ? Dim : 1.f;
            }
        }
    } else {
        FlickerFactor = 1.f;
    }
    float G = FlickerFactor;
    if (D) {
        // Scene files keep 35 percent of the dip in FlickerFactor, so 0.15 becomes about 0.70. G
        // is set to 1, which keeps the screen, neon and beam materials below steady.
        FlickerFactor = 1.f - (1.f - FlickerFactor) * 0.35f;
        G = 1.f;
    }

    EnsureMaterialInstances();
    std::shared_ptr<UTexture> ScreenTexture = GetScreenTexture();

    if (ScreenMID) {
        ScreenMID->SetVectorParameterValue("Color", HueColor(ScreenHue, ScreenSat));
        ScreenMID->SetScalarParameterValue("Power", (Flash * 6.f + 3.f) * G * FrameScreenPower);
        ScreenMID->SetScalarParameterValue("UseTex", bEnableTexture || bSpreadTexture ? 1.f : 0.f);
        ScreenMID->SetScalarParameterValue("TexHue", TexHue);
        ScreenMID->SetScalarParameterValue("InheritColor", bInheritColor ? 1.f : 0.f);
        if (bSpreadTexture) {
            const int32_t Current = GetCurrentDefinitionIndex();
            // The bounds depend on the scene alone, so they are measured again only when another
            // scene becomes current.
            if (Current != SpreadSceneIndex) {
                SpreadSceneIndex = Current;
                if (Current >= 0 && Current < int32_t(SceneDefinitions.size())) {
                    FVector Lo(INFINITY, INFINITY, INFINITY), Hi(-INFINITY, -INFINITY, -INFINITY);
                    for (const FSceneElement& Element : SceneDefinitions[size_t(Current)].Elements) {
                        if (Element.Role == int32_t(EElementRole::Screen)) {
                            Lo = Lo.ComponentMin(Element.Position);
                            Hi = Hi.ComponentMax(Element.Position);
                        }
                    }
                    // A scene without screen elements leaves Lo above Hi, and the earlier spread
                    // values stay in place.
                    if (Lo.X <= Hi.X) {
                        const FVector O = Root ? Root->GetComponentLocation() : FVector::ZeroVector;
                        SpreadCenterValue = FVector(O.X + (Lo.X + Hi.X) / 2.0, O.Y + (Lo.Y + Hi.Y) / 2.0, O.Z);
                        SpreadMinZValue = float(Lo.Z + O.Z);
                        // A height below 1 counts as 1, which avoids dividing by zero when all
                        // screens are at the same height.
                        SpreadInvHValue = float(1.0 / std::max(Hi.Z - Lo.Z, 1.0));
                    }
                }
            }
            ScreenMID->SetScalarParameterValue("Spread", 1.f);
            ScreenMID->SetVectorParameterValue("SpreadCenter", FLinearColor(float(SpreadCenterValue.X), float(SpreadCenterValue.Y),
                                                                            float(SpreadCenterValue.Z), 0.f));
            ScreenMID->SetScalarParameterValue("SpreadMinZ", SpreadMinZValue);
            ScreenMID->SetScalarParameterValue("SpreadInvH", SpreadInvHValue);
        } else {
            ScreenMID->SetScalarParameterValue("Spread", 0.f);
        }
    }
    // The animation phase moves the hue round the colour circle; a HueSpeed of 0 holds it at
    // NeonHue.
    const FLinearColor NeonColor = HueColor(double(F) * HueSpeed * 0.15 + NeonHue, NeonSat);
    if (NeonMID) {
        NeonMID->SetVectorParameterValue("Color", NeonColor);
        NeonMID->SetScalarParameterValue("Power", (Flash * 40.f + 20.f) * G * FrameNeonPower);
    }
    if (BeamMID) {
        const float BeamG = (2.f * Flash + 1.f) * G;
        BeamMID->SetVectorParameterValue("Color", NeonColor);
        BeamMID->SetScalarParameterValue("Power", (FrameNeonPower * 9.f + 1.f) * BeamG);
        // A flash raises the beam's power, but its share in the opacity is capped at 1.
        BeamMID->SetScalarParameterValue("Opacity", Clamp01(FrameNeonPower * 0.6f + 0.35f) * std::min(BeamG, 1.f));
    }
    // The tinted materials copy from the ones set above, so this call has to follow them.
    SyncTintMaterials();

    // Glass screens.
    bool bGlass = false;
    if (ScreenOpacity < 0.99f && ScreenGlassMaterial) {
        // The glass instance is created on first need and then reused, even after the screens have
        // turned opaque again.
        if (!ScreenGlassMID) {
            ScreenGlassMID = UMaterialInstanceDynamic::Create(ScreenGlassMaterial);
        }
        if (ScreenMID) {
            FLinearColor Color;
            if (ScreenMID->GetVectorParameterValue("Color", Color)) {
                ScreenGlassMID->SetVectorParameterValue("Color", Color);
            }
            // Absent values are written as 0, so the glass matches the screen material and does
            // not keep its own setting.
            for (const char* Name : {"Power", "UseTex", "InheritColor"}) {
                CopyScalar(*ScreenMID, *ScreenGlassMID, Name, true);
            }
            if (ScreenTexture) {
                ScreenGlassMID->SetTextureParameterValue("Tex", ScreenTexture);
            }
            ScreenGlassMID->SetScalarParameterValue("Opacity", FMath::Clamp(ScreenOpacity, 0.02f, 1.f));
        }
        bGlass = true;
    }

    // Shadows and the screen pools' material, only when their inputs changed.
    if (int32_t(bShadows) != ShadowState) {
        ShadowState = int32_t(bShadows);
        for (size_t J = 0; J < CustomISMs.size(); ++J) {
            if (CustomISMs[J]) {
                // Pools come in groups of six, one per role, and just roles 2 and 3 cast shadows.
                CustomISMs[J]->SetCastShadow(bShadows && (J % 6 == 2 || J % 6 == 3));
            }
        }
        for (const auto& [Key, Component] : TintISMs) {
            if (Component) {
                // In these keys the last character is the role. Keys that begin with TEX cast no
                // shadow, whatever their role.
                const char RoleChar = Key.empty() ? ' ' : Key.back();
                Component->SetCastShadow(bShadows && !Engine::EqualsIgnoreCase(std::string_view(Key).substr(0, 3), "TEX")
                                         && (RoleChar == '2' || RoleChar == '3'));
            }
        }
    }
    int32_t PoolComponents = 0;
    for (const auto* Component : CustomISMs) {
        PoolComponents += Component != nullptr;
    }
    // Packs the number of existing pools and the glass flag into one number: four pools with glass
    // give 9. A newly created pool changes the number too, and so gets its material.
    const int32_t ScreenState = PoolComponents * 2 + (bGlass ? 1 : 0);
    if (ScreenState != ScreenMaterialState) {
        ScreenMaterialState = ScreenState;
        // Starts at 1 and steps by six, which visits the screen pool of each group.
        for (size_t J = 1; J < CustomISMs.size(); J += 6) {
            if (CustomISMs[J]) {
                CustomISMs[J]->SetMaterial(0, bGlass ? ScreenGlassMID : ScreenMID);
            }
        }
    }

    if (RainMID) {
        RainMID->SetVectorParameterValue("Color", HueColor(RainHue, RainSat));
        RainMID->SetScalarParameterValue("Power", (bFieldActive ? 3.f : 12.f) * RainPower);
    }
}

// Brings the tinted materials in line with the shared material of their role. They keep their own
// colour, except where the key ends in TEX: those take the source's colour too.
void ARezIvirActor::SyncTintMaterials()
{
    for (const auto& [Key, Material] : TintMIDs) {
        if (!Material) {
            continue;
        }
        // The first character of the key is the role digit. An empty key gives -1, and any role
        // not named below uses the neon material.
        const int32_t Role = Key.empty() ? -1 : Key[0] - '0';
        const std::shared_ptr<UMaterialInstanceDynamic>& Source = Role == int32_t(EElementRole::Screen) ? ScreenMID
            : Role == int32_t(EElementRole::Beam)                                                        ? BeamMID
            : Role == int32_t(EElementRole::Solid)                                                       ? SolidMID
                                                                                                         : NeonMID;
        if (!Source) {
            continue;
        }
        for (const char* Name : {"Power", "UseTex", "TexHue", "InheritColor", "Opacity"}) {
            // Parameters the source does not have are skipped here, so the tinted material keeps
            // its own value.
            CopyScalar(*Source, *Material, Name, false);
        }
        if (EndsWithTex(Key)) {
            FLinearColor Color;
            if (Source->GetVectorParameterValue("Color", Color)) {
                Material->SetVectorParameterValue("Color", Color);
            }
            // Has to come after the copy loop, which would otherwise overwrite it with the
            // source's UseTex.
            Material->SetScalarParameterValue("UseTex", 1.f);
        }
    }
}
