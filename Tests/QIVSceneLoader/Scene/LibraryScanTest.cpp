/*
 * Tests how scene files on disk become the preset list. A refresh scans the scenes folder, then
 * the extra and seed folders, in a fixed file order. It skips files whose content was already
 * loaded, warns about unusable ones, and makes clashing names unique. The order matters
 * throughout, because it decides which of two equal scenes is loaded and which of two equal names
 * keeps its plain form. The remaining tests cover seeding of the default folder, the location of
 * the data root, and the scenes that are shipped.
 */
#include "LibraryFixture.h"

#include "Scene/QivLibraryScan.h"
#include "Scene/QivSceneFile.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace {

using QivTest::LibraryTest;
namespace fs = std::filesystem;

// Shorter folder paths come first, then folders of equal length by name, then files by name.
// Letter case is ignored, so A sorts before b, and x.vyoscene before X1.vyoscene because "." is
// below "1".
TEST(SceneFileOrder, FolderLengthThenNameWithinAFolder)
{
    struct FCase {
        std::vector<fs::path> Given;
        std::vector<fs::path> Expected;
    };
    const FCase Cases[] = {
        {{"/s/b.vyoscene", "/s/A.vyoscene", "/s/zz/c.vyoscene", "/s/a/d.vyoscene"},
         {"/s/A.vyoscene", "/s/b.vyoscene", "/s/a/d.vyoscene", "/s/zz/c.vyoscene"}},
        // Folders of equal length alphabetically, letter case aside; a prefix sorts first.
        {{"/s/Zb/x.vyoscene", "/s/ab/x.vyoscene", "/s/ab/X1.vyoscene", "/s/ab/x.vyoscene1"},
         {"/s/ab/x.vyoscene", "/s/ab/x.vyoscene1", "/s/ab/X1.vyoscene", "/s/Zb/x.vyoscene"}},
        // Above ASCII, UTF-16 code units compare unchanged (É is 0xC9, after every ASCII letter).
        {{"/s/Érase.vyoscene", "/s/zeta.vyoscene", "/s/Ñ/a.vyoscene", "/s/zz/a.vyoscene"},
         {"/s/zeta.vyoscene", "/s/Érase.vyoscene", "/s/Ñ/a.vyoscene", "/s/zz/a.vyoscene"}},
    };
    // The last case also shows that length is counted in UTF-16 units: "/s/Ñ" has 4 and "/s/zz"
    // has 5, so Ñ comes first. Counted in UTF-8 bytes both would have 5, and the alphabetical rule
    // would put zz first.
    for (const FCase& C : Cases) {
        std::vector<fs::path> Files = C.Given;
        SortSceneFiles(Files);
        EXPECT_EQ(Files, C.Expected);
    }
}

TEST(SceneContentKey, IgnoresSpacesAndLineBreaksButNotTabs)
{
    // CRC-32 of "{"name":"Ñu"}" fed as four bytes per UTF-16 code unit.
    EXPECT_EQ(SceneContentKey("{\"name\": \"Ñu\"}"), 0x4bed143bu);
    // Reformatting a file with spaces, carriage returns or line feeds must not turn it into a
    // different scene.
    EXPECT_EQ(SceneContentKey("{\"name\": \"Ñu\"}"), SceneContentKey("{\r\n  \"name\":\"Ñu\"  }\n"));
    // A tab is kept in the key, so this text counts as another scene although it means the same as
    // JSON.
    EXPECT_NE(SceneContentKey("{\"name\": \"Ñu\"}"), SceneContentKey("{\"name\":\t\"Ñu\"}"));
}

// The differing fill values keep the files from being skipped as duplicates, so that the names
// alone clash. Clashes ignore letter case: "luz" becomes "luz (4)" but keeps its own spelling, and
// the built-in scene already owns the name used by the last file.
TEST_F(LibraryTest, NamesAreMadeUniqueInScanOrder)
{
    WriteScene(Scenes / "a.vyoscene", "Luz");
    WriteScene(Scenes / "b.vyoscene", "Luz", ", \"fill\": 1");
    WriteScene(Scenes / "c.vyoscene", "Luz", ", \"fill\": 2");
    WriteScene(Scenes / "d.vyoscene", "luz", ", \"fill\": 3");
    WriteScene(Scenes / "e.vyoscene", "Formas Basicas");
    Actor->RefreshSceneList();
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Formas Basicas", "Luz", "Luz (2)", "Luz (3)", "luz (4)",
                                                       "Formas Basicas (2)"}));
    // Every preset points at its own definition, which carries the same name.
    for (size_t Index = 1; Index < Actor->Presets.size(); ++Index) {
        const CubeScenePreset& Preset = Actor->Presets[Index];
        // Preset 0 is the built-in scene and has no definition, so the definition index runs one
        // behind the preset index.
        ASSERT_EQ(Preset.CustomScene, int32_t(Index) - 1);
        EXPECT_EQ(Actor->SceneDefinitions[size_t(Preset.CustomScene)].Name, Preset.Name);
        EXPECT_EQ(Preset.Pack, "Mis escenas");
    }

    // Hiding ignores letter case as well. With the built-in scene gone its name is free, and the
    // file that had to be called "(2)" gets the plain name.
    Actor->HiddenScenes.insert("formas basicas");
    Actor->RefreshSceneList();
    EXPECT_EQ(Actor->Presets.back().Name, "Formas Basicas");
}

TEST_F(LibraryTest, SameSceneTwiceLoadsOnceAndRefusedFilesAreWarnedEachTime)
{
    WriteFile(Scenes / "a.vyoscene", LibraryTest::SceneText("Uno"));
    // The same scene as the first file with other spaces and line breaks, so it is skipped.
    WriteFile(Scenes / "b.vyoscene", "{\n\"format\":\"vyoscene\",\r\n \"name\":\"Uno\", \"elements\": [{\"shape\": \"cube\"},"
                                     " {\"shape\": \"sphere\"}]}");
    // The tab gives this file a different content key. It is loaded as a scene of its own and gets
    // a numbered name.
    WriteFile(Scenes / "c.vyoscene", "{\"format\":\t\"vyoscene\", \"name\": \"Uno\", \"elements\": [{\"shape\": \"cube\"},"
                                     " {\"shape\": \"sphere\"}]}");
    WriteFile(Scenes / "x1.vyoscene", "{\"format\": \"otro\", \"elements\": [{}]}");
    // Identical to the previous refused file. A refused file is not remembered as loaded, so this
    // one is not dropped silently as a duplicate but gets its own warning.
    WriteFile(Scenes / "x2.vyoscene", "{\"format\": \"otro\", \"elements\": [{}]}");
    WriteFile(Scenes / "x3.vyoscene", "{ not json");
    WriteScene(Scenes / "z.vyoscene", "Ultima");
    Engine::FLogCapture Log;
    Actor->RefreshSceneList();
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Formas Basicas", "Uno", "Uno (2)", "Ultima"}));
    // The second definition comes from the third file, which confirms that the second file was the
    // one skipped.
    EXPECT_EQ(Actor->SceneDefinitions[1].FilePath, (Scenes / "c.vyoscene").string());
    EXPECT_EQ(Log.Count("Escena inválida: "), 3u);
    EXPECT_TRUE(Log.Contains("Escena importada: Ultima (2 elementos)"));
}

// Every entry named like a scene file that the scan cannot use says so once, with its path
// and the reason; the good scene beside them still loads.
TEST_F(LibraryTest, EntriesTheScanCannotUseAreEachLoggedOnceWithTheReason)
{
    WriteScene(Scenes / "buena.vyoscene", "Buena");
    // Over the read cap: a sparse file, so nothing is written to disk.
    const fs::path Huge = WriteFile(Scenes / "enorme.vyoscene", "");
    // One byte above the limit is the smallest size that must be refused.
    fs::resize_file(Huge, Engine::Files::DefaultMaxFileBytes + 1);
    // Opening a named pipe for reading normally blocks until something writes to it, so the scan
    // has to recognise the pipe before it reads.
    ASSERT_EQ(mkfifo((Scenes / "tubo.vyoscene").c_str(), 0600), 0);
    // The two links point at each other, so following either one never reaches a file.
    fs::create_symlink(Scenes / "b.vyoscene", Scenes / "a.vyoscene");
    fs::create_symlink(Scenes / "a.vyoscene", Scenes / "b.vyoscene");
    // The target is not created, and the link has the older extension, so that path through the
    // scan is covered too.
    fs::create_symlink(Scenes / "nadie.vyoscene", Scenes / "suelto.qivscene");
    fs::create_directories(Scenes / "carpeta.vyoscene");
    std::string Many = "{\"format\": \"vyoscene\", \"name\": \"Muchos\", \"elements\": [";
    // The loop includes the limit itself and so writes one element more than is allowed: 4001
    // where 4000 are kept.
    for (int32_t I = 0; I <= MaxSceneElements; ++I)
        Many += I == 0 ? "{}" : ",{}";
    WriteFile(Scenes / "muchos.vyoscene", Many + "]}");

    Engine::FLogCapture Log;
    Actor->RefreshSceneList();
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Formas Basicas", "Buena", "Muchos"}));
    // Too many elements do not make a scene unusable. It is loaded with the surplus cut off, and a
    // warning says so.
    EXPECT_EQ(Actor->SceneDefinitions[1].Elements.size(), size_t(MaxSceneElements));

    const struct {
        const char* File;
        const char* Reason;
    } Cases[] = {
        {"enorme.vyoscene", "larger than"},
        {"tubo.vyoscene", "a named pipe"},
        {"a.vyoscene", "a loop of symbolic links"},
        {"b.vyoscene", "a loop of symbolic links"},
        {"suelto.qivscene", "a symbolic link to nothing"},
        {"carpeta.vyoscene", "a folder"},
        {"muchos.vyoscene", "4000 of 4001 elements"},
    };
    const std::vector<std::string> Lines = Log.Lines();
    for (const auto& C : Cases) {
        const std::string Path = (Scenes / C.File).string();
        // The full path must appear in exactly one log line, so neither a second warning nor a
        // message about another entry may repeat it.
        EXPECT_EQ(Log.Count(Path), 1u) << C.File;
        const auto Line = std::find_if(Lines.begin(), Lines.end(),
                                       [&](const std::string& L) { return L.find(Path) != std::string::npos; });
        ASSERT_NE(Line, Lines.end()) << C.File;
        EXPECT_NE(Line->find(C.Reason), std::string::npos) << *Line;
        EXPECT_NE(Line->find("LogRezIvir: Warning: "), std::string::npos) << *Line;
    }
    EXPECT_EQ(Log.Count((Scenes / "buena.vyoscene").string()), 0u);
}

TEST_F(LibraryTest, OlderExtensionIsMovedUnlessTheCurrentFileExists)
{
    // The first scene exists just under the older extension, while the other has a file under
    // both. The first is renamed; renaming the second would overwrite the current file.
    WriteScene(Scenes / "old.qivscene", "Vieja");
    WriteScene(Scenes / "x.qivscene", "Equis vieja");
    WriteScene(Scenes / "x.vyoscene", "Equis");
    Actor->RefreshSceneList();
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Formas Basicas", "Vieja", "Equis"}));
    EXPECT_TRUE(fs::exists(Scenes / "old.vyoscene"));
    EXPECT_FALSE(fs::exists(Scenes / "old.qivscene"));
    // The older file that lost to the current one stays on disk, but its scene is not listed.
    EXPECT_TRUE(fs::exists(Scenes / "x.qivscene"));
    // The preset must hold the path after the move, since the old one no longer exists.
    EXPECT_EQ(Actor->GetScenePath(1), (Scenes / "old.vyoscene").string());
}

TEST_F(LibraryTest, PackNamesFollowTheFirstFolderBelowTheScanFolder)
{
    const fs::path Extra = QivTest::MakeTempDir("Set1");
    const fs::path Missing = Extra.parent_path() / "gone";
    // Two levels deep, to show that the pack is named after "Pack 2" and not after the innermost
    // folder.
    WriteScene(Scenes / "Pack 2" / "sub" / "a.vyoscene", "Hondo");
    WriteScene(Scenes / "b.vyoscene", "Suelta");
    WriteScene(Extra / "c.vyoscene", "Afuera");
    WriteScene(Extra / "Grupo" / "d.vyoscene", "Afuera en grupo");
    // Listed twice: scanned once; a missing folder stays listed.
    Actor->ExtraSceneFolders = {Extra.string(), Missing.string(), Extra.string()};
    Actor->RefreshSceneList();
    // Scenes lying directly in a scan folder use a fixed pack name for the main folder and the
    // folder's own name for an extra one. The rows are in scan order: main folder first, shorter
    // folder paths first within it.
    const std::pair<std::string, std::string> Expected[] = {
        {"Suelta", "Mis escenas"}, {"Hondo", "Pack 2"}, {"Afuera", Extra.filename().string()},
        {"Afuera en grupo", "Grupo"}};
    ASSERT_EQ(Actor->Presets.size(), 1 + std::size(Expected));
    for (size_t Index = 0; Index < std::size(Expected); ++Index) {
        EXPECT_EQ(Actor->Presets[Index + 1].Name, Expected[Index].first);
        EXPECT_EQ(Actor->Presets[Index + 1].Pack, Expected[Index].second) << Expected[Index].first;
    }
    // The refresh tolerates the repeated and the missing entry without editing the user's list.
    EXPECT_EQ(Actor->ExtraSceneFolders.size(), 3u);
}

TEST_F(LibraryTest, RefreshKeepsTheActivePresetInRangeAndAnEmptyListHasNone)
{
    for (const char* Name : {"a", "b", "c", "d"})
        WriteScene(Scenes / (std::string(Name) + ".vyoscene"), Name);
    // Four files and the built-in scene make five presets, so 7 is out of range and falls back to
    // 0. The last valid index, 4, is kept further down.
    Actor->ActivePreset = 7;
    Actor->RefreshSceneList();
    EXPECT_EQ(Actor->Presets.size(), 5u);
    EXPECT_EQ(Actor->ActivePreset, 0);
    Actor->ActivePreset = 4;
    Actor->RefreshSceneList();
    EXPECT_EQ(Actor->ActivePreset, 4);

    for (const char* Name : {"a", "b", "c", "d"})
        fs::remove(Scenes / (std::string(Name) + ".vyoscene"));
    // The built-in scene has to be hidden as well, otherwise the list could not become empty.
    Actor->HiddenScenes.insert("Formas Basicas");
    Actor->ActivePreset = 3;
    Actor->RefreshSceneList();
    EXPECT_TRUE(Actor->Presets.empty());
    // Index 0 would point at nothing in an empty list, so the selection becomes -1.
    EXPECT_EQ(Actor->ActivePreset, -1);
}

TEST_F(LibraryTest, EmptyDefaultFolderIsSeededOnceAndShippedTwinsAreSkipped)
{
    // Seeding applies when no folder is set, which makes the actor use its default one.
    Actor->ScenesFolder.clear();
    const fs::path Default = Actor->GetScenesFolder();
    WriteScene(Seeds / "Semilla.vyoscene", "Semilla");
    WriteScene(Seeds / "Pack" / "Otra.vyoscene", "Otra");
    WriteFile(Default / "Semilla.png", "mine");   // not a scene: the folder still counts as empty

    Actor->RefreshSceneList();
    EXPECT_TRUE(fs::exists(Default / "Semilla.vyoscene"));
    EXPECT_TRUE(fs::exists(Default / "Pack" / "Otra.vyoscene"));
    std::string Png;
    ASSERT_TRUE(Engine::Files::ReadText(Default / "Semilla.png", Png));
    // Seeding fills in missing files but does not replace one that is already there, even if the
    // seed folder has a scene of the same base name.
    EXPECT_EQ(Png, "mine");
    // The copies load; the shipped files are the same scenes and are skipped.
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Formas Basicas", "Semilla", "Otra"}));
    EXPECT_EQ(Actor->GetScenePath(1), (Default / "Semilla.vyoscene").string());

    // An edited copy is the user's: not overwritten, and the shipped file loads beside it.
    WriteScene(Default / "Semilla.vyoscene", "Semilla", ", \"fill\": 2");
    // The edit changes the content key, so the shipped file is no longer a duplicate. Seed files
    // are scanned after the scenes folder, so the shipped one is listed last and gets the number.
    Actor->RefreshSceneList();
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Formas Basicas", "Semilla", "Otra", "Semilla (2)"}));
}

// Choosing the default folder by its path is not the same as leaving the setting empty, even
// though both name the same place. A file with the older extension also counts as a scene, so that
// folder is not empty.
TEST_F(LibraryTest, FoldersThatAreNotSeeded)
{
    WriteScene(Seeds / "Semilla.vyoscene", "Semilla");
    struct FCase {
        const char* What;
        bool bExplicitDefault;
        const char* OlderFile;
    };
    const FCase Cases[] = {{"the default folder chosen explicitly", true, nullptr},
                           {"a folder holding only older scene files", false, "mia.qivscene"}};
    for (const FCase& C : Cases) {
        const fs::path Default = Actor->GetDataRoot() + "/Scenes";
        // Starts each case without files left by the one before, which would themselves prevent
        // seeding.
        fs::remove_all(Default);
        Actor->ScenesFolder = C.bExplicitDefault ? Default.string() : std::string();
        if (C.OlderFile)
            WriteScene(Default / C.OlderFile, "Mia");
        // Runs the seeding step alone, so no scan can rename the older file first.
        Actor->SeedScenes();
        EXPECT_FALSE(fs::exists(Default / "Semilla.vyoscene")) << C.What;
    }
}

TEST_F(LibraryTest, DataRootFromTheSwitchOrDocumentsWithTheOlderFolderCopiedOnce)
{
    // The command line is shared by the whole process, so it is saved here and set again at the
    // end.
    const std::string Saved = Engine::CommandLine::Get();
    const fs::path Documents = Engine::Paths::DocumentsDir();
    WriteScene(Documents / "QIV Rudodidu" / "Scenes" / "vieja.vyoscene", "Vieja");

    // The switch's value is taken as given, and nothing is copied.
    Engine::CommandLine::Set("-game VyoDataRoot=/no/such/VJ");
    // The folder does not exist and is returned all the same; the switch is not checked against
    // the disk.
    EXPECT_EQ(Actor->GetDataRoot(), "/no/such/VJ");
    EXPECT_FALSE(fs::exists(Documents / "V-YÖ Rudodidu"));

    // Without the switch the root lies in the documents folder, and the first request copies the
    // older folder there.
    Engine::CommandLine::Set("-game");
    const std::string Root = Actor->GetDataRoot();
    EXPECT_EQ(fs::path(Root), Documents / "V-YÖ Rudodidu");
    EXPECT_TRUE(fs::exists(Documents / "V-YÖ Rudodidu" / "Scenes" / "vieja.vyoscene"));
    // The older folder is copied, not moved, so its files remain where they were.
    EXPECT_TRUE(fs::exists(Documents / "QIV Rudodidu" / "Scenes" / "vieja.vyoscene"));
    Actor->ScenesFolder.clear();
    EXPECT_EQ(Actor->GetScenesFolder(), Root + "/Scenes");

    // Once per run: a data root removed later is not copied again.
    fs::remove_all(Root);
    // Called for its effect alone: a second request in the same run must neither copy the older
    // folder again nor create the root.
    Actor->GetDataRoot();
    EXPECT_FALSE(fs::exists(Root));
    Engine::CommandLine::Set(Saved);
}

TEST(SeedScenes, EveryShippedSceneLoadsAndTogetherTheyShowTheFormat)
{
    const fs::path Folder = QivTest::SourceDir() / "Content" / "NonAssets" / "SeedScenes";
    const std::vector<fs::path> Files = Engine::Files::FindFilesRecursive(Folder, "vyoscene");
    // Without a minimum count, a wrong path that finds no files would let the loop below pass
    // without checking anything.
    ASSERT_GE(Files.size(), 5u);
    std::set<int> ControlTypes;
    std::set<std::string> Names;
    bool bLights = false, bAudio = false, bDrive = false, bGroupOps = false, bElementOps = false;
    for (const fs::path& File : Files) {
        FSceneDefinition Definition;
        CubeScenePreset Preset;
        ASSERT_TRUE(LoadSceneFile(File.string(), Definition, Preset)) << File;
        // insert reports false when the name is already in the set, so two seeds sharing a name
        // fail here.
        EXPECT_TRUE(Names.insert(Definition.Name).second) << "two seeds named " << Definition.Name;
        for (const FSceneControl& Control : Definition.Controls)
            ControlTypes.insert(Control.Type);
        // The flags gather over all files, so a feature has to appear in at least one seed and not
        // in each of them.
        bLights |= !Definition.Lights.empty();
        bAudio |= !Definition.AudioRoutes.empty();
        bDrive |= Preset.bDrive;
        for (const auto& [Id, Group] : Definition.Groups)
            bGroupOps |= !Group.Ops.empty();
        for (const FSceneElement& Element : Definition.Elements)
            bElementOps |= !Element.Mods.empty();
    }
    // The set must match exactly. A missing control type fails, and so does a new one until it is
    // added here.
    EXPECT_EQ(ControlTypes, (std::set<int>{0, 1, 2, 3}));
    EXPECT_TRUE(bLights && bAudio && bDrive && bGroupOps && bElementOps);
}

} // namespace
