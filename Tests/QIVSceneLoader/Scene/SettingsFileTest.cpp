/*
 * Checks how the actor's settings survive the trip through their JSON file: which values are
 * accepted, which are clamped or refused, and what gets written back. A test typically writes raw
 * JSON, calls LoadSettings and compares both the actor's members and the file, because a
 * successful load also rewrites the file with the values that were kept. Others start from a
 * setter or SaveSettings and read the result from disk. The settings path must be set on the actor
 * before any of this, and the frame cap and language are process-wide state outside it.
 */
#include "ActorFixture.h"
#include "Sandbox.h"

#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Json/Json.h"
#include "Engine/Launch/Launch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class SettingsTest : public QivTest::ActorTest {
protected:
    // Points the already existing actor at a file in a new folder. The file itself isn't created,
    // so a test starts with no settings on disk.
    void SetUp() override
    {
        Dir = QivTest::MakeTempDir("settings");
        Actor->SettingsPath = (Dir / "VYOLauncher_Settings.json").string();
    }

    // Tests here change the engine's frame cap, which outlives the actor, so it is set back to 0
    // before the base fixture cleans up.
    void TearDown() override
    {
        Engine::Launch::SetMaxFps(0.f);
        QivTest::ActorTest::TearDown();
    }

    // A freshly constructed actor (with OldSpoutOut as its output name) that has read this file.
    void LoadFresh(std::string_view Text, const char* OldSpoutOut = "V-YO Rudodidu")
    {
        // A new actor per call keeps a value accepted in one table row from passing as the result
        // of the next. The order matters: WriteSettings writes to the actor's SettingsPath, and
        // the old output name has to be in place before the load, which may keep or replace it.
        Actor = std::make_unique<ARezIvirActor>();
        Actor->SpoutOutName = OldSpoutOut;
        Actor->SettingsPath = (Dir / "VYOLauncher_Settings.json").string();
        WriteSettings(Text);
        Actor->LoadSettings();
    }

    // ASSERT leaves just this helper when the write fails. The calling test carries on, with the
    // failure already recorded.
    void WriteSettings(std::string_view Text) { ASSERT_TRUE(Engine::Files::WriteText(Actor->SettingsPath, Text)); }

    // Parses the file from disk on every call, so it shows what was really saved and not what the
    // actor holds in memory.
    FJsonObject ReadBack()
    {
        std::string Text;
        EXPECT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Text));
        FJsonObject Root;
        std::string Error;
        EXPECT_TRUE(Engine::Json::ParseObject(Text, Root, Error)) << Error;
        return Root;
    }

    // Returns bare names, in whatever order the directory iterator gives them, so callers mustn't
    // rely on positions. They have to be joined with Dir before use.
    std::vector<fs::path> FilesInDir() const
    {
        std::vector<fs::path> Files;
        for (const auto& Entry : fs::directory_iterator(Dir))
            Files.push_back(Entry.path().filename());
        return Files;
    }

    fs::path Dir;
};

TEST_F(SettingsTest, WriterPutsEveryKeyInTableOrder)
{
    // "ObjectScenes" is left out of the file while the default is in force, which would make the
    // key count one short.
    Actor->bObjectScenesDefault = false;   // so the optional key is written too
    Actor->SaveSettings();
    const FJsonObject Root = ReadBack();
    const char* Expected[] = {"OscPort",        "OscListen",       "OscFilter",    "ResolumeHost",  "ResolumePort",
                              "ResolumeSync",   "ResolumeLayerId", "CreatorExe",   "CreatorProject", "MaxFps",
                              "English",        "HiddenScenes",    "ScenesFolder", "ExtraSceneFolders", "OutputW",
                              "OutputH",        "SpoutIn",         "SpoutOut",     "ScreenImage",   "AudioDevice",
                              "MidiDevice",     "Bindings",        "SceneAudio",   "SceneObjects",  "SceneFunctions",
                              "SceneObjectState", "ObjectScenes",  "BlenderExe"};
    // This is fatal because the loop below indexes Fields() by position and would run past the end
    // of a shorter list.
    ASSERT_EQ(Root.Fields().size(), std::size(Expected));
    for (size_t Index = 0; Index < std::size(Expected); ++Index)
        EXPECT_EQ(Root.Fields()[Index].Key, Expected[Index]) << "position " << Index;
    EXPECT_EQ(Root.GetNumber("OutputW"), 1920);   // no render target: the default size
    EXPECT_EQ(Root.GetNumber("OscPort"), 7001);
}

TEST_F(SettingsTest, NumberReadRules)
{
    struct FCase {
        const char* Json;
        int32_t OscPort;
        int32_t ResolumePort;
        int32_t MaxFps;
        int32_t AudioDevice;
    };
    // Fractions are cut off before the range is judged: port 65535.9 passes as 65535, while 0.9
    // becomes 0 and is refused. A refused port keeps its default, but a frame cap is clamped to
    // 0..240 instead, so 250 gives 240 and -5 gives 0. The number in quotes for OscPort is
    // ignored. A value too big for the integer saturates, as 1e30 does for the audio device.
    const FCase Cases[] = {
        {R"({"OscPort":0,"ResolumePort":70000,"MaxFps":250})", 7001, 8080, 240, -1},
        {R"({"OscPort":65535.9,"ResolumePort":1,"MaxFps":-5,"AudioDevice":2.7})", 65535, 1, 0, 2},
        {R"({"OscPort":9000,"MaxFps":59.9,"AudioDevice":-1.5})", 9000, 8080, 59, -1},
        {R"({"OscPort":"9000","MaxFps":0.5,"AudioDevice":1e30})", 7001, 8080, 0, INT32_MAX},
        {R"({"OscPort":0.9,"MaxFps":1e300})", 7001, 8080, 240, -1},
    };
    for (const FCase& C : Cases) {
        LoadFresh(C.Json);
        EXPECT_EQ(Actor->OscPort, C.OscPort) << C.Json;
        EXPECT_EQ(Actor->ResolumePort, C.ResolumePort) << C.Json;
        EXPECT_EQ(Actor->MaxFps, C.MaxFps) << C.Json;
        EXPECT_EQ(Actor->AudioDeviceIndex, C.AudioDevice) << C.Json;
        // The file is written back with the values the actor kept.
        const FJsonObject Root = ReadBack();
        // The corrected value replaces the bad one on disk, so 70000 or -5 isn't met again at the
        // next load.
        EXPECT_EQ(Root.GetNumber("OscPort"), C.OscPort) << C.Json;
        EXPECT_EQ(Root.GetNumber("MaxFps"), C.MaxFps) << C.Json;
    }
}

TEST_F(SettingsTest, TextReadRules)
{
    struct FCase {
        const char* Json;
        const char* SpoutOut;
        const char* CreatorExe;
        const char* CreatorProject;
        const char* SpoutIn;
    };
    // An output name can end in three ways. An empty one, or the "qivOutput" of the first row,
    // gives the default; one made of spaces keeps what the actor had; other names are trimmed and
    // taken. The first two rows also hold an editor path and a project path that are read as
    // empty, while the paths in the third row are kept.
    const FCase Cases[] = {
        {R"({"SpoutOut":"qivOutput","CreatorExe":"C:/Program Files/epic games/ue_5.8/Engine/UnrealEditor.exe"})",
         "V-YO Rudodidu", "", "", "LiveCamera"},
        // An empty input name is the input switched off, kept as it is.
        {R"({"SpoutOut":"","CreatorProject":"D:/qivscenecreator/X.uproject","SpoutIn":""})", "V-YO Rudodidu", "", "",
         ""},
        {R"({"SpoutOut":"  Mi Salida  ","CreatorExe":"/opt/UE/UnrealEditor","CreatorProject":"/p/Vyo.uproject",
             "SpoutIn":"Cam2"})",
         "Mi Salida", "/opt/UE/UnrealEditor", "/p/Vyo.uproject", "Cam2"},
        {R"({"SpoutOut":"   "})", "previous", "", "", "LiveCamera"},   // a blank name keeps the old one
    };
    for (const FCase& C : Cases) {
        // The old name "previous" differs from the default, so the table can tell a kept name from
        // a reset one.
        LoadFresh(C.Json, "previous");
        EXPECT_EQ(Actor->SpoutOutName, C.SpoutOut) << C.Json;
        EXPECT_EQ(Actor->CreatorEditorExe, C.CreatorExe) << C.Json;
        EXPECT_EQ(Actor->CreatorProject, C.CreatorProject) << C.Json;
        EXPECT_EQ(Actor->SpoutInName, C.SpoutIn) << C.Json;
    }
}

TEST_F(SettingsTest, OutputSizeAppliesOnlyWithinLimits)
{
    // The startup map is what gives the actor its capture target, here 1920 by 1080. Without a
    // target there would be nothing for the size to apply to.
    ApplyStartupMap(*Actor);
    ASSERT_TRUE(Actor->CaptureTarget);
    struct FCase {
        const char* Json;
        int32_t W, H;
    };
    // The rows build on one another, since a refused size leaves the one before it in force. Width
    // and height are taken together or not at all: a lone 1024, or a height given as text, changes
    // nothing. Both 64 and 8192 are accepted, 32 and 100000 are not, and 1280.7 is cut to 1280.
    const FCase Cases[] = {
        {R"({"OutputW":32,"OutputH":32})", 1920, 1080},
        {R"({"OutputW":1280.7,"OutputH":720})", 1280, 720},
        {R"({"OutputW":1024})", 1280, 720},
        {R"({"OutputW":64,"OutputH":"64"})", 1280, 720},
        {R"({"OutputW":100000,"OutputH":64})", 1280, 720},
        {R"({"OutputW":64,"OutputH":8192})", 64, 8192},
    };
    for (const FCase& C : Cases) {
        // The same actor is kept for all rows, unlike with LoadFresh, because a new one would come
        // without a capture target.
        WriteSettings(C.Json);
        Actor->LoadSettings();
        EXPECT_EQ(Actor->CaptureTarget->GetSizeX(), C.W) << C.Json;
        EXPECT_EQ(Actor->CaptureTarget->GetSizeY(), C.H) << C.Json;
        EXPECT_EQ(ReadBack().GetNumber("OutputW"), C.W) << C.Json;
    }
}

TEST_F(SettingsTest, ListsAndMapsRoundTripAndAreEmptiedByAFileWithout)
{
    // Good and wrongly typed entries are mixed on purpose, to show that a bad entry is handled by
    // itself and doesn't spoil its neighbours or the rest of the file.
    WriteSettings(R"json({
        "HiddenScenes": ["Formas Basicas", 3, "Otra"],
        "ScenesFolder": "/music/escenas",
        "ExtraSceneFolders": ["/b", "/a", "/b"],
        "Bindings": {"key:One": "action:scene:1", "pad:A": 5},
        "SceneAudio": {"Luz": [{"src": 2, "dst": "Explode", "amount": 0.25}, 7, {}], "Vacia": [], "Mala": 3},
        "SceneObjects": {"Luz": "/obj/a.glb"},
        "SceneFunctions": {"Luz": {"p:Tilt": "sin(seconds)"}, "Mala": "x"},
        "SceneObjectState": {"Luz": {"ObjSize": 0.75, "ObjHue": "x"}},
        "ObjectScenes": ["Luz"],
        "MidiDevice": "nanoKONTROL2",
        "BlenderExe": "/usr/bin/blender",
        "English": true
    })json");
    Actor->LoadSettings();
    EXPECT_TRUE(IsEnglish());
    // The number 3 is skipped, which leaves two names. Look-ups ignore letter case here, as they
    // do for the keys of the maps tested below.
    EXPECT_EQ(Actor->HiddenScenes.size(), 2u);
    EXPECT_TRUE(Actor->HiddenScenes.contains("formas basicas"));
    EXPECT_TRUE(Actor->HiddenScenes.contains("OTRA"));
    EXPECT_EQ(Actor->ScenesFolder, "/music/escenas");
    // Folders are a plain list, so the order and the repeated "/b" are kept.
    EXPECT_EQ(Actor->ExtraSceneFolders, (std::vector<std::string>{"/b", "/a", "/b"}));
    EXPECT_EQ(Actor->Bindings.at("KEY:one"), "action:scene:1");
    // A number in the bindings is turned into text, whereas the one in HiddenScenes was dropped.
    EXPECT_EQ(Actor->Bindings.at("pad:A"), "5");
    // Of the three entries, the 7 isn't an object and is skipped, while the empty object becomes a
    // route with default values. That gives two routes, and the default one moves up to index 1.
    ASSERT_EQ(Actor->SceneAudio.at("luz").size(), 2u);
    EXPECT_EQ(Actor->SceneAudio.at("luz")[0], (FAudioRoute{2, "Explode", 0.25f}));
    EXPECT_EQ(Actor->SceneAudio.at("luz")[1], FAudioRoute{});
    // An empty list is a valid entry and stays as a key. "Mala" isn't a list at all, so it gets no
    // key.
    EXPECT_TRUE(Actor->SceneAudio.at("Vacia").empty());
    EXPECT_FALSE(Actor->SceneAudio.contains("Mala"));
    EXPECT_EQ(Actor->SceneFunctions.at("LUZ").at("P:TILT"), "sin(seconds)");
    EXPECT_FALSE(Actor->SceneFunctions.contains("Mala"));
    // Loading marks the functions as changed, as the texts just read replace the earlier ones.
    EXPECT_TRUE(Actor->bFunctionsDirty);
    EXPECT_FLOAT_EQ(Actor->SceneObjectState.at("Luz").at("ObjSize"), 0.75f);
    EXPECT_FALSE(Actor->SceneObjectState.at("Luz").contains("ObjHue"));
    // The key being present in the file is what switches the default off.
    EXPECT_FALSE(Actor->bObjectScenesDefault);
    EXPECT_EQ(Actor->BindingsRevision, 1);

    // What was written reads back the same into a fresh actor.
    auto Second = std::make_unique<ARezIvirActor>();
    Second->SettingsPath = Actor->SettingsPath;
    Second->LoadSettings();
    EXPECT_EQ(Second->HiddenScenes, Actor->HiddenScenes);
    EXPECT_EQ(Second->ExtraSceneFolders, Actor->ExtraSceneFolders);
    EXPECT_EQ(Second->Bindings, Actor->Bindings);
    EXPECT_EQ(Second->SceneAudio, Actor->SceneAudio);
    EXPECT_EQ(Second->SceneObjects, Actor->SceneObjects);
    EXPECT_EQ(Second->SceneFunctions, Actor->SceneFunctions);
    EXPECT_EQ(Second->SceneObjectState, Actor->SceneObjectState);
    EXPECT_EQ(Second->ObjectScenes, Actor->ObjectScenes);
    EXPECT_EQ(Second->BlenderExe, "/usr/bin/blender");
    EXPECT_EQ(ReadBack().GetString("MidiDevice"), "nanoKONTROL2");

    // A file without them empties every list and map (members it only sets keep their values).
    WriteSettings("{}");
    // Loads into the actor that is already filled. Lists and maps are replaced even when their key
    // is missing, so old entries can't linger, but a plain text such as BlenderExe keeps its
    // value.
    Second->LoadSettings();
    EXPECT_TRUE(Second->HiddenScenes.empty());
    EXPECT_TRUE(Second->ScenesFolder.empty());
    EXPECT_TRUE(Second->ExtraSceneFolders.empty());
    EXPECT_TRUE(Second->SceneAudio.empty());
    EXPECT_TRUE(Second->SceneFunctions.empty());
    EXPECT_TRUE(Second->bObjectScenesDefault);
    EXPECT_EQ(Second->BlenderExe, "/usr/bin/blender");
    // With the default back in force, the rewritten file leaves the key out again.
    EXPECT_FALSE(ReadBack().HasField("ObjectScenes"));
}

TEST_F(SettingsTest, ByteOrderMarkIsReadAndNotWrittenBack)
{
    // The three leading bytes are the UTF-8 byte order mark, which a JSON parser would otherwise
    // meet as stray characters before the brace.
    WriteSettings("\xEF\xBB\xBF{\"OscPort\": 9100}");
    Actor->LoadSettings();
    EXPECT_EQ(Actor->OscPort, 9100);
    std::vector<uint8_t> Bytes;
    // Reads raw bytes, because a text reader may hide a mark that is still there.
    ASSERT_TRUE(Engine::Files::ReadBytes(Actor->SettingsPath, Bytes));
    ASSERT_FALSE(Bytes.empty());
    EXPECT_EQ(Bytes[0], '{');
}

// A first start without a file must not create one merely by loading; the defaults stay in memory
// until something saves.
TEST_F(SettingsTest, MissingFileKeepsDefaultsAndWritesNothing)
{
    Actor->LoadSettings();
    EXPECT_FALSE(fs::exists(Actor->SettingsPath));
    EXPECT_EQ(Actor->OscPort, 7001);
    EXPECT_EQ(Actor->SpoutOutName, "V-YO Rudodidu");
}

TEST_F(SettingsTest, UnreadableFileIsKeptAsideBeforeAnySave)
{
    // Covers text cut off in the middle, valid JSON with the wrong root, an empty file and bytes
    // that aren't UTF-8 text. None may be overwritten by defaults before a copy is put aside.
    const char* Broken[] = {"{\"OscPort\": 9000,", "[1, 2]", "", "\xFF\xFE\x00"};
    for (const char* Text : Broken) {
        // The copy kept from the previous case would upset the count of two files below. The names
        // were collected beforehand, so removing files doesn't disturb a running directory scan.
        for (const fs::path& File : FilesInDir())
            fs::remove(Dir / File);
        WriteSettings(Text);
        Actor->OscPort = 7001;
        Actor->LoadSettings();
        // SetMaxFps saves at once, which is the moment the user's broken file would be lost had
        // LoadSettings not moved it away.
        Actor->SetMaxFps(30);   // a later save writes the defaults
        const std::vector<fs::path> Files = FilesInDir();
        ASSERT_EQ(Files.size(), 2u) << Text;
        // The two names come in no fixed order, so the kept file is found as the one that isn't
        // the settings file.
        const fs::path Kept = Files[0] == "VYOLauncher_Settings.json" ? Files[1] : Files[0];
        EXPECT_TRUE(Kept.string().starts_with("VYOLauncher_Settings.unreadable-")) << Kept;
        std::vector<uint8_t> KeptBytes;
        ASSERT_TRUE(Engine::Files::ReadBytes(Dir / Kept, KeptBytes));
        EXPECT_EQ(std::string(KeptBytes.begin(), KeptBytes.end()), Text);
        EXPECT_EQ(ReadBack().GetNumber("MaxFps"), 30);
        // The status line has to name the kept file, as the user has no other hint here of where
        // the old settings went.
        EXPECT_NE(Actor->StatusText.find(Kept.string()), std::string::npos) << Actor->StatusText;
    }
}

TEST_F(SettingsTest, SavesWhileLoadingDoNothing)
{
    WriteSettings(R"({"OscPort": 9001})");
    // Setting the flag by hand imitates a save that is triggered from within a load. It must not
    // replace the file with a half-read state.
    Actor->bLoadingSettings = true;
    Actor->SaveSettings();
    std::string Text;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Text));
    EXPECT_EQ(Text, R"({"OscPort": 9001})");
    // The reader puts the flag back as it found it.
    Actor->LoadSettings();
    // The flag was true before the call and must be true after it. Simply clearing it at the end
    // would lift the guard of an outer load that is still running.
    EXPECT_TRUE(Actor->bLoadingSettings);
}

TEST_F(SettingsTest, SettersClampApplyAndSave)
{
    // The cap takes effect at once, not only at the next start.
    const std::pair<int32_t, int32_t> FpsCases[] = {{250, 240}, {-5, 0}, {0, 0}, {1, 1}, {144, 144}};
    // Both ends are clamped, with 250 going to 240 and -5 to 0. The pairs are then compared in
    // three places: the actor, the engine's running cap and the file.
    for (const auto& [Given, Expected] : FpsCases) {
        Actor->SetMaxFps(Given);
        EXPECT_EQ(Actor->MaxFps, Expected);
        EXPECT_EQ(Engine::Launch::GetMaxFps(), float(Expected)) << Given;
        EXPECT_EQ(ReadBack().GetNumber("MaxFps"), Expected);
    }

    Actor->SwitchLanguage(true);
    EXPECT_TRUE(Actor->bEnglish);
    EXPECT_TRUE(IsEnglish());
    EXPECT_TRUE(Actor->bUiRebuildPending);
    EXPECT_TRUE(ReadBack().GetBool("English"));
    // Clearing the flag first makes the next call's effect visible: choosing the language already
    // in use must not ask for another rebuild of the interface.
    Actor->bUiRebuildPending = false;
    Actor->SwitchLanguage(true);
    EXPECT_FALSE(Actor->bUiRebuildPending);
    // The actor still says English while the process says otherwise. SwitchLanguage therefore
    // can't compare with its own member alone, or this call would be skipped.
    SetEnglish(false);   // the process flag drifted: switching again takes effect
    Actor->SwitchLanguage(true);
    EXPECT_TRUE(IsEnglish());
    EXPECT_TRUE(Actor->bUiRebuildPending);
}

TEST_F(SettingsTest, RestoreDefaultsTouchesOnlyNetworkAndFrameSettings)
{
    // The members are set away from their defaults beforehand, so a value that was reset can be
    // told from one left alone. The scenes folder, layer id and language belong to the second
    // group.
    Actor->OscListenAddress = "10.0.0.2";
    Actor->AddressFilter = "x";
    Actor->ResolumeHost = "10.0.0.3";
    Actor->ResolumePort = 9;
    Actor->bSyncResolume = false;
    Actor->CreatorEditorExe = "/e";
    Actor->CreatorProject = "/p";
    Actor->MaxFps = 5;
    Actor->OscPort = 9999;
    Actor->ScenesFolder = "/keep";
    Actor->ResolumeLayerId = "42";
    Actor->bEnglish = true;
    // Sets the engine's cap apart from the member, to show that restoring also applies the 60 to
    // the running engine and doesn't just store it.
    Engine::Launch::SetMaxFps(5.f);
    Actor->RestoreDefaultSettings();
    EXPECT_EQ(Engine::Launch::GetMaxFps(), 60.f);
    EXPECT_EQ(Actor->OscListenAddress, "0.0.0.0");
    EXPECT_EQ(Actor->AddressFilter, "zozuvade");
    EXPECT_EQ(Actor->ResolumeHost, "127.0.0.1");
    EXPECT_EQ(Actor->ResolumePort, 8080);
    EXPECT_TRUE(Actor->bSyncResolume);
    EXPECT_TRUE(Actor->CreatorEditorExe.empty());
    EXPECT_TRUE(Actor->CreatorProject.empty());
    EXPECT_EQ(Actor->MaxFps, 60);
    EXPECT_EQ(Actor->OscPort, 7001);
    EXPECT_EQ(Actor->ScenesFolder, "/keep");
    EXPECT_EQ(Actor->ResolumeLayerId, "42");
    EXPECT_TRUE(Actor->bEnglish);
    EXPECT_EQ(Actor->StatusText, "Ajustes restaurados");
    // The restore saves by itself, and the file carries the untouched settings along with the
    // reset ones.
    EXPECT_EQ(ReadBack().GetString("ScenesFolder"), "/keep");
}

TEST_F(SettingsTest, OlderSettingsFileIsMovedOnce)
{
    // PrepareSettingsPath picks its own folder and ignores the sandbox path, so this test works in
    // the project's saved folder and empties it before and after.
    const fs::path Saved = Engine::Paths::ProjectSavedDir();
    fs::remove_all(Saved);
    ASSERT_TRUE(Engine::Files::WriteText(Saved / "QIVSceneLoader_Settings.json", "{\"OscPort\": 9200}"));
    // No current file exists yet, so the older one is renamed to the new name. The load afterwards
    // gets port 9200 from it.
    Actor->PrepareSettingsPath();
    EXPECT_EQ(fs::path(Actor->SettingsPath), Saved / "VYOLauncher_Settings.json");
    EXPECT_FALSE(fs::exists(Saved / "QIVSceneLoader_Settings.json"));
    Actor->LoadSettings();
    EXPECT_EQ(Actor->OscPort, 9200);

    // With a current file present, an older one is left alone.
    ASSERT_TRUE(Engine::Files::WriteText(Saved / "QIVSceneLoader_Settings.json", "{\"OscPort\": 1}"));
    Actor->PrepareSettingsPath();
    EXPECT_TRUE(fs::exists(Saved / "QIVSceneLoader_Settings.json"));
    Actor->LoadSettings();
    EXPECT_EQ(Actor->OscPort, 9200);
    fs::remove_all(Saved);
}

} // namespace
