/*
 * Tests the library commands a user starts from the interface: importing, duplicating, editing,
 * deleting, hiding and restoring scenes, and choosing their folders. Each test places files in the
 * fixture's temporary folders, queues the answers that dialogs will give, and runs a command on
 * the actor. It then checks the files, the preset list, the status text and, where it matters, the
 * saved settings or the trash. Commands that change the library refresh the preset list
 * themselves, so indexes found before such a call may be out of date after it.
 */
#include "LibraryFixture.h"

// GCC at -O2 raises a false "maybe uninitialized" on the fake's moves of optional answers here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "Fakes/ScriptedDialogs.h"
#pragma GCC diagnostic pop

#include "Engine/Json/Json.h"
#include "Engine/Shell/Trash.h"

#include <gtest/gtest.h>

namespace {

using QivTest::LibraryTest;
namespace fs = std::filesystem;

// Adds scripted dialogs to the library fixture, so commands that would wait for a user run
// unattended.
class LibraryCommandsTest : public LibraryTest {
protected:
    // Names in the trash, sorted.
    static std::vector<std::string> Trashed()
    {
        std::vector<std::string> Names;
        // The error-code form makes a trash folder that does not exist yet count as empty instead
        // of throwing; several tests check that nothing was trashed.
        std::error_code Error;
        for (const auto& Entry : fs::directory_iterator(Engine::Shell::TrashDir() / "files", Error))
            Names.push_back(Entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to compare them with a
        // fixed list.
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    // Reads the settings back from disk, which proves that a command saved its change and did not
    // merely alter the actor. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value; after a failure the caller gets whatever was parsed, possibly an empty
    // object.
    FJsonObject SavedSettings() const
    {
        std::string Text;
        EXPECT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Text));
        FJsonObject Root;
        std::string Error;
        EXPECT_TRUE(Engine::Json::ParseObject(Text, Root, Error));
        return Root;
    }

    // Answers are queued per kind of dialog and used up in order. With no answer left, a file or
    // folder dialog acts as cancelled and a yes/no question as answered "No"; several tests depend
    // on this.
    FScopedScriptedDialogs Dialogs;
};

// Five files are picked. The library's own A and an upper-case copy of it count as already
// present, the different A and the older B are copied, and the file without elements is invalid,
// which gives 2, 2 and 1 in the status text.
TEST_F(LibraryCommandsTest, ImportCountsPresentCopiedAndInvalidFiles)
{
    const fs::path Outside = QivTest::MakeTempDir("outside");
    const std::string Same = SceneText("A");
    WriteFile(Scenes / "A.vyoscene", Same);
    // Differs from the library's file in letter case alone, so it must be recognised as the same
    // scene.
    const fs::path SameUpper = WriteFile(Outside / "same" / "A.vyoscene", Engine::ToUpperAscii(Same));
    // Has the same file name but an extra field, so it is a different scene and needs a new name
    // instead of overwriting A.
    const fs::path Other = WriteScene(Outside / "other" / "A.vyoscene", "A", ", \"fill\": 2");
    WriteFile(Outside / "other" / "A.png", "png");
    WriteFile(Outside / "other" / "A.wire", "{}");
    WriteFile(Outside / "other" / "A.field" / "layout.json", "{}");
    // A link inside a sidecar folder could lead anywhere, so the import has to leave it out when
    // it copies the folder.
    fs::create_symlink(Outside / "same", Outside / "other" / "A.field" / "link");
    const fs::path Older = WriteScene(Outside / "B.qivscene", "B");
    WriteFile(Outside / "B.png", "png b");
    const fs::path Junk = WriteFile(Outside / "junk.vyoscene", "{\"format\": \"vyoscene\"}");

    Dialogs->OpenAnswers = {std::vector<fs::path>{Scenes / "A.vyoscene", SameUpper, Other, Older, Junk}};
    Actor->ImportScenes();

    ASSERT_EQ(Dialogs->OpenRequests.size(), 1u);
    EXPECT_EQ(Dialogs->OpenRequests[0].Title, "Importar escenas");
    EXPECT_TRUE(Dialogs->OpenRequests[0].bMultiple);
    EXPECT_EQ(Actor->StatusText, "Escenas importadas: 2  ·  ya estaban: 2  ·  inválidas: 1");
    for (const char* Name : {"A (2).vyoscene", "A (2).png", "A (2).wire", "A.field/layout.json", "B.vyoscene", "B.png"})
        EXPECT_TRUE(fs::exists(Scenes / Name)) << Name;
    // symlink_status looks at the link itself, so a copied link would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Scenes / "A.field" / "link")));
    EXPECT_FALSE(fs::exists(Scenes / "junk.vyoscene"));
    // The picture came with the second A and must take its new name. Under the old name it would
    // attach itself to the scene that was already there.
    EXPECT_FALSE(fs::exists(Scenes / "A.png"));
    // The list was refreshed with the new scenes.
    EXPECT_EQ(Actor->Presets.size(), 4u);
}

TEST_F(LibraryCommandsTest, CancelledImportChangesNothing)
{
    // A marker text shows that a cancelled dialog does not even touch the status line.
    Actor->StatusText = "antes";
    Actor->ImportScenes();
    EXPECT_EQ(Actor->StatusText, "antes");
    EXPECT_TRUE(fs::is_empty(Scenes));
}

TEST_F(LibraryCommandsTest, DuplicateWritesNumberedCopiesWithoutSelectingThem)
{
    ApplyStartupMap(*Actor);
    Actor->ActivePreset = 0;
    const int32_t First = Actor->DuplicateScene(0);
    // The call returns the copy's index in the refreshed list and a negative value on failure, so
    // it is checked before it is used as an index.
    ASSERT_GE(First, 0);
    EXPECT_EQ(Actor->Presets[size_t(First)].Name, "Formas Basicas (copia)");
    EXPECT_EQ(Actor->StatusText, "Copia editable: Formas Basicas (copia)");
    EXPECT_EQ(Actor->LastSceneCopyPath, (Scenes / "Formas Basicas (copia).vyoscene").string());
    // The new copy must not become the active scene, as that would change what is being shown.
    EXPECT_EQ(Actor->ActivePreset, 0);

    // The first copy's name is taken now, so the second gets a number after the suffix.
    const int32_t Second = Actor->DuplicateScene(0);
    ASSERT_GE(Second, 0);
    EXPECT_EQ(Actor->Presets[size_t(Second)].Name, "Formas Basicas (copia) 2");
    EXPECT_TRUE(fs::exists(Scenes / "Formas Basicas (copia) 2.vyoscene"));

    // An index outside the list is refused with -1.
    EXPECT_EQ(Actor->DuplicateScene(99), -1);
}

TEST_F(LibraryCommandsTest, EditingABuiltInSceneOffersACopy)
{
    ApplyStartupMap(*Actor);
    // The first edit is declined and the second accepted, in this order.
    Dialogs->YesNoAnswers = {false, true};
    EXPECT_FALSE(Actor->EditScene(0));
    EXPECT_TRUE(fs::is_empty(Scenes));
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Caption, "V-YÖ Vezoz Ovoveza");
    EXPECT_NE(Dialogs->Messages[0].Text.find("\"Formas Basicas\""), std::string::npos);

    // This installation ships no editor project: the copy is written, but not handed over.
    EXPECT_FALSE(Actor->EditScene(0));
    EXPECT_TRUE(fs::exists(Scenes / "Formas Basicas (copia).vyoscene"));
    EXPECT_FALSE(Actor->LastSceneCopyPath.empty());
    // An invalid index is refused as well.
    EXPECT_FALSE(Actor->EditScene(-1));
}

TEST_F(LibraryCommandsTest, DeleteSendsTheFileAndItsSidecarsToTheTrash)
{
    // The sidecars share the scene's base name: a picture, a .wire file and a .field folder. Otra
    // has a different base name and must survive.
    WriteScene(Scenes / "Luz.vyoscene", "Luz");
    WriteFile(Scenes / "Luz.png", "png");
    WriteFile(Scenes / "Luz.wire", "{}");
    WriteFile(Scenes / "Luz.field" / "layout.json", "{}");
    WriteScene(Scenes / "Otra.vyoscene", "Otra");
    Actor->RefreshSceneList();
    // The index is looked up by name because the built-in scene comes before the ones from files.
    const int32_t Index = FindPreset("Luz");
    ASSERT_GE(Index, 0);

    // "No" keeps everything.
    EXPECT_FALSE(Actor->DeleteOrHideScene(Index));
    EXPECT_TRUE(fs::exists(Scenes / "Luz.vyoscene"));
    EXPECT_EQ(Dialogs->Messages.back().Caption, "V-YÖ Rudodidu");
    EXPECT_EQ(Dialogs->Messages.back().Text, "¿Eliminar la escena \"Luz\"?\n\nEl archivo va a la Papelera de reciclaje:\n" +
                                                 (Scenes / "Luz.vyoscene").string());

    Dialogs->YesNoAnswers = {true};
    EXPECT_TRUE(Actor->DeleteOrHideScene(Index));
    // All four entries must go together. A sidecar left behind would be taken over by a later
    // scene of the same name.
    EXPECT_EQ(Trashed(), (std::vector<std::string>{"Luz.field", "Luz.png", "Luz.vyoscene", "Luz.wire"}));
    EXPECT_EQ(std::vector<std::string>{"Otra.vyoscene"},
              std::vector<std::string>{fs::directory_iterator(Scenes)->path().filename().string()});
    EXPECT_EQ(FindPreset("Luz"), -1);
    EXPECT_EQ(Actor->StatusText, "Escena \"Luz\" enviada a la papelera");
}

TEST_F(LibraryCommandsTest, DeletingASeededCopySaysTheShippedSceneStays)
{
    // An empty setting selects the default folder, which the refresh below fills with copies of
    // the seeds.
    Actor->ScenesFolder.clear();
    WriteScene(Seeds / "Semilla.vyoscene", "Semilla");
    // The second seed keeps the default folder from being empty after the deletion. Otherwise the
    // next refresh could seed it again and hide the case tested here.
    WriteScene(Seeds / "Otra.vyoscene", "Otra");
    Actor->RefreshSceneList();
    const int32_t Index = FindPreset("Semilla");
    ASSERT_GE(Index, 0);
    ASSERT_EQ(Actor->GetScenePath(Index), Actor->GetScenesFolder() + "/Semilla.vyoscene");

    Dialogs->YesNoAnswers = {true};
    EXPECT_TRUE(Actor->DeleteOrHideScene(Index));
    // With the copy gone, the shipped file is no longer a duplicate of a loaded scene, so the
    // refresh lists it from the seed folder.
    EXPECT_NE(FindPreset("Semilla"), -1);
    EXPECT_EQ(Actor->StatusText, "Escena \"Semilla\" enviada a la papelera; sigue en la lista desde " +
                                     (Seeds / "Semilla.vyoscene").string());
}

TEST_F(LibraryCommandsTest, FailedDeleteReportsAndKeepsTheList)
{
    WriteScene(Scenes / "Luz.vyoscene", "Luz");
    Actor->RefreshSceneList();
    // Removes the file behind the actor's back, so the list still has an entry whose deletion must
    // fail.
    fs::remove(Scenes / "Luz.vyoscene");
    Dialogs->YesNoAnswers = {true};
    EXPECT_FALSE(Actor->DeleteOrHideScene(1));
    EXPECT_EQ(Actor->StatusText, "No se pudo eliminar " + (Scenes / "Luz.vyoscene").string());
    // The built-in scene and Luz are both still listed; a failed deletion does not drop the entry.
    EXPECT_EQ(Actor->Presets.size(), 2u);
    EXPECT_FALSE(Actor->DeleteToRecycleBin((Scenes / "nada").string()));
    // An empty path has to be refused like a missing one, and neither may leave anything in the
    // trash.
    EXPECT_FALSE(Actor->DeleteToRecycleBin(""));
    EXPECT_TRUE(Trashed().empty());
}

TEST_F(LibraryCommandsTest, HiddenBuiltInComesBackWithRestore)
{
    Dialogs->YesNoAnswers = {true};
    // A built-in scene has no file to delete, so the same command records its name in the hidden
    // list instead.
    EXPECT_TRUE(Actor->DeleteOrHideScene(0));
    EXPECT_NE(Dialogs->Messages[0].Text.find("Restaurar incorporadas"), std::string::npos);
    EXPECT_EQ(Actor->StatusText, "Escena \"Formas Basicas\" oculta");
    EXPECT_EQ(FindPreset("Formas Basicas"), -1);
    EXPECT_EQ(SavedSettings().TryGetArray("HiddenScenes")->size(), 1u);
    EXPECT_TRUE(Trashed().empty());

    Actor->RestoreBuiltInScenes();
    // The restored scene returns to index 0, ahead of the scenes read from files.
    EXPECT_EQ(FindPreset("Formas Basicas"), 0);
    EXPECT_EQ(Actor->StatusText, "Escenas incorporadas restauradas");
    EXPECT_TRUE(SavedSettings().TryGetArray("HiddenScenes")->empty());
}

TEST_F(LibraryCommandsTest, ChoosingFoldersComparesTheRealFolder)
{
    const fs::path Default = Actor->GetDefaultScenesFolder();
    // The folder must exist before a link to it can be resolved to the real location.
    fs::create_directories(Default);
    const fs::path Link = QivTest::MakeTempDir("links") / "default-link";
    fs::create_directory_symlink(Default, Link);
    const fs::path Extra = QivTest::MakeTempDir("extra");

    // The default folder reached through a link still means "the default".
    Dialogs->FolderAnswers = {Link};
    EXPECT_TRUE(Actor->ChooseScenesFolder());
    // The default is stored as an empty string, not as its path. Storing the link would turn it
    // into an explicitly chosen folder, which is treated differently when seeding.
    EXPECT_TRUE(Actor->ScenesFolder.empty());
    EXPECT_EQ(Actor->StatusText, "Carpeta de escenas: " + Default.string());

    // A folder that was an extra folder moves out of that list.
    Actor->ExtraSceneFolders = {Extra.string(), "/otra"};
    Dialogs->FolderAnswers = {Extra};
    EXPECT_TRUE(Actor->ChooseScenesFolder());
    EXPECT_EQ(Actor->ScenesFolder, Extra.string());
    // The chosen folder would otherwise be listed twice. The other entry stays, although nothing
    // in the test creates that folder.
    EXPECT_EQ(Actor->ExtraSceneFolders, std::vector<std::string>{"/otra"});
    EXPECT_EQ(SavedSettings().GetString("ScenesFolder"), Extra.string());

    EXPECT_FALSE(Actor->ChooseScenesFolder());   // cancelled
    Actor->ResetScenesFolder();
    EXPECT_TRUE(Actor->ScenesFolder.empty());
    EXPECT_EQ(Actor->StatusText, "Carpeta de escenas por defecto: " + Default.string());
}

TEST_F(LibraryCommandsTest, AddingAndRemovingExtraFolders)
{
    const fs::path Extra = QivTest::MakeTempDir("extra");
    WriteScene(Extra / "x.vyoscene", "Extra");

    // Offering the main scenes folder as an extra one must be refused before anything is saved,
    // which is why no settings file may exist yet.
    Dialogs->FolderAnswers = {Scenes};
    Actor->AddSceneFolder();
    EXPECT_EQ(Actor->StatusText, "Esa ya es la carpeta de escenas");
    EXPECT_FALSE(fs::exists(Actor->SettingsPath));

    // The same folder is chosen twice and must be listed once.
    Dialogs->FolderAnswers = {Extra, Extra};
    Actor->AddSceneFolder();
    Actor->AddSceneFolder();
    EXPECT_EQ(Actor->ExtraSceneFolders, std::vector<std::string>{Extra.string()});
    EXPECT_EQ(Actor->StatusText, "Carpeta agregada: " + Extra.string());
    EXPECT_NE(FindPreset("Extra"), -1);

    // The text is cleared so that removing an unlisted folder can be seen to say nothing.
    Actor->StatusText.clear();
    Actor->RemoveSceneFolder("/no/listada");
    EXPECT_TRUE(Actor->StatusText.empty());
    Actor->RemoveSceneFolder(Extra.string());
    EXPECT_TRUE(Actor->ExtraSceneFolders.empty());
    EXPECT_EQ(FindPreset("Extra"), -1);
    // Removing a folder takes its scenes off the list but leaves the files on disk.
    EXPECT_TRUE(fs::exists(Extra / "x.vyoscene"));
    EXPECT_EQ(Actor->StatusText, "Carpeta quitada (los archivos no se tocan): " + Extra.string());
}

// Trailing and doubled slashes, "." and ".." are resolved, so one folder has one spelling when it
// is compared with stored ones. For example "/music//escenas/./a/.." becomes "/music/escenas". The
// root keeps its slash, since without it the path would be empty.
TEST_F(LibraryCommandsTest, BrowseForFolderNormalisesTheChoice)
{
    const std::pair<fs::path, std::string> Cases[] = {
        {"/music/escenas/", "/music/escenas"}, {"/music//escenas/./a/..", "/music/escenas"}, {"/", "/"}};
    for (const auto& [Given, Expected] : Cases) {
        Dialogs->FolderAnswers = {Given};
        std::string Folder;
        ASSERT_TRUE(Actor->BrowseForFolder("t", Folder)) << Given;
        EXPECT_EQ(Folder, Expected);
    }
    std::string Folder = "unchanged";
    // The queue is empty now, so the dialog is cancelled and the output string must keep its old
    // value.
    EXPECT_FALSE(Actor->BrowseForFolder("t", Folder));
    EXPECT_EQ(Folder, "unchanged");
}

} // namespace
