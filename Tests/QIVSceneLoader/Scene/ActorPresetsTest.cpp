/*
 * Checks the life of a preset on the actor: building the list, selecting an entry, driving the
 * controls of a scene file and resetting them, and choosing a preset from a connected clip.
 * Selecting copies the stored look into the live fields, puts a fixed set of others back to set
 * values and then applies the control mappings, which may write to the same parameters.
 * PresetChangeCount is the shared trace: the tests use it to tell a real selection from a request
 * that was ignored or postponed. Indices count from 0 with the built-in preset first, while clip
 * scene numbers count from 1.
 */
#include "ActorFixture.h"

#include "Engine/Core/Log.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using QivTest::ActorTest;
using QivTest::RangeControl;
using QivTest::TypedControl;

TEST_F(ActorTest, HiddenBuiltInSceneLeavesAnEmptyHead)
{
    // The hidden names are consulted when the list is built, so the change shows only after
    // ResetPresets.
    Actor->HiddenScenes.insert("formas basicas");   // any case
    Actor->ResetPresets();
    EXPECT_TRUE(Actor->Presets.empty());
    EXPECT_EQ(Actor->BuiltInPresetCount, 0);
    EXPECT_EQ(AddScenePreset("Archivo"), 0);   // scene files then start at index 0

    Actor->HiddenScenes.clear();
    Actor->ResetPresets();
    // Just one entry, the built-in one: the rebuild has also dropped "Archivo", so scene file
    // presets must be added again after a reset.
    ASSERT_EQ(Actor->Presets.size(), 1u);
    EXPECT_EQ(Actor->BuiltInPresetCount, 1);
}

TEST_F(ActorTest, SelectionWaitsWhilePresetsAreNotReady)
{
    AddScenePreset("Uno");
    AddScenePreset("Dos");
    // While this is false a valid request is only stored in PendingPreset, and a later one
    // replaces it: 2, then 1, leaves 1. The live look, the active index and the change count stay
    // as they are.
    Actor->bPresetsReady = false;
    Actor->RotSpeed = 0.9f;
    Actor->SelectPreset(2);
    Actor->SelectPreset(1);
    Actor->SelectPreset(7);   // out of range: not even recorded
    EXPECT_EQ(Actor->PendingPreset, 1);
    EXPECT_EQ(Actor->ActivePreset, -1);
    EXPECT_EQ(Actor->RotSpeed, 0.9f);
    EXPECT_EQ(Actor->PresetChangeCount, 0);

    Actor->bPresetsReady = true;
    // The stored request is replayed here by an explicit call, and only now does the selection
    // count as a change.
    Actor->SelectPreset(Actor->PendingPreset);
    EXPECT_EQ(Actor->ActivePreset, 1);
    EXPECT_EQ(Actor->PresetChangeCount, 1);
}

TEST_F(ActorTest, SelectingCopiesTheStoredLookAndResetsTheFixedValues)
{
    const int32_t Index = AddScenePreset("Demo");
    CubeScenePreset& P = Actor->Presets[size_t(Index)];
    // These values differ from the actor's defaults, so finding them in the live fields later
    // proves that they were copied from the preset.
    P.RotSpeed = 0.7f;
    P.SpinZ = 0.1f;
    P.DriveSpeed = 0.9f;
    P.bRain = true;
    P.bEnableTexture = false;

    ARezIvirActor& A = *Actor;
    // Everything from here to the loop is set away from the value expected afterwards, so a field
    // that the selection forgot to reset cannot pass by accident.
    A.Layout = 3;
    A.bAutoCam = A.bSmoke = A.bLensFlares = A.bParticlesBPM = A.bFade = A.bSpreadTexture = true;
    A.bScreensOn = false;
    A.Particles = 0.8f;
    A.ScreenOpacity = 0.1f;
    A.CamMult = 0.7f;
    A.CamTilt = 0.9f;
    A.TexHue = 0.42f;
    A.PosX = 0.11f;
    A.Reflection = 0.12f;
    A.SpinAngles = FRotator(10, 20, 30);
    A.SpreadSceneIndex = 4;
    A.bSnapCamera = false;
    A.ClipParamCache["Forma"] = "Grilla";

    // Both rounds spoil bSmoke and RotSpeed first; without that the second round could not tell a
    // full reselection from one that returned early.
    for (int Round = 1; Round <= 2; ++Round) {   // selecting the active preset runs it all again
        A.bSmoke = true;
        A.RotSpeed = 0.f;
        A.SelectPreset(Index);
        EXPECT_EQ(A.ActivePreset, Index);
        EXPECT_EQ(A.PresetChangeCount, Round);
        // Scene file presets bring layout 5, one more than the "layout" control can set by name.
        EXPECT_EQ(A.Layout, 5);
        EXPECT_EQ(A.RotSpeed, 0.7f);
        EXPECT_FALSE(A.bSmoke);
    }
    EXPECT_EQ(A.SpinZ, 0.1f);
    EXPECT_EQ(A.DriveSpeed, 0.9f);
    EXPECT_TRUE(A.bRain);
    EXPECT_FALSE(A.bEnableTexture);
    EXPECT_FALSE(A.bAutoCam || A.bLensFlares || A.bParticlesBPM || A.bFade || A.bSpreadTexture);
    EXPECT_TRUE(A.bScreensOn);
    EXPECT_EQ(A.Particles, 0.f);
    EXPECT_EQ(A.ScreenOpacity, 1.f);
    EXPECT_EQ(A.CamMult, 0.f);
    EXPECT_EQ(A.CamTilt, 0.5f);
    EXPECT_EQ(A.SpinAngles, FRotator::ZeroRotator);
    // The spread scene, the spin angles and the clip parameter cache are runtime state rather than
    // part of the stored look, so they must not leak from one scene into the next.
    EXPECT_EQ(A.SpreadSceneIndex, -2);
    EXPECT_TRUE(A.bSnapCamera);
    EXPECT_TRUE(A.ClipParamCache.empty());
    // What a preset does not store keeps its live value.
    EXPECT_EQ(A.TexHue, 0.42f);
    EXPECT_EQ(A.PosX, 0.11f);
    EXPECT_EQ(A.Reflection, 0.12f);
}

TEST_F(ActorTest, SceneFilePresetAppliesItsControlMappings)
{
    // Selecting is enough to apply the mappings: 8 in the range 0 to 10 arrives as 0.8 in
    // NeonPower, and the switch with value 1 turns bRain on. The target "rain" also shows that the
    // case of a mapping does not matter.
    const int32_t Index = AddScenePreset("Mapped", {RangeControl("Glow", 0, 10, 8, "NeonPower"),
                                                     TypedControl("Lluvia", EControlType::Bool, 1, "rain")});
    Actor->SelectPreset(Index);
    EXPECT_FLOAT_EQ(Actor->NeonPower, 0.8f);
    EXPECT_TRUE(Actor->bRain);
    // The definition index is the preset's CustomScene, not its place in the preset list; the two
    // must not be mixed up.
    EXPECT_EQ(Actor->GetCurrentDefinitionIndex(), Actor->Presets[size_t(Index)].CustomScene);
    ASSERT_NE(Actor->GetCurrentSceneControls(), nullptr);
    EXPECT_EQ(Actor->GetCurrentSceneControls()->size(), 2u);
    EXPECT_EQ(Actor->GetActivePresetName(), "Mapped");

    Actor->SelectPreset(0);
    EXPECT_EQ(Actor->GetCurrentDefinitionIndex(), -1);
    // The built-in preset yields null rather than an empty list, so callers have to check before
    // using the result.
    EXPECT_EQ(Actor->GetCurrentSceneControls(), nullptr);
    EXPECT_EQ(Actor->GetActivePresetName(), "Formas Basicas");
}

TEST_F(ActorTest, ApplySceneControlMappings)
{
    struct FCase {
        FSceneControl Control;
        float ARezIvirActor::* Field;
        float Expected;
        const char* Note;
    };
    // Pins the order of the steps: normalise, invert, scale, offset, then limit to 0 to 1. Here 2
    // of 10 is 0.2, inverted 0.8, times 2 is 1.6, minus 0.5 is 1.1, stored as 1. For Low, 0.8 *
    // 0.5 - 0.6 = -0.2, stored as 0.
    FSceneControl Inverted = RangeControl("Inv", 0, 10, 2, "Tilt");
    Inverted.bMapInvert = true;
    Inverted.MapScale = 2;
    Inverted.MapOffset = -0.5f;
    FSceneControl Low = RangeControl("Low", 0, 10, 8, "Tilt");
    Low.MapScale = 0.5f;
    Low.MapOffset = -0.6f;
    // A colour control names a group instead of a single parameter and writes that group's hue and
    // saturation. Pure green has hue 120 of 360 degrees and saturation 1.
    FSceneControl Green = TypedControl("Tint", EControlType::Color, 0, "neon");
    Green.Color = FLinearColor(0, 1, 0, 1);
    FSceneControl Grey = TypedControl("Gris", EControlType::Color, 0, "RAIN");
    Grey.Color = FLinearColor(0.5f, 0.5f, 0.5f, 1);
    FSceneControl WrongName = TypedControl("Tint2", EControlType::Color, 0, "Neon Hue");
    WrongName.Color = FLinearColor(0, 0, 1, 1);
    // Hue targets wrap where others are limited: 540 / 360 = 1.5 keeps 0.5, and -90 / 360 = -0.25
    // becomes 0.75. A choice divides its index by the last one, so 1 of 0 to 2 gives 0.5. The last
    // three cases expect 0.55, the default of NeonHue, meaning that nothing was written.
    const FCase Cases[] = {
        {RangeControl("Hue", 0, 360, 540, "NeonHue"), &ARezIvirActor::NeonHue, 0.5f, "degrees wrap to a turn"},
        {RangeControl("Hue", 0, 1, 0.25f, "NeonHue"), &ARezIvirActor::NeonHue, 0.25f, "Max 1 uses the normalised value"},
        {RangeControl("Hue", 0, 360, -90, "screenhue"), &ARezIvirActor::ScreenHue, 0.75f, "negative degrees"},
        {RangeControl("Hue", 0, 360, std::numeric_limits<float>::infinity(), "NeonHue"), &ARezIvirActor::NeonHue, 0.f,
         "no hue from infinity"},
        {RangeControl("Amt", 10, 20, 15, "CubeScale"), &ARezIvirActor::CubeScale, 0.5f, "range normalised"},
        {RangeControl("Flat", 5, 5, 5, "CubeScale"), &ARezIvirActor::CubeScale, 0.f, "empty range"},
        {TypedControl("Pick", EControlType::Choice, 1, "CubeScale", {"a", "b", "c"}), &ARezIvirActor::CubeScale, 0.5f,
         "choice index over options"},
        {Inverted, &ARezIvirActor::Tilt, 1.f, "t = 1.1 stored as 1"},
        {Low, &ARezIvirActor::Tilt, 0.f, "t = -0.2 stored as 0"},
        {Green, &ARezIvirActor::NeonHue, 120.f / 360.f, "colour hue"},
        {Green, &ARezIvirActor::NeonSat, 1.f, "colour saturation"},
        {Grey, &ARezIvirActor::RainSat, 0.f, "grey has no saturation"},
        {WrongName, &ARezIvirActor::NeonHue, 0.55f, "a colour maps only to Neon, Screen or Rain"},
        {RangeControl("None", 0, 1, 1, ""), &ARezIvirActor::NeonHue, 0.55f, "no mapping"},
        {RangeControl("Other", 0, 1, 1, "NoSuchParam"), &ARezIvirActor::NeonHue, 0.55f, "unknown target"},
    };
    for (const FCase& C : Cases) {
        // The cases that expect an untouched default need a new actor, or they would see the hue
        // left by an earlier case.
        Actor = std::make_unique<ARezIvirActor>();
        Actor->ApplySceneControl(C.Control);
        // Hues come from divisions by 360 and are not exact in float, hence the tolerance.
        EXPECT_NEAR((*Actor).*(C.Field), C.Expected, 1e-6) << C.Note;
    }
    // Tested on its own because FCase can point only to float members.
    Actor = std::make_unique<ARezIvirActor>();
    Actor->ApplySceneControl(TypedControl("S", EControlType::Bool, 1, "Smoke"));
    EXPECT_TRUE(Actor->bSmoke);
}

TEST_F(ActorTest, AnyEnableTextureControlKeepsTheTextureOn)
{
    const int32_t Index = AddScenePreset("Tex", {TypedControl("A", EControlType::Bool, 1, "EnableTexture"),
                                                  TypedControl("B", EControlType::Bool, 0, "enabletexture")});
    Actor->SelectPreset(Index);
    std::vector<FSceneControl>& Controls = ControlsOf(Index);
    // Applying one control looks at all controls mapped to EnableTexture and turns the texture on
    // if one of them asks for it. Judged by B alone, this call would switch it off.
    Actor->ApplySceneControl(Controls[1]);
    EXPECT_TRUE(Actor->bEnableTexture);   // A is on, whatever B maps to

    // SetSceneControlValue also applies the mapping; with A now 0 as well, no control asks for the
    // texture.
    Actor->SetSceneControlValue(0, 0.f);
    EXPECT_FALSE(Actor->bEnableTexture);
    // Writing to the stored control changes nothing on the actor until the control is applied
    // again.
    Controls[1].bMapInvert = true;   // B now maps to on by itself
    Actor->ApplySceneControl(Controls[1]);
    EXPECT_TRUE(Actor->bEnableTexture);
}

TEST_F(ActorTest, SceneControlValuesKeepTheirType)
{
    const int32_t Index = AddScenePreset("Controls", {RangeControl("Rev", 10, 0, 5),
                                                       TypedControl("Pick", EControlType::Choice, 0, "", {"a", "b", "c", "d"}),
                                                       TypedControl("None", EControlType::Choice, 0),
                                                       TypedControl("On", EControlType::Bool, 0),
                                                       TypedControl("Col", EControlType::Color, 0)});
    Actor->SelectPreset(Index);
    std::vector<FSceneControl>& C = ControlsOf(Index);
    struct FCase {
        int32_t Control;
        float In;
        float Out;
    };
    // Control 0 has its limits reversed, yet values are still held between 0 and 10. A choice
    // rounds halves up and stops at its last index, so 2.5, 9 and 1e30 all give 3, and without
    // options it stays 0. A switch is on only above 0.5, and a colour ignores numeric values.
    const FCase Cases[] = {
        {0, 12, 10}, {0, -3, 0}, {0, 7, 7}, {1, 2.5f, 3}, {1, -1, 0}, {1, 9, 3}, {1, 1e30f, 3},
        {2, 4, 0}, {3, 0.5f, 0}, {3, 0.51f, 1}, {4, 0.8f, 0},
    };
    for (const FCase& T : Cases) {
        Actor->SetSceneControlValue(T.Control, T.In);
        EXPECT_EQ(C[size_t(T.Control)].Value, T.Out) << C[size_t(T.Control)].Id << " " << T.In;
    }
    EXPECT_EQ(ARezIvirActor::GetSceneControlNormalized(C[0]), 0.f);   // Min above Max: always 0
    Actor->SetSceneControlValue(99, 1);                                 // ignored

    // Off a scene file nothing changes.
    Actor->SelectPreset(0);
    Actor->SetSceneControlValue(0, 3);
    EXPECT_EQ(C[0].Value, 7.f);
}

TEST_F(ActorTest, PresetKindsAndControlLookup)
{
    const int32_t Scene = AddScenePreset("Archivo");
    CubeScenePreset Broken;
    Broken.Name = "Roto";
    Broken.Layout = 5;
    // What makes a scene preset is a CustomScene that leads to an existing definition. Layout 5
    // alone is not enough, so this one counts as read-only, like the built-in preset.
    Broken.CustomScene = 42;   // no such definition
    Actor->Presets.push_back(Broken);
    const int32_t BrokenIndex = int32_t(Actor->Presets.size()) - 1;

    EXPECT_TRUE(Actor->IsReadOnlyPreset(0));
    EXPECT_FALSE(Actor->IsScenePreset(0));
    EXPECT_TRUE(Actor->IsScenePreset(Scene));
    EXPECT_FALSE(Actor->IsReadOnlyPreset(Scene));
    EXPECT_FALSE(Actor->IsScenePreset(BrokenIndex));
    EXPECT_TRUE(Actor->IsReadOnlyPreset(BrokenIndex));
    // An index outside the list is neither kind, so a false IsReadOnlyPreset does not mean that
    // the preset exists or can be edited.
    EXPECT_FALSE(Actor->IsReadOnlyPreset(-1));
    EXPECT_FALSE(Actor->IsScenePreset(-1));
    EXPECT_FALSE(Actor->IsReadOnlyPreset(BrokenIndex + 1));
    // Nothing has been selected yet, and the name is then empty.
    EXPECT_EQ(Actor->GetActivePresetName(), "");

    std::vector<FSceneControl> Controls = {RangeControl("Glow", 0, 1, 0), RangeControl("glow", 0, 1, 1),
                                           RangeControl("", 0, 1, 0)};
    // With ids that differ only in case the first one wins. The result points into the vector
    // passed in, so it is valid only as long as that vector is not changed. Unlike the parameter
    // lookups, an empty name does match a control with an empty id.
    EXPECT_EQ(ARezIvirActor::FindSceneControl(Controls, "GLOW"), &Controls[0]);
    EXPECT_EQ(ARezIvirActor::FindSceneControl(Controls, "Glo"), nullptr);
    EXPECT_EQ(ARezIvirActor::FindSceneControl(Controls, ""), &Controls[2]);
}

TEST_F(ActorTest, ResetSceneRestoresTransformControlsAndReports)
{
    // The live colour is blue and the default red, so the comparison after the reset shows which
    // of them was taken.
    FSceneControl Col = TypedControl("Col", EControlType::Color, 0, "Screen");
    Col.DefaultColor = FLinearColor(1, 0, 0, 1);
    Col.Color = FLinearColor(0, 0, 1, 1);
    const int32_t Index = AddScenePreset("Demo", {RangeControl("Glow", 0, 10, 4, "NeonPower"), Col});
    Actor->Presets[size_t(Index)].SpinX = 0.2f;
    Actor->SelectPreset(Index);
    std::vector<FSceneControl>& C = ControlsOf(Index);
    // Written directly, past SetSceneControlValue, so neither the mapping nor the change count
    // reacts to it.
    C[0].Value = 9;
    // Selecting a preset leaves the position alone, so PosX can return to its centre of 0.5 only
    // through the reset.
    Actor->PosX = Actor->RotZ = 0.9f;
    Actor->SpinAngles = FRotator(1, 2, 3);
    const int32_t Changes = Actor->PresetChangeCount;

    // The capture has to exist before ResetScene writes its line, and the language has to be set
    // before the message is built.
    Engine::FLogCapture Log;
    SetEnglish(true);
    Actor->ResetScene(Index);
    EXPECT_EQ(Actor->PosX, 0.5f);
    EXPECT_EQ(Actor->RotZ, 0.5f);
    EXPECT_EQ(Actor->SpinX, 0.2f);   // from the preset again
    EXPECT_EQ(Actor->SpinAngles, FRotator::ZeroRotator);
    EXPECT_EQ(C[0].Value, 4.f);
    EXPECT_FLOAT_EQ(Actor->NeonPower, 0.4f);
    EXPECT_EQ(C[1].Color, FLinearColor(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(Actor->ScreenSat, 1.f);
    EXPECT_EQ(Actor->PresetChangeCount, Changes + 2);   // the selection and the control reset
    EXPECT_EQ(Actor->StatusText, "Scene reset: Demo");
    EXPECT_TRUE(Log.Contains("LogRezIvir: Scene reset: Demo"));

    // Cleared first, so that a text still empty afterwards proves that an invalid index reports
    // nothing.
    Actor->StatusText.clear();
    Actor->ResetScene(-1);
    EXPECT_EQ(Actor->StatusText, "");
}

TEST_F(ActorTest, ClipSelectionCases)
{
    for (const char* Name : {"Uno", "Dos", "Tres", "Cuatro"}) {
        AddScenePreset(Name);
    }
    const Engine::TCaseMap<std::string> NoParams;
    ARezIvirActor& A = *Actor;
    // The order of calls matters throughout this test: A remembers the last clip's id and scene
    // number, and the next call is judged against them.
    const auto Clip = [&](const char* Id, const char* Name, int32_t Number, int32_t Position) {
        A.SelectSceneForClip(Id, Name, Number, NoParams, Position);
    };

    // "dos" matches index 2, ignoring case, whereas number 4 would have meant index 3.
    Clip("clip-1", "dos", 4, 2);   // a new clip: its name wins over its number
    EXPECT_EQ(A.ActivePreset, 2);
    EXPECT_EQ(A.LastClipId, "clip-1");
    EXPECT_EQ(A.LastClipSceneId, 4);
    EXPECT_EQ(A.ConnectedClipPosition, 2);
    EXPECT_EQ(A.PresetChangeCount, 1);

    // The clip id is compared without regard to case too, so this is no new clip.
    Clip("CLIP-1", "dos", 4, 2);   // the same clip again: nothing reselected
    EXPECT_EQ(A.PresetChangeCount, 1);

    // For a known clip the number decides once it changes: 5 means index 4, although the name
    // still says "dos".
    Clip("clip-1", "dos", 5, 2);   // same clip, another number: that number's preset
    EXPECT_EQ(A.ActivePreset, 4);
    EXPECT_EQ(A.LastClipSceneId, 5);
    EXPECT_EQ(A.PresetChangeCount, 2);
    Clip("clip-1", "dos", 9, 2);   // a number beyond the list selects nothing
    EXPECT_EQ(A.ActivePreset, 4);
    // The number is remembered even though it selected nothing.
    EXPECT_EQ(A.LastClipSceneId, 9);

    Clip("clip-2", "Otro", 1, 3);   // a new clip without a matching name: by number
    EXPECT_EQ(A.ActivePreset, 0);
    EXPECT_EQ(A.PresetChangeCount, 3);

    // The name again beats the number, as 3 would have meant index 2. The count rises although
    // index 0 was already active.
    Clip("clip-3", "Formas Basicas", 3, 1);   // a new clip selects even the active preset
    EXPECT_EQ(A.ActivePreset, 0);
    EXPECT_EQ(A.PresetChangeCount, 4);

    // Numbers without a preset, each on a new clip. Turning a number into an index means
    // subtracting 1, which would overflow for the smallest int32, so the range has to be tested
    // before the subtraction.
    for (int32_t Number : {0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        Clip(Number == 0 ? "clip-4" : (Number < 0 ? "clip-5" : "clip-6"), "Otro", Number, 1);
        EXPECT_EQ(A.ActivePreset, 0) << Number;
        EXPECT_EQ(A.LastClipSceneId, Number);
    }
    EXPECT_EQ(A.PresetChangeCount, 4);

    // An empty id means that no clip is there: the name, number and position given are ignored,
    // the position is stored as 0 and the scene on show stays.
    Clip("", "Uno", 2, 5);   // no clip connected
    EXPECT_EQ(A.ConnectedClipPosition, 0);
    EXPECT_EQ(A.LastClipId, "");
    EXPECT_EQ(A.ActivePreset, 0);
    // "clip-6" was the last one in the loop above. Its name matches nothing, so number 2 selects
    // index 1.
    Clip("clip-6", "Otro", 2, 1);   // after that the last clip counts as new
    EXPECT_EQ(A.ActivePreset, 1);
}

} // namespace
