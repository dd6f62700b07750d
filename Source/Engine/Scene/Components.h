// Engine/Scene/Components: the parts an actor is made of.
//
// A scene component has a name, an owner, a parent and children, a relative transform
// (location, rotation, scale in the parent's space) and a visibility flag. World transforms are
// computed from the chain of parents (relative first, then the parent's world transform).
// Components are owned by their actor (AActor::CreateComponent); everything else refers to them
// by plain pointer. They hold no GPU state: the renderer reads them.
#pragma once

#include "Engine/Math/Color.h"
#include "Engine/Math/Rotation.h"
#include "Engine/Math/Transform.h"
#include "Engine/Math/Vector.h"
#include "Engine/Scene/Objects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class AActor;

enum class EComponentMobility : uint8_t { Static, Stationary, Movable };

class USceneComponent {
public:
    USceneComponent(AActor* InOwner, std::string InName) : Owner(InOwner), Name(std::move(InName)) {}
    virtual ~USceneComponent();
    USceneComponent(const USceneComponent&) = delete;
    USceneComponent& operator=(const USceneComponent&) = delete;

    const std::string& GetName() const { return Name; }
    AActor* GetOwner() const { return Owner; }

    // Attaches to Parent keeping the relative transform (detaches first); none detaches.
    // Attaching to itself or to one of its own descendants is refused (false).
    bool SetupAttachment(USceneComponent* Parent);
    void DetachFromParent() { SetupAttachment(nullptr); }
    USceneComponent* GetAttachParent() const { return Parent; }
    const std::vector<USceneComponent*>& GetAttachChildren() const { return Children; }

    void SetRelativeLocation(const FVector& Location);
    void SetRelativeRotation(const FRotator& Rotation);
    void SetRelativeRotation(const FQuat& Rotation);
    void SetRelativeScale3D(const FVector& Scale);
    void SetRelativeTransform(const FTransform& Transform);
    void SetRelativeLocationAndRotation(const FVector& Location, const FQuat& Rotation);
    const FVector& GetRelativeLocation() const { return RelativeLocation; }
    const FRotator& GetRelativeRotation() const { return RelativeRotation; }
    const FQuat& GetRelativeRotationQuat() const { return RelativeQuat; }
    const FVector& GetRelativeScale3D() const { return RelativeScale; }
    FTransform GetRelativeTransform() const;

    // The transform into world space: relative, then each parent's, up to the root.
    FTransform GetComponentTransform() const;
    FVector GetComponentLocation() const { return GetComponentTransform().GetLocation(); }
    FQuat GetComponentQuat() const { return GetComponentTransform().GetRotation(); }
    // Places the component at a world transform by changing its relative transform.
    void SetWorldTransform(const FTransform& World);

    // Visibility of this component; with bPropagateToChildren the whole subtree follows.
    void SetVisibility(bool bNewVisible, bool bPropagateToChildren = false);
    bool IsVisible() const { return bVisible; }
    void SetHiddenInGame(bool bNewHidden, bool bPropagateToChildren = false);
    bool IsHiddenInGame() const { return bHiddenInGame; }
    // Visible and not hidden, and so are all its parents and its owner: it gets drawn.
    bool IsVisibleInTree() const;

    // Static components are built once (their transform and instances never change after they
    // are placed); movable ones may change every frame. The renderer may cache static ones.
    void SetMobility(EComponentMobility New);
    EComponentMobility GetMobility() const { return Mobility; }

    uint64_t GetRevision() const { return Revision; }

protected:
    void MarkChanged() { Revision = Engine::NextRevision(); }

private:
    AActor* Owner;
    std::string Name;
    USceneComponent* Parent = nullptr;
    std::vector<USceneComponent*> Children;
    FVector RelativeLocation{0, 0, 0};
    FRotator RelativeRotation{0, 0, 0};
    FQuat RelativeQuat = FQuat::Identity;
    FVector RelativeScale{1, 1, 1};
    bool bVisible = true;
    bool bHiddenInGame = false;
    EComponentMobility Mobility = EComponentMobility::Movable;
    uint64_t Revision = Engine::NextRevision();
};

enum class ECollisionEnabled : uint8_t { NoCollision, QueryOnly, QueryAndPhysics };
enum class EShadowCacheInvalidationBehavior : uint8_t { Auto, Always, Rigid, Static };

// A light reaches a primitive only when they share a channel.
struct FLightingChannels {
    bool bChannel0 = true;
    bool bChannel1 = false;
    bool bChannel2 = false;
    bool Shares(const FLightingChannels& O) const
    {
        return (bChannel0 && O.bChannel0) || (bChannel1 && O.bChannel1) || (bChannel2 && O.bChannel2);
    }
};

// A component that can be drawn: material slots, shadows, collision.
class UPrimitiveComponent : public USceneComponent {
public:
    using USceneComponent::USceneComponent;

    void SetMaterial(int32_t Slot, std::shared_ptr<UMaterialInterface> Material);   // negative slots ignored
    // The material set on that slot, or none.
    std::shared_ptr<UMaterialInterface> GetMaterial(int32_t Slot) const;
    int32_t GetNumMaterials() const { return int32_t(Materials.size()); }

    // Lighting and animation settings of large static sets (a landscape's layers). A
    // world-position-offset disable distance of 0 means never (the default).
    void SetCanEverAffectNavigation(bool bNew) { bCanEverAffectNavigation = bNew; }
    void SetAffectDistanceFieldLighting(bool bNew);
    void SetAffectDynamicIndirectLighting(bool bNew);
    void SetWorldPositionOffsetWritesVelocity(bool bNew);
    void SetShadowCacheInvalidationBehavior(EShadowCacheInvalidationBehavior New);
    void SetWorldPositionOffsetDisableDistance(int32_t Distance);
    bool bCanEverAffectNavigation = true;
    bool bAffectDistanceFieldLighting = true;
    bool bAffectDynamicIndirectLighting = true;
    bool bWorldPositionOffsetWritesVelocity = true;
    EShadowCacheInvalidationBehavior ShadowCacheInvalidationBehavior = EShadowCacheInvalidationBehavior::Auto;
    int32_t WorldPositionOffsetDisableDistance = 0;

    void SetCastShadow(bool bNew) { bCastShadow = bNew; MarkChanged(); }
    bool GetCastShadow() const { return bCastShadow; }
    void SetCollisionEnabled(ECollisionEnabled New) { Collision = New; }
    ECollisionEnabled GetCollisionEnabled() const { return Collision; }

    FLightingChannels LightingChannels;

private:
    std::vector<std::shared_ptr<UMaterialInterface>> Materials;
    bool bCastShadow = true;
    ECollisionEnabled Collision = ECollisionEnabled::QueryAndPhysics;
};

class UStaticMeshComponent : public UPrimitiveComponent {
public:
    using UPrimitiveComponent::UPrimitiveComponent;
    void SetStaticMesh(std::shared_ptr<UStaticMesh> Mesh) { StaticMesh = std::move(Mesh); MarkChanged(); }
    const std::shared_ptr<UStaticMesh>& GetStaticMesh() const { return StaticMesh; }

private:
    std::shared_ptr<UStaticMesh> StaticMesh;
};

// Many copies of one mesh, each with its own transform (in the component's space) and
// NumCustomDataFloats floats of custom data (zero for new instances).
class UInstancedStaticMeshComponent : public UStaticMeshComponent {
public:
    using UStaticMeshComponent::UStaticMeshComponent;

    int32_t AddInstance(const FTransform& Transform);                 // its index
    void AddInstances(std::span<const FTransform> Transforms);
    void AddInstances(std::vector<FTransform>&& Transforms);          // takes the list over
    void ClearInstances();
    std::vector<FTransform> TakeInstances();                         // hands the list over, leaving none
    bool RemoveInstance(int32_t Index);                              // false out of range
    int32_t GetInstanceCount() const { return int32_t(Transforms.size()); }
    bool GetInstanceTransform(int32_t Index, FTransform& Out) const;   // false out of range
    bool UpdateInstanceTransform(int32_t Index, const FTransform& Transform);
    // Replaces the transforms from StartIndex on; false (nothing changed) when they do not fit.
    bool BatchUpdateInstancesTransforms(int32_t StartIndex, std::span<const FTransform> NewTransforms);
    const std::vector<FTransform>& GetInstanceTransforms() const { return Transforms; }

    // Instances fade out from Start to End (distance from the view, centimetres); 0 and 0 draw
    // them at any distance.
    void SetCullDistances(int32_t Start, int32_t End);
    int32_t InstanceStartCullDistance = 0;
    int32_t InstanceEndCullDistance = 0;

    // Resizes every instance's custom data (new floats are 0); negative counts become 0.
    void SetNumCustomDataFloats(int32_t Count);
    int32_t GetNumCustomDataFloats() const { return NumCustomDataFloats; }
    bool SetCustomDataValue(int32_t Index, int32_t DataIndex, float Value);   // false out of range
    // Replaces all custom data; false (nothing changed) when the size is not instances x floats.
    bool SetAllCustomData(std::vector<float> Data);
    float GetCustomDataValue(int32_t Index, int32_t DataIndex) const;      // 0 out of range
    const std::vector<float>& GetCustomData() const { return CustomData; }

private:
    std::vector<FTransform> Transforms;
    std::vector<float> CustomData;   // NumCustomDataFloats per instance
    int32_t NumCustomDataFloats = 0;
};

// The scene camera: it looks along its +X axis; the field of view is horizontal, in degrees.
class UCameraComponent : public USceneComponent {
public:
    using USceneComponent::USceneComponent;
    void SetFieldOfView(float Degrees) { FieldOfView = Degrees; MarkChanged(); }
    float FieldOfView = 90.f;
    float PostProcessBlendWeight = 1.f;
};

// Lights as data: intensity, colour, shadows; local lights add a radius, spots their cones.
class ULightComponent : public USceneComponent {
public:
    using USceneComponent::USceneComponent;
    // Setting the value a light already has changes nothing (its revision stays).
    void SetIntensity(float New);
    void SetLightColor(const FLinearColor& New);
    void SetCastShadows(bool bNew) { bCastShadows = bNew; MarkChanged(); }
    float Intensity = 1.f;
    FLinearColor LightColor{1, 1, 1, 1};
    bool bCastShadows = true;
    FLightingChannels LightingChannels;
};

class ULocalLightComponent : public ULightComponent {
public:
    using ULightComponent::ULightComponent;
    void SetAttenuationRadius(float New) { AttenuationRadius = New; MarkChanged(); }
    float AttenuationRadius = 1000.f;
};

// Intensity in candelas.
class UPointLightComponent : public ULocalLightComponent {
public:
    using ULocalLightComponent::ULocalLightComponent;
    void SetSourceRadius(float New);
    float SourceRadius = 0.f;   // size of the emitting sphere, centimetres
};

class USpotLightComponent : public UPointLightComponent {
public:
    using UPointLightComponent::UPointLightComponent;
    void SetInnerConeAngle(float Degrees) { InnerConeAngle = Degrees; MarkChanged(); }
    void SetOuterConeAngle(float Degrees) { OuterConeAngle = Degrees; MarkChanged(); }
    float InnerConeAngle = 0.f;
    float OuterConeAngle = 44.f;
};

// Light from far away along the component's +X axis (intensity in lux). An atmosphere sun
// light also colours and lights the sky atmosphere (index 0 the sun, 1 a second body).
class UDirectionalLightComponent : public ULightComponent {
public:
    using ULightComponent::ULightComponent;
    void SetAtmosphereSunLight(bool bNew);
    void SetAtmosphereSunLightIndex(int32_t New);
    void SetLightSourceAngle(float Degrees);
    void SetVolumetricScatteringIntensity(float New);
    void SetIndirectLightingIntensity(float New);
    bool bAtmosphereSunLight = false;
    int32_t AtmosphereSunLightIndex = 0;
    float LightSourceAngle = 0.5357f;        // apparent size of the source, degrees
    float VolumetricScatteringIntensity = 1.f;
    float IndirectLightingIntensity = 1.f;
};

// Light from the whole sky around the scene; with real-time capture it follows the sky.
class USkyLightComponent : public ULightComponent {
public:
    using ULightComponent::ULightComponent;
    void SetRealTimeCapture(bool bNew);
    bool bRealTimeCapture = false;
};

// Sky, fog and clouds are data the renderer reads while they are visible in the tree; every
// setter leaves the revision alone when the value does not change.
//
// The sky atmosphere: a sky gradient lit by the atmosphere sun lights, scaled by the luminance
// factor.
class USkyAtmosphereComponent : public USceneComponent {
public:
    using USceneComponent::USceneComponent;
    void SetSkyLuminanceFactor(const FLinearColor& New);
    FLinearColor SkyLuminanceFactor{1, 1, 1, 1};
};

// Fog whose density falls off with height above the component; volumetric fog adds light
// shafts up to VolumetricFogDistance.
class UExponentialHeightFogComponent : public USceneComponent {
public:
    using USceneComponent::USceneComponent;
    void SetFogDensity(float New);
    void SetFogHeightFalloff(float New);
    void SetVolumetricFog(bool bNew);
    void SetVolumetricFogScatteringDistribution(float New);
    void SetVolumetricFogDistance(float New);
    void SetVolumetricFogExtinctionScale(float New);
    void SetDirectionalInscatteringLuminance(const FLinearColor& New);
    void SetDirectionalInscatteringExponent(float New);
    void SetFogInscatteringColor(const FLinearColor& New);
    float FogDensity = 0.02f;
    float FogHeightFalloff = 0.2f;
    bool bEnableVolumetricFog = false;
    float VolumetricFogScatteringDistribution = 0.2f;
    float VolumetricFogDistance = 6000.f;
    float VolumetricFogExtinctionScale = 1.f;
    FLinearColor DirectionalInscatteringLuminance{0.25f, 0.25f, 0.125f, 1.f};   // toward the sun
    float DirectionalInscatteringExponent = 4.f;
    FLinearColor FogInscatteringLuminance{0.447f, 0.638f, 1.f, 1.f};            // everywhere else
};

// A layer of clouds (altitudes in kilometres) shaded by its material; the sample-count scales
// trade quality for speed.
class UVolumetricCloudComponent : public USceneComponent {
public:
    using USceneComponent::USceneComponent;
    void SetMaterial(std::shared_ptr<UMaterialInterface> New);
    void SetLayerBottomAltitude(float New);
    void SetLayerHeight(float New);
    void SetViewSampleCountScale(float New);
    void SetReflectionViewSampleCountScale(float New);
    void SetShadowViewSampleCountScale(float New);
    void SetShadowReflectionViewSampleCountScale(float New);
    void SetStopTracingTransmittanceThreshold(float New);
    std::shared_ptr<UMaterialInterface> Material;
    float LayerBottomAltitude = 5.f;
    float LayerHeight = 10.f;
    float ViewSampleCountScale = 1.f;
    float ReflectionViewSampleCountScale = 1.f;
    float ShadowViewSampleCountScale = 1.f;
    float ShadowReflectionViewSampleCountScale = 1.f;
    float StopTracingTransmittanceThreshold = 0.005f;
};

enum class ESceneCapturePrimitiveRenderMode : uint8_t { RenderScenePrimitives, UseShowOnlyList };

enum class ESceneCaptureSource : uint8_t {
    SCS_SceneColorHDR, SCS_FinalColorLDR, SCS_FinalColorHDR, SCS_FinalToneCurveHDR
};

// A post-process material blended with a weight.
struct FWeightedBlendable {
    float Weight = 1.f;
    std::shared_ptr<UMaterialInterface> Object;
};

// Values of the post-process settings that are choices.
namespace PostProcessValues {
inline constexpr double AutoExposureManual = 2;   // "AutoExposureMethod"
inline constexpr double MethodLumen = 1;          // "DynamicGlobalIlluminationMethod", "ReflectionMethod"
} // namespace PostProcessValues

// Post-process overrides by name ("BloomIntensity", "AutoExposureBias", ...): a value that is
// set overrides the renderer's default; names compare without regard to case.
struct FPostProcessSettings {
    void Set(std::string_view Setting, double Value) { Values[std::string(Setting)] = Value; }
    void Clear(std::string_view Setting);
    std::optional<double> Get(std::string_view Setting) const;

    Engine::TCaseMap<double> Values;
    std::vector<FWeightedBlendable> WeightedBlendables;
};

// Renders the scene from its own transform into TextureTarget when asked (CaptureScene).
class USceneCaptureComponent2D : public USceneComponent {
public:
    using USceneComponent::USceneComponent;

    // Show flags by name ("LensFlares", "Fog", ...); a flag never set is on.
    void SetShowFlag(std::string_view Flag, bool bEnabled) { ShowFlags[std::string(Flag)] = bEnabled; }
    bool GetShowFlag(std::string_view Flag) const;

    void ClearShowOnlyComponents() { ShowOnlyComponents.clear(); }
    void ShowOnlyComponent(UPrimitiveComponent* Component);
    void ShowOnlyActor(AActor* Actor);   // added once

    // Renders once into TextureTarget through the handler the renderer installs; false (and
    // nothing drawn) when no renderer is installed or there is no target.
    bool CaptureScene();
    uint64_t GetCaptureCount() const { return CaptureCount; }

    // The renderer's capture entry point (one per process; none removes it).
    using FCaptureHandler = std::function<bool(USceneCaptureComponent2D&)>;
    static void SetCaptureHandler(FCaptureHandler Handler);

    ESceneCapturePrimitiveRenderMode PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::RenderScenePrimitives;
    std::vector<AActor*> ShowOnlyActors;
    std::vector<UPrimitiveComponent*> ShowOnlyComponents;
    ESceneCaptureSource CaptureSource = ESceneCaptureSource::SCS_SceneColorHDR;
    bool bCaptureEveryFrame = true;
    bool bCaptureOnMovement = true;
    bool bAlwaysPersistRenderingState = false;
    float FOVAngle = 90.f;
    std::shared_ptr<UTextureRenderTarget2D> TextureTarget;
    float PostProcessBlendWeight = 1.f;
    FPostProcessSettings PostProcessSettings;
    Engine::TCaseMap<bool> ShowFlags;

private:
    uint64_t CaptureCount = 0;
};
