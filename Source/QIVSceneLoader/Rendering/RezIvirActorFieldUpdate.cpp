// Field environment, per frame: landscape visibility, the sky components, sun and moon through the
// day, fog, clouds, exposure, the field cameras and the Drive orbit, the rising moon and the
// parameter collection the field's materials read. Render state is touched only on change.
#include "Rendering/QivField.h"
#include "Scene/QivLog.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Scene/Assets.h"

#include <cmath>

// --- Helpers shared with the build ---

const FSceneControl* FindFieldControl(const FSceneDefinition* Def, std::string_view Id)
{
    return Def ? ARezIvirActor::FindSceneControl(Def->Controls, Id) : nullptr;
}

FSceneControl* FindFieldControl(FSceneDefinition* Def, std::string_view Id)
{
    return Def ? ARezIvirActor::FindSceneControl(Def->Controls, Id) : nullptr;
}

// Rounds the control's value to an option index and clamps it, so with three options 1.6 gives the
// third, 7 also the third and -1 the first. A missing control, one that is not a choice or one
// without options gives an empty string, which callers treat as their default mode.
std::string GetChoiceText(const FSceneDefinition* Def, std::string_view Id)
{
    const FSceneControl* Control = FindFieldControl(Def, Id);
    if (!Control || Control->Type != uint8_t(EControlType::Choice) || Control->Options.empty()) {
        return {};
    }
    const int32_t Last = int32_t(Control->Options.size()) - 1;
    return Control->Options[size_t(FMath::Clamp(FMath::RoundToInt(Control->Value), 0, Last))];
}

bool IsTreeComponent(const USceneComponent& Component)
{
    return Engine::FindIgnoreCase(Component.GetName(), "Tree") != std::string::npos;
}

// Linear blend at Rate units per second that cannot overshoot. With Rate 0.4 and Step 0.016 a call
// moves 0.0064, so a full 0 to 1 blend takes 2.5 seconds.
float MoveTowards(float Current, float Target, float Rate, float Step)
{
    const float Delta = Target - Current;
    // Differences under 1e-4 snap to the target even when Step is 0.
    if (Delta * Delta < 1e-8f) {
        return Target;
    }
    const float Limit = Rate * Step;
    if (std::fabs(Delta) <= Limit) {
        return Target;   // exactly, so a finished blend reads as 1 or 0
    }
    return Current + (Delta > 0 ? Limit : -Limit);
}

// Spaces and tabs go and case is folded before the search, so "All On" is matched as "allon".
// Empty or unrecognised text gives 0, the same as "off".
float ParseLightPattern(std::string_view Text)
{
    std::string T;
    for (const char C : Text) {
        if (C != ' ' && C != '\t') {
            T += Engine::FoldCase(C);
        }
    }
    auto Has = [&T](const char* Word) { return T.find(Word) != std::string::npos; };
    if (T.empty() || T == "off") {
        return 0;
    }
    // "on" and "off" are compared with the whole text, because as fragments they could turn up
    // inside longer option names.
    if (Has("allon") || T == "on") {
        return 1;
    }
    // The first word found wins, so the order matters: a text holding both "side" and "inward"
    // gives 3, not 5. Two pairs of words share a code on purpose of the lookup: "outward" with
    // "chase", "sine" with "wave".
    const struct {
        const char* Word;
        float Code;
    } Words[] = {{"inward", 3}, {"outward", 2}, {"chase", 2}, {"spiral", 4}, {"side", 5},
                 {"sine", 6},   {"wave", 6},    {"random", 7}, {"single", 8}};
    for (const auto& W : Words) {
        if (Has(W.Word)) {
            return W.Code;
        }
    }
    return 0;
}

namespace {

constexpr double Pi = FMath::Pi;
// As a TimeOfDay fraction this is about 0.742. It puts the sun about 3.9 degrees above the
// horizon, and it is also the reference at which the sun's azimuth equals the definition's SunAz.
constexpr double DefaultDayAngle = 4.660029;   // 267 degrees

float Clamp01(double V) { return float(FMath::Clamp(V, 0.0, 1.0)); }

// The light colour as the engine stores it: 8-bit sRGB.
FLinearColor AsStoredLightColor(const FLinearColor& Color) { return FLinearColor::FromSRGBColor(Color.ToFColor(true)); }

// Writes a material or collection parameter only when its value changes.
template <class TObject>
void SetScalar(TObject& Object, std::string_view Name, double Value)
{
    float Current = 0.f;
    // The comparison is made after narrowing to float. Against the double, a value such as 0.1
    // would differ from its stored form and be written again every frame. A failed read also leads
    // to a write.
    if (!Object.GetScalarParameterValue(Name, Current) || Current != float(Value)) {
        Object.SetScalarParameterValue(Name, float(Value));
    }
}

template <class TObject>
void SetVector(TObject& Object, std::string_view Name, const FLinearColor& Value)
{
    FLinearColor Current;
    if (!Object.GetVectorParameterValue(Name, Current) || Current != Value) {
        Object.SetVectorParameterValue(Name, Value);
    }
}

void SetVisibleIfChanged(USceneComponent* Component, bool bVisible)
{
    if (Component && Component->IsVisible() != bVisible) {
        Component->SetVisibility(bVisible, true);
    }
}

// The scene controls of the active definition by id, with the defaults of absent controls.
struct FFieldControls {
    // May be null. Each lookup then finds nothing and yields its default, which lets UpdateField
    // query controls before it knows whether a definition is active.
    FSceneDefinition* Def;

    // Returns a mutable control: the day cycle and the automatic wireframe write their progress
    // back through it.
    FSceneControl* Find(std::string_view Id) const { return FindFieldControl(Def, Id); }
    float Value(std::string_view Id, float Default) const
    {
        const FSceneControl* C = Find(Id);
        return C ? C->Value : Default;
    }
    // Absent controls count as Default; present ones are on above 0.5.
    bool On(std::string_view Id, bool bDefault) const
    {
        const FSceneControl* C = Find(Id);
        return C ? C->Value > 0.5f : bDefault;
    }
    FLinearColor Color(std::string_view Id, const FLinearColor& Default) const
    {
        const FSceneControl* C = Find(Id);
        return C ? C->Color : Default;
    }
    // Lower-cased, so the words passed to Contains must be lower case too. An absent control gives
    // an empty text that matches no word.
    std::string Text(std::string_view Id) const { return Engine::ToLowerAscii(GetChoiceText(Def, Id)); }
};

bool Contains(const std::string& Text, const char* Word) { return Text.find(Word) != std::string::npos; }

// Turns a difference of angles into the short way round: from 350 to 10 degrees the raw difference
// of -340 becomes 20.
double WrapDegrees(double Angle) { return FRotator::NormalizeAxis(Angle); }

} // namespace

// --- Components made on first use ---

void ARezIvirActor::EnsureEnvironmentComponents()
{
    // EnvSun stands for the whole set: once it exists nothing here runs again. CloudMaterial
    // therefore has to be set before the first call, or EnvClouds stays null.
    if (EnvSun) {
        return;
    }
    auto Attach = [this](auto* Component) {
        Component->SetMobility(EComponentMobility::Movable);
        Component->SetupAttachment(Root);
        return Component;
    };

    EnvSun = Attach(CreateComponent<UDirectionalLightComponent>("EnvSun"));
    // Sun and moon take the two atmosphere light slots, 0 and 1. The fill light is kept out of
    // them, so it lights surfaces without acting as a sun in the sky.
    EnvSun->SetAtmosphereSunLight(true);
    EnvSun->SetAtmosphereSunLightIndex(0);
    EnvSun->SetLightSourceAngle(0.6f);
    EnvSun->SetIntensity(6.f);
    EnvSun->SetCastShadows(true);

    EnvMoon = Attach(CreateComponent<UDirectionalLightComponent>("EnvMoon"));
    EnvMoon->SetAtmosphereSunLight(true);
    EnvMoon->SetAtmosphereSunLightIndex(1);
    EnvMoon->SetLightColor(AsStoredLightColor({0.55f, 0.68f, 1.f, 1.f}));
    EnvMoon->SetIntensity(0.f);
    EnvMoon->SetCastShadows(false);

    EnvFill = Attach(CreateComponent<UDirectionalLightComponent>("EnvFill"));
    EnvFill->SetAtmosphereSunLight(false);
    EnvFill->SetCastShadows(false);
    EnvFill->SetLightColor(AsStoredLightColor({1.f, 0.86f, 0.72f, 1.f}));
    EnvFill->SetIntensity(0.f);
    // With scattering and indirect contribution at zero the fill brightens only what it hits
    // directly and leaves no trace in the volumetric fog.
    EnvFill->SetVolumetricScatteringIntensity(0.f);
    EnvFill->SetIndirectLightingIntensity(0.f);

    EnvAtmo = Attach(CreateComponent<USkyAtmosphereComponent>("EnvAtmosphere"));

    EnvSkyLight = Attach(CreateComponent<USkyLightComponent>("EnvSkyLight"));
    // The sky changes with the time of day, so the sky light captures it continuously rather than
    // once.
    EnvSkyLight->SetRealTimeCapture(true);
    EnvSkyLight->SetIntensity(1.f);

    EnvFog = Attach(CreateComponent<UExponentialHeightFogComponent>("EnvFog"));
    EnvFog->SetVolumetricFog(true);
    EnvFog->SetVolumetricFogScatteringDistribution(0.75f);
    EnvFog->SetVolumetricFogDistance(9000.f);
    EnvFog->SetFogHeightFalloff(0.12f);

    if (CloudMaterial) {
        EnvClouds = Attach(CreateComponent<UVolumetricCloudComponent>("EnvClouds"));
        CloudMID = UMaterialInstanceDynamic::Create(CloudMaterial, "CloudMID");
        EnvClouds->SetMaterial(CloudMID);
        EnvClouds->SetLayerBottomAltitude(2.f);
        EnvClouds->SetLayerHeight(2.5f);
        EnvClouds->SetViewSampleCountScale(0.5f);
        EnvClouds->SetReflectionViewSampleCountScale(0.25f);
        EnvClouds->SetShadowViewSampleCountScale(0.5f);
        EnvClouds->SetShadowReflectionViewSampleCountScale(0.25f);
        EnvClouds->SetStopTracingTransmittanceThreshold(0.01f);
        std::string Names;
        if (const UMaterial* Base = CloudMaterial->GetBaseMaterial()) {
            for (const std::string& Name : Base->GetParameterNames().Scalars) {
                Names += (Names.empty() ? "" : ", ") + Name;
            }
        }
        ENGINE_LOG(LogQivField, Log, "Nubes: parametros %s", Names.c_str());
    }
    // Matches neither 0 nor 1, so step 5 of UpdateField applies visibility to the new components
    // in the same frame.
    EnvVisibilityState = -1;
}

void ARezIvirActor::EnsureMoonComponents()
{
    if (FieldMoon) {
        return;
    }
    auto Sphere = Engine::Assets::LoadObject<UStaticMesh>("/Engine/BasicShapes/Sphere.Sphere");
    auto Material = Engine::Assets::LoadObject<UMaterialInterface>(FieldMoonMaterialPath);
    // Leaves FieldMoon null, so the next call tries again and step 23 skips the moon meanwhile. A
    // missing material is milder: the moon is still made, with FieldMoonMID null and the mesh's
    // own material.
    if (!Sphere) {
        return;
    }
    FieldMoon = CreateComponent<UStaticMeshComponent>("FieldMoon");
    FieldMoon->SetMobility(EComponentMobility::Movable);
    FieldMoon->SetupAttachment(Root);
    FieldMoon->SetStaticMesh(std::move(Sphere));
    FieldMoon->SetCollisionEnabled(ECollisionEnabled::NoCollision);
    FieldMoon->SetCanEverAffectNavigation(false);
    FieldMoon->SetCastShadow(false);
    FieldMoon->SetAffectDistanceFieldLighting(false);
    if (Material) {
        FieldMoonMID = UMaterialInstanceDynamic::Create(Material, "FieldMoonMID");
        FieldMoon->SetMaterial(0, FieldMoonMID);
    } else {
        ENGINE_LOG(LogQivField, Warning, "Falta MS_QivMoon (Scripts/make_moon.py)");
    }
    FieldMoon->SetVisibility(false, true);

    FieldMoonLight = CreateComponent<UPointLightComponent>("FieldMoonLight");
    FieldMoonLight->SetMobility(EComponentMobility::Movable);
    FieldMoonLight->SetupAttachment(Root);
    FieldMoonLight->SetAttenuationRadius(40000.f);   // intensity in candelas, the point light's unit
    FieldMoonLight->SetCastShadows(false);
    FieldMoonLight->SetVisibility(false);
}

// --- The frame ---

void ARezIvirActor::UpdateField(int32_t DefinitionIndex, float DeltaSeconds)
{
    // The first six steps also run without a usable definition, since they hide the landscape and
    // sky and restore the capture when a field is left. Later steps depend on order: the day cycle
    // precedes the sun, the sun's elevation drives every light and the fog, and the field camera
    // must be settled before the moon is placed relative to it.
    const int32_t I = DefinitionIndex;
    const float Dt = DeltaSeconds;

    // 1. The definition, when it has a field or an environment.
    FSceneDefinition* D = nullptr;
    if (I >= 0 && I < int32_t(SceneDefinitions.size())) {
        FSceneDefinition& Candidate = SceneDefinitions[size_t(I)];
        // A definition with neither counts as none: D stays null and the steps below switch
        // everything off.
        if (Candidate.bHasField || Candidate.bHasEnv) {
            D = &Candidate;
        }
    }
    const FFieldControls Controls{D};

    // 2. Landscape build on a new definition or detail level.
    if (D && D->bHasField) {
        const std::string Detail = Controls.Text("Field Detail");
        const int32_t Level = Contains(Detail, "low") ? 0 : Contains(Detail, "high") ? 2 : 1;
        // Repeats each frame while FieldBuiltFor differs from I, so a build that does not set it
        // is tried again. Until it matches, bLandscape stays false and the landscape hidden.
        if (FieldBuiltFor != I || FieldDetail != Level) {
            FieldDetail = Level;
            BuildFieldLayers(I);
        }
    }
    const bool bLandscape = D && D->bHasField && FieldBuiltFor == I;

    // 3. The tree, unless hidden, the moon rises or the 3D object stands in its place.
    const bool bMoonRise = Controls.On("MoonRise", false);
    bool bPropInPlace = false;
    // The object replaces the tree only if its mesh is loaded and visible, the preset shows it,
    // and the preset has a non-empty entry in SceneObjects.
    if (PropMesh && bObjVisible && IsObjectShownInScene(ActivePreset)) {
        const auto Object = SceneObjects.find(GetActivePresetName());
        bPropInPlace = Object != SceneObjects.end() && !Object->second.empty();
    }
    const bool bTreeShown = !D || !(!Controls.On("Tree", true) || bMoonRise || bPropInPlace);

    // 4. Landscape visibility.
    const int32_t VisibilityState = (bLandscape ? 2 : 0) + (bTreeShown ? 1 : 0);
    // The two flags are packed into one number, so hiding the tree in a visible landscape goes
    // from 3 to 2 and a single comparison catches either change.
    if (VisibilityState != FieldVisibilityState) {
        FieldVisibilityState = VisibilityState;
        auto Apply = [&](USceneComponent* Component) {
            Component->SetVisibility(bLandscape && (bTreeShown || !IsTreeComponent(*Component)), true);
        };
        for (USceneComponent* Component : FieldISMs) {
            Apply(Component);
        }
        for (USceneComponent* Component : FieldMeshes) {
            Apply(Component);
        }
    }

    // 5. The sky components.
    const bool bEnv = D && D->bHasEnv;
    if (bEnv) {
        EnsureEnvironmentComponents();
    }
    const bool bSky = Controls.On("SkyActive", true);
    // Nothing to do until the components exist. Before the first environment EnvSun is null, and
    // leaving one later hides the set without destroying it.
    if (EnvSun && int32_t(bEnv) != EnvVisibilityState) {
        EnvVisibilityState = int32_t(bEnv);
        for (USceneComponent* Component : std::initializer_list<USceneComponent*>{
                 EnvSun, EnvMoon, EnvFill, EnvAtmo, EnvSkyLight, EnvFog, EnvClouds}) {
            if (Component) {
                Component->SetVisibility(bEnv, true);
            }
        }
    }

    // 6. Capture settings of the environment.
    if (Capture) {
        // 0 is no environment, 1 an environment with its sky switched off, 2 the full sky. Only 2
        // turns on the atmosphere, fog and cloud passes in the capture.
        const int32_t Mode = !bEnv ? 0 : bSky ? 2 : 1;
        if (Mode != AppliedEnvCaptureMode) {
            AppliedEnvCaptureMode = Mode;
            for (const char* Flag : {"Atmosphere", "Fog", "VolumetricFog", "Cloud"}) {
                Capture->SetShowFlag(Flag, Mode == 2);
            }
            FPostProcessSettings& Post = Capture->PostProcessSettings;
            Post.Set("AutoExposureBias", bEnv ? D->Exposure : 0.0);
            Post.Set("LumenFinalGatherQuality", bEnv ? 1.0 : 1.5);
            const struct {
                const char* Name;
                double Value;
            } Lumen[] = {{"LumenSceneLightingQuality", 0.5},   {"LumenSceneDetail", 0.5},
                         {"LumenSceneViewDistance", 10000},     {"LumenSceneLightingUpdateSpeed", 0.5},
                         {"LumenFinalGatherLightingUpdateSpeed", 0.5}, {"LumenMaxTraceDistance", 6000}};
            for (const auto& Setting : Lumen) {
                if (bEnv) {
                    Post.Set(Setting.Name, Setting.Value);
                } else {
                    Post.Clear(Setting.Name);
                }
            }
            // Step 19 writes these every frame in an environment, so they are cleared only on
            // leaving it. Otherwise the last shadow lift would carry over into other scenes.
            if (!bEnv) {
                for (const char* Name : {"LocalExposureMethod", "LocalExposureHighlightContrastScale",
                                         "LocalExposureShadowContrastScale", "LocalExposureDetailStrength"}) {
                    Post.Clear(Name);
                }
            }
            // The alpha choice has just changed with the mode. Setting the remembered material
            // mode to -1 marks it as stale.
            bSkyAlphaOpaque = Mode == 2;
            AppliedAlphaMaterialMode = -1;
        }
    }

    // 7. The rest runs only in an environment.
    if (!bEnv || !EnvSun) {
        // Past this point D is not null, because bEnv includes that check, and the steps below use
        // it without testing again.
        return;
    }
    // Zero time during thumbnails freezes the day cycle, flicker, flower phase and automatic
    // wireframe, so taking one does not advance them. The blends that use Dt have their own
    // thumbnail branch and jump to their end value.
    const float T = bCapturingThumbnails ? 0.f : Dt;
    const double WorldTime = GetWorld() ? GetWorld()->GetTimeSeconds() : 0.0;

    // 8. Day angle; a running day cycle moves the TimeOfDay control itself.
    double DayAngle = DefaultDayAngle;
    if (FSceneControl* TimeOfDay = Controls.Find("TimeOfDay")) {
        const float Cycle = Controls.Value("Day Cycle", 0.f);
        // The speed grows with the square of the control: at 1 a day lasts 20 seconds, at 0.5 it
        // lasts 80. The remainder keeps the value below 1 when a day ends.
        if (Cycle > 0.001f && T > 0.f) {
            TimeOfDay->Value = float(std::fmod(double(TimeOfDay->Value) + double(Cycle) * Cycle * T * 0.05, 1.0));
        }
        DayAngle = double(TimeOfDay->Value) * 2.0 * Pi;
    }

    // 9. Flicker.
    if (Controls.On("Flicker Mode", false) && T > 0.f) {
        // A new level is drawn every 0.04 to 0.18 seconds. About 35 percent of draws dim to
        // between 0.05 and 0.30, the rest give full brightness. The level scales the fill light,
        // the moon and the flower glow, but not the sun.
        FieldFlickerTimer -= T;
        if (FieldFlickerTimer <= 0.f) {
            FieldFlickerTimer = 0.04f + 0.14f * FMath::FRand();
            const float Roll = FMath::FRand();
            const float Dim = FMath::FRand();
            FlickerLevel = Roll >= 0.35f ? 1.f : 0.05f + 0.25f * Dim;
        }
    } else {
        // Also reached with T at 0, so thumbnails are taken at full brightness.
        FlickerLevel = 1.f;
    }

    // 10. Sun.
    const double S = std::sin(DayAngle - Pi / 2);
    // S is -1 at TimeOfDay 0, 0 at 0.25 and 1 at 0.5, which puts midnight at -75 degrees, sunrise
    // at the horizon and noon at 75. The factor on the next line is 75 degrees in radians.
    const double Elevation = 75.0 * S;
    const double ElevationRad = 1.3089969 * S;
    const double Azimuth = DayAngle + double(D->SunAz) * Pi / 180.0 - DefaultDayAngle;
    // Unit vector from the scene towards the sun, with azimuth 0 along -Y. A light's rotation is
    // the way it shines, hence the negated vector below.
    const FVector Dir(std::sin(Azimuth) * std::cos(ElevationRad), -std::cos(Azimuth) * std::cos(ElevationRad), std::sin(ElevationRad));
    bool bSunMoved = false;
    // The comparison is with the last direction applied, not the last frame's, so a slow day cycle
    // adds up until it passes the threshold and the sun still moves, in steps of roughly 0.01
    // degrees.
    if (std::fabs(Dir.X - LastSunDirection.X) > 0.0002 || std::fabs(Dir.Y - LastSunDirection.Y) > 0.0002
        || std::fabs(Dir.Z - LastSunDirection.Z) > 0.0002) {
        LastSunDirection = Dir;
        EnvSun->SetRelativeRotation((-Dir).Rotation());
        bSunMoved = true;
    }

    // 11. Daylight.
    const double W = FMath::SmoothStep(-5.0, 2.0, Elevation);

    // 12. Wireframe dimming.
    const bool bWireDarken = Controls.On("Wire Darken", true);
    // The share each light loses at full wireframe: the sun keeps 7 percent and the sky light 15.
    // For the fill, 4.56 of 4.8 is taken away in step 16, which leaves 5 percent.
    const double D1 = bWireDarken ? 0.93 : 0.0;
    const double D2 = bWireDarken ? 0.85 : 0.0;
    const double D3 = bWireDarken ? 1.0 : 0.0;
    // Read before step 24 moves the control, so under Wire Auto the dimming follows the drawn
    // wireframe one frame late.
    const double Wire = Clamp01(Controls.Value("Wireframe", 0.f));

    // 13. Sun light.
    const bool bSunOn = Controls.On("SunLightActive", true);
    // W is 0 with the sun 5 degrees or more below the horizon, 0.5 at -1.5 degrees and 1 from 2
    // degrees up, so the light fades through dusk instead of cutting off.
    EnvSun->SetIntensity(float((1.0 - Wire * D1) * D->SunLux * W * (bSunOn ? 1.0 : 0.0)));
    EnvSun->SetVolumetricScatteringIntensity(float(Controls.Value("God Rays", 0.4f) * (bSunOn ? 4.0 : 0.0)));

    // 14. Moon light, the sun's mirror kept above the horizon.
    const double MoonDay = FMath::SmoothStep(-12.0, -2.0, Elevation);
    if (EnvMoon) {
        // Full at 0.12 once the sun is 12 degrees down, half at -7 degrees and zero from -2
        // degrees up.
        EnvMoon->SetIntensity(float(0.12 * (1.0 - MoonDay)));
        if (bSunMoved) {
            // The height is held at 0.35 or more, so the moonlight comes from at least about 19
            // degrees up even when the sun is on the horizon. Raising one component breaks the
            // unit length, hence the normalisation.
            const FVector M = FVector(-Dir.X, -Dir.Y, std::max(-Dir.Z, 0.35)).GetSafeNormal();
            EnvMoon->SetRelativeRotation((-M).Rotation());
        }
    }

    // 15. Sky brightness and sky light.
    const double F = std::pow(2.0, (Clamp01(Controls.Value("SkyBrightness", 0.5f)) - 0.5) * 4.0);
    // F doubles for each quarter of the control: 0.25 at 0, 1 at 0.5 and 4 at 1.
    if (EnvAtmo) {
        EnvAtmo->SetSkyLuminanceFactor(FLinearColor(float(F), float(F), float(F), 1.f));
    }
    const double Ambient = Clamp01(Controls.Value("Ambient", 0.4f));
    const double Lightning = Clamp01(LightningLevel);
    if (EnvSkyLight) {
        // The square root makes the sky light follow the sky's brightness more gently than the sky
        // itself. At night a quarter of the day level remains and the moon adds up to 0.6.
        // Lightning is added outside the product, so neither wireframe nor darkness weakens a
        // flash.
        EnvSkyLight->SetIntensity(float(std::sqrt(F) * ((3.5 * Ambient + 0.5) * D->SkyLight * (0.75 * W + 0.25) + 0.6 * (1.0 - MoonDay)) * (1.0 - Wire * D2)
                                        + 5.0 * Lightning));
    }

    // 16. Fill light from behind the capture, a little from above.
    if (EnvFill && Capture) {
        FVector Forward = Capture->GetComponentQuat().GetAxisX();
        if (Root) {
            // EnvFill is attached to Root and takes a relative rotation, so the world direction is
            // first brought into Root's frame.
            Forward = Root->GetComponentQuat().UnrotateVector(Forward);
        }
        FRotator Fill = Forward.Rotation();
        // An upward view counts as level before the 25 degrees are taken off: a pitch of 10 gives
        // -25, a pitch of -20 gives -45. The fill thus shines downwards for every view.
        Fill.Pitch = std::min(Fill.Pitch, 0.0) - 25.0;
        // Turns of less than half a degree are ignored, so small camera motion does not move the
        // light each frame.
        if (!EnvFill->GetRelativeRotation().Equals(Fill, 0.5)) {
            EnvFill->SetRelativeRotation(Fill);
        }
        const double A2 = std::pow(Clamp01(Controls.Value("Ambient", 0.5f)), 1.5);
        const double Power = Clamp01(Controls.Value("AtmoPower", 0.5f));
        const double Noise = Contains(Controls.Text("Atmo Mode"), "random")
            ? FMath::Clamp(1.2 * FMath::PerlinNoise1D(WorldTime * 1.7 + 3.3) + 0.85, 0.1, 2.0)
            : 1.0;
        // The daylight factor has a floor of 0.35, so the fill stays useful at night. By day, with
        // both controls at 0.5 and no wireframe, this gives 0.354 * 0.5 * 4.8, about 0.85.
        EnvFill->SetIntensity(float((A2 * Power * 4.8 - A2 * Wire * D3 * Power * 4.56) * std::max(0.75 * W + 0.25, 0.35) * Noise * FlickerLevel
                                    + 9.0 * Lightning));
        const FLinearColor C = Controls.Color("AtmoColor", FLinearColor::White);
        // A flash level of one third is enough to replace the colour fully. The blend goes from
        // the control's colour, warmed by 0.86 and 0.72, to a cool (0.75, 0.85, 1).
        const float G = float(std::min(3.0 * Lightning, 1.0));
        EnvFill->SetLightColor(AsStoredLightColor({C.R + G * (0.75f - C.R), 0.86f * C.G + G * (0.85f - 0.86f * C.G),
                                                   0.72f * C.B + G * (1.f - 0.72f * C.B), C.A + G * (1.f - C.A)}));
    }

    // 17. Fog.
    if (EnvFog) {
        const double V = Controls.Value("Fog", 0.3f);
        const float Wf = float(W);
        // Quadratic, for fine control of thin fog: 0.3 gives 0.0065 and 0 still leaves 0.002.
        EnvFog->SetFogDensity(float(0.05 * V * V + 0.002));
        EnvFog->SetVolumetricFogExtinctionScale(float(3.0 * V + 0.5));
        // Scales with daylight alone, so the glow around the sun is gone at night. The general fog
        // colour below keeps 15 percent of its day value instead.
        EnvFog->SetDirectionalInscatteringLuminance({0.6f * Wf, 0.33f * Wf, 0.132f * Wf, 0.6f * Wf});
        EnvFog->SetDirectionalInscatteringExponent(6.f);
        EnvFog->SetFogInscatteringColor({0.272f * Wf + 0.048f, 0.306f * Wf + 0.054f, 0.3825f * Wf + 0.0675f, 0.85f * Wf + 0.15f});
    }

    // 18. Clouds.
    if (EnvClouds) {
        const double Cover = Controls.Value("Clouds", 0.5f);
        // Coverage is still 0.1 with the control at 0, so hiding the component is what clears the
        // sky. This also corrects step 5, which shows the clouds on entering an environment.
        SetVisibleIfChanged(EnvClouds, Cover > 0.02);
        if (CloudMID) {
            SetScalar(*CloudMID, "Cloud_GlobalCoverage", 0.5 * Cover + 0.1);
            SetScalar(*CloudMID, "Cloud_GlobalDensity", 0.026 * Cover + 0.004);
        }
    }

    // 19. Exposure and the local exposure that lifts the shadows.
    if (Capture) {
        FPostProcessSettings& Post = Capture->PostProcessSettings;
        // Step 6 sets the bias only when the mode changes. Here the user's exposure is added to
        // the definition's each frame, and a full wireframe takes off 0.8 stops.
        Post.Set("AutoExposureBias", double(Controls.Value("Exposure", 0.f)) + D->Exposure - 0.8 * Wire);
        // At the default 0.6 without wireframe, highlights scale to 0.61, shadows to 0.73 and
        // detail to 1.18. At full wireframe all three return to 1.
        const double Lift = (1.0 - Wire) * Clamp01(Controls.Value("Shadow Lift", 0.6f));
        Post.Set("LocalExposureMethod", 0.0);
        Post.Set("LocalExposureHighlightContrastScale", 1.0 - 0.65 * Lift);
        Post.Set("LocalExposureShadowContrastScale", 1.0 - 0.45 * Lift);
        Post.Set("LocalExposureDetailStrength", 1.0 + 0.3 * Lift);
    }

    // 20. Field camera: snap on a new definition or a thumbnail, glide otherwise.
    if (!D->FieldCameras.empty()) {
        const int32_t Last = int32_t(D->FieldCameras.size()) - 1;
        const size_t K = size_t(FMath::Clamp(FMath::RoundToInt(Controls.Value("Camera-P", 0.f)), 0, Last));
        const FFieldCamera& Wanted = D->FieldCameras[K];
        // The target list may be shorter than the camera list; cameras beyond its end look at the
        // definition's own target.
        const FVector WantedTarget = K < D->FieldCameraTargets.size() ? D->FieldCameraTargets[K] : D->Target;
        if (!bFieldCamReady || bCapturingThumbnails || FieldCamDefinition != I) {
            FieldCamYaw = Wanted.Yaw;
            FieldCamPitch = Wanted.Pitch;
            FieldCamDist = Wanted.Dist;
            FieldCamFov = Wanted.Fov;
            FieldCamTarget = WantedTarget;
            bFieldCamReady = true;
            FieldCamDefinition = I;
        } else {
            // Exponential approach that does not depend on the frame rate: after one second about
            // 80 percent of the way is covered, however many frames that took.
            const double G = 1.0 - std::exp(-1.6 * double(Dt));
            FieldCamYaw = float(FieldCamYaw + WrapDegrees(double(Wanted.Yaw) - FieldCamYaw) * G);
            FieldCamPitch = float(FieldCamPitch + (double(Wanted.Pitch) - FieldCamPitch) * G);
            FieldCamDist = float(FieldCamDist + (double(Wanted.Dist) - FieldCamDist) * G);
            FieldCamFov = float(FieldCamFov + (double(Wanted.Fov) - FieldCamFov) * G);
            FieldCamTarget = FieldCamTarget + (WantedTarget - FieldCamTarget) * G;
        }

        // 21. Drive orbit around the tree, blended in and out.
        double Yaw = FieldCamYaw, Pitch = FieldCamPitch, Dist = FieldCamDist;
        FVector Target = FieldCamTarget;
        const bool bOrbit = bDrive && !bCapturingThumbnails;
        // Only when the orbit starts from rest is the angle taken from where the camera stands, so
        // the blend does not first swing round the tree. Switching Drive back on during a fade-out
        // continues from the old angle.
        if (bOrbit && FieldOrbitBlend <= 0.f) {
            const FVector Camera = Target - FRotator(Pitch, Yaw, 0).Vector() * Dist;
            FieldOrbitAngle = float(std::atan2(Camera.Y - D->TreeCenter.Y, Camera.X - D->TreeCenter.X));
        }
        FieldOrbitBlend = bCapturingThumbnails ? 0.f : MoveTowards(FieldOrbitBlend, bOrbit ? 1.f : 0.f, 0.7f, Dt);
        if (FieldOrbitBlend > 0.f) {
            if (bOrbit) {
                // Radians per second: a DriveSpeed of 1 takes about 26 seconds per turn and 0
                // still creeps. The angle is held while the orbit fades out.
                FieldOrbitAngle += (DriveSpeed * 0.22f + 0.025f) * Dt;
            }
            const double Sigma = std::sin(FieldOrbitAngle);
            const double Kappa = std::cos(FieldOrbitAngle);
            // Cosine and sine of 38 degrees. The view runs along the tangent of the circle, turned
            // inwards by that angle, so the tree stays to one side of the path.
            constexpr double C38 = 0.7880108, S38 = 0.6156615;
            const double LookX = -Sigma * C38 - Kappa * S38;
            const double LookY = -Sigma * S38 + Kappa * C38;
            const double Heading = FMath::RadiansToDegrees(std::atan2(LookY, LookX));
            const FVector O = FRotator(5, Heading, 0).Vector();
            const double Beta = FMath::SmoothStep(0.0, 1.0, FieldOrbitBlend);
            Yaw += WrapDegrees(Heading - Yaw) * Beta;
            Pitch += (5.0 - Pitch) * Beta;
            Dist += (900.0 - Dist) * Beta;
            // The target lies 900 units ahead of a point on a circle of radius 5600 around the
            // tree. With Dist also going to 900 at the same pitch, the camera itself ends up on
            // that circle at height 290.
            Target.X += ((5600.0 * Kappa + D->TreeCenter.X + 900.0 * O.X) - Target.X) * Beta;
            Target.Y += ((5600.0 * Sigma + D->TreeCenter.Y + 900.0 * O.Y) - Target.Y) * Beta;
            Target.Z += ((900.0 * O.Z + 290.0) - Target.Z) * Beta;
        }
        // Only the blended result goes into the definition. The FieldCam values stay free of the
        // orbit, so the view can glide back to them and the moon does not move with the Drive.
        D->Yaw = float(Yaw);
        D->Pitch = float(Pitch);
        D->Near = D->Far = float(Dist);
        D->Target = Target;
        D->Fov = FieldCamFov;
    }

    // 22. Moon rise.
    const bool bMoonWanted = bMoonRise && bLandscape;
    // The rise takes 2.5 seconds. Thumbnails jump to either end so that they do not show a moon
    // half risen.
    MoonRiseLevel = bCapturingThumbnails ? (bMoonWanted ? 1.f : 0.f) : MoveTowards(MoonRiseLevel, bMoonWanted ? 1.f : 0.f, 0.4f, Dt);
    if (MoonRiseLevel > 0.001f) {
        EnsureMoonComponents();
    }

    // 23. The moon object and its light.
    if (FieldMoon) {
        const bool bMoonVisible = MoonRiseLevel > 0.001f;
        SetVisibleIfChanged(FieldMoon, bMoonVisible);
        SetVisibleIfChanged(FieldMoonLight, bMoonVisible);
        if (bMoonVisible) {
            // The size curve gives a sphere scale from 3 to 67, about 25.6 at the default 0.5. The
            // engine sphere has a radius of 50 units, so the moon's radius is 3200 * K + 150.
            const double K = std::pow(Clamp01(Controls.Value("MoonSize", 0.5f)), 1.5);
            const double X = Clamp01(Controls.Value("MoonPosition X", 0.5f));
            const double Y = Clamp01(Controls.Value("MoonPosition Y", 0.5f));
            const double Rise = FMath::SmoothStep(0.0, 1.0, MoonRiseLevel);
            // The right-hand side of the field camera, level with the ground, so MoonPosition X
            // shifts the moon across the view by up to 7000 units either way.
            const FVector Right = FRotator(0, FieldCamYaw, 0).RotateVector(FVector(0, 1, 0));
            const double Offset = (X - 0.5) * 14000.0;
            const FVector& Tree = D->TreeCenter;
            // 1.3 radii below the tree's centre, so a moon of any size starts with its top beneath
            // that height. At the default size the radius is about 1281 and the start about 1666
            // below.
            const double Low = Tree.Z - (4160.0 * K + 195.0);
            // At Y = 0.5 the first term vanishes and the moon ends three quarters of a radius
            // above the tree's centre, about 961 units at the default size. The travel for other
            // values grows with the size as well.
            const double High = (2.0 * Y - 1.0) * (5120.0 * K + 2740.0) + (2400.0 * K + 112.5) + Tree.Z;
            const FVector P(Tree.X + Offset * Right.X, Tree.Y + Offset * Right.Y, Offset * Right.Z + Low + (High - Low) * Rise);

            FVector Eye = FieldCamTarget - FRotator(FieldCamPitch, FieldCamYaw, 0).Vector() * double(FieldCamDist);
            if (Controls.On("MoonFaceCam", false) && Capture && Root) {
                Eye = Root->GetComponentTransform().TransformPosition(Capture->GetRelativeLocation());
            }
            const FRotator Facing = (Eye - P).Rotation();
            const FVector Scale(64.0 * K + 3.0);
            if (FieldMoon->GetRelativeLocation() != P) {
                FieldMoon->SetRelativeLocation(P);
            }
            if (FieldMoon->GetRelativeRotation() != Facing) {
                FieldMoon->SetRelativeRotation(Facing);
            }
            if (FieldMoon->GetRelativeScale3D() != Scale) {
                FieldMoon->SetRelativeScale3D(Scale);
            }

            const std::string Tex = Controls.Text("MoonTex");
            const int32_t Mode = Contains(Tex, "light") ? 1 : Contains(Tex, "tex") ? 2 : 0;
            const double MoonPower = Clamp01(Controls.Value("MoonPower", 0.5f)) * FlickerLevel;
            const char* ColorId = Controls.On("Inherit Color", false) ? "Color B" : "MoonColor";
            const FLinearColor MoonColor = Controls.Color(ColorId, FLinearColor::White);
            if (FieldMoonMID) {
                SetScalar(*FieldMoonMID, "Mode", Mode);
                SetScalar(*FieldMoonMID, "Power", MoonPower);
                SetVector(*FieldMoonMID, "Color", MoonColor);
                std::shared_ptr<UTexture> Screen;
                // The screen texture is fetched only in the textured mode. If there is none, the
                // material keeps the texture it has.
                if (Mode == 2 && (Screen = GetScreenTexture())) {
                    std::shared_ptr<UTexture> Current;
                    if (!FieldMoonMID->GetTextureParameterValue("SpoutTex", Current) || Current != Screen) {
                        FieldMoonMID->SetTextureParameterValue("SpoutTex", Screen);
                    }
                }
            }
            if (FieldMoonLight) {
                if (FieldMoonLight->GetRelativeLocation() != P) {
                    FieldMoonLight->SetRelativeLocation(P);
                }
                // 0.8 of the moon's radius, so the light source stays inside the visible sphere at
                // every size.
                FieldMoonLight->SetSourceRadius(float(2560.0 * K + 120.0));
                FieldMoonLight->SetLightColor(AsStoredLightColor(MoonColor));
                const double Candelas = Mode == 1 ? 140000.0 : Mode == 2 ? 5000.0 : 14000.0;
                // The last factor is the sphere scale divided by 25.6, about 1 at the default
                // size. In the plain mode with MoonPower at 0.5 that gives roughly 7000 candelas
                // once fully risen, and Rise fades the light in with the motion.
                FieldMoonLight->SetIntensity(float(MoonPower * Candelas * Rise * (2.5 * K + 0.117188)));
            }
        }
    }

    // 24. The parameter collection of the field's materials.
    if (!FieldMPC || !GetWorld()) {
        // The flower blends and the automatic wireframe belong to this step, so they stand still
        // without a collection.
        return;
    }
    UMaterialParameterCollection& Mpc = *FieldMPC;
    const bool bBeat = bAudioReactive && !bCapturingThumbnails;
    const double Beat = bBeat ? FMath::Clamp(2.0 * AudioFlash, 0.0, 1.0) : 0.0;

    const double Speed = Clamp01(Controls.Value("Speed", 0.35f));
    // The constant 0.08 keeps the pattern moving at Speed 0. The default 0.35 gives about 0.45 per
    // second, and a full beat runs it five times as fast.
    FlowerPhase += (std::pow(Speed, 1.4) * 1.6 + 0.08) * T * (4.0 * Beat + 1.0);

    const std::string Fx = Controls.Text("Flower FX");
    const float H = bCapturingThumbnails ? 1.f : float(1.0 - std::exp(-4.0 * double(Dt)));
    auto Ease = [H](float& State, bool bOn) { State += ((bOn ? 1.f : 0.f) - State) * H; };
    // Glow is also the effect when the choice gives no text, so a definition without that control
    // still has lit flowers.
    Ease(FlowerGlow, Fx.empty() || Contains(Fx, "glow"));
    Ease(FlowerBloom, Contains(Fx, "bloom"));
    Ease(FlowerNod, Contains(Fx, "nod"));
    Ease(FlowerColorAmount, Contains(Fx, "color") || Controls.On("FlowerColor", false));

    const float FollowTarget = Controls.On("Follow Sun", false) ? 1.f : 0.f;
    FlowerFollow = bCapturingThumbnails ? FollowTarget : MoveTowards(FlowerFollow, FollowTarget, 0.18f, Dt);

    double Pattern = ParseLightPattern(Controls.Text("Flower Mode"));
    double GlowScale = 1.0;
    // With no pattern chosen, the beat itself lights all flowers: the pattern switches to 1 while
    // there is a signal and GlowScale follows its strength. A chosen pattern keeps its full glow
    // and reacts through phase and power only.
    if (bBeat && Pattern < 0.5) {
        GlowScale = Beat;
        Pattern = Beat > 0.01 ? 1.0 : 0.0;
    }

    double WireValue = 0.0;
    if (FSceneControl* Wireframe = Controls.Find("Wireframe")) {
        if (Controls.On("Wire Auto", false) && T > 0.f) {
            // One cycle is four units: rise, hold at 1, fall, hold at 0, so Q = 2.5 gives 0.5 on
            // the way down. At the default speed the timer gains 0.135 per second, about 30
            // seconds per cycle. The result replaces the control's value.
            WireTimer += (Clamp01(Controls.Value("Wire Speed", 0.3f)) * 0.35f + 0.03f) * T;
            const double Q = std::fmod(double(WireTimer), 4.0);
            Wireframe->Value = float(Q >= 2.0 ? 1.0 - FMath::SmoothStep(0.0, 1.0, FMath::Clamp(Q - 2.0, 0.0, 1.0))
                                              : FMath::SmoothStep(0.0, 1.0, FMath::Clamp(Q, 0.0, 1.0)));
        }
        WireValue = Clamp01(Wireframe->Value);
    }

    const double Wind = Controls.Value("Wind", 0.35f);
    const double FlowerPower = Controls.Value("FlowerPower", 0.4f);
    const double WireGlow = Controls.Value("Wire Glow", 0.45f);
    const std::string WireMode = Controls.Text("Wire Mode");
    // TreeCenter is stored relative to Root, while the collection receives it in world space.
    const FVector TreeWorld = Root ? Root->GetComponentTransform().TransformPosition(D->TreeCenter) : D->TreeCenter;
    const FLinearColor WireColor = Controls.Color("Wire Color", FLinearColor(0, 0.9f, 1, 1));

    SetScalar(Mpc, "Time", WorldTime);
    SetScalar(Mpc, "Wind", 1.2 * Wind);
    SetScalar(Mpc, "Gust", 0.7 * Wind);
    SetScalar(Mpc, "Follow", FlowerFollow);
    SetScalar(Mpc, "Mode", Pattern);
    // Wrapped before it is narrowed to float, so the phase stays finely stepped however long the
    // field has been running.
    SetScalar(Mpc, "Phase", std::fmod(FlowerPhase, 1000.0));
    SetScalar(Mpc, "Window", FMath::Clamp(double(Controls.Value("Width", 0.35f)), 0.03, 0.95));
    SetScalar(Mpc, "Ring", 450);
    SetScalar(Mpc, "Glow", GlowScale * FlowerGlow);
    SetScalar(Mpc, "Bloom", GlowScale * FlowerBloom);
    SetScalar(Mpc, "Nod", GlowScale * FlowerNod);
    SetScalar(Mpc, "ColorAmt", GlowScale * FlowerColorAmount);
    SetScalar(Mpc, "HueShift", Controls.Value("Flower Hue", 0.f) / 360.0);
    SetScalar(Mpc, "Sat", Controls.Value("Flower Sat", 1.f));
    SetScalar(Mpc, "Variation", Controls.Value("Variation", 0.f));
    // At the default FlowerPower of 0.4 this is 6 without a beat and 13.2 at full beat, before
    // flicker.
    SetScalar(Mpc, "GlowPower", (12.0 * FlowerPower * Beat + 10.0 * FlowerPower + 2.4 * Beat + 2.0) * FlickerLevel);
    SetVector(Mpc, "SunDir", FLinearColor(float(Dir.X), float(Dir.Y), float(Dir.Z), 0.f));
    SetVector(Mpc, "WindDir", FLinearColor(0.8f, -0.6f, 0.f, 0.f));
    SetVector(Mpc, "TreeCenter", FLinearColor(float(TreeWorld.X), float(TreeWorld.Y), float(TreeWorld.Z), 0.f));
    SetVector(Mpc, "ColorB", Controls.Color("Color B", FLinearColor(1, 0.1f, 0.4f, 1)));
    SetScalar(Mpc, "Wire", WireValue);
    SetScalar(Mpc, "WireMode", Contains(WireMode, "sweep") ? 1 : Contains(WireMode, "rise") ? 2 : Contains(WireMode, "random") ? 3 : 0);
    SetScalar(Mpc, "WireWidth", 2.9 * Controls.Value("Wire Width", 0.3f) + 0.6);
    // Quadratic, so the low end of the control is finer: the default 0.45 gives about 6.9 here and
    // 9.7 for the band glow below.
    SetScalar(Mpc, "WireGlow", 29.0 * WireGlow * WireGlow + 1.0);
    SetScalar(Mpc, "WireFill", Controls.Value("Wire Fill", 0.3f));
    SetScalar(Mpc, "WireLift", Controls.Value("Wire Lift", 0.5f));
    SetScalar(Mpc, "WireBand", 6);
    SetScalar(Mpc, "WireNoise", 0.5);
    SetScalar(Mpc, "WireBandGlow", 38.0 * WireGlow * WireGlow + 2.0);
    SetVector(Mpc, "WireColor", WireColor);
    SetVector(Mpc, "WireBandColor", FLinearColor::LerpUsingHSV(WireColor, FLinearColor::White, 0.55f));
    if (Capture && CaptureTarget) {
        const double Fov = FMath::Clamp(double(Capture->FOVAngle), 5.0, 170.0);
        // Width of one pixel at distance 1: Fov * Pi / 360 is half the angle in radians, so 90
        // degrees over 1920 pixels gives about 0.00104. The clamped angle keeps the tangent finite
        // and the minimum width of 1 prevents a division by zero.
        SetScalar(Mpc, "PixScale", 2.0 * std::tan(Fov * Pi / 360.0) / std::max(CaptureTarget->GetSizeX(), 1));
        const FVector Forward = Capture->GetComponentQuat().GetAxisX();
        SetVector(Mpc, "SweepDir", FLinearColor(float(Forward.X), float(Forward.Y), 0.f, 0.f));
    }
}
