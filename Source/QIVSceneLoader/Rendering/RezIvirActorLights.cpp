// Scene actor: the fill light that travels with the camera and the scene's own lights.
#include "Scene/RezIvirActor.h"

#include "Engine/Math/MathUtility.h"

namespace {

// White is the starting colour, so a light that follows a material not yet created shines white.
FLinearColor ColorOr(const std::shared_ptr<UMaterialInstanceDynamic>& Material)
{
    FLinearColor Color = FLinearColor::White;
    if (Material) {
        Material->GetVectorParameterValue("Color", Color);
    }
    return Color;
}

} // namespace

void ARezIvirActor::UpdateSceneLights(const FSceneDefinition* Definition, int32_t DefinitionIndex)
{
    // Creation waits for the camera, since the light is attached to it, and then happens once;
    // later calls only update intensity and position.
    if (!FillLightComp && ViewCamera) {
        FillLightComp = CreateComponent<UPointLightComponent>("FillLight");
        FillLightComp->SetupAttachment(ViewCamera);
        FillLightComp->SetAttenuationRadius(6000.f);
        FillLightComp->SetCastShadows(false);
    }
    if (FillLightComp) {
        const float Fill = Definition ? Definition->Fill : 0.5f;
        // Without a scene the share is 0.5, so a full FillLight gives 220 of the possible 440.
        FillLightComp->SetIntensity(FMath::Clamp(FillLight, 0.f, 1.f) * Fill * 440.f);
        FillLightComp->SetRelativeLocation({0, 0, 60});
    }

    // Lights are rebuilt only when the scene index changes. Type, cone, placement, radius and
    // shadows are read here alone, while colour and intensity are refreshed on each call below.
    if (DefinitionIndex != SceneLightsScene) {
        SceneLightsScene = DefinitionIndex;
        for (ULocalLightComponent* Light : SceneLightComps) {
            if (Light) {
                DestroyComponent(Light);
            }
        }
        SceneLightComps.clear();
        if (!Definition) {
            return;
        }
        for (const FSceneLight& Source : Definition->Lights) {
            ULocalLightComponent* Light = nullptr;
            if (Source.Type == 1) {
                auto* Spot = CreateComponent<USpotLightComponent>(std::string());
                Spot->SetOuterConeAngle(Source.Cone);
                // The inner cone is 60 percent of the outer, so a cone of 40 has full strength out
                // to 24.
                Spot->SetInnerConeAngle(Source.Cone * 0.6f);
                Light = Spot;
            } else {
                Light = CreateComponent<UPointLightComponent>(std::string());
            }
            Light->SetupAttachment(LayoutPivot);
            Light->SetRelativeLocation(Source.Position);
            Light->SetRelativeRotation(Source.Rotation);
            Light->SetAttenuationRadius(Source.Radius);
            Light->SetCastShadows(Source.bCastShadows);
            // The order must match Definition->Lights, because the update loop pairs the two lists
            // by index.
            SceneLightComps.push_back(Light);
        }
    }
    if (!Definition) {
        return;
    }

    // The colours the previous frame gave the neon and screen materials.
    const FLinearColor NeonColor = ColorOr(NeonMID);
    const FLinearColor ScreenColor = ColorOr(ScreenMID);
    const size_t Count = std::min(SceneLightComps.size(), Definition->Lights.size());
    for (size_t K = 0; K < Count; ++K) {
        ULocalLightComponent* Light = SceneLightComps[K];
        if (!Light) {
            continue;
        }
        const FSceneLight& Source = Definition->Lights[K];
        FLinearColor Color = Source.Color;
        float Drive = 1.f;
        if (Source.Follow == int32_t(ELightFollow::Neon)) {
            Color = NeonColor;
            // A power of 0.5 leaves the light at its own intensity; 0 turns it off and 1 or more
            // doubles it.
            Drive = FMath::Clamp(2.f * NeonPower, 0.f, 2.f);
        } else if (Source.Follow == int32_t(ELightFollow::Screen)) {
            Color = ScreenColor;
            Drive = FMath::Clamp(2.f * ScreenPower, 0.f, 2.f);
        }
        // Clamping the colour leaves brightness to the intensity, even when a followed material's
        // colour goes above 1.
        Color = Color.GetClamped(0.f, 1.f);
        Light->SetLightColor(Color);
        // SceneLights at 0.5 cancels the factor 2, so the source intensity applies as given.
        // Flicker reaches these lights but not the fill light.
        Light->SetIntensity(FMath::Clamp(SceneLights, 0.f, 1.f) * Source.Intensity * 2.f * Drive * FlickerFactor);
    }
}
