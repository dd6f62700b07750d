// Setters of the light, sky, fog and cloud components and of the per-primitive lighting and
// culling settings. A value equal to the current one changes nothing, so a caller that writes
// the same settings every frame causes no rebuild in the renderer.
#include "Engine/Scene/Components.h"

namespace {

// Stores Value and answers true when it differs from what Field held.
template <class T>
bool Assign(T& Field, const T& Value)
{
    // Equality is exact, with no tolerance. Writing 0.02f over a stored 0.02f returns false, while
    // a float that differs in its last bit counts as a change. A NaN float never equals itself, so
    // storing one reports a change on each call.
    if (Field == Value) {
        return false;
    }
    Field = Value;
    return true;
}

} // namespace

// Generates one member definition per setter, so the body may call the protected MarkChanged. T in
// Assign is deduced from both arguments, so Type must match the field's type apart from const and
// reference, or the line does not compile. Colours use a const reference as Type to avoid a copy
// at the call. Values are stored as given, without clamping.
#define ENGINE_SETTER(Class, Setter, Type, Field)      \
    void Class::Setter(Type New)                    \
    {                                               \
        if (Assign(Field, New)) {                   \
            MarkChanged();                          \
        }                                           \
    }

// A real change of mobility takes a new revision like any other setting, so code comparing
// GetRevision notices a component going from Movable to Static.
ENGINE_SETTER(USceneComponent, SetMobility, EComponentMobility, Mobility)

ENGINE_SETTER(UPrimitiveComponent, SetAffectDistanceFieldLighting, bool, bAffectDistanceFieldLighting)
ENGINE_SETTER(UPrimitiveComponent, SetAffectDynamicIndirectLighting, bool, bAffectDynamicIndirectLighting)
ENGINE_SETTER(UPrimitiveComponent, SetWorldPositionOffsetWritesVelocity, bool, bWorldPositionOffsetWritesVelocity)
ENGINE_SETTER(UPrimitiveComponent, SetShadowCacheInvalidationBehavior, EShadowCacheInvalidationBehavior,
           ShadowCacheInvalidationBehavior)
ENGINE_SETTER(UPrimitiveComponent, SetWorldPositionOffsetDisableDistance, int32_t, WorldPositionOffsetDisableDistance)

void UInstancedStaticMeshComponent::SetCullDistances(int32_t Start, int32_t End)
{
    // The first result is kept in a variable so that both distances are stored before deciding on
    // a single MarkChanged.
    const bool bStart = Assign(InstanceStartCullDistance, Start);
    // Assign has to stand left of the ||. With bStart first, a changed start would short-circuit
    // and the new end would never be stored. Going from 0, 0 to 100, 200 stores both and takes one
    // new revision.
    if (Assign(InstanceEndCullDistance, End) || bStart) {
        MarkChanged();
    }
}

// Point, spot, directional and sky lights inherit this setter, so the same equality test covers
// them all.
ENGINE_SETTER(ULightComponent, SetIntensity, float, Intensity)
ENGINE_SETTER(ULightComponent, SetLightColor, const FLinearColor&, LightColor)
ENGINE_SETTER(UPointLightComponent, SetSourceRadius, float, SourceRadius)

ENGINE_SETTER(UDirectionalLightComponent, SetAtmosphereSunLight, bool, bAtmosphereSunLight)
ENGINE_SETTER(UDirectionalLightComponent, SetAtmosphereSunLightIndex, int32_t, AtmosphereSunLightIndex)
ENGINE_SETTER(UDirectionalLightComponent, SetLightSourceAngle, float, LightSourceAngle)
ENGINE_SETTER(UDirectionalLightComponent, SetVolumetricScatteringIntensity, float, VolumetricScatteringIntensity)
ENGINE_SETTER(UDirectionalLightComponent, SetIndirectLightingIntensity, float, IndirectLightingIntensity)
ENGINE_SETTER(USkyLightComponent, SetRealTimeCapture, bool, bRealTimeCapture)

ENGINE_SETTER(USkyAtmosphereComponent, SetSkyLuminanceFactor, const FLinearColor&, SkyLuminanceFactor)

ENGINE_SETTER(UExponentialHeightFogComponent, SetFogDensity, float, FogDensity)
ENGINE_SETTER(UExponentialHeightFogComponent, SetFogHeightFalloff, float, FogHeightFalloff)
ENGINE_SETTER(UExponentialHeightFogComponent, SetVolumetricFog, bool, bEnableVolumetricFog)
ENGINE_SETTER(UExponentialHeightFogComponent, SetVolumetricFogScatteringDistribution, float,
           VolumetricFogScatteringDistribution)
ENGINE_SETTER(UExponentialHeightFogComponent, SetVolumetricFogDistance, float, VolumetricFogDistance)
ENGINE_SETTER(UExponentialHeightFogComponent, SetVolumetricFogExtinctionScale, float, VolumetricFogExtinctionScale)
ENGINE_SETTER(UExponentialHeightFogComponent, SetDirectionalInscatteringLuminance, const FLinearColor&,
           DirectionalInscatteringLuminance)
ENGINE_SETTER(UExponentialHeightFogComponent, SetDirectionalInscatteringExponent, float, DirectionalInscatteringExponent)
ENGINE_SETTER(UExponentialHeightFogComponent, SetFogInscatteringColor, const FLinearColor&, FogInscatteringLuminance)

void UVolumetricCloudComponent::SetMaterial(std::shared_ptr<UMaterialInterface> New)
{
    // Compares pointers, not contents: another material object with equal settings is a change,
    // while edits inside the current one go unnoticed here. An empty pointer is accepted and
    // clears the material.
    if (Material != New) {
        // Written by hand rather than with the macro so the by-value pointer can be moved in
        // instead of copied. New is empty afterwards, so the comparison has to come first.
        Material = std::move(New);
        MarkChanged();
    }
}
// Each cloud setter marks the component on its own, so changing both altitude and height takes two
// revisions, unlike the paired cull distances above.
ENGINE_SETTER(UVolumetricCloudComponent, SetLayerBottomAltitude, float, LayerBottomAltitude)
ENGINE_SETTER(UVolumetricCloudComponent, SetLayerHeight, float, LayerHeight)
ENGINE_SETTER(UVolumetricCloudComponent, SetViewSampleCountScale, float, ViewSampleCountScale)
ENGINE_SETTER(UVolumetricCloudComponent, SetReflectionViewSampleCountScale, float, ReflectionViewSampleCountScale)
ENGINE_SETTER(UVolumetricCloudComponent, SetShadowViewSampleCountScale, float, ShadowViewSampleCountScale)
ENGINE_SETTER(UVolumetricCloudComponent, SetShadowReflectionViewSampleCountScale, float,
           ShadowReflectionViewSampleCountScale)
ENGINE_SETTER(UVolumetricCloudComponent, SetStopTracingTransmittanceThreshold, float, StopTracingTransmittanceThreshold)

#undef ENGINE_SETTER
