// The field's per-frame update on the scene objects: landscape and sky visibility, capture
// modes, sun, moon, sky light, fill, fog, clouds, exposure, field cameras, the Drive orbit, the
// rising moon and the parameter collection.
#include "FieldFixture.h"

#include "Engine/Core/Log.h"
#include "Engine/Math/MathUtility.h"
#include "Engine/Scene/Assets.h"

#include <cmath>
#include <map>

namespace {

using namespace QivTest;

constexpr double Pi = 3.14159265358979323846;

// Value comes before Max here, the reverse of the call it wraps. Range("Exposure", 1.5f, 4) is a
// slider from 0 to 4 standing at 1.5.
FSceneControl Range(const char* Id, float Value, float Max = 1.f) { return RangeControl(Id, 0.f, Max, Value); }
// A switch is stored as a float, so tests flip it later by writing 1 or 0 to the control's Value.
FSceneControl Bool(const char* Id, bool bOn) { return TypedControl(Id, EControlType::Bool, bOn ? 1.f : 0.f); }
// Value is the index of the chosen option, held as a float.
FSceneControl Choice(const char* Id, std::vector<std::string> Options, float Value = 0.f)
{
    return TypedControl(Id, EControlType::Choice, Value, {}, std::move(Options));
}
FSceneControl Colour(const char* Id, const FLinearColor& Color)
{
    // A colour control carries its setting in Color. The float Value plays no part and stays 0.
    FSceneControl C = TypedControl(Id, EControlType::Color, 0.f);
    C.Color = C.DefaultColor = Color;
    return C;
}

// TimeOfDay value that puts the sun at Elevation degrees (on the rising half of the day).
float TimeOfDayFor(double ElevationDegrees)
{
    // Inverts elevation = 75 sin(2 Pi t - Pi / 2). Elevation 0 gives asin(0) + Pi / 2 = Pi / 2, so
    // t = 0.25; -75 gives 0 and 75 gives 0.5. The argument must lie within -75 to 75, since asin
    // has no result beyond that.
    return float((std::asin(ElevationDegrees / 75.0) + Pi / 2) / (2 * Pi));
}

// Scene builders and readers for tests that drive Actor->UpdateField by hand. A test adds a
// definition, keeps its index, changes controls through that index and checks the actor's
// components after each update.
class FieldUpdateTest : public FieldTest {
protected:
    // An environment scene without landscape; its index.
    int32_t AddEnvScene(std::vector<FSceneControl> Controls = {})
    {
        // No field folder or layout is given, so an update with this scene has only the
        // environment to work on.
        FSceneDefinition Def;
        Def.Name = "Cielo";
        Def.bHasEnv = true;
        Def.Controls = std::move(Controls);
        return UseScene(std::move(Def));
    }

    // A landscape with one sunflower layer and a tree object, plus an environment.
    int32_t AddLandscape(std::vector<FSceneControl> Controls = {})
    {
        // The files must be in the test's folder before the first UpdateField, because that is
        // when the landscape is built. The definition itself only holds the folder and the layout
        // name.
        WriteFile("sun.bin", InstanceBytes(std::vector<FPlant>(3)));
        // The order of the objects matters: the tests take the tree as FieldMeshes[0] and the
        // mountains as FieldMeshes[1].
        WriteLayout(R"({"layers": [{"name": "Sunflowers", "file": "sun.bin", "variants": ["Sunflower_A"]}],
                        "objects": [{"name": "Tree_Oak"}, {"name": "Mountains_Ring"}]})");
        return AddFieldScene(true, std::move(Controls));
    }

    // Id must be one of the controls the scene was made with, because the lookup result is
    // dereferenced unchecked. The reference lets a test change the stored control in place between
    // updates.
    FSceneControl& ControlOf(int32_t Index, const char* Id) { return *FindFieldControl(&Scene(Index), Id); }

    std::vector<USceneComponent*> SkyComponents() const
    {
        return {Actor->EnvSun, Actor->EnvMoon, Actor->EnvFill, Actor->EnvAtmo, Actor->EnvSkyLight, Actor->EnvFog, Actor->EnvClouds};
    }

    // Revisions of every component and material the field writes, by name.
    std::map<std::string, uint64_t> Revisions() const
    {
        // Comparing two of these maps shows a changed revision and also a component that was added
        // or removed in between. The parameter collection is left out on purpose: it moves on with
        // the clock even when nothing else does.
        std::map<std::string, uint64_t> Out;
        for (const auto& C : Actor->GetComponents())
            Out[C->GetName()] = C->GetRevision();
        // The two materials are listed only once they exist, so creating one between two snapshots
        // also counts as a difference.
        if (Actor->CloudMID)
            Out["CloudMID"] = Actor->CloudMID->GetRevision();
        if (Actor->FieldMoonMID)
            Out["FieldMoonMID"] = Actor->FieldMoonMID->GetRevision();
        return Out;
    }

    // The sun's travel direction (the light shines along the component's +X).
    FVector SunDirection() const { return -Actor->EnvSun->GetRelativeRotation().Vector(); }
};

// Case and spaces are ignored, but the words are not matched by mere containment: "only" holds
// "on" and still gives 0, as any unknown word here does. Where two words meet, inward wins over
// chase, so "chase inward" is 3 and not 2.
TEST(FieldHelpers, LightPatternWords)
{
    const struct {
        const char* Text;
        float Code;
    } Cases[] = {{"", 0},          {"off", 0},          {"OFF", 0},      {" o f f ", 0},     {"on", 1},
                 {"All On", 1},    {"allon", 1},        {"Chase", 2},    {" C h a s e ", 2}, {"outward", 2},
                 {"Inward", 3},    {"chase inward", 3}, {"Spiral", 4},   {"Side", 5},        {"Sine Wave", 6},
                 {"wave", 6},      {"Random", 7},       {"single", 8},   {"strobe", 0},      {"only", 0}};
    for (const auto& Case : Cases)
        EXPECT_EQ(ParseLightPattern(Case.Text), Case.Code) << '"' << Case.Text << '"';
}

TEST(FieldHelpers, MoveTowardsAndChoiceText)
{
    // The step is the product of the last two arguments: 0.7 x 0.5 moves 0 up to 0.35, and 0.4 x 1
    // moves 1 down to 0.6. A step longer than the gap stops on the target, as in the last case,
    // where a step of 1 from 0.2 ends at 0.25.
    EXPECT_FLOAT_EQ(MoveTowards(0.f, 1.f, 0.7f, 0.5f), 0.35f);
    EXPECT_FLOAT_EQ(MoveTowards(1.f, 0.f, 0.4f, 1.f), 0.6f);
    EXPECT_EQ(MoveTowards(0.99995f, 1.f, 0.f, 0.f), 1.f);   // close enough snaps even without time
    EXPECT_FLOAT_EQ(MoveTowards(0.2f, 0.25f, 1.f, 1.f), 0.25f);

    FSceneDefinition Def;
    // Index 1.5 rounds up to 2, "High". Indices past either end are held at the last or first
    // option, so 7 gives "High" and -2 gives "Low". An empty option list, a control that is not a
    // choice and a null definition all give empty text.
    Def.Controls = {Choice("Field Detail", {"Low", "Medium", "High"}, 1.5f), Choice("Vacio", {}), Range("Rango", 1)};
    EXPECT_EQ(GetChoiceText(&Def, "field detail"), "High");
    Def.Controls[0].Value = 7;
    EXPECT_EQ(GetChoiceText(&Def, "Field Detail"), "High");
    Def.Controls[0].Value = -2;
    EXPECT_EQ(GetChoiceText(&Def, "Field Detail"), "Low");
    EXPECT_EQ(GetChoiceText(&Def, "Vacio"), "");
    EXPECT_EQ(GetChoiceText(&Def, "Rango"), "");
    EXPECT_EQ(GetChoiceText(nullptr, "Field Detail"), "");
}

TEST_F(FieldUpdateTest, EnvironmentWithoutLandscapeRunsTheSkyOnly)
{
    // MoonRise is switched on to show that it has no effect without a landscape: below, no moon is
    // made and its level stays 0.
    const int32_t Index = AddEnvScene({Bool("MoonRise", true)});
    // The capture has to start before the update, because the cloud message is logged while the
    // clouds are set up.
    Engine::FLogCapture Log;
    Actor->UpdateField(Index, 0.1f);

    for (USceneComponent* C : SkyComponents()) {
        ASSERT_TRUE(C);
        EXPECT_TRUE(C->IsVisible()) << C->GetName();
        EXPECT_EQ(C->GetAttachParent(), Actor->Root);
    }
    EXPECT_EQ(Actor->EnvAtmo->GetName(), "EnvAtmosphere");
    EXPECT_TRUE(Actor->EnvSun->bAtmosphereSunLight);
    EXPECT_EQ(Actor->EnvMoon->AtmosphereSunLightIndex, 1);
    EXPECT_FALSE(Actor->EnvFill->bAtmosphereSunLight);
    EXPECT_FALSE(Actor->EnvMoon->bCastShadows);
    EXPECT_TRUE(Actor->EnvFog->bEnableVolumetricFog);
    EXPECT_FLOAT_EQ(Actor->EnvFog->VolumetricFogDistance, 9000);
    EXPECT_FLOAT_EQ(Actor->EnvClouds->LayerHeight, 2.5f);
    EXPECT_EQ(Actor->EnvClouds->Material, Actor->CloudMID);
    EXPECT_TRUE(Log.Contains("Nubes: parametros Cloud_GlobalCoverage, Cloud_GlobalDensity"));

    EXPECT_EQ(Actor->FieldBuiltFor, -1);
    EXPECT_TRUE(Actor->FieldISMs.empty());
    EXPECT_EQ(Actor->FieldMoon, nullptr);
    EXPECT_EQ(Actor->MoonRiseLevel, 0.f);

    // Sky on: capture mode 2.
    EXPECT_EQ(Actor->AppliedEnvCaptureMode, 2);
    for (const char* Flag : {"Atmosphere", "Fog", "VolumetricFog", "Cloud"})
        EXPECT_TRUE(Actor->Capture->GetShowFlag(Flag)) << Flag;
    EXPECT_TRUE(Actor->bSkyAlphaOpaque);
    // -1 means that no alpha matte counts as applied after the switch to an opaque sky.
    // ApplyCaptureMode puts the matching one in, as the last test shows.
    EXPECT_EQ(Actor->AppliedAlphaMaterialMode, -1);
    EXPECT_EQ(Actor->Capture->PostProcessSettings.Get("LumenMaxTraceDistance"), 6000.0);
    EXPECT_EQ(Actor->Capture->PostProcessSettings.Get("LumenFinalGatherQuality"), 1.0);
}

TEST_F(FieldUpdateTest, SkyOffKeepsTheLightsAndDropsTheSkyFlags)
{
    const int32_t Index = AddEnvScene({Bool("SkyActive", false)});
    Actor->UpdateField(Index, 0.1f);
    // Across these tests the mode is 2 with environment and sky, 1 with the environment but
    // SkyActive off, and 0 without an environment. Mode 1 clears the four sky flags and the opaque
    // alpha but keeps the lights, so the scene stays lit.
    EXPECT_EQ(Actor->AppliedEnvCaptureMode, 1);
    for (const char* Flag : {"Atmosphere", "Fog", "VolumetricFog", "Cloud"})
        EXPECT_FALSE(Actor->Capture->GetShowFlag(Flag)) << Flag;
    EXPECT_FALSE(Actor->bSkyAlphaOpaque);
    EXPECT_TRUE(Actor->EnvSun->IsVisible());
    EXPECT_TRUE(Actor->EnvFill->IsVisible());
}

TEST_F(FieldUpdateTest, SunMoonAndSkyThroughTheDay)
{
    const struct {
        const char* Name;
        // Without a value the scene gets no TimeOfDay control, and the sun falls back to the fixed
        // day angle of 4.660029 radians.
        std::optional<float> TimeOfDay;
        double Elevation;       // degrees
        // The sun's share of its full strength. It is already half at -1.5 degrees, so the 8 lux
        // set below become 4 at dusk.
        double Daylight;        // w
        // This is 0.12 (1 - m), with m the smooth step from -12 to -2 degrees. At -7 degrees,
        // halfway, m is 0.5 and the moon gives 0.06; at -13 it has its full 0.12.
        double MoonLight;
    } Cases[] = {
        {"no TimeOfDay: 267 degrees", std::nullopt, 75 * std::sin(4.660029 - Pi / 2), 1.0, 0.0},
        {"midnight", 0.f, -75, 0.0, 0.12},
        {"noon", 0.5f, 75, 1.0, 0.0},
        {"dusk", TimeOfDayFor(-1.5), -1.5, 0.5, 0.0},
        {"deep dusk", TimeOfDayFor(-7), -7, 0.0, 0.12 * (1 - 0.5)},
        {"night", TimeOfDayFor(-13), -13, 0.0, 0.12},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<FSceneControl> Controls;
        if (Case.TimeOfDay)
            Controls.push_back(Range("TimeOfDay", *Case.TimeOfDay));
        // Each case adds another scene to the same actor and updates it with no time passing, so
        // the results must follow from the controls alone and not from the case before.
        const int32_t Index = AddEnvScene(Controls);
        Scene(Index).SunAz = 30;
        Scene(Index).SunLux = 8;
        Actor->UpdateField(Index, 0.f);

        const double A = Case.TimeOfDay ? *Case.TimeOfDay * 2 * Pi : 4.660029;
        const double E = FMath::DegreesToRadians(Case.Elevation);
        // Subtracting the default day angle makes SunAz the sun's azimuth at that default time: Z
        // is then exactly 30 degrees. At noon it is 180 + 30 - 267 = -57 degrees.
        const double Z = A + 30 * Pi / 180 - 4.660029;
        // Dir points from the ground to the sun, so its Z is positive while the sun is up. Azimuth
        // 0 lies along -Y and grows toward +X.
        const FVector Dir(std::sin(Z) * std::cos(E), -std::cos(Z) * std::cos(E), std::sin(E));
        EXPECT_TRUE(Near(SunDirection(), Dir, 1e-4));
        EXPECT_TRUE(Near(Actor->LastSunDirection, Dir, 1e-4));
        EXPECT_NEAR(Actor->EnvSun->Intensity, 8 * Case.Daylight, 1e-4);
        // The scattering stays at 1.6 in the night cases too; daylight scales the intensity only.
        EXPECT_NEAR(Actor->EnvSun->VolumetricScatteringIntensity, 1.6, 1e-6);
        EXPECT_NEAR(Actor->EnvMoon->Intensity, Case.MoonLight, 1e-5);
        // The moon light comes from the sun's mirror image, never from below 0.35.
        const FVector M = FVector(-Dir.X, -Dir.Y, std::max(-Dir.Z, 0.35)).GetSafeNormal();
        // At noon the mirrored Z would be about -0.97 and the light would shine from below. It is
        // raised to 0.35 before normalising, so the direction stays valid even while the intensity
        // is 0.
        EXPECT_TRUE(Near(-Actor->EnvMoon->GetRelativeRotation().Vector(), M, 1e-4));
        // Sky light: sqrt(f) ((3.5 a + 0.5) SkyLight (0.75 w + 0.25) + 0.6 (1 - m)) with f = 1, a = 0.4.
        const double MoonDay = FMath::SmoothStep(-12.0, -2.0, Case.Elevation);
        // By full day this is 1.9. At midnight it is 1.9 x 0.25 + 0.6 = 1.075, so the night keeps
        // some ambient light.
        EXPECT_NEAR(Actor->EnvSkyLight->Intensity, 1.9 * (0.75 * Case.Daylight + 0.25) + 0.6 * (1 - MoonDay), 1e-4);
    }
    // The 267-degree sun stands about 3.9 degrees high.
    EXPECT_NEAR(75 * std::sin(4.660029 - Pi / 2), 3.92, 0.01);
}

TEST_F(FieldUpdateTest, DayCycleMovesTheTimeOfDayControl)
{
    const int32_t Index = AddEnvScene({Range("TimeOfDay", 0.5f), Range("Day Cycle", 1)});
    Actor->UpdateField(Index, 1.f);
    // At full speed the clock gains 0.05 of a day per second, so a day lasts 20 seconds. The new
    // time is written back into the control itself.
    EXPECT_NEAR(ControlOf(Index, "TimeOfDay").Value, 0.55, 1e-6);
    ControlOf(Index, "TimeOfDay").Value = 0.98f;
    Actor->UpdateField(Index, 1.f);
    // 0.98 + 0.05 passes the end of the day and wraps round to 0.03.
    EXPECT_NEAR(ControlOf(Index, "TimeOfDay").Value, 0.03, 1e-6);
    ControlOf(Index, "Day Cycle").Value = 0.5f;   // c squared: a quarter of the speed
    Actor->UpdateField(Index, 2.f);
    // Half the control gives 0.05 x 0.25 x 2 s = 0.025 on top of 0.03.
    EXPECT_NEAR(ControlOf(Index, "TimeOfDay").Value, 0.055, 1e-6);
    Actor->bCapturingThumbnails = true;             // thumbnails freeze the clock
    Actor->UpdateField(Index, 2.f);
    EXPECT_NEAR(ControlOf(Index, "TimeOfDay").Value, 0.055, 1e-6);
}

TEST_F(FieldUpdateTest, LightsFogCloudsAndExposureFollowTheirControls)
{
    const int32_t Index = AddEnvScene({Range("Fog", 0.5f), Range("Clouds", 0.01f), Range("Exposure", 1.5f, 4),
                                       Range("Wireframe", 0.5f), Range("SkyBrightness", 1), Colour("AtmoColor", {0.5f, 0.5f, 0.5f, 1})});
    Scene(Index).Exposure = 0.25f;
    Actor->UpdateField(Index, 0.f);

    const double W = 0.5;   // the wireframe dims the sun by 0.93 W, the sky light by 0.85 W, the fill by 0.95 W
    // 6 is the scene's sun strength when SunLux is not set. With W at 0.5 the result is 3.21.
    EXPECT_NEAR(Actor->EnvSun->Intensity, 6 * (1 - W * 0.93), 1e-4);
    EXPECT_NEAR(Actor->EnvAtmo->SkyLuminanceFactor.R, 4, 1e-5);   // 2^((1 - 0.5) x 4)
    // The leading 2 is the square root of the sky factor 4 above, so the sky light brightens more
    // slowly than the sky itself: 2 x 1.9 x 0.575 = 2.185.
    EXPECT_NEAR(Actor->EnvSkyLight->Intensity, 2 * 1.9 * (1 - W * 0.85), 1e-4);
    const double A2 = std::pow(0.5, 1.5);
    // 4.56 is 0.95 x 4.8, so this equals the undimmed fill, about 0.849, times 1 - 0.95 W. The
    // result is about 0.446.
    EXPECT_NEAR(Actor->EnvFill->Intensity, A2 * 0.5 * 4.8 - A2 * W * 0.5 * 4.56, 1e-5);
    // The expected colour takes the same trip through 8-bit sRGB as the light's. Without that
    // rounding the comparison at 1e-6 would fail.
    EXPECT_TRUE(Actor->EnvFill->LightColor.Equals(FLinearColor::FromSRGBColor(FLinearColor(0.5f, 0.43f, 0.36f, 1).ToFColor(true)), 1e-6));
    // The fill looks along the capture, 25 degrees further down.
    const FRotator Capture = Actor->Capture->GetComponentQuat().GetAxisX().Rotation();
    // A capture that looks up counts as level, so the fill points at least 25 degrees down.
    EXPECT_NEAR(Actor->EnvFill->GetRelativeRotation().Pitch, std::min(Capture.Pitch, 0.0) - 25, 1e-4);
    EXPECT_NEAR(Actor->EnvFill->GetRelativeRotation().Yaw, Capture.Yaw, 1e-4);

    // The Fog control enters squared: 0.05 x 0.5 x 0.5 + 0.002 = 0.0145. The 0.002 remains when
    // the control is at 0.
    EXPECT_NEAR(Actor->EnvFog->FogDensity, 0.05 * 0.25 + 0.002, 1e-7);
    EXPECT_NEAR(Actor->EnvFog->VolumetricFogExtinctionScale, 2.0, 1e-6);
    EXPECT_TRUE(Actor->EnvFog->DirectionalInscatteringLuminance.Equals({0.6f, 0.33f, 0.132f, 0.6f}, 1e-6));
    EXPECT_TRUE(Actor->EnvFog->FogInscatteringLuminance.Equals({0.32f, 0.36f, 0.45f, 1.f}, 1e-6));
    EXPECT_FLOAT_EQ(Actor->EnvFog->DirectionalInscatteringExponent, 6);

    // A Clouds value of 0.01 is low enough to hide the component, yet the material parameters are
    // still written, as the next checks show.
    EXPECT_FALSE(Actor->EnvClouds->IsVisible());
    float Coverage = 0, Density = 0;
    ASSERT_TRUE(Actor->CloudMID->GetScalarParameterValue("Cloud_GlobalCoverage", Coverage));
    ASSERT_TRUE(Actor->CloudMID->GetScalarParameterValue("Cloud_GlobalDensity", Density));
    EXPECT_NEAR(Coverage, 0.105, 1e-6);
    EXPECT_NEAR(Density, 0.00426, 1e-7);
    ControlOf(Index, "Clouds").Value = 0.5f;
    Actor->UpdateField(Index, 0.f);
    EXPECT_TRUE(Actor->EnvClouds->IsVisible());

    const FPostProcessSettings& Post = Actor->Capture->PostProcessSettings;
    // The control and the scene's own Exposure add up, and the wireframe takes off up to 0.8: 1.5
    // + 0.25 - 0.4 = 1.35.
    EXPECT_NEAR(*Post.Get("AutoExposureBias"), 1.5 + 0.25 - 0.8 * W, 1e-6);
    // Q is 0.3 here, giving scales of 0.805, 0.865 and 1.09. With a full wireframe Q is 0 and all
    // three become 1, which leaves the picture's local contrast alone.
    const double Q = (1 - W) * 0.6;
    EXPECT_EQ(Post.Get("LocalExposureMethod"), 0.0);
    EXPECT_NEAR(*Post.Get("LocalExposureHighlightContrastScale"), 1 - 0.65 * Q, 1e-6);
    EXPECT_NEAR(*Post.Get("LocalExposureShadowContrastScale"), 1 - 0.45 * Q, 1e-6);
    EXPECT_NEAR(*Post.Get("LocalExposureDetailStrength"), 1 + 0.3 * Q, 1e-6);

    // Lightning brightens the sky light and pulls the fill toward a cold white.
    Actor->LightningLevel = 0.5f;
    Actor->UpdateField(Index, 0.f);
    // The lightning's 2.5 comes on top of the dimmed value, so the wireframe does not weaken a
    // flash.
    EXPECT_NEAR(Actor->EnvSkyLight->Intensity, 2 * 1.9 * (1 - W * 0.85) + 2.5, 1e-4);
    EXPECT_TRUE(Actor->EnvFill->LightColor.Equals(FLinearColor::FromSRGBColor(FLinearColor(0.75f, 0.85f, 1, 1).ToFColor(true)), 1e-6));
}

TEST_F(FieldUpdateTest, TreeHidesForTheMoonTheObjectOrItsControl)
{
    const int32_t Index = AddLandscape({Bool("Tree", true), Bool("MoonRise", false)});
    Actor->UpdateField(Index, 0.f);
    ASSERT_EQ(Actor->FieldBuiltFor, Index);
    ASSERT_EQ(Actor->FieldMeshes.size(), 2u);
    UStaticMeshComponent* Tree = Actor->FieldMeshes[0];
    UStaticMeshComponent* Mountains = Actor->FieldMeshes[1];
    UInstancedStaticMeshComponent* Flowers = Actor->FieldISMs[0];
    // The state is 3 with everything shown and 2 with just the tree hidden, so the tree accounts
    // for 1 and the rest of the landscape for 2.
    EXPECT_EQ(Actor->FieldVisibilityState, 3);
    EXPECT_TRUE(Tree->IsVisible());

    // The order is tree, mountains, flowers. Checking all three shows that hiding the tree leaves
    // the others as they were.
    auto Shown = [&] { return std::vector<bool>{Tree->IsVisible(), Mountains->IsVisible(), Flowers->IsVisible()}; };
    ControlOf(Index, "Tree").Value = 0;
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Actor->FieldVisibilityState, 2);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true}));

    ControlOf(Index, "Tree").Value = 1;
    ControlOf(Index, "MoonRise").Value = 1;
    // No time passes, so the moon's level is still 0. The tree goes as soon as the control is on,
    // not when the moon has come up.
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true}));

    // The user's 3D object in the tree's place.
    ControlOf(Index, "MoonRise").Value = 0;
    Actor->PropMesh = std::make_shared<UStaticMesh>("Prop");
    Actor->bObjVisible = true;
    Actor->SceneObjects[Actor->GetActivePresetName()] = "/tmp/objeto.glb";
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true}));
    // The prop mesh and its visible flag stay set. Removing the object's entry for the scene is
    // enough to bring the tree back.
    Actor->SceneObjects.clear();
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true}));

    // Leaving the field hides the whole landscape but keeps it built.
    const int32_t Other = AddEnvScene();
    Actor->UpdateField(Other, 0.f);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Actor->FieldBuiltFor, Index);
    EXPECT_EQ(Actor->FieldMeshes[0], Tree);
}

TEST_F(FieldUpdateTest, DetailControlRebuildsOnlyOnChange)
{
    const int32_t Index = AddLandscape({Choice("Field Detail", {"Low", "Medium", "High"}, 2)});
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Actor->FieldDetail, 2);
    UInstancedStaticMeshComponent* Built = Actor->FieldISMs[0];
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Actor->FieldISMs[0], Built);   // same level: kept
    ControlOf(Index, "Field Detail").Value = 0;
    // The capture starts after the first build, so the single message counted below belongs to the
    // rebuild.
    Engine::FLogCapture Log;
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Actor->FieldDetail, 0);
    // The second "Campo" is the start of the name AddFieldScene gives its definitions, printed in
    // quotes by the build message.
    EXPECT_EQ(Log.Count("Campo 'Campo"), 1u);
}

TEST_F(FieldUpdateTest, LeavingTheEnvironmentResetsTheCaptureOnceAndThenNothingChanges)
{
    const int32_t Field = AddEnvScene();
    Actor->UpdateField(Field, 0.1f);
    // A default definition has neither environment nor field, which is the state the actor must
    // fall back to.
    const int32_t Plain = UseScene(FSceneDefinition{});
    Actor->UpdateField(Plain, 0.1f);
    EXPECT_EQ(Actor->AppliedEnvCaptureMode, 0);
    EXPECT_FALSE(Actor->bSkyAlphaOpaque);
    for (const char* Flag : {"Atmosphere", "Fog", "VolumetricFog", "Cloud"})
        EXPECT_FALSE(Actor->Capture->GetShowFlag(Flag));
    for (USceneComponent* C : SkyComponents())
        EXPECT_FALSE(C->IsVisible()) << C->GetName();
    const FPostProcessSettings& Post = Actor->Capture->PostProcessSettings;
    // Leaving writes plain values for the exposure bias and the gather quality, but removes the
    // trace distance and local exposure overrides altogether, so Get finds nothing for them.
    EXPECT_EQ(Post.Get("AutoExposureBias"), 0.0);
    EXPECT_EQ(Post.Get("LumenFinalGatherQuality"), 1.5);
    EXPECT_FALSE(Post.Get("LumenMaxTraceDistance"));
    EXPECT_FALSE(Post.Get("LocalExposureMethod"));

    const auto Before = Revisions();
    // 3 is a marker. A second reset of the capture would replace it, so finding it unchanged
    // proves that later frames do no such work. Index -1, no scene at all, must be just as quiet.
    Actor->AppliedAlphaMaterialMode = 3;
    Actor->UpdateField(Plain, 0.1f);
    Actor->UpdateField(-1, 0.1f);
    EXPECT_EQ(Revisions(), Before);
    EXPECT_EQ(Actor->AppliedAlphaMaterialMode, 3);   // the matte is not re-applied
}

TEST_F(FieldUpdateTest, AStillEnvironmentMakesNoChangesOnTheNextFrame)
{
    const int32_t Index = AddLandscape({Bool("MoonRise", true), Range("TimeOfDay", 0.6f), Choice("MoonTex", {"Glow", "Light"}, 1)});
    Scene(Index).FieldCameras = {FFieldCamera{30, -10, 1500, 60}};
    Scene(Index).FieldCameraTargets = {FVector(100, 0, 200)};
    Actor->bCapturingThumbnails = true;   // the moon stands at once
    Actor->UpdateField(Index, 0.1f);
    Actor->bCapturingThumbnails = false;
    // This extra update absorbs what changes when thumbnail mode ends, so the snapshot below is
    // taken from a settled scene.
    Actor->UpdateField(Index, 0.1f);
    ASSERT_TRUE(Actor->FieldMoon && Actor->FieldMoon->IsVisible());

    // Time goes on, nothing moves: no component or material is written.
    const auto Before = Revisions();
    Actor->UpdateField(Index, 0.1f);
    EXPECT_EQ(Revisions(), Before);
    // With the clock stopped the parameter collection is left alone too.
    const uint64_t Mpc = Actor->FieldMPC->GetRevision();
    // Revisions leaves the collection out, so it is checked apart. Its wind phase depends on time
    // and can stand still only with a step of 0.
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Actor->FieldMPC->GetRevision(), Mpc);
    EXPECT_EQ(Revisions(), Before);
}

TEST_F(FieldUpdateTest, FieldCameraSnapsOnANewSceneAndGlidesOtherwise)
{
    const int32_t Index = AddEnvScene({Range("Camera-P", 0, 10)});
    FSceneDefinition& D = Scene(Index);
    // The four numbers are yaw, pitch, distance and field of view. The two yaws lie on either side
    // of 180 degrees, to test which way round the camera turns.
    D.FieldCameras = {FFieldCamera{170, -10, 1000, 60}, FFieldCamera{-170, -30, 2000, 80}};
    D.FieldCameraTargets = {FVector(0, 0, 100), FVector(1000, 0, 300)};
    // Half a second passes, yet the camera is exactly on its mark: the first update of a scene
    // does not glide.
    Actor->UpdateField(Index, 0.5f);
    EXPECT_EQ(Actor->FieldCamYaw, 170.f);
    EXPECT_EQ(D.Yaw, 170.f);
    EXPECT_EQ(D.Near, 1000.f);
    EXPECT_EQ(D.Far, 1000.f);
    EXPECT_EQ(D.Fov, 60.f);

    // Beyond the last camera: the last one, reached by gliding the short way round.
    ControlOf(Index, "Camera-P").Value = 7;
    Actor->UpdateField(Index, 0.5f);
    // The glide covers 1 - e^(-1.6 dt) of the remaining way, about 0.55 for this half second.
    const double G = 1 - std::exp(-0.8);
    // From 170 to -170 the short way is 20 degrees forward. The stored yaw runs on past 180, to
    // about 181, and is not wrapped.
    EXPECT_NEAR(Actor->FieldCamYaw, 170 + 20 * G, 1e-3);
    EXPECT_NEAR(Actor->FieldCamPitch, -10 - 20 * G, 1e-4);
    EXPECT_NEAR(Actor->FieldCamDist, 1000 + 1000 * G, 1e-3);
    EXPECT_NEAR(Actor->FieldCamFov, 60 + 20 * G, 1e-4);
    EXPECT_TRUE(Near(Actor->FieldCamTarget, FVector(1000 * G, 0, 100 + 200 * G), 1e-3));
    EXPECT_TRUE(Near(D.Target, Actor->FieldCamTarget));

    // Another definition with the same cameras snaps.
    FSceneDefinition Copy = D;
    // The copy has its own index, and that alone makes the camera snap. Its Camera-P is still 7,
    // so it lands on the second camera.
    const int32_t Other = UseScene(Copy);
    Actor->UpdateField(Other, 0.5f);
    EXPECT_EQ(Actor->FieldCamYaw, -170.f);
    EXPECT_EQ(Actor->FieldCamDist, 2000.f);

    // A target list shorter than the cameras falls back to the scene's target.
    Scene(Other).FieldCameraTargets.clear();
    Scene(Other).Target = {5, 6, 7};
    // A further new scene makes the camera snap again, so the fallback target can be compared
    // without a glide in between.
    const int32_t Third = UseScene(Scene(Other));
    Actor->UpdateField(Third, 0.5f);
    EXPECT_TRUE(Near(Actor->FieldCamTarget, {5, 6, 7}));
}

TEST_F(FieldUpdateTest, DriveOrbitsTheTreeAndBlendsBack)
{
    const int32_t Index = AddEnvScene();
    FSceneDefinition& D = Scene(Index);
    D.TreeCenter = {2000, 1000, 50};
    D.FieldCameras = {FFieldCamera{0, -20, 1500, 60}};
    D.FieldCameraTargets = {FVector(2000, 1000, 200)};
    // One update before driving puts the camera on its field camera, the starting point of the
    // blend.
    Actor->UpdateField(Index, 0.1f);
    Actor->bDrive = true;
    Actor->DriveSpeed = 0.5f;
    Actor->UpdateField(Index, 0.7f);   // half the blend
    // The blend moves by 0.7 per second, so 0.7 s gives 0.49.
    EXPECT_NEAR(Actor->FieldOrbitBlend, 0.49, 1e-6);
    EXPECT_GT(D.Near, 900.f);
    EXPECT_LT(D.Near, 1500.f);
    // The blend goes from 0.49 to 0.84 and then to 1, where it is held; the third step shows that
    // it does not overshoot.
    for (int32_t I = 0; I < 3; ++I)
        Actor->UpdateField(Index, 0.5f);
    EXPECT_EQ(Actor->FieldOrbitBlend, 1.f);

    // Fully orbiting: distance 900, pitch 5, the target 5600 from the tree plus 900 along the view.
    EXPECT_NEAR(D.Near, 900, 1e-3);
    EXPECT_NEAR(D.Pitch, 5, 1e-4);
    const FVector Look = FRotator(5, D.Yaw, 0).Vector();
    // Going back 900 from the target along the view gives the camera's own position, which is what
    // runs on the circle, at a height of 290.
    const FVector OnCircle = D.Target - Look * 900.0;
    EXPECT_NEAR(FVector(OnCircle.X - 2000, OnCircle.Y - 1000, 0).Size(), 5600, 0.01);
    EXPECT_NEAR(D.Target.Z, 900 * Look.Z + 290, 1e-3);
    // The view is the circle's tangent turned 38 degrees toward the tree.
    const double Angle = Actor->FieldOrbitAngle;
    const FVector Tangent(-std::sin(Angle), std::cos(Angle), 0);
    EXPECT_NEAR(FMath::RadiansToDegrees(std::acos(FVector::DotProduct(Tangent, FVector(Look.X, Look.Y, 0).GetSafeNormal()))), 38, 1e-3);
    // The angle from acos has no sign, so this cross product is needed to tell a turn toward the
    // tree from one away from it.
    EXPECT_GT(Tangent.X * Look.Y - Tangent.Y * Look.X, 0);   // counter-clockwise, toward the tree
    // The stored camera keeps the chosen field camera.
    EXPECT_NEAR(Actor->FieldCamDist, 1500, 1e-3);

    // The angle advances by (DriveSpeed x 0.22 + 0.025) per second.
    Actor->UpdateField(Index, 1.f);
    EXPECT_NEAR(Actor->FieldOrbitAngle - Angle, 0.135, 1e-5);

    Actor->bDrive = false;
    // 15 steps of 0.1 s at 0.7 per second add up to 1.05, just enough to bring the blend from 1 to
    // 0.
    for (int32_t I = 0; I < 15; ++I)
        Actor->UpdateField(Index, 0.1f);
    EXPECT_EQ(Actor->FieldOrbitBlend, 0.f);
    EXPECT_NEAR(D.Near, 1500, 1e-3);
    EXPECT_NEAR(D.Pitch, -20, 1e-3);
}

TEST_F(FieldUpdateTest, MoonRisesBehindTheTree)
{
    const int32_t Index = AddLandscape({Bool("MoonRise", true), Range("MoonPosition X", 0.75f), Colour("MoonColor", {1, 0.5f, 0.25f, 1})});
    FSceneDefinition& D = Scene(Index);
    D.TreeCenter = {100, 200, 30};
    Actor->UpdateField(Index, 1.f);
    // The moon rises by 0.4 per second, 2.5 seconds in all. Two more seconds would make 1.2, which
    // is held at 1.
    EXPECT_NEAR(Actor->MoonRiseLevel, 0.4, 1e-6);
    ASSERT_TRUE(Actor->FieldMoon);
    EXPECT_TRUE(Actor->FieldMoon->IsVisible());
    EXPECT_TRUE(Actor->FieldMoonLight->IsVisible());
    EXPECT_EQ(Actor->FieldMoon->GetMaterial(0), Actor->FieldMoonMID);
    EXPECT_FLOAT_EQ(Actor->FieldMoonLight->AttenuationRadius, 40000);

    for (int32_t I = 0; I < 2; ++I)
        Actor->UpdateField(Index, 1.f);
    EXPECT_EQ(Actor->MoonRiseLevel, 1.f);

    const double K = std::pow(0.5, 1.5);
    // MoonPosition X is centred on 0.5: 0.75 - 0.5 = 0.25 of 14000 is 3500, along +Y for this
    // camera.
    const double Offset = 0.25 * 14000;   // to the right of the camera, which looks along yaw 0
    // 30 is the height of the tree's centre. With K at about 0.354 the risen moon stands at about
    // 991.
    const double High = (2400 * K + 112.5) + 30;
    EXPECT_TRUE(Near(Actor->FieldMoon->GetRelativeLocation(), {100, 200 + Offset, High}, 1e-3));
    EXPECT_TRUE(Near(Actor->FieldMoon->GetRelativeScale3D(), FVector(64 * K + 3), 1e-6));
    // This is 40 times the moon's scale, 64 K + 3, so the light's source grows along with the
    // visible disc.
    EXPECT_NEAR(Actor->FieldMoonLight->SourceRadius, 2560 * K + 120, 1e-3);
    EXPECT_NEAR(Actor->FieldMoonLight->Intensity, 0.5 * 14000 * (2.5 * K + 0.117188), 0.01);
    float Mode = -1;
    ASSERT_TRUE(Actor->FieldMoonMID->GetScalarParameterValue("Mode", Mode));
    EXPECT_EQ(Mode, 0.f);
    FLinearColor Color;
    ASSERT_TRUE(Actor->FieldMoonMID->GetVectorParameterValue("Color", Color));
    EXPECT_EQ(Color, FLinearColor(1, 0.5f, 0.25f, 1));

    // Setting again over 2.5 s, then hidden.
    ControlOf(Index, "MoonRise").Value = 0;
    Actor->UpdateField(Index, 1.25f);
    EXPECT_NEAR(Actor->MoonRiseLevel, 0.5, 1e-6);
    const FVector HalfWay = Actor->FieldMoon->GetRelativeLocation();
    // The hidden position lies below the tree's centre by 65 times the moon's scale, about -1636.
    // Halfway between the two the moon is at about -322.
    const double Low = 30 - (4160 * K + 195);
    EXPECT_NEAR(HalfWay.Z, Low + (High - Low) * 0.5, 1e-3);
    // The level reaches 0 with this step, and only then are the moon and its light hidden.
    Actor->UpdateField(Index, 1.25f);
    EXPECT_FALSE(Actor->FieldMoon->IsVisible());
    EXPECT_FALSE(Actor->FieldMoonLight->IsVisible());
}

TEST_F(FieldUpdateTest, MissingMoonMaterialIsReportedAndTheMoonStillRises)
{
    const int32_t Index = AddLandscape({Bool("MoonRise", true)});
    // The material has to be gone before the first update, because the moon looks it up when it is
    // made.
    Engine::Assets::Unregister(FieldMoonMaterialPath);
    Engine::FLogCapture Log;
    Actor->bCapturingThumbnails = true;
    Actor->UpdateField(Index, 0.f);
    // The material goes back before the checks: a failed ASSERT leaves the test at once, and later
    // tests would then run without it.
    RegisterMissingQivMaterials();
    EXPECT_EQ(Actor->MoonRiseLevel, 1.f);
    ASSERT_TRUE(Actor->FieldMoon);
    EXPECT_EQ(Actor->FieldMoonMID, nullptr);
    EXPECT_TRUE(Log.Contains("LogQivField: Warning: Falta MS_QivMoon (Scripts/make_moon.py)"));
}

TEST_F(FieldUpdateTest, FlowerParametersReachTheCollection)
{
    const int32_t Index = AddEnvScene({Range("Wind", 0.5f), Choice("Flower Mode", {"Off", "Chase"}, 0),
                                       Choice("Flower FX", {"Bloom", "Glow"}, 0), Colour("Wire Color", {1, 0, 0, 1}),
                                       Choice("Wire Mode", {"Sweep", "Rise"}, 1)});
    Scene(Index).TreeCenter = {10, 0, 0};
    Actor->SetActorLocation({0, 0, 100});
    // V starts at -1 so that a missing parameter does not pass for 0. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    auto Scalar = [&](const char* Name) {
        float V = -1;
        EXPECT_TRUE(Actor->FieldMPC->GetScalarParameterValue(Name, V)) << Name;
        return V;
    };
    auto Vector = [&](const char* Name) {
        FLinearColor V;
        EXPECT_TRUE(Actor->FieldMPC->GetVectorParameterValue(Name, V)) << Name;
        return V;
    };
    Actor->UpdateField(Index, 0.25f);
    EXPECT_FLOAT_EQ(Scalar("Wind"), 0.6f);
    EXPECT_FLOAT_EQ(Scalar("Gust"), 0.35f);
    EXPECT_EQ(Scalar("Ring"), 450.f);
    EXPECT_EQ(Scalar("Mode"), 0.f);
    EXPECT_FLOAT_EQ(Scalar("Window"), 0.35f);
    EXPECT_EQ(Scalar("WireMode"), 2.f);
    EXPECT_FLOAT_EQ(Scalar("WireGlow"), float(29 * 0.45 * 0.45 + 1));
    EXPECT_FLOAT_EQ(Scalar("GlowPower"), 6.f);   // 10 x 0.4 + 2 without a beat
    // Bloom eases in by 1 - e^(-4 dt), glow out by the same fraction.
    const float H = float(1 - std::exp(-1.0));
    // The levels start at 0 for bloom and 1 for glow. After 0.25 s, H is about 0.632, so they
    // stand at 0.632 and 0.368.
    EXPECT_NEAR(Scalar("Bloom"), H, 1e-6);
    EXPECT_NEAR(Scalar("Glow"), 1 - H, 1e-6);
    // The collection takes world positions: the scene's tree centre plus the actor's location,
    // (10, 0, 0) + (0, 0, 100).
    EXPECT_EQ(Vector("TreeCenter"), FLinearColor(10, 0, 100, 0));
    EXPECT_EQ(Vector("WindDir"), FLinearColor(0.8f, -0.6f, 0, 0));
    EXPECT_TRUE(Vector("WireBandColor").Equals(FLinearColor::LerpUsingHSV({1, 0, 0, 1}, FLinearColor::White, 0.55f)));
    EXPECT_TRUE(Vector("WireBandColor").Equals({1, 0.55f, 0.55f, 1}, 1e-5));
    // The width one capture pixel covers at distance 1, for a field of view of 50 degrees.
    EXPECT_NEAR(Scalar("PixScale"), 2 * std::tan(50 * Pi / 360) / Actor->CaptureTarget->GetSizeX(), 1e-9);
    EXPECT_NEAR(Scalar("Phase"), (std::pow(0.35, 1.4) * 1.6 + 0.08) * 0.25, 1e-6);

    // With audio reaction an "off" pattern follows the beat.
    Actor->bAudioReactive = true;
    Actor->AudioFlash = 0.3f;
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Scalar("Mode"), 1.f);
    // The flash of 0.3 counts double, as 0.6. No time passes, so the eased bloom is still H and is
    // only scaled.
    EXPECT_NEAR(Scalar("Bloom"), 0.6 * H, 1e-6);
    EXPECT_NEAR(Scalar("GlowPower"), 12 * 0.4 * 0.6 + 6 + 2.4 * 0.6, 1e-5);
    Actor->AudioFlash = 0.f;
    Actor->UpdateField(Index, 0.f);
    EXPECT_EQ(Scalar("Mode"), 0.f);
    EXPECT_EQ(Scalar("Bloom"), 0.f);
    ControlOf(Index, "Flower Mode").Value = 1;   // a chosen pattern ignores the beat
    Actor->AudioFlash = 0.3f;
    Actor->UpdateField(Index, 0.f);
    // "Chase" is pattern 2. The same flash turned "Off" into 1 above.
    EXPECT_EQ(Scalar("Mode"), 2.f);
}

TEST_F(FieldUpdateTest, AutomaticWireframeFadesInHoldsAndFadesOut)
{
    const int32_t Index = AddEnvScene({Range("Wireframe", 0), Bool("Wire Auto", true), Range("Wire Speed", 1)});
    // The timer runs at 0.38 per second: one unit fades in, one holds, one fades out, one rests.
    const struct {
        float Dt;
        float Wire;
    } Steps[] = {{0.5f / 0.38f, 0.5f}, {0.5f / 0.38f, 1.f}, {1.5f / 0.38f, 0.5f}, {1.f / 0.38f, 0.f}, {1.f / 0.38f, 0.5f}};
    // The timer goes through 0.5, 1, 2.5 and 3.5 to 4.5. A round is four units long, so 4.5 is 0.5
    // of the next fade in.
    for (const auto& Step : Steps) {
        Actor->UpdateField(Index, Step.Dt);
        // The automatic level is written into the Wireframe control itself, so whatever reads that
        // control follows it.
        EXPECT_NEAR(ControlOf(Index, "Wireframe").Value, Step.Wire, 1e-4);
    }
    float Wire = -1;
    ASSERT_TRUE(Actor->FieldMPC->GetScalarParameterValue("Wire", Wire));
    EXPECT_NEAR(Wire, 0.5, 1e-4);
}

TEST_F(FieldUpdateTest, FlickerDimsAndThumbnailsSettle)
{
    const int32_t Index = AddEnvScene({Bool("Flicker Mode", true)});
    // A fixed seed keeps the sequence of rand() the same from run to run.
    std::srand(7);
    bool bDimmed = false;
    // At most 200 frames, 10 seconds of scene time; the loop ends at the first dimmed frame.
    for (int32_t I = 0; I < 200 && !bDimmed; ++I) {
        Actor->UpdateField(Index, 0.05f);
        bDimmed = Actor->FlickerLevel < 1.f;
        // The level has no values between 0.3 and 1: the light is either full or clearly dimmed.
        EXPECT_TRUE(Actor->FlickerLevel == 1.f || (Actor->FlickerLevel >= 0.05f && Actor->FlickerLevel <= 0.3f));
    }
    EXPECT_TRUE(bDimmed);
    Actor->bCapturingThumbnails = true;
    Actor->UpdateField(Index, 0.05f);
    EXPECT_EQ(Actor->FlickerLevel, 1.f);
}

} // namespace

namespace {

TEST_F(FieldUpdateTest, SceneUpdateRunsTheFieldAndTheCaptureTakesTheOpaqueSky)
{
    const int32_t Index = AddLandscape();
    Scene(Index).FieldCameras = {FFieldCamera{15, -12, 1700, 55}};
    Scene(Index).FieldCameraTargets = {FVector(0, 0, 250)};
    // This goes through the actor's whole scene update instead of calling UpdateField, to show
    // that the field is run from there and sets the scene's camera.
    Actor->UpdateScene(0.1f);
    EXPECT_TRUE(Actor->bFieldActive);
    EXPECT_EQ(Actor->FieldBuiltFor, Index);
    ASSERT_TRUE(Actor->EnvSun);
    EXPECT_EQ(Scene(Index).Near, 1700.f);
    EXPECT_EQ(Scene(Index).Fov, 55.f);
    EXPECT_TRUE(Actor->bSkyAlphaOpaque);

    ASSERT_TRUE(Actor->AlphaOpaqueMaterial);
    // It has to come after the scene update, which sets bSkyAlphaOpaque. The single blendable
    // below shows that no other matte is left beside the opaque one.
    Actor->ApplyCaptureMode();
    const auto& Blendables = Actor->Capture->PostProcessSettings.WeightedBlendables;
    ASSERT_EQ(Blendables.size(), 1u);
    EXPECT_EQ(Blendables[0].Object, Actor->AlphaOpaqueMaterial);
}

} // namespace
