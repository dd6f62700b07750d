// Scene actor: fake floor and ceiling reflections of the neon and screen pools.
#include "Scene/RezIvirActor.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Math/MathUtility.h"

namespace {

// The instance mirrored in the horizontal plane at height Plane.
FTransform MirrorInPlane(const FTransform& T, double Plane)
{
    // Mirroring a rotation in Z negates X and Y of the quaternion, and the negative Z scale
    // supplies the flip that no rotation can express. Height is reflected about the plane: with
    // Plane 10, an instance at Z 30 lands at -10.
    const FQuat& Q = T.GetRotation();
    const FVector& P = T.GetTranslation();
    const FVector& S = T.GetScale3D();
    return FTransform(FQuat(-Q.X, -Q.Y, Q.Z, Q.W), FVector(P.X, P.Y, 2.0 * Plane - P.Z), FVector(S.X, S.Y, -S.Z));
}

// Default is returned when the material does not report the parameter.
float ScalarOr(const UMaterialInstanceDynamic& Material, const char* Name, float Default)
{
    float Value = Default;
    return Material.GetScalarParameterValue(Name, Value) ? Value : Default;
}

} // namespace

// PoolTransforms is one flat list in which role is Index % Count and the group is Index / Count;
// reflection components are looked up by that same pair, so the order must match.
void ARezIvirActor::UpdateFakeReflections(int32_t DefinitionIndex,
                                          std::span<const std::vector<FTransform>* const> PoolTransforms)
{
    // Reflection 0 still leaves a wetness of 0.15, and the clamp is reached at about 0.77.
    if (WetFloorMID) {
        WetFloorMID->SetScalarParameterValue("Wetness", FMath::Clamp(Reflection * 1.1f + 0.15f, 0.f, 1.f));
    }
    // A negative state means the switch has not been looked up yet, so the command line is
    // searched once.
    if (FakeReflState < 0) {
        FakeReflState = Engine::CommandLine::HasParam("QivFakeRefl") ? 1 : 0;
    }

    // Runs from 0.6 to 1.4, the same range UpdateScene gives the field, so the planes follow the
    // cube scale. A ClampedCubeScale of 0.5 gives exactly 1.
    const double MirrorScale = 0.6 + 0.8 * std::min(ClampedCubeScale, 1.f);
    double Strength = 0.0, Floor = 0.0, Ceiling = 0.0;
    bool bCeiling = false;
    if (FakeReflState == 1 && DefinitionIndex >= 0 && DefinitionIndex < int32_t(SceneDefinitions.size())) {
        const FSceneDefinition& Scene = SceneDefinitions[size_t(DefinitionIndex)];
        Strength = double(Reflection) * 2.0 * Scene.ReflectStrength;
        Floor = MirrorScale * Scene.ReflectZ;
        bCeiling = Scene.bCeiling;
        Ceiling = MirrorScale * Scene.Ceiling;
    }

    std::vector<FTransform> Mirrored;
    const int32_t Roles = int32_t(EElementRole::Count);
    for (int32_t Index = 0; Index < int32_t(PoolTransforms.size()); ++Index) {
        const int32_t Role = Index % Roles;
        if (Role != int32_t(EElementRole::Neon) && Role != int32_t(EElementRole::Screen)) {
            continue;
        }
        Mirrored.clear();
        // Strength stays 0 without the switch or a valid definition. Mirrored is then empty, which
        // clears reflections left from an earlier scene.
        if (Strength > 0.01) {
            for (const FTransform& T : *PoolTransforms[size_t(Index)]) {
                const double Z = T.GetTranslation().Z;
                // The one-unit slack keeps pieces resting on the plane. Anything lower is skipped,
                // because its image would rise above the floor.
                if (Z >= Floor - 1.0) {
                    Mirrored.push_back(MirrorInPlane(T, Floor));
                }
                if (bCeiling && Z <= Ceiling + 1.0) {
                    Mirrored.push_back(MirrorInPlane(T, Ceiling));
                }
            }
        }
        // With nothing to show, a component is requested only if one already exists and has to be
        // emptied.
        const bool bExists = Index < int32_t(ReflISMs.size()) && ReflISMs[size_t(Index)];
        if (!Mirrored.empty() || bExists) {
            SetInstanceTransforms(GetReflectionInstanceComponent(Index / Roles, Role), Mirrored);
        }
    }

    // Full strength reaches 0.35 of the source power; a Strength of 0.5 gives 0.175.
    const float Dim = float(FMath::Clamp(Strength, 0.0, 1.0) * 0.35);
    if (ReflNeonMID && NeonMID) {
        FLinearColor Color;
        if (NeonMID->GetVectorParameterValue("Color", Color)) {
            ReflNeonMID->SetVectorParameterValue("Color", Color);
        }
        ReflNeonMID->SetScalarParameterValue("Power", ScalarOr(*NeonMID, "Power", 1.f) * Dim);
    }
    if (ReflScreenMID && ScreenMID) {
        FLinearColor Color;
        if (ScreenMID->GetVectorParameterValue("Color", Color)) {
            ReflScreenMID->SetVectorParameterValue("Color", Color);
        }
        ReflScreenMID->SetScalarParameterValue("Power", ScalarOr(*ScreenMID, "Power", 1.f) * Dim);
        ReflScreenMID->SetScalarParameterValue("UseTex", ScalarOr(*ScreenMID, "UseTex", 0.f));
        ReflScreenMID->SetScalarParameterValue("TexHue", TexHue);
        ReflScreenMID->SetScalarParameterValue("InheritColor", bInheritColor ? 1.f : 0.f);
    }
}
