/*
 * Checks LoadSceneFile from text on disk to the filled FSceneDefinition and CubeScenePreset. Each
 * test writes a scene into its own temporary folder, loads it, and compares the two records, which
 * cover defaults, limits, fallbacks and the files found beside the scene. Files that a scene
 * refers to must be written before the load, because the loader looks for them while it reads.
 * Several tests load more than once into the same records, so they also rely on a successful load
 * replacing what an earlier one left there.
 */
#include "Scene/QivSceneFile.h"

#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

namespace fs = std::filesystem;

// Writes scene texts into a fresh folder and loads them.
class SceneFileTest : public testing::Test {
protected:
    // Scenes, sidecars and field folders of one test share this folder, so relative lookups from
    // the scene file find them.
    fs::path Dir = QivTest::MakeTempDir("scenes");
    FSceneDefinition Def;
    CubeScenePreset Preset;

    // Writing under the same name again replaces the text, which lets a table of cases reuse one
    // file.
    fs::path Write(const std::string& Text, const std::string& FileName = "Escena.vyoscene")
    {
        const fs::path File = Dir / FileName;
        EXPECT_TRUE(Engine::Files::WriteText(File, Text));
        return File;
    }

    bool Load(const std::string& Text, const std::string& FileName = "Escena.vyoscene")
    {
        return LoadSceneFile(Write(Text, FileName).string(), Def, Preset);
    }

    // A valid scene with one element and the given extra top-level members.
    bool LoadWith(const std::string& Members)
    {
        // The empty element is needed: a scene with neither a usable element nor a field layout is
        // refused, and the members under test would never be seen.
        return Load(R"({"format": "vyoscene", "elements": [{}])" + (Members.empty() ? "" : ", " + Members) + "}");
    }
};

// The tolerance is absolute and applies to each axis on its own.
void ExpectVector(const FVector& Actual, double X, double Y, double Z, double Tolerance = 1e-9)
{
    EXPECT_NEAR(Actual.X, X, Tolerance);
    EXPECT_NEAR(Actual.Y, Y, Tolerance);
    EXPECT_NEAR(Actual.Z, Z, Tolerance);
}

TEST_F(SceneFileTest, RefusedFilesLeaveBothOutputsUntouched)
{
    // Some cases carry good data next to the reason for refusal, such as the name "X" and fov 90
    // without elements. A loader that wrote into its outputs before it had decided would show up
    // there.
    const std::pair<const char*, std::string> Cases[] = {
        {"not JSON", "{ \"format\": \"vyoscene\", "},
        {"root is an array", "[1, 2]"},
        {"no format", R"({"elements": [{}]})"},
        {"other format", R"({"format": "scene", "elements": [{}]})"},
        {"format of another type", R"({"format": 1, "elements": [{}]})"},
        {"no elements", R"({"format": "vyoscene", "name": "X", "camera": {"fov": 90}})"},
        {"elements not an array", R"({"format": "vyoscene", "elements": {"shape": "cube"}})"},
        {"empty elements, no field", R"({"format": "vyoscene", "elements": []})"},
        {"only non-objects", R"({"format": "vyoscene", "elements": [1, "cube", null]})"},
        {"field without layout", R"({"format": "vyoscene", "elements": [], "field": {"dir": "nowhere"}})"},
    };
    for (const auto& [What, Text] : Cases) {
        // Both records get marker values that differ from the defaults, so neither a reset nor a
        // partial fill can pass unnoticed.
        Def = FSceneDefinition{};
        Def.Name = "kept";
        Def.Fov = 77.f;
        Preset = CubeScenePreset{};
        Preset.Name = "kept";
        Preset.Tilt = 0.9f;
        EXPECT_FALSE(Load(Text)) << What;
        EXPECT_EQ(Def.Name, "kept") << What;
        EXPECT_EQ(Def.Fov, 77.f) << What;
        EXPECT_TRUE(Def.Elements.empty()) << What;
        EXPECT_EQ(Preset.Name, "kept") << What;
        EXPECT_EQ(Preset.Tilt, 0.9f) << What;
    }
    // A file that does not exist is refused like one that cannot be parsed.
    EXPECT_FALSE(LoadSceneFile((Dir / "missing.vyoscene").string(), Def, Preset));
}

TEST_F(SceneFileTest, FormatNameAndPresetDefaults)
{
    // The key "FORMAT" and the value "VyoScene" both match without regard to case. Only the last
    // extension is cut off, so ".v2" stays in the name.
    EXPECT_TRUE(Load(R"({"FORMAT": "VyoScene", "elements": [{}]})", "Mi escena.v2.vyoscene"));
    EXPECT_EQ(Def.Name, "Mi escena.v2");   // base name without folder and extension
    EXPECT_EQ(Def.FilePath, (Dir / "Mi escena.v2.vyoscene").string());
    // Comparing the whole preset shows that a bare scene changes only Name and Layout from a fresh
    // record.
    CubeScenePreset Expected;
    Expected.Name = "Mi escena.v2";
    Expected.Layout = 5;
    EXPECT_EQ(Preset, Expected);

    // "qivscene" is accepted as a format too, and an empty "name" counts as missing, so the file
    // name is used.
    EXPECT_TRUE(Load(R"({"format": "qivscene", "name": "", "elements": [{}]})", "Old.qivscene"));
    EXPECT_EQ(Def.Name, "Old");
    EXPECT_TRUE(Load(R"({"format": "vyoscene", "name": "Túnel ñ", "elements": [{}]})"));
    EXPECT_EQ(Def.Name, "Túnel ñ");
    EXPECT_EQ(Preset.Name, "Túnel ñ");
}

TEST_F(SceneFileTest, NumbersAreClampedAtTheirLimits)
{
    // The member pointer lets one table check different float fields with the same loop.
    struct FCase {
        const char* Members;
        float FSceneDefinition::*Field;
        float Expected;
    };
    // Limits seen here are 10 to 140 for fov and 0 to 4 for fill. A pitch of -80 passes through
    // unchanged. A value of the wrong type, or a camera that is no object, leaves the default of
    // 50 instead of a limit.
    const FCase Cases[] = {
        {R"("camera": {"fov": 5})", &FSceneDefinition::Fov, 10.f},
        {R"("camera": {"fov": 200})", &FSceneDefinition::Fov, 140.f},
        {R"("camera": {"height": -5})", &FSceneDefinition::Height, 0.f},
        {R"("camera": {"pitch": -80, "near": 1, "far": 1e9})", &FSceneDefinition::Pitch, -80.f},
        {R"("fill": -1)", &FSceneDefinition::Fill, 0.f},
        {R"("fill": 9)", &FSceneDefinition::Fill, 4.f},
        {R"("fx": {"radius": 2})", &FSceneDefinition::FxRadius, 10.f},
        {R"("reflect": {"strength": 2})", &FSceneDefinition::ReflectStrength, 1.f},
        {R"("camera": {"fov": "90"})", &FSceneDefinition::Fov, 50.f},   // a string is no number
        {R"("camera": [1, 2])", &FSceneDefinition::Fov, 50.f},
    };
    for (const FCase& Case : Cases) {
        ASSERT_TRUE(LoadWith(Case.Members)) << Case.Members;
        EXPECT_EQ(Def.*Case.Field, Case.Expected) << Case.Members;
    }
    ASSERT_TRUE(LoadWith(R"("groups": [{"id": 1, "wrap": -3}])"));
    EXPECT_EQ(Def.Groups.at(1).Wrap, 0.f);
    // "Tilt" 7 is cut to 1 and "NeonHue" -2 is raised to 0. Flags take only real JSON booleans, so
    // the 1 for "Orbit" is ignored.
    ASSERT_TRUE(LoadWith(R"("params": {"Tilt": 7, "NeonHue": -2, "Rain": true, "Orbit": 1})"));
    EXPECT_EQ(Preset.Tilt, 1.f);
    EXPECT_EQ(Preset.NeonHue, 0.f);
    EXPECT_TRUE(Preset.bRain);
    EXPECT_FALSE(Preset.bOrbit);   // a number is no bool
}

TEST_F(SceneFileTest, ParamsCamDistanceWinsOverCameraDistance)
{
    // Both blocks set the same preset field. The value in "params" must win when both are there,
    // and the camera's distance counts only without it.
    ASSERT_TRUE(LoadWith(R"("camera": {"distance": 3}, "params": {"CamDistance": 0.4})"));
    EXPECT_FLOAT_EQ(Preset.CamDistance, 0.4f);
    ASSERT_TRUE(LoadWith(R"("camera": {"distance": 3})"));
    EXPECT_FLOAT_EQ(Preset.CamDistance, 3.f);   // the camera's distance is not clamped
}

TEST_F(SceneFileTest, LightsTakeTheFirst24WithTheirDefaults)
{
    // Each intensity equals its index, so the last light kept shows exactly where the list was
    // cut.
    std::string Lights;
    for (int Index = 0; Index < 25; ++Index)
        Lights += (Index ? ", " : "") + std::string(R"({"intensity": )") + std::to_string(Index) + "}";
    // The leading 7 is no object and does not use up one of the 24 places: light 23 still has
    // intensity 23.
    ASSERT_TRUE(LoadWith(R"("lights": [7, )" + Lights + "]"));
    ASSERT_EQ(Def.Lights.size(), 24u);
    EXPECT_EQ(Def.Lights[23].Intensity, 23.f);
    const FSceneLight& First = Def.Lights[0];
    EXPECT_EQ(First.Type, 0);
    EXPECT_EQ(First.Rotation, FRotator(-90, 0, 0));
    EXPECT_EQ(First.Color, FLinearColor(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(First.Radius, 2000.f);
    EXPECT_EQ(First.Cone, 40.f);
    EXPECT_TRUE(First.bCastShadows);

    // Words match without regard to case: "SPOT" is type 1, "Screen" follows as 2 and "neon" as 1.
    // The unknown word "spotlight" falls back to type 0.
    ASSERT_TRUE(LoadWith(R"("lights": [{"type": "SPOT", "pos": [1, 2, 3], "rot": [10, 20, 30], "color": [0.5, 0.25, 0, 0.1],
        "shadows": false, "follow": "Screen"}, {"type": "spotlight", "follow": "neon", "rot": [1, 2]}])"));
    ASSERT_EQ(Def.Lights.size(), 2u);
    EXPECT_EQ(Def.Lights[0].Type, 1);
    ExpectVector(Def.Lights[0].Position, 1, 2, 3);
    EXPECT_EQ(Def.Lights[0].Rotation, FRotator(10, 20, 30));
    EXPECT_EQ(Def.Lights[0].Color, FLinearColor(0.5f, 0.25f, 0.f, 1.f));   // alpha always 1
    EXPECT_FALSE(Def.Lights[0].bCastShadows);
    EXPECT_EQ(Def.Lights[0].Follow, 2);
    EXPECT_EQ(Def.Lights[1].Type, 0);
    EXPECT_EQ(Def.Lights[1].Follow, 1);
    EXPECT_EQ(Def.Lights[1].Rotation, FRotator(-90, 0, 0));   // a short array counts as absent
}

TEST_F(SceneFileTest, ElementsStopAt4000AndTheDriveExtentCoversOnlyThose)
{
    // Elements stand 10 apart along X, so the position of the last one tells how many were read.
    std::string Elements;
    for (int Index = 0; Index < 4005; ++Index)
        Elements += (Index ? ", " : "") + std::string(R"({"position": [)") + std::to_string(Index * 10) + ", 0, 0]}";
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": ["skip", )" + Elements + "]}"));
    // The string "skip" is not counted, so the last element kept is number 3999 at 39990. The
    // extent adds 25 at both ends for an element of scale 1. Had the five dropped elements
    // counted, the maximum would be 40040 + 25.
    ASSERT_EQ(Def.Elements.size(), 4000u);
    EXPECT_EQ(Def.Elements.back().Position.X, 39990.0);
    EXPECT_FLOAT_EQ(Def.DriveMin, -25.f);
    EXPECT_FLOAT_EQ(Def.DriveMax, 39990.f + 25.f);
}

TEST_F(SceneFileTest, ElementFieldsAndWords)
{
    // The two tiny explode directions lie on either side of the smallest accepted length: 0.0002
    // counts as a direction and 0.0001 does not.
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [
        {"shape": "CRT_Screen", "role": "WetFloor", "position": [1, 2, 3], "rotation": [4, 5, 6], "scale": [2, 3, 4],
         "group": 2.9, "explodeDir": [0, 0.0002, 0]},
        {"shape": "pyramid", "role": 3, "group": -7.9, "explodeDir": [0, 0.0001, 0]},
        {"group": 1e30}]})"));
    const FSceneElement& A = Def.Elements[0];
    // "CRT_Screen" matches in spite of its case and underscore.
    EXPECT_EQ(A.Shape, int32_t(EElementShape::CrtScreen));
    EXPECT_EQ(A.Role, int32_t(EElementRole::WetFloor));
    ExpectVector(A.Position, 1, 2, 3);
    EXPECT_EQ(A.Rotation, FRotator(4, 5, 6));
    ExpectVector(A.Scale, 2, 3, 4);
    EXPECT_EQ(A.Group, 2);
    EXPECT_TRUE(A.bHasExplodeDir);
    const FSceneElement& B = Def.Elements[1];
    // An unknown shape word and a role given as a number both fall back to 0.
    EXPECT_EQ(B.Shape, 0);
    EXPECT_EQ(B.Role, 0);
    EXPECT_EQ(B.Group, -7);   // truncated toward zero
    EXPECT_FALSE(B.bHasExplodeDir);
    // -1 means the element has no tint, since 0 is already the first entry of Def.Tints.
    EXPECT_EQ(B.TintIndex, -1);
    ExpectVector(B.Scale, 1, 1, 1);
    EXPECT_EQ(Def.Elements[2].Group, INT32_MAX);   // saturated, never an out-of-range cast
}

TEST_F(SceneFileTest, DriveDirectionAndSpan)
{
    struct FCase { const char* Drive; double X, Y, Z; };
    // The direction is scaled to length 1: [0, 3, 4] has length 5 and gives 0.6 and 0.8. A vector
    // that is nearly zero, an array of two numbers or a string falls back to the X axis, so
    // DriveDir is a unit vector in each of these cases.
    const FCase Cases[] = {
        {"[0, 0, 0]", 1, 0, 0},
        {"[0, 3, 4]", 0, 0.6, 0.8},
        {"[0, 0.00005, 0]", 1, 0, 0},
        {"[0, 0, 1]", 0, 0, 1},
        {"[0, 1]", 1, 0, 0},
        {"\"up\"", 1, 0, 0},
    };
    for (const FCase& Case : Cases) {
        ASSERT_TRUE(LoadWith(std::string(R"("drive": )") + Case.Drive)) << Case.Drive;
        ExpectVector(Def.DriveDir, Case.X, Case.Y, Case.Z);
    }

    // A scale of 2 along the drive axis doubles the half extent from 25 to 50, around a position
    // of 0.
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [{"scale": [2, 1, 1]}]})"));
    EXPECT_FLOAT_EQ(Def.DriveMin, -50.f);
    EXPECT_FLOAT_EQ(Def.DriveMax, 50.f);
    EXPECT_TRUE(Def.bDriveGeneric);
    // With a driveSpan of 500 the upper end becomes 390 instead of 50, so the span is not simply
    // copied into DriveMax.
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "driveSpan": 500, "driveGeneric": false, "elements": [{"scale": [2, 1, 1]}]})"));
    EXPECT_FLOAT_EQ(Def.DriveMax, 390.f);
    EXPECT_FALSE(Def.bDriveGeneric);
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "driveSpan": 1, "elements": [{"scale": [2, 1, 1]}]})"));
    EXPECT_FLOAT_EQ(Def.DriveMax, 50.f);   // used only above 1
}

TEST_F(SceneFileTest, TintsShareCloseColours)
{
    // The second colour differs from the first by 0.001 per channel and shares its entry; the
    // third differs by 0.01 and gets a new one. The last one matches the third once its alpha of
    // 0.5 is ignored.
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [
        {"tint": [1, 0, 0]}, {"tint": [0.999, 0.001, 0]}, {"tint": [0.99, 0, 0]}, {}, {"tint": [0.99, 0, 0, 0.5]}]})"));
    ASSERT_EQ(Def.Tints.size(), 2u);
    EXPECT_EQ(Def.Elements[0].TintIndex, 0);
    EXPECT_EQ(Def.Elements[1].TintIndex, 0);
    EXPECT_EQ(Def.Elements[2].TintIndex, 1);
    EXPECT_EQ(Def.Elements[3].TintIndex, -1);
    EXPECT_EQ(Def.Elements[4].TintIndex, 1);   // alpha is always 1
    // The shared entry keeps the colour that came first, so the order of elements decides which
    // shade is stored.
    EXPECT_EQ(Def.Tints[0], FLinearColor(1.f, 0.f, 0.f, 1.f));
}

TEST_F(SceneFileTest, GroupsReplaceByIdAndFindTheirTravelStart)
{
    // The id 3.7 is truncated to 3 and collides with the first group. The later group replaces it
    // whole instead of merging, which is why the spin is gone.
    ASSERT_TRUE(Load(R"({"format": "vyoscene",
        "groups": [{"id": 3, "spin": [1, 0, 0]}, {"id": 3.7, "pivot": [10, 0, 0], "travel": [0, 0, 2], "wrap": 100,
                   "driveLocal": true}, {"id": 4, "travel": [1, 0, 0]}, "junk"],
        "elements": [{"group": 3, "position": [0, 0, 50]}, {"group": 3, "position": [0, 0, -20]}, {"group": 9}]})"));
    ASSERT_EQ(Def.Groups.size(), 2u);
    const FSceneGroup& Three = Def.Groups.at(3);
    ExpectVector(Three.Spin, 0, 0, 0);   // the second group 3 replaced the first
    ExpectVector(Three.Pivot, 10, 0, 0);
    EXPECT_TRUE(Three.bDriveLocal);
    // The start is the lowest element position along the travel direction: 50 and -20 on Z give
    // -20. The travel vector has length 2, so without scaling it to 1 the result would be -40. The
    // element's size adds nothing here.
    EXPECT_FLOAT_EQ(Three.TravelMin, -20.f);
    EXPECT_EQ(Def.Groups.at(4).TravelMin, 0.f);   // no wrap: no travel
    EXPECT_TRUE(Def.bHasTravel);
    // An element may name a group that was never defined; this does not create one.
    EXPECT_EQ(Def.Groups.count(9), 0u);
}

TEST_F(SceneFileTest, ControlsAndTheirDefaults)
{
    // The first two entries have a missing or an empty id and are dropped, so ten entries leave
    // eight controls and "speed" takes index 0.
    ASSERT_TRUE(LoadWith(R"("controls": [
        {"type": "range"},
        {"id": ""},
        {"id": "speed", "min": -1, "max": 5, "default": 9, "map": {"to": "RotSpeed", "scale": 2, "offset": -0.5, "invert": true}},
        {"id": "mode", "type": "Choice", "options": ["Off", "Slow", 3, true], "default": "slow"},
        {"id": "mode2", "type": "choice", "options": ["Off", "Slow"], "default": "fast"},
        {"id": "on", "type": "BOOL", "default": true},
        {"id": "tint", "type": "color", "default": "#F80"},
        {"id": "tint2", "type": "color", "default": "#F8000"},
        {"id": "tint3", "type": "color", "default": "00ff0080"},
        {"id": "tint4", "type": "color"}])"));
    ASSERT_EQ(Def.Controls.size(), 8u);
    const FSceneControl& Speed = Def.Controls[0];
    EXPECT_EQ(Speed.Id, "speed");
    EXPECT_EQ(Speed.Type, uint8_t(EControlType::Range));
    EXPECT_EQ(Speed.Min, -1.f);
    EXPECT_EQ(Speed.Max, 5.f);
    EXPECT_EQ(Speed.Default, 9.f);   // not clamped to the range
    // Every copy of the value starts at the default and the progress at 1, so a loaded control
    // begins at its target and not partway from 0.
    EXPECT_EQ(Speed.Value, 9.f);
    EXPECT_EQ(Speed.SmoothedValue, 9.f);
    EXPECT_EQ(Speed.FromValue, 9.f);
    EXPECT_EQ(Speed.LastValue, 9.f);
    EXPECT_EQ(Speed.TransitionProgress, 1.f);
    EXPECT_EQ(Speed.MapTo, "RotSpeed");
    EXPECT_EQ(Speed.MapScale, 2.f);
    EXPECT_EQ(Speed.MapOffset, -0.5f);
    EXPECT_TRUE(Speed.bMapInvert);

    const FSceneControl& Mode = Def.Controls[1];
    EXPECT_EQ(Mode.Type, uint8_t(EControlType::Choice));
    // Options that are not strings are turned into text instead of being skipped, which keeps the
    // indexes of the others in line with the file.
    EXPECT_EQ(Mode.Options, (std::vector<std::string>{"Off", "Slow", "3", "true"}));
    // A choice stores its default as an option index. "slow" finds "Slow" at 1 without regard to
    // case; "fast" in the next control is unknown and gives 0.
    EXPECT_EQ(Mode.Default, 1.f);
    EXPECT_EQ(Mode.Value, 1.f);
    EXPECT_EQ(Def.Controls[2].Default, 0.f);
    EXPECT_EQ(Def.Controls[3].Default, 1.f);

    const FSceneControl& Tint = Def.Controls[4];
    EXPECT_EQ(Tint.Default, 0.f);
    // "#F80" stands for FF8800. The colour channels are converted from sRGB to linear, so G is not
    // simply 0x88 / 255.
    EXPECT_FLOAT_EQ(Tint.DefaultColor.R, 1.f);
    EXPECT_FLOAT_EQ(Tint.DefaultColor.G, FLinearColor::SRGBToLinear(0x88 / 255.f));
    EXPECT_FLOAT_EQ(Tint.DefaultColor.B, 0.f);
    EXPECT_FLOAT_EQ(Tint.DefaultColor.A, 1.f);
    EXPECT_EQ(Tint.Color, Tint.DefaultColor);
    // Five digits form no valid colour and give all zeros, which differs from the white of a
    // control without any default.
    EXPECT_EQ(Def.Controls[5].DefaultColor, FLinearColor(0.f, 0.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(Def.Controls[6].DefaultColor.G, 1.f);
    // Eight digits carry alpha in the last two, and the "#" may be left out. Alpha is not
    // converted to linear: 0x80 stays 128 / 255.
    EXPECT_FLOAT_EQ(Def.Controls[6].DefaultColor.A, 128 / 255.f);
    EXPECT_EQ(Def.Controls[7].DefaultColor, FLinearColor(1.f, 1.f, 1.f, 1.f));
}

TEST_F(SceneFileTest, SmallBlocksAudioPropsReflectFx)
{
    // The sources map to MIDS 1, highs 2 and beat 3. The unknown "treble" keeps its route with
    // source 0, while the bare 5 is no object and adds none.
    ASSERT_TRUE(LoadWith(R"("audio": [{"src": "MIDS", "dst": "c:speed", "amount": 3.5}, {"src": "highs"}, {"src": "beat"},
        {"src": "treble"}, 5], "props": {"anchor": [1, 2, 3]}, "reflect": {"z": -4, "ceiling": 300},
        "fx": {"center": [5, 6, 7], "tint": "NEON"})"));
    ASSERT_EQ(Def.AudioRoutes.size(), 4u);
    EXPECT_EQ(Def.AudioRoutes[0], (FAudioRoute{1, "c:speed", 3.5f}));
    EXPECT_EQ(Def.AudioRoutes[1].Src, 2);
    EXPECT_EQ(Def.AudioRoutes[2].Src, 3);
    EXPECT_EQ(Def.AudioRoutes[3].Src, 0);
    // The block's presence sets bHasProps, and its "anchor" turns the automatic anchor off. The
    // empty block further down therefore has props but still anchors automatically.
    EXPECT_TRUE(Def.bHasProps);
    EXPECT_FALSE(Def.bAutoAnchor);
    ExpectVector(Def.PropAnchor, 1, 2, 3);
    EXPECT_EQ(Def.ReflectZ, -4.f);
    // The flag records that a ceiling was given; without the key it stays false, as the second
    // load shows.
    EXPECT_TRUE(Def.bCeiling);
    EXPECT_EQ(Def.Ceiling, 300.f);
    ExpectVector(Def.FxCenter, 5, 6, 7);
    EXPECT_TRUE(Def.bTintNeon);

    ASSERT_TRUE(LoadWith(R"("props": {})"));
    EXPECT_TRUE(Def.bHasProps);
    EXPECT_TRUE(Def.bAutoAnchor);
    EXPECT_FALSE(Def.bCeiling);
}

TEST_F(SceneFileTest, WireSidecarGivesItsDisplayName)
{
    // The sidecar has the base name of the scene and lies in the same folder. It must exist before
    // the load that should find it.
    Write(R"({"patch": {"meta": {"displayName": "VYO Demo", "identifier": "x"}}})", "Demo.wire");
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [{}]})", "Demo.vyoscene"));
    EXPECT_EQ(Def.WireDisplayName, "VYO Demo");
    EXPECT_EQ(Def.WirePath, (Dir / "Demo.wire").string());

    // Only a string that is not empty at patch.meta.displayName counts. The cases try an empty
    // name, the wrong level, a wrong type and text that is no JSON.
    const std::string Sidecars[] = {
        R"({"patch": {"meta": {"displayName": ""}}})",
        R"({"patch": {"displayName": "wrong level"}})",
        R"({"patch": {"meta": {"displayName": 5}}})",
        "not json",
    };
    for (const std::string& Sidecar : Sidecars) {
        Write(Sidecar, "Demo.wire");
        // A bad sidecar does not make the scene fail. Def still holds the path of the good load at
        // the first pass, so the empty strings also show that old values are cleared.
        ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [{}]})", "Demo.vyoscene"));
        EXPECT_EQ(Def.WirePath, "") << Sidecar;
        EXPECT_EQ(Def.WireDisplayName, "") << Sidecar;
    }
}

TEST_F(SceneFileTest, FieldLayoutMakesAnElementlessSceneUsable)
{
    // The loader checks that the layout file exists, so its content can be an empty object.
    ASSERT_TRUE(Engine::Files::WriteText(Dir / "campo" / "sunflower_field_layout.json", "{}"));
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [], "field": {"dir": "campo"}})"));
    EXPECT_TRUE(Def.bHasField);
    // A relative folder is resolved against the folder of the scene file, and the layout name
    // falls back to a fixed one.
    EXPECT_EQ(fs::path(Def.FieldDir), Dir / "campo");
    EXPECT_EQ(Def.FieldLayout, "sunflower_field_layout.json");

    // An absolute folder is taken as it stands and is not joined to the scene's folder.
    const std::string Absolute = (Dir / "campo").string();
    ASSERT_TRUE(Engine::Files::WriteText(Dir / "campo" / "mine.json", "{}"));
    ASSERT_TRUE(Load(R"({"format": "vyoscene", "elements": [], "field": {"dir": ")" + Absolute +
                     R"(", "layout": "mine.json"}})"));
    EXPECT_EQ(Def.FieldDir, Absolute);
    EXPECT_EQ(Def.FieldLayout, "mine.json");

    // The capture has to start before the load to catch the warning. The scene still loads because
    // LoadWith supplies an element; with an empty element list the same missing layout makes the
    // load fail.
    Engine::FLogCapture Log;
    ASSERT_TRUE(LoadWith(R"("field": {"dir": "otro"})"));
    EXPECT_FALSE(Def.bHasField);
    EXPECT_TRUE(Log.Contains("LogQivField: Warning: Campo sin layout: "));
    EXPECT_TRUE(Log.Contains("otro/sunflower_field_layout.json"));

    // A layout name that climbs out of the field folder is no layout, even when the file exists.
    ASSERT_TRUE(Engine::Files::WriteText(Dir / "fuera.json", "{}"));
    // Without clearing, the next check for the warning would find the message of the previous
    // load.
    Log.Clear();
    ASSERT_TRUE(LoadWith(R"("field": {"dir": "campo", "layout": "../fuera.json"})"));
    EXPECT_FALSE(Def.bHasField);
    EXPECT_TRUE(Log.Contains("Campo sin layout: "));
}

TEST_F(SceneFileTest, EnvironmentBlockAndItsCameras)
{
    // The bare 3 in "cameras" is skipped, so two cameras remain.
    ASSERT_TRUE(LoadWith(R"("camera": {"target": [1, 2, 3]}, "env": {"sunAz": 10, "sunLux": 2, "skyLight": 0.5,
        "exposure": -1, "treeCenter": [4, 5, 6], "cameras": [{"yaw": 30, "target": [7, 8, 9]}, {"fov": 60}, 3]})"));
    EXPECT_TRUE(Def.bHasEnv);
    EXPECT_EQ(Def.SunAz, 10.f);
    EXPECT_EQ(Def.SunLux, 2.f);
    EXPECT_EQ(Def.SkyLight, 0.5f);
    EXPECT_EQ(Def.Exposure, -1.f);
    ExpectVector(Def.TreeCenter, 4, 5, 6);
    ASSERT_EQ(Def.FieldCameras.size(), 2u);
    // Cameras and targets are two lists that belong together by index, so they must keep the same
    // length.
    ASSERT_EQ(Def.FieldCameraTargets.size(), 2u);
    // Only the yaw of 30 comes from the file; the other three numbers are the defaults of a field
    // camera.
    EXPECT_EQ(Def.FieldCameras[0], (FFieldCamera{30.f, 0.f, 1000.f, 90.f}));
    EXPECT_EQ(Def.FieldCameras[1].Fov, 60.f);
    ExpectVector(Def.FieldCameraTargets[0], 7, 8, 9);
    ExpectVector(Def.FieldCameraTargets[1], 1, 2, 3);   // the camera target by default
}

TEST(SceneRecordTest, FreshRecordsHoldTheFileDefaults)
{
    // These defaults are what the loader leaves when a key is missing or has the wrong type: a fov
    // given as a string ends at the same 50. Changing one here changes how existing scene files
    // load.
    const FSceneDefinition Def;
    EXPECT_TRUE(Def.bDriveGeneric);
    EXPECT_TRUE(Def.bAutoAnchor);
    EXPECT_FALSE(Def.bTintNeon || Def.bHasTravel || Def.bCeiling || Def.bHasField || Def.bHasEnv || Def.bHasProps);
    EXPECT_EQ(Def.Fill, 0.5f);
    EXPECT_EQ(Def.Pitch, -12.f);
    EXPECT_EQ(Def.Fov, 50.f);
    EXPECT_EQ(Def.Near, 380.f);
    EXPECT_EQ(Def.Far, 1100.f);
    EXPECT_EQ(Def.FxRadius, 350.f);
    EXPECT_EQ(Def.DriveDir, FVector(1, 0, 0));
    EXPECT_EQ(Def.SunAz, -48.f);
    EXPECT_EQ(Def.SunLux, 6.f);
    EXPECT_EQ(Def.SkyLight, 1.f);
    const FMotionOp Op;
    // Unset control references are -1 because 0 is a valid index and would point at the first
    // control.
    EXPECT_EQ(Op.ControlIndex, -1);
    EXPECT_EQ(Op.SecondControl, -1);
    EXPECT_EQ(Op.ThirdControl, -1);
    const CubeScenePreset Preset;
    EXPECT_EQ(Preset.CustomScene, -1);
    EXPECT_EQ(Preset.Pack, "Veltra Pack 1");
    EXPECT_EQ(Preset.FlickerAmount, 0.6f);
    EXPECT_EQ(Preset.DriveSpeed, 0.3f);
}

} // namespace
