/*
 * Checks how scenes leave the program: a preset turned into scene JSON, a new numbered scene file
 * written with its sidecars, and an export to a path the caller chooses. The fixture gives an
 * actor its own temporary scenes folder, so the tests drive ExportSceneJson, WriteNewSceneFile and
 * ExportSceneToFile and then inspect the files on disk. Several tests close the loop by feeding
 * the written file to LoadSceneFile, so writer and reader are held to the same format. Two tests
 * skip the actor and call the text builders directly, to pin number formatting and the in-place
 * edit of patch text.
 */
#include "Scene/QivSceneFile.h"
#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Support/Sandbox.h"

#include "Engine/Core/Files.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// A failed read is recorded with EXPECT, not ASSERT, since a function that returns a value can't
// use the fatal form. The test goes on with whatever text there is, so a later mismatch may just
// be the echo of this failure.
std::string ReadFile(const fs::path& File)
{
    std::string Text;
    EXPECT_TRUE(Engine::Files::ReadText(File, Text)) << File;
    return Text;
}

// Goes through ReadFile, so a missing file is reported once there and usually again here as a
// parse error. Text whose root isn't an object fails too.
FJsonObject ParseFile(const fs::path& File)
{
    FJsonObject Object;
    std::string Error;
    EXPECT_TRUE(Engine::Json::ParseObject(ReadFile(File), Object, Error)) << Error;
    return Object;
}

// An actor whose scenes folder is a fresh folder of the sandbox.
class SceneWriterTest : public testing::Test {
protected:
    ARezIvirActor Actor;
    fs::path Scenes = QivTest::MakeTempDir("scenes");
    fs::path Sources = QivTest::MakeTempDir("sources");

    // The folder is set before any test body runs, because WriteNewSceneFile takes its target
    // folder from the actor and not from an argument. Without this the tests would write outside
    // the sandbox.
    void SetUp() override { Actor.ScenesFolder = Scenes.string(); }

    // Adds a scene-file preset for a file that is loaded from the given text.
    int32_t AddScenePreset(const fs::path& File, const std::string& Text)
    {
        // The definition and the preset are linked by position: CustomScene is the index the
        // definition is about to get, so it has to be taken before the push_back. With no
        // definitions yet it becomes 0. The returned number is the preset's index, which is 1 for
        // the first scene added behind the single built-in preset.
        EXPECT_TRUE(Engine::Files::WriteText(File, Text));
        FSceneDefinition Def;
        CubeScenePreset Preset;
        EXPECT_TRUE(LoadSceneFile(File.string(), Def, Preset));
        Preset.CustomScene = static_cast<int32_t>(Actor.SceneDefinitions.size());
        Actor.SceneDefinitions.push_back(Def);
        Actor.Presets.push_back(Preset);
        return static_cast<int32_t>(Actor.Presets.size() - 1);
    }
};

// The export is checked twice, first as exact text for layout and key order, then by loading it to
// see that the numbers mean the same to the reader.
TEST_F(SceneWriterTest, BuiltInCubeExportsItsBeamsAndScreens)
{
    ASSERT_EQ(Actor.Presets.size(), 1u);
    Actor.Presets[0].Tilt = 0.5f;
    std::string Json;
    ASSERT_TRUE(Actor.ExportSceneJson(0, Json));

    // Compares the start of the text byte for byte: CRLF line ends, tab indents, and objects
    // opening on their own line after the key while arrays open on the same line. A change to the
    // JSON printer's style breaks this even when the data is still right.
    const std::string Head = "{\r\n\t\"format\": \"vyoscene\",\r\n\t\"version\": 1,\r\n\t\"name\": \"Formas Basicas\",\r\n"
                             "\t\"author\": \"V-YÖ Rudodidu\",\r\n\t\"createdWith\": \"V-YÖ Rudodidu (export)\",\r\n"
                             "\t\"camera\":\r\n\t{\r\n\t\t\"distance\": 0.5,\r\n\t\t\"pitch\": -15,\r\n\t\t\"fov\": 50\r\n\t},\r\n"
                             "\t\"params\":\r\n\t{\r\n\t\t\"RotSpeed\": 0.2,\r\n";
    EXPECT_EQ(Json.substr(0, Head.size()), Head);
    EXPECT_NE(Json.find("\t\t\"SpinZ\": 0.5,\r\n\t\t\"EnableTexture\": true,\r\n\t\t\"Orbit\": false,"), std::string::npos);
    EXPECT_NE(Json.find("\t\t\"Drive\": false,\r\n\t\t\"DriveSpeed\": 0.3\r\n\t},\r\n\t\"groups\": [\r\n\t\t{\r\n"
                        "\t\t\t\"id\": 0,\r\n\t\t\t\"pivot\": [\r\n\t\t\t\t0,\r\n\t\t\t\t0,\r\n\t\t\t\t0\r\n\t\t\t],\r\n"
                        "\t\t\t\"spin\": [\r\n\t\t\t\t0,\r\n\t\t\t\t40,\r\n\t\t\t\t0\r\n\t\t\t]\r\n\t\t}\r\n\t],\r\n"
                        "\t\"elements\": [\r\n\t\t{\r\n\t\t\t\"shape\": \"cube\",\r\n\t\t\t\"role\": \"neon\",\r\n"
                        "\t\t\t\"position\": ["),
              std::string::npos);
    // The camera distance belongs to the "camera" block as "distance", so it must not appear a
    // second time under its preset name among the params.
    EXPECT_EQ(Json.find("CamDistance"), std::string::npos);
    // The text ends at the closing brace, with no line end after it.
    EXPECT_EQ(Json.back(), '}');

    const fs::path File = Scenes / "cube.vyoscene";
    ASSERT_TRUE(Engine::Files::WriteText(File, Json));
    FSceneDefinition Def;
    CubeScenePreset Preset;
    ASSERT_TRUE(LoadSceneFile(File.string(), Def, Preset));
    ASSERT_EQ(Def.Elements.size(), 18u);
    // The order of elements is part of the expectation: 12 beams at indices 0 to 11, then 6
    // screens at 12 to 17. The screens carry an explode direction and the beams don't.
    for (size_t Index = 0; Index < 18; ++Index) {
        const bool bBeam = Index < 12;
        EXPECT_EQ(Def.Elements[Index].Shape, bBeam ? 0 : 1);
        EXPECT_EQ(Def.Elements[Index].Role, bBeam ? 0 : 1);
        EXPECT_EQ(Def.Elements[Index].bHasExplodeDir, !bBeam);
    }
    EXPECT_EQ(Def.Pitch, -15.f);
    EXPECT_EQ(Def.Groups.at(0).Spin, FVector(0, 40, 0));
    EXPECT_EQ(Preset.RotSpeed, 0.2f);
    EXPECT_TRUE(Preset.bEnableTexture);

    // The first beam lies at (0, -100, -100) turned by yaw 35 only (tilt 0.5 gives no pitch).
    const FVector Beam0 = FRotator(0, 35, 0).RotateVector(FVector(0, -100, -100));
    // Positions are written rounded to three decimals, which can shift a value by up to 0.0005, so
    // the comparison allows 0.001. The yaw turns X and Y and leaves Z at -100.
    EXPECT_NEAR(Def.Elements[0].Position.X, Beam0.X, 0.001);
    EXPECT_NEAR(Def.Elements[0].Position.Y, Beam0.Y, 0.001);
    EXPECT_NEAR(Def.Elements[0].Position.Z, -100, 0.001);
    EXPECT_NEAR(Def.Elements[0].Rotation.Yaw, 35, 0.001);
    // Index 16 is 12 beams plus 4, the fifth screen.
    EXPECT_NEAR(Def.Elements[16].Position.Z, 72, 0.001);   // Screen_4 faces +Z
    EXPECT_EQ(Def.Elements[16].Scale, FVector(1.35, 1.35, 1.35));
}

// Covers the indices just below and just above the one valid preset, then a valid index whose
// layout has no exporter. The text is preset to "kept" to show that a refused export leaves the
// caller's string alone instead of clearing it.
TEST_F(SceneWriterTest, OutOfRangePresetsAndLayoutsGiveNoText)
{
    std::string Json = "kept";
    EXPECT_FALSE(Actor.ExportSceneJson(-1, Json));
    EXPECT_FALSE(Actor.ExportSceneJson(1, Json));
    Actor.Presets[0].Layout = 7;
    EXPECT_FALSE(Actor.ExportSceneJson(0, Json));
    EXPECT_EQ(Json, "kept");
}

// Calls the builder with hand-made elements, so values can be chosen that sit on the edges of the
// rounding and of the optional keys.
TEST(SceneDocumentTest, NumberFormatsPitchAndExplodeDirection)
{
    CubeScenePreset Preset;
    Preset.Name = "Doc";
    Preset.Layout = 2;
    Preset.RotSpeed = 0.15f;
    Preset.CamDistance = 0.123456789f;
    std::vector<FSceneExportElement> Elements(2);
    Elements[0].Position = FVector(50.91168, -0.0004, 1.35);
    Elements[0].Shape = int32_t(EElementShape::Tri);
    Elements[0].Role = int32_t(EElementRole::WetFloor);
    // This direction would become zero at the three decimals used for positions, yet its key is
    // still expected. The first element keeps its default direction and must get no key.
    Elements[1].ExplodeDir = FVector(0, 0.0002, 0);
    const std::string Json = BuildBuiltInSceneJson(Preset, Elements, FVector(0, 0, 0));

    // Floats from the preset are printed short: 0.15f gives 0.15 and not the longer digits of its
    // nearest float, and 0.123456789f gives 0.123457.
    EXPECT_NE(Json.find("\"RotSpeed\": 0.15,"), std::string::npos);
    EXPECT_NE(Json.find("\"distance\": 0.123457,"), std::string::npos);
    // Pitch isn't set by this test. It comes out as -5 for this preset with Layout 2, where the
    // actor's built-in cube gave -15.
    EXPECT_NE(Json.find("\"pitch\": -5,"), std::string::npos);
    // Element positions are rounded first and then printed with up to 17 significant digits. So
    // 50.91168 becomes 50.912 and shows as 50.911999999999999, while -0.0004 becomes a plain 0
    // without a minus sign.
    EXPECT_NE(Json.find("\t\t\t\t50.911999999999999,\r\n\t\t\t\t0,\r\n\t\t\t\t1.3500000000000001\r\n"), std::string::npos);
    EXPECT_NE(Json.find("\"shape\": \"tri\""), std::string::npos);
    EXPECT_NE(Json.find("\"role\": \"wetfloor\""), std::string::npos);
    // Only the second element has an explode direction, as its last member.
    const size_t First = Json.find("\"explodeDir\"");
    ASSERT_NE(First, std::string::npos);
    EXPECT_EQ(Json.find("\"explodeDir\"", First + 1), std::string::npos);
    // The last "shape" key belongs to the second element, so a later "explodeDir" can't be the
    // first element's.
    EXPECT_GT(First, Json.rfind("\"shape\""));
    EXPECT_NE(Json.find("\"group\": 0,\r\n\t\t\t\"explodeDir\": ["), std::string::npos);

    // Five elements above the limit are expected to be dropped while the rest are still written.
    // Counting "shape" keys counts elements, because an element holds one such key.
    std::vector<FSceneExportElement> Many(MaxSceneElements + 5);
    const std::string Big = BuildBuiltInSceneJson(Preset, Many, FVector(0, 0, 0));
    size_t Count = 0;
    for (size_t At = Big.find("\"shape\""); At != std::string::npos; At = Big.find("\"shape\"", At + 1))
        ++Count;
    EXPECT_EQ(Count, size_t(MaxSceneElements));
}

// The sample has uneven spacing, bare line feeds and a "custom" key, which parsing and printing
// again would disturb. Equality therefore shows that the file's own text is handed out.
TEST_F(SceneWriterTest, SceneFilePresetExportsItsTextUnchanged)
{
    const std::string Text = "{ \"format\":\"vyoscene\" ,\n \"elements\": [ {} ], \"custom\": [1,2] }\n";
    const int32_t Index = AddScenePreset(Sources / "Own.vyoscene", Text);
    std::string Json;
    ASSERT_TRUE(Actor.ExportSceneJson(Index, Json));
    EXPECT_EQ(Json, Text);

    // With the file gone the export fails although the definition is still in memory, so the text
    // is read from disk at export time.
    fs::remove(Sources / "Own.vyoscene");
    EXPECT_FALSE(Actor.ExportSceneJson(Index, Json));
}

// The number is part of the scene's identity: it goes into the file name and also into the stored
// "name", so the two stay in step.
TEST_F(SceneWriterTest, NewFilesGetTheFirstFreeNumberedName)
{
    ASSERT_TRUE(Engine::Files::WriteText(Scenes / "Mi escena.vyoscene", "{}"));
    ASSERT_TRUE(Engine::Files::WriteText(Scenes / "Mi escena 2.vyoscene", "{}"));
    // The plain name and "2" are taken, so the search ends at 3. The given "name" and "format" are
    // both overwritten, whatever they held.
    const std::string Path = Actor.WriteNewSceneFile(R"({"name": "old", "elements": [], "format": "x"})", "", "Mi escena");
    EXPECT_EQ(fs::path(Path), Scenes / "Mi escena 3.vyoscene");
    const FJsonObject Written = ParseFile(Path);
    EXPECT_EQ(Written.GetString("name"), "Mi escena 3");
    EXPECT_EQ(Written.GetString("format"), "vyoscene");
    EXPECT_EQ(Written.Fields()[0].Key, "name");   // existing keys keep their place
    // An empty source path means there is nothing to copy sidecars from, so none may appear.
    EXPECT_FALSE(fs::exists(Scenes / "Mi escena 3.wire"));
    EXPECT_FALSE(fs::exists(Scenes / "Mi escena 3.png"));

    struct FCase { const char* Name; const char* File; const char* Stored; };
    // Characters such as ':', '?' and '/' are dropped from the file name, while the stored name
    // keeps them. For "a/../../b" this leaves "a....b", a single file name that can't climb out of
    // the folder. The rows share one folder and run in order: the third creates "Escena", which is
    // why the fourth, also left without a name, becomes "Escena 2".
    const FCase Cases[] = {
        {"Demo: ¿sí?", "Demo ¿sí.vyoscene", "Demo: ¿sí?"},
        {"a/../../b", "a....b.vyoscene", "a/../../b"},
        {"???", "Escena.vyoscene", "Escena"},          // nothing left for a file name
        {"", "Escena 2.vyoscene", "Escena 2"},
    };
    for (const FCase& Case : Cases) {
        const std::string Made = Actor.WriteNewSceneFile("{}", "", Case.Name);
        EXPECT_EQ(fs::path(Made), Scenes / Case.File) << Case.Name;
        EXPECT_EQ(ParseFile(Made).GetString("name"), Case.Stored) << Case.Name;
    }

    // Valid JSON that isn't an object and text that doesn't parse are both refused with an empty
    // path, and no file is left behind.
    EXPECT_EQ(Actor.WriteNewSceneFile("[1]", "", "Bad"), "");
    EXPECT_EQ(Actor.WriteNewSceneFile("{", "", "Bad"), "");
    EXPECT_FALSE(fs::exists(Scenes / "Bad.vyoscene"));
}

// A relative field folder is meant relative to the scene file, so it would point elsewhere once
// the copy lies in another folder. The source file itself is never created here; its path is
// enough.
TEST_F(SceneWriterTest, CopyKeepsFindingTheSourceFieldFolder)
{
    const std::string Source = (Sources / "Campo.vyoscene").string();
    // The relative folder is joined to the source's folder and tidied: "campo/./datos" loses its
    // "." step and becomes an absolute path under Sources.
    const std::string Relative = Actor.WriteNewSceneFile(R"({"field": {"dir": "campo/./datos"}})", Source, "Rel");
    EXPECT_EQ(ParseFile(Relative).TryGetObject("field")->GetString("dir"), (Sources / "campo" / "datos").string());

    const std::string Absolute = Actor.WriteNewSceneFile(R"({"field": {"dir": "/opt/campo"}})", Source, "Abs");
    EXPECT_EQ(ParseFile(Absolute).TryGetObject("field")->GetString("dir"), "/opt/campo");

    // With no source there is no base to resolve against, so the relative text stays as given.
    const std::string NoSource = Actor.WriteNewSceneFile(R"({"field": {"dir": "campo"}})", "", "None");
    EXPECT_EQ(ParseFile(NoSource).TryGetObject("field")->GetString("dir"), "campo");
}

TEST_F(SceneWriterTest, SidecarsAreCopiedWithANewNameAndIdentifier)
{
    const fs::path Source = Sources / "Orig.vyoscene";
    // "displayName" also appears before the patch's own metadata; only "patch"."meta" changes.
    const std::string Patch = "{\n  \"notes\": {\"displayName\": \"other\"},\n  \"patch\": {\n    \"meta\": {\n"
                              "      \"identifier\" :  \"0e1a5c3e-old\",\n      \"displayName\": \"VYO Orig\"\n    },\n"
                              "    \"nodes\": [\"displayName\"]\n  }\n}\n";
    ASSERT_TRUE(Engine::Files::WriteText(Sources / "Orig.wire", Patch));
    ASSERT_TRUE(Engine::Files::WriteText(Sources / "Orig.png", "PNGDATA"));
    // A leftover picture without its scene file doesn't count as a taken name, so the copy is
    // still called "Copia 1" and this picture is replaced.
    ASSERT_TRUE(Engine::Files::WriteText(Scenes / "Copia 1.png", "stale"));

    const std::string Made = Actor.WriteNewSceneFile("{}", Source.string(), "Copia \"1\"");
    ASSERT_EQ(fs::path(Made), Scenes / "Copia 1.vyoscene");   // the quotes leave the file name
    const std::string Wire = ReadFile(Scenes / "Copia 1.wire");
    // The identifier is newly made, so just its form can be tested: hex groups of 8, 4, 4, 4 and
    // 12. The rest must match the source exactly, including the odd spaces around the colon. The
    // display name gets "VYO " in front, and its quotes are escaped for JSON.
    const std::regex Expected("\\{\n  \"notes\": \\{\"displayName\": \"other\"\\},\n  \"patch\": \\{\n    \"meta\": \\{\n"
                              "      \"identifier\" :  \"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\",\n"
                              "      \"displayName\": \"VYO Copia \\\\\"1\\\\\"\"\n    \\},\n"
                              "    \"nodes\": \\[\"displayName\"\\]\n  \\}\n\\}\n");
    EXPECT_TRUE(std::regex_match(Wire, Expected)) << Wire;
    EXPECT_EQ(ReadFile(Scenes / "Copia 1.png"), "PNGDATA");

    // The reader sees the new display name.
    FSceneDefinition Def;
    CubeScenePreset Preset;
    // The copy made from "{}" has no elements, so it is overwritten with a scene that has one
    // before loading. The patch beside it stays, and the loader takes WireDisplayName from there,
    // with the quotes unescaped again.
    ASSERT_TRUE(Engine::Files::WriteText(Made, R"({"format": "vyoscene", "elements": [{}]})"));
    ASSERT_TRUE(LoadSceneFile(Made, Def, Preset));
    EXPECT_EQ(Def.WireDisplayName, "VYO Copia \"1\"");
}

TEST(WirePatchTextTest, OnlyTheMetaStringValueChanges)
{
    struct FCase { const char* Text; bool bChanged; const char* Result; };
    // The new value holds one backslash, written as two in JSON. The first row has escaped quotes
    // inside the old value, where a search for the next quote would stop too early. The second
    // shows that keys match in any letter case and that the first of two matches wins. The third
    // hides a "displayName" deeper inside "meta", which must be passed over. The remaining rows
    // have a non-string value, no "meta" at the right level, or broken text.
    const FCase Cases[] = {
        {R"({"patch":{"meta":{"displayName":"a\"b\\c"}}})", true, R"({"patch":{"meta":{"displayName":"N\\ew"}}})"},
        {R"({"Patch": {"META": {"DisplayName": "x", "displayName": "y"}}})", true,
         R"({"Patch": {"META": {"DisplayName": "N\\ew", "displayName": "y"}}})"},
        {R"({"patch": {"meta": {"x": [1, {"displayName": "q"}], "displayName": "old"}}})", true,
         R"({"patch": {"meta": {"x": [1, {"displayName": "q"}], "displayName": "N\\ew"}}})"},
        {R"({"patch": {"meta": {"displayName": 5}}})", false, nullptr},
        {R"({"patch": {"displayName": "x"}})", false, nullptr},
        {R"({"displayName": "x"})", false, nullptr},
        {R"({"patch": {"meta": {"displayName": "x"})", false, nullptr},   // not JSON
    };
    for (const FCase& Case : Cases) {
        std::string Text = Case.Text;
        // On false the text must be exactly as it was, so a caller can go on using it.
        EXPECT_EQ(SetWirePatchMetaString(Text, "displayName", "N\\ew"), Case.bChanged) << Case.Text;
        EXPECT_EQ(Text, Case.bChanged ? Case.Result : Case.Text);
    }
}

TEST_F(SceneWriterTest, WrittenSceneLoadsBackToAnEqualDefinition)
{
    const fs::path Source = Sources / "Rica.vyoscene";
    // The scene fills many optional blocks with values unlike one another, among them nested
    // option maps, two kinds of string list and tints near 0 and 1. A block lost or rounded by the
    // rewrite then shows up in the comparison below.
    ASSERT_TRUE(Engine::Files::WriteText(Source, R"({"format": "vyoscene", "name": "Rica", "version": 1,
        "camera": {"distance": 0.7, "pitch": -20.25, "fov": 65, "near": 10, "far": 5000, "yaw": 12, "height": 3,
                   "target": [1.5, 2, 3]},
        "fill": 1.25,
        "lights": [{"type": "spot", "pos": [0, 0, 300], "rot": [-80, 10, 0], "color": [1, 0.5, 0.25],
                    "intensity": 80, "radius": 900, "cone": 25, "shadows": false, "follow": "neon"}],
        "fx": {"center": [0, 0, 100], "radius": 420, "tint": "neon"},
        "params": {"RotSpeed": 0.3, "NeonHue": 0.12, "Rain": true},
        "audio": [{"src": "mid", "dst": "Explode", "amount": 0.75}],
        "props": {"anchor": [0, 0, 120]},
        "controls": [{"id": "modo", "type": "choice", "options": ["Off", "Chase", "Random"], "default": "chase",
                      "map": {"to": "NeonPower", "scale": 0.5}},
                     {"id": "color", "type": "color", "default": "#33AAFF"},
                     {"id": "giro", "type": "bool", "default": true}],
        "reflect": {"z": -2, "strength": 0.4, "ceiling": 600},
        "groups": [{"id": 2, "pivot": [0, 0, 50], "spin": [0, 0, 20], "travel": [100, 0, 0], "wrap": 800,
                    "spinc": [{"c": "giro", "k": "spin", "d": [0, 0, 1]}], "movec": [{"c": "modo", "v": "Random"}]}],
        "elements": [
            {"shape": "beam", "role": "beam", "position": [10, 20, 30], "rotation": [0, 45, 0], "scale": [1, 2, 3],
             "group": 2, "tint": [1, 0, 0], "explodeDir": [0, 0, 1],
             "mods": [{"c": "modo", "k": "chase", "i": 2, "opts": {"Chase": [1, 8, 2, "sine"]}},
                      {"c": "modo", "k": "aim", "p": [0, 0, 10]}, {"c": "modo", "op": "in", "v": ["Off", "Random"]}]},
            {"shape": "sphere", "role": "solid", "tint": [0.9995, 0.0005, 0]}],
        "drive": [0, 2, 0], "driveGeneric": false, "driveSpan": 1200,
        "env": {"sunAz": 30, "cameras": [{"yaw": 10, "dist": 700}]}})"));
    FSceneDefinition Original;
    CubeScenePreset OriginalPreset;
    ASSERT_TRUE(LoadSceneFile(Source.string(), Original, OriginalPreset));

    std::string Text;
    ASSERT_TRUE(Engine::Files::ReadText(Source, Text));
    // "Rica" is free in the scenes folder because the source lies in another one, so the copy
    // keeps its name unnumbered and the two definitions can be equal.
    const std::string Copy = Actor.WriteNewSceneFile(Text, Source.string(), "Rica");
    ASSERT_FALSE(Copy.empty());
    FSceneDefinition Loaded;
    CubeScenePreset LoadedPreset;
    ASSERT_TRUE(LoadSceneFile(Copy, Loaded, LoadedPreset));

    // The path is the one expected difference. It is checked by itself and then levelled, so that
    // the whole-struct comparison covers the rest.
    EXPECT_EQ(Loaded.FilePath, Copy);
    Loaded.FilePath = Original.FilePath;
    EXPECT_EQ(Loaded, Original);
    EXPECT_EQ(LoadedPreset, OriginalPreset);
}

TEST_F(SceneWriterTest, ExportToFileReportsOnTheStatusLine)
{
    // The "out" folder doesn't exist yet, so a successful export also shows that missing folders
    // are created.
    const fs::path Target = Sources / "out" / "Cubo.vyoscene";
    ASSERT_TRUE(Actor.ExportSceneToFile(0, Target.string()));
    EXPECT_EQ(Actor.StatusText, "Exportada: " + Target.string());
    std::string Expected;
    ASSERT_TRUE(Actor.ExportSceneJson(0, Expected));
    EXPECT_EQ(ReadFile(Target), Expected);

    SetEnglish(true);
    // A plain file stands where a folder would be needed, which makes the write fail without
    // relying on access rights.
    ASSERT_TRUE(Engine::Files::WriteText(Sources / "blocker", "x"));
    const std::string Blocked = (Sources / "blocker" / "x.vyoscene").string();
    EXPECT_FALSE(Actor.ExportSceneToFile(0, Blocked));
    EXPECT_EQ(Actor.StatusText, "Couldn't write " + Blocked);
    // The language flag belongs to the process and not to the actor, so it is put back for the
    // tests that follow.
    SetEnglish(false);

    // A preset that doesn't exist and an empty target end before any write is tried, and neither
    // may replace the message already shown.
    Actor.StatusText = "unchanged";
    EXPECT_FALSE(Actor.ExportSceneToFile(5, Target.string()));
    EXPECT_FALSE(Actor.ExportSceneToFile(0, ""));   // no dialog service to ask for a target
    EXPECT_EQ(Actor.StatusText, "unchanged");
}

} // namespace
