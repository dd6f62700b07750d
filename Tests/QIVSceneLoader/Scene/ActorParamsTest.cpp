/*
 * Checks how an actor's parameters are reached by name, through the two static parameter tables,
 * the find functions and SetControlByName. The table tests compare the rows with a literal copy of
 * ids and defaults, so adding, removing or reordering a parameter means editing that copy too.
 * SetControlByName is then run with normalised and raw values, NaN, minus infinity and numbers
 * beyond int32, and its effect is read back from the return value, the actor's fields and
 * PresetChangeCount. The last test adds the controls of a scene file, which can be reached only
 * while their preset is active.
 */
#include "ActorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace {

using QivTest::ActorTest;
// NaN fails every ordered comparison, so a plain threshold or limit test could let it through; the
// cases below pin what is stored in its place.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

TEST_F(ActorTest, FloatTableRowsInOrderWithTheirDefaults)
{
    struct FRow {
        const char* Id;
        float Default;
    };
    const FRow Rows[] = {
        {"RotSpeed", 0.15f}, {"Tilt", 0.5f}, {"Explode", 0}, {"CubeScale", 0.5f}, {"CamDistance", 0.5f},
        {"NeonHue", 0.55f}, {"NeonSat", 1}, {"NeonPower", 0.5f}, {"ScreenHue", 0}, {"ScreenSat", 0},
        {"ScreenPower", 0.5f}, {"TexHue", 0}, {"HueSpeed", 0}, {"FlickerAmount", 0.6f}, {"FlickerSpeed", 0.5f},
        {"FadeDistance", 0.5f}, {"ScreenOpacity", 1}, {"Reflection", 0.5f}, {"SmokeAmount", 0.6f},
        {"Particles", 0}, {"FillLight", 0.5f}, {"SceneLights", 0.5f}, {"PosX", 0.5f}, {"PosY", 0.5f},
        {"PosZ", 0.5f}, {"RotX", 0.5f}, {"RotY", 0.5f}, {"RotZ", 0.5f}, {"SpinX", 0.5f}, {"SpinY", 0.5f},
        {"SpinZ", 0.5f}, {"CamBob", 0}, {"CamShake", 0}, {"CamHeight", 0.5f}, {"CamYaw", 0.5f}, {"CamMult", 0},
        {"CamTilt", 0.5f}, {"Drift", 0}, {"DriveSpeed", 0.3f}, {"RainAmount", 0.5f}, {"RainSpeed", 0.5f},
        {"RainLength", 0.5f}, {"RainHue", 0.55f}, {"RainSat", 0.3f}, {"RainPower", 0.5f}, {"RainWind", 0.5f},
        {"LightningRate", 0.4f}, {"AudioGain", 0.5f}, {"ObjPosX", 0.5f}, {"ObjPosY", 0.5f}, {"ObjPosZ", 0.5f},
        {"ObjSize", 0.35f}, {"ObjRotX", 0.5f}, {"ObjRotY", 0.5f}, {"ObjRotZ", 0.5f}, {"ObjSpin", 0}, {"ObjPan", 0},
        {"ObjTilt", 0}, {"ObjFloat", 0}, {"ObjHue", 0}, {"ObjSat", 0}, {"ObjGlow", 0}, {"ObjLight", 0.5f},
        {"AudioBassExplode", 0.5f}, {"AudioBassScale", 0.3f}, {"AudioMidScreen", 0.5f}, {"AudioHighNeon", 0.5f},
        {"AudioBeatFlash", 0.3f},
    };
    const auto Table = ARezIvirActor::GetFloatParamTable();
    // Has to stop the test on a mismatch, since the loop indexes Rows with the table's size.
    ASSERT_EQ(Table.size(), std::size(Rows));
    std::set<const float*> Members;
    for (size_t I = 0; I < Table.size(); ++I) {
        EXPECT_STREQ(Table[I].Id, Rows[I].Id) << "row " << I + 1;
        // ASSERT rather than EXPECT, as the next lines read through this member pointer and doing
        // so with a null one is undefined behaviour.
        ASSERT_NE(Table[I].FloatField, nullptr);
        EXPECT_EQ((*Actor).*(Table[I].FloatField), Rows[I].Default) << Rows[I].Id;
        // Compares addresses, because many parameters share the value 0.5 and equal values would
        // not show that the right field was found.
        EXPECT_EQ(Actor->FindFloatParam(Rows[I].Id), &((*Actor).*(Table[I].FloatField)));
        Members.insert(&((*Actor).*(Table[I].FloatField)));
    }
    EXPECT_EQ(Members.size(), Table.size());   // no two rows share a member
    // Labels may repeat: row 0 is RotSpeed and row 40 is RainSpeed, both shown as "Velocidad", so
    // a label cannot serve as a key. Index 67 is the last of the 68 rows.
    EXPECT_STREQ(Table[0].Label, "Velocidad");
    EXPECT_STREQ(Table[40].Label, "Velocidad");
    EXPECT_STREQ(Table[40].Group, "Rain");
    EXPECT_STREQ(Table[67].Group, "AudioRoute");
}

TEST_F(ActorTest, BoolTableRowsAddressTheirSwitches)
{
    struct FRow {
        const char* Id;
        bool ARezIvirActor::* Member;
        bool bDefault;
    };
    using A = ARezIvirActor;
    const FRow Rows[] = {
        {"EnableTexture", &A::bEnableTexture, true}, {"Screens", &A::bScreensOn, true},
        {"SpreadTexture", &A::bSpreadTexture, false}, {"ObjVisible", &A::bObjVisible, false},
        {"InheritColor", &A::bInheritColor, false},  {"Flicker", &A::bFlicker, false},
        {"Fade", &A::bFade, false},                   {"Orbit", &A::bOrbit, false},
        {"AutoCam", &A::bAutoCam, false},             {"Smoke", &A::bSmoke, false},
        {"LensFlares", &A::bLensFlares, false},       {"Shadows", &A::bShadows, true},
        {"ParticlesBPM", &A::bParticlesBPM, false},   {"RainLightning", &A::bRainLightning, true},
        {"Drive", &A::bDrive, false},                 {"Rain", &A::bRain, false},
        {"AudioReactive", &A::bAudioReactive, false}, {"AudioBeatScene", &A::bAudioBeatScene, false},
    };
    const auto Table = ARezIvirActor::GetBoolParamTable();
    ASSERT_EQ(Table.size(), std::size(Rows));
    for (size_t I = 0; I < Table.size(); ++I) {
        EXPECT_STREQ(Table[I].Id, Rows[I].Id);
        // A bool has only two values, so the member pointers themselves are compared; equal
        // defaults would hide two swapped rows.
        EXPECT_EQ(Table[I].BoolField, Rows[I].Member) << Rows[I].Id;
        EXPECT_EQ((*Actor).*(Rows[I].Member), Rows[I].bDefault) << Rows[I].Id;
    }
}

TEST_F(ActorTest, LookupsFoldOnlyAsciiCaseAndMatchWholeIds)
{
    EXPECT_EQ(Actor->FindFloatParam("rotspeed"), &Actor->RotSpeed);
    EXPECT_EQ(Actor->FindFloatParam("ROTSPEED"), &Actor->RotSpeed);
    // Ids are matched at full length: a trailing space is not trimmed, a prefix is not enough and
    // an empty string finds nothing.
    EXPECT_EQ(Actor->FindFloatParam("RotSpeed "), nullptr);
    EXPECT_EQ(Actor->FindFloatParam("RotSpee"), nullptr);
    EXPECT_EQ(Actor->FindFloatParam(""), nullptr);
    EXPECT_EQ(Actor->FindBoolParam("screens"), &Actor->bScreensOn);
    EXPECT_EQ(Actor->FindBoolParam("bScreensOn"), nullptr);   // the id, not the member name
    // The float lookup does not find a bool id, so a caller that has only a name must try both
    // lookups.
    EXPECT_EQ(Actor->FindFloatParam("Screens"), nullptr);
}

// One SetControlByName call on an actor holding five presets (the built-in one and four scene
// files), with preset 1 active, and what it must have done.
struct FSetCase {
    const char* Name;
    float V;
    // False offers V as a normalised value, although some names also accept larger numbers that
    // way; true offers it as a plain number, which "scene" still treats as normalised.
    bool bRaw;
    bool bReturns;
    std::function<void(const ARezIvirActor&)> Check;
    const char* Note;
};

TEST_F(ActorTest, SetControlByNameCases)
{
    // Both numbers are copied into the returned lambda, which outlives this call. Active is -1 in
    // the "layout" cases, because setting the layout that way drops the active preset, and 1 in
    // the "forma" cases, which change the layout but keep the preset.
    const auto Layout = [](int32_t L, int32_t Active) {
        return [=](const ARezIvirActor& A) {
            EXPECT_EQ(A.Layout, L);
            EXPECT_EQ(A.ActivePreset, Active);
        };
    };
    // Changes includes the one selection made before the call: 2 means the call selected a preset,
    // 1 means it did not, even where it returned true.
    const auto Selected = [](int32_t Active, int32_t Changes) {
        return [=](const ARezIvirActor& A) {
            EXPECT_EQ(A.ActivePreset, Active);
            EXPECT_EQ(A.PresetChangeCount, Changes);
        };
    };
    const auto Unchanged = Selected(1, 1);
    // "layout" takes a value up to 1 as a fraction of 4 and a larger one as the number itself:
    // 0.375 * 4 = 1.5 gives 2, and so does 2. "forma" keeps the two apart: without bRaw, 2 is
    // clamped to 1 and gives 4; with bRaw it is layout 2. "scene" spreads 0 to 1 over the indices
    // 0 to 4, so 0.5 gives 2. "sceneid" counts from 1, so 3 means index 2, and 6 is refused
    // because there are only five presets.
    const FSetCase Cases[] = {
        {"RotSpeed", 1.7f, false, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.RotSpeed, 1.f); }, "clamped up"},
        {"rotspeed", -0.2f, false, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.RotSpeed, 0.f); }, "clamped down"},
        {"Tilt", 7, true, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.Tilt, 1.f); }, "raw is clamped too"},
        {"Tilt", NaN, false, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.Tilt, 0.f); }, "NaN never stored"},
        {"Screens", 0.5f, false, true, [](const ARezIvirActor& A) { EXPECT_FALSE(A.bScreensOn); }, "0.5 is off"},
        {"Smoke", 0.51f, false, true, [](const ARezIvirActor& A) { EXPECT_TRUE(A.bSmoke); }, "0.51 is on"},
        {"Screens", NaN, false, true, [](const ARezIvirActor& A) { EXPECT_FALSE(A.bScreensOn); }, "NaN is off"},
        {"layout", 1.f, false, true, Layout(4, -1), "normalised 1 is layout 4"},
        {"layout", 2.f, false, true, Layout(2, -1), "above 1 is a number"},
        {"LAYOUT", 9.f, false, true, Layout(4, -1), "number limited to 4"},
        {"layout", 0.375f, false, true, Layout(2, -1), "1.5 rounds up"},
        {"layout", NaN, false, true, Layout(0, -1), "NaN"},
        {"layout", 3e9f, false, true, Layout(4, -1), "beyond int32"},
        {"forma", 1.f, false, true, Layout(4, 1), "keeps the preset"},
        {"forma", 2.f, false, true, Layout(4, 1), "normalised input is clamped"},
        {"forma", 9.f, false, true, Layout(4, 1), ""},
        {"forma", 2.f, true, true, Layout(2, 1), "raw number"},
        {"forma", 2.5f, true, true, Layout(3, 1), "halves up"},
        {"forma", -Inf, true, true, Layout(0, 1), "minus infinity"},
        {"forma", 1e12f, true, true, Layout(4, 1), "huge raw"},
        {"objmaterial", 3.f, true, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.ObjMaterial, 3); }, ""},
        {"objmaterial", 0.5f, false, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.ObjMaterial, 2); }, ""},
        {"scene", 0.5f, false, true, Selected(2, 2), "middle of five"},
        {"scene", 1.f, true, true, Selected(4, 2), "always normalised"},
        {"scene", NaN, false, true, Selected(0, 2), "NaN selects the first"},
        {"sceneid", 0.001f, false, true, Selected(0, 2), "normalised: 0.999 rounds to 1"},
        {"sceneid", 0.f, false, false, Unchanged, "no scene 0"},
        {"sceneid", 2.f, false, true, Unchanged, "already active: nothing reselected"},
        {"sceneid", 3.f, true, true, Selected(2, 2), "1-based"},
        {"sceneid", 6.f, true, false, Unchanged, "beyond the list"},
        {"sceneid", NaN, true, false, Unchanged, "NaN"},
        {"sceneid", 1e10f, false, false, Unchanged, "beyond int32"},
        {"sceneid", -1e10f, true, false, Unchanged, "below int32"},
        {"dbgsource", 7.f, true, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.CaptureSourceMode, 7); }, "not limited here"},
        {"dbgsource", 1e20f, false, true,
         [](const ARezIvirActor& A) { EXPECT_EQ(A.CaptureSourceMode, std::numeric_limits<int32_t>::max()); }, "saturated"},
        {"dbgalphamat", 2.5f, false, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.AlphaMaterialMode, 3); }, ""},
        {"dbgalphamat", NaN, false, true, [](const ARezIvirActor& A) { EXPECT_EQ(A.AlphaMaterialMode, 0); }, ""},
        {"nothing", 1.f, false, false, Unchanged, "unknown name"},
        {"", 1.f, false, false, Unchanged, "empty name"},
    };
    for (const FSetCase& C : Cases) {
        // A new actor per case, so that no value, layout or change count carries over from the
        // case before.
        Actor = std::make_unique<ARezIvirActor>();
        for (const char* Name : {"Uno", "Dos", "Tres", "Cuatro"}) {
            AddScenePreset(Name);
        }
        Actor->SelectPreset(1);
        // The counts in Selected and Unchanged build on this baseline.
        ASSERT_EQ(Actor->PresetChangeCount, 1);
        // Adds the case to failures raised inside Check, which does not know the name or value it
        // was called for.
        SCOPED_TRACE(testing::Message() << C.Name << " " << C.V << (C.bRaw ? " raw" : "") << ": " << C.Note);
        EXPECT_EQ(Actor->SetControlByName(C.Name, C.V, C.bRaw), C.bReturns);
        C.Check(*Actor);
    }
}

TEST_F(ActorTest, SetControlByNameReachesTheActiveScenesControls)
{
    const int32_t Scene = AddScenePreset("Demo", {
        QivTest::RangeControl("Neon Glow", 0, 10, 2),
        QivTest::TypedControl("Modo", EControlType::Choice, 0, "", {"a", "b", "c"}),
        QivTest::TypedControl("Strobe", EControlType::Bool, 0),
        QivTest::RangeControl("RotSpeed", 0, 10, 0),   // shadowed by the parameter table
    });
    // Has to precede the calls below: the names of these controls are known only while their
    // preset is active.
    Actor->SelectPreset(Scene);
    const int32_t Changes = Actor->PresetChangeCount;
    // A reference, so the reads below see what the calls have written.
    std::vector<FSceneControl>& Controls = ControlsOf(Scene);

    // The id "Neon Glow" is addressed with its space removed and in any case. Normalised 0.5 over
    // the range 0 to 10 is stored as 5.
    EXPECT_TRUE(Actor->SetControlByName("neonglow", 0.5f, false));
    EXPECT_EQ(Controls[0].Value, 5.f);
    EXPECT_EQ(Actor->PresetChangeCount, Changes + 1);
    EXPECT_TRUE(Actor->SetControlByName("NEONGLOW", 20.f, true));
    EXPECT_EQ(Controls[0].Value, 10.f);   // raw values are limited by the control
    EXPECT_FALSE(Actor->SetControlByName("neon glow", 0.5f, false));   // the name never has spaces

    // Three options give the indices 0 to 2: normalised 1 becomes 2, raw 1.4 rounds to 1 and NaN
    // falls back to 0.
    EXPECT_TRUE(Actor->SetControlByName("modo", 1.f, false));
    EXPECT_EQ(Controls[1].Value, 2.f);
    EXPECT_TRUE(Actor->SetControlByName("modo", 1.4f, true));
    EXPECT_EQ(Controls[1].Value, 1.f);
    EXPECT_TRUE(Actor->SetControlByName("modo", NaN, true));
    EXPECT_EQ(Controls[1].Value, 0.f);

    EXPECT_TRUE(Actor->SetControlByName("strobe", 0.7f, false));
    EXPECT_EQ(Controls[2].Value, 1.f);

    // The parameter table wins over a control of the same name, which keeps its 0. This call adds
    // nothing to the change count: the six are two calls for Neon Glow, three for Modo and one for
    // Strobe.
    EXPECT_TRUE(Actor->SetControlByName("rotspeed", 0.25f, false));
    EXPECT_EQ(Actor->RotSpeed, 0.25f);
    EXPECT_EQ(Controls[3].Value, 0.f);
    EXPECT_EQ(Actor->PresetChangeCount, Changes + 6);

    // The built-in scene has no controls: the name is unknown there.
    Actor->SelectPreset(0);
    EXPECT_FALSE(Actor->SetControlByName("neonglow", 0.5f, false));
}

} // namespace
