// The Vezoz Ovoveza project: the data folder's copy of the shipped project, the editor chosen
// for it, the two paths of the settings and the status text.
#include "CreatorFixture.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using QivTest::CreatorTest;
using QivTest::ReadFile;
using QivTest::WriteFile;

// A file that is replaced by a new one moved over it gets a different inode even when the text is
// the same, which comparing contents cannot show. Gives 0 when the file cannot be read by stat.
ino_t InodeOf(const fs::path& File)
{
    struct stat St {};
    return ::stat(File.c_str(), &St) == 0 ? St.st_ino : 0;
}

// Adds only the check of the launch folder. The fake machine, the data folder, the copy's paths
// and Prepare with its Message come from CreatorTest.
class SceneCreatorProjectTest : public CreatorTest {
protected:
    // No shipped project may be found beside the test program's launch folder.
    bool LaunchFolderShipsAProject() const
    {
        return fs::exists(Engine::Paths::LaunchDir() / "SceneCreator");
    }
};

TEST_F(SceneCreatorProjectTest, CopiesTheListedItemsOfTheShippedProject)
{
    // The shipped project already has its config, base scene, VERSION and project file. The files
    // added here complete the list of items to copy and put beside them two that are not on it: a
    // map under Content, of which only Python is copied, and a loose text file.
    const fs::path Shipped = Machine.ShipProject("1.0");
    WriteFile(Shipped / "README.md", "léeme");
    WriteFile(Shipped / "SourceArt" / "a" / "b.txt", "b");
    WriteFile(Shipped / "Content" / "Python" / "init_unreal.py", "x");
    WriteFile(Shipped / "Content" / "Maps" / "m.umap", "not copied");
    WriteFile(Shipped / "Notes.txt", "not copied");

    // Has to exist before Prepare runs, or the line about the copy would not be captured.
    Engine::FLogCapture Log;
    // On success Prepare gives the path of the copy's project file and leaves the message empty;
    // on failure it is the other way round.
    EXPECT_EQ(Prepare(), CopyProject().string());
    EXPECT_EQ(Message, "");
    // The ".base" form becomes the copy's project file.
    EXPECT_EQ(ReadFile(CopyProject()), QivTest::FCreatorMachine::ProjectText("5.8"));
    for (const char* Item : {"Config/DefaultEngine.ini", "Escena base/Escena base.vyoscene", "README.md", "VERSION",
                             "SourceArt/a/b.txt", "Content/Python/init_unreal.py"})
        EXPECT_EQ(ReadFile(CopyFolder() / Item), ReadFile(Shipped / Item)) << Item;
    // The project file must not also remain under its ".base" name, since it is renamed on the way
    // into the copy.
    for (const char* Item : {"Content/Maps", "Notes.txt", "VYOSceneCreator.uproject.base"})
        EXPECT_FALSE(fs::exists(CopyFolder() / Item)) << Item;
    EXPECT_TRUE(Log.Contains("LogRezIvir: Vezoz Ovoveza copiado de " + Shipped.string() + " a " + CopyFolder().string()));
}

// The copy is refreshed when the shipped VERSION differs (blanks and letter case aside) or the
// copy's project file is gone; a refresh overwrites copied files and keeps the performer's own.
TEST_F(SceneCreatorProjectTest, RefreshesTheCopyByVersionOrAMissingProjectFile)
{
    // The version contains letters so that a later step can change nothing but their case.
    const fs::path Shipped = Machine.ShipProject("1.0-rc");
    ASSERT_EQ(Prepare(), CopyProject().string());
    // No such file is shipped, so it stands for the performer's own work in the copy and must
    // survive every step, refreshes included.
    WriteFile(CopyFolder() / "Mine.txt", "mine");

    // The steps build on each other. After "new version" both sides say 1.1, so in the next step
    // only the missing project file can cause the refresh. In the last one the shipped project
    // file has its full name instead of the ".base" form, which must still be found and is no
    // reason to copy again.
    const struct {
        const char* Step;
        std::function<void()> Change;
        bool bRefreshed;
    } Steps[] = {
        {"same version", [] {}, false},
        {"blanks and case", [&] { WriteFile(Shipped / "VERSION", "  1.0-RC \r\n"); }, false},
        {"new version", [&] { WriteFile(Shipped / "VERSION", "1.1"); }, true},
        {"project file deleted", [&] { fs::remove(CopyProject()); }, true},
        {"project file shipped in full form", [&] { fs::rename(Shipped / "VYOSceneCreator.uproject.base", Shipped / "VYOSceneCreator.uproject"); }, false},
    };
    for (const auto& S : Steps) {
        // Serves as a marker: a refresh overwrites it with the shipped text, while a copy judged
        // up to date leaves "edited" in place.
        WriteFile(CopyFolder() / "Config" / "DefaultEngine.ini", "edited");
        S.Change();
        EXPECT_EQ(Prepare(), CopyProject().string()) << S.Step;
        EXPECT_EQ(ReadFile(CopyFolder() / "Config" / "DefaultEngine.ini") != "edited", S.bRefreshed) << S.Step;
        EXPECT_EQ(ReadFile(CopyFolder() / "Mine.txt"), "mine") << S.Step;
    }
    EXPECT_EQ(ReadFile(CopyFolder() / "VERSION"), "1.1");
}

// A copy that breaks off stops at once and never writes the new VERSION, so the next
// preparation tries again; once the obstacle is gone it completes.
TEST_F(SceneCreatorProjectTest, AFailedCopyIsNeverTakenAsUpToDate)
{
    // A copy can be blocked in two ways, by a file where a folder must go or by a folder where a
    // file must go. The rows place the obstacle at the first item, inside a folder item and at the
    // project file.
    const struct {
        const char* Case;
        const char* OldVersion;   // a complete older copy first, or none
        const char* Obstacle;     // made a folder or a file where the copy must write
        bool bObstacleIsFolder;
        // Config is copied before "Escena base", so the absence of the latter shows that the copy
        // stopped at the obstacle instead of going on with the other items.
        const char* NotReached;   // an item after the obstacle, or none
    } Cases[] = {
        {"first item", nullptr, "Config", false, "Escena base"},
        {"file inside a folder item", "0.9", "Config/DefaultEngine.ini", true, nullptr},
        {"project file", nullptr, "VYOSceneCreator.uproject", true, nullptr},
    };
    for (const auto& C : Cases) {
        // A new data folder for each row, so no copy or VERSION from the row before can influence
        // the result.
        UseDataRoot(QivTest::MakeTempDir("data"));
        // Makes a complete older copy, then clears the obstacle's place, where a real file now
        // stands. Shipping 2.0 afterwards makes that copy out of date.
        if (C.OldVersion) {
            Machine.ShipProject(C.OldVersion);
            ASSERT_EQ(Prepare(), CopyProject().string()) << C.Case;
            fs::remove(CopyFolder() / C.Obstacle);
        }
        Machine.ShipProject("2.0");
        const fs::path Obstacle = CopyFolder() / C.Obstacle;
        // The folder contains another one, so it is not empty and a plain remove cannot clear it
        // away. The cast gives both branches the type void, which the conditional operator needs
        // here.
        C.bObstacleIsFolder ? (void)fs::create_directories(Obstacle / "x") : WriteFile(Obstacle, "in the way");

        EXPECT_EQ(Prepare(), "") << C.Case;
        EXPECT_EQ(Message, "No pude copiar el Vezoz Ovoveza a\n" + CopyFolder().string()) << C.Case;
        // The old version text must still be there after the failure, or none at all if there was
        // no earlier copy. Had 2.0 been written already, the next preparation would compare equal
        // and keep a half-finished copy.
        EXPECT_EQ(ReadFile(CopyFolder() / "VERSION"), C.OldVersion ? std::string(C.OldVersion) + "\n" : "") << C.Case;
        if (C.NotReached) {
            EXPECT_FALSE(fs::exists(CopyFolder() / C.NotReached)) << C.Case;
        }

        // With the obstacle gone, nothing but the differing or missing VERSION and project file
        // tells the next call to copy again.
        fs::remove_all(Obstacle);
        EXPECT_EQ(Prepare(), CopyProject().string()) << C.Case;
        EXPECT_EQ(ReadFile(CopyFolder() / "VERSION"), "2.0\n") << C.Case;
    }
}

TEST_F(SceneCreatorProjectTest, ExplicitProjectAndMissingProjects)
{
    // The cases below need a machine on which nothing is shipped, and a folder beside the test
    // program would break that condition.
    if (LaunchFolderShipsAProject())
        GTEST_SKIP() << "the launch folder holds a SceneCreator folder, which every preparation would find";

    // Nothing shipped and no copy yet.
    EXPECT_EQ(Prepare(), "");
    EXPECT_EQ(Message, "No encuentro el Vezoz Ovoveza (carpeta SceneCreator de la instalación). Reinstalá V-YÖ Rudodidu.");

    // Nothing shipped: an existing copy is used as it is.
    WriteFile(CopyProject(), "{}");
    EXPECT_EQ(Prepare(), CopyProject().string());
    EXPECT_EQ(Message, "");

    // The performer's own project is used without any copy.
    const fs::path Own = QivTest::MakeTempDir("own") / "Mine.uproject";
    WriteFile(Own, "{}");
    // A project is shipped now and the copy is deleted, so a preparation that ignored the
    // performer's path would create the folder again.
    Machine.ShipProject("1.0");
    Actor->CreatorProject = Own.string();
    fs::remove_all(CopyFolder());
    EXPECT_EQ(Prepare(), Own.string());
    EXPECT_FALSE(fs::exists(CopyFolder()));

    // A project that was set by hand and is missing gives an error with its path. It does not fall
    // back to the shipped project, although that one is available at this point.
    fs::remove(Own);
    EXPECT_EQ(Prepare(), "");
    EXPECT_EQ(Message, "No encuentro el proyecto del Vezoz Ovoveza:\n" + Own.string() +
                           "\n\nRevisá la ruta en Ajustes > Vezoz Ovoveza (o dejala vacía: automático).");
}

// The project wants 5.4 and the machine has 5.3, 5.5 and 5.6: the newest install at least as
// new is chosen, and only the automatic copy, written in the usual layout, moves to it.
TEST_F(SceneCreatorProjectTest, EditorForTheProjectsEngineOrTheNewestNewerOne)
{
    for (const int Minor : {3, 5, 6})
        Machine.MakeHomeEngine(5, Minor);
    const std::string Editor55 = QivTest::FakeEditorPath(Machine.HomeEngineRoot(5, 5)).string();
    const std::string Editor56 = QivTest::FakeEditorPath(Machine.HomeEngineRoot(5, 6)).string();
    const fs::path Own = QivTest::MakeTempDir("own") / "Mine.uproject";

    // The wanted version is read in any letter case of the key and with any spacing, but the text
    // is rewritten only where a blank follows the colon, and the key then gets its usual spelling.
    // Without the blank the file stays as it is, though 5.6 is still opened. An association in
    // braces is no version number, so the newest install is taken.
    const struct {
        const char* Case;
        std::string Text;
        bool bExplicit;   // the file is the performer's CreatorProject
        std::string Editor;
        std::string TextAfter;
        const char* Logged;   // the warning about the engine chosen, or none
    } Cases[] = {
        {"older wanted", R"({"EngineAssociation": "5.4"})", false, Editor56, R"({"EngineAssociation": "5.6"})",
         "Vezoz Ovoveza: pide UE 5.4, abro con UE 5.6"},
        {"letter case of the key", R"({"engineassociation": "5.4"})", false, Editor56, R"({"EngineAssociation": "5.6"})",
         "pide UE 5.4"},
        {"no blank after the colon", R"({"EngineAssociation":"5.4"})", false, Editor56, R"({"EngineAssociation":"5.4"})",
         "pide UE 5.4"},
        {"performer's project", R"({"EngineAssociation": "5.4"})", true, Editor56, R"({"EngineAssociation": "5.4"})",
         "pide UE 5.4"},
        {"installed version", R"({"EngineAssociation": "5.5"})", false, Editor55, R"({"EngineAssociation": "5.5"})", nullptr},
        {"source-built engine", R"({"EngineAssociation": "{0F3E}"})", false, Editor56, R"({"EngineAssociation": "5.6"})",
         "pide UE {0F3E}, abro con UE 5.6"},
    };
    for (const auto& C : Cases) {
        WriteFile(Own, C.Text);
        const ino_t Before = InodeOf(Own);
        // The same file is passed in every row; only this setting decides whether it counts as the
        // performer's own, which is never rewritten, or as the automatic copy.
        Actor->CreatorProject = C.bExplicit ? Own.string() : std::string();
        Engine::FLogCapture Log;
        std::string Found;
        // Found receives the reason when no editor is found, so it must stay empty here, even in
        // the rows that log a warning.
        EXPECT_EQ(Actor->FindEditorForProject(Own.string(), Found), C.Editor) << C.Case;
        EXPECT_EQ(Found, "") << C.Case;
        EXPECT_EQ(ReadFile(Own), C.TextAfter) << C.Case;
        // Where the text is meant to stay, the file must not be written again with equal contents
        // either.
        if (C.TextAfter == C.Text) {
            EXPECT_EQ(InodeOf(Own), Before) << C.Case << ": rewritten without a change";
        }
        // The warning appears exactly when the engine opened is not the one asked for, so the row
        // with 5.5 installed must log none.
        EXPECT_EQ(Log.Contains("LogRezIvir: Warning: Vezoz Ovoveza:"), C.Logged != nullptr) << C.Case;
        if (C.Logged) {
            EXPECT_TRUE(Log.Contains(C.Logged)) << C.Case;
        }
    }
}

TEST_F(SceneCreatorProjectTest, NoEditorGivesTheReasonForThePerformer)
{
    const fs::path Project = QivTest::MakeTempDir("own") / "P.uproject";
    WriteFile(Project, R"({"EngineAssociation": "5.7"})");
    std::string Found;

    // With no engine at all the message says so and names the version to install, taken from the
    // project: 5.7.
    EXPECT_EQ(Actor->FindEditorForProject(Project.string(), Found), "");
    EXPECT_EQ(Found, "Para crear y editar escenas necesitás Unreal Engine 5.7 (o más nuevo), gratis desde el Epic Games "
                     "Rudodidu.\n\nNo encontré ningún Unreal Engine instalado.\n\nInstalalo: Epic Games Rudodidu > "
                     "Unreal Engine > Biblioteca > + (elegí la versión 5.7). Después volvé a intentar.");

    // Both installs are older than the 5.7 wanted, so there is still no editor, but the message
    // now lists them.
    Machine.MakeHomeEngine(5, 3);
    Machine.MakeHomeEngine(5, 5);
    Found.clear();
    EXPECT_EQ(Actor->FindEditorForProject(Project.string(), Found), "");
    EXPECT_NE(Found.find("\n\nVersiones instaladas en esta PC: 5.3, 5.5\n\n"), std::string::npos) << Found;

    // A chosen editor is given as it is; a missing one is named, and nothing is searched.
    WriteFile(Project, R"({"EngineAssociation": "5.4"})");
    // An empty file is enough, as only its existence is looked at. The project now wants 5.4,
    // which the installed 5.5 could open, so getting Chosen back shows that the setting comes
    // before the search.
    const fs::path Chosen = QivTest::MakeTempDir("chosen") / "MyEditor";
    WriteFile(Chosen, "");
    Actor->CreatorEditorExe = Chosen.string();
    EXPECT_EQ(Actor->FindEditorForProject(Project.string(), Found), Chosen.string());
    // 5.5 would still do for this project, yet the result is empty: a wrong setting is reported
    // with its path, not silently replaced by a detected editor.
    Actor->CreatorEditorExe = (Chosen.parent_path() / "Gone").string();
    Found.clear();
    EXPECT_EQ(Actor->FindEditorForProject(Project.string(), Found), "");
    EXPECT_EQ(Found, "No existe " + Actor->CreatorEditorExe +
                         "\n(Ajustes > Vezoz Ovoveza: dejalo vacío para detectarlo solo).");
    // With an editor set by hand the project keeps its 5.4; only a choice made by the search moves
    // it to another version.
    EXPECT_EQ(ReadFile(Project), R"({"EngineAssociation": "5.4"})");
}

TEST_F(SceneCreatorProjectTest, SetCreatorPathsStoresCleanPathsAndKeepsTheCopyAutomatic)
{
    Machine.ShipProject("1.0");
    Machine.MakeHomeEngine(5, 8);
    ASSERT_EQ(Prepare(), CopyProject().string());
    // The path that the settings show for the automatic copy. Entering it by hand must be stored
    // as empty, which means automatic, so that the project goes on being refreshed as a copy.
    const std::string Default = Actor->GetDefaultCreatorProjectPath();
    EXPECT_EQ(Default, CopyProject().string());
    // A second way to reach the data folder, through a symbolic link. A path through it has a
    // different text but leads to the same file.
    const fs::path Link = QivTest::MakeTempDir("link") / "data";
    fs::create_directory_symlink(Data, Link);

    // Blanks around the path are removed, then a quote at either end; quotes and backslashes
    // further inside stay, so /e/"x" loses only its last quote. A project path that leads to the
    // copy is stored as empty, whether it is written plainly, through the link or with a ".." in
    // it.
    const struct {
        std::string Editor;
        std::string Project;
        std::string StoredEditor;
        std::string StoredProject;
    } Cases[] = {
        {"  \"/e/UnrealEditor\"  ", "\"" + Default + "\"", "/e/UnrealEditor", ""},
        {"/e/U", " /p/Mine.uproject\t", "/e/U", "/p/Mine.uproject"},
        {"", (Link / "Vezoz Ovoveza" / "VYOSceneCreator.uproject").string(), "", ""},
        {"", (CopyFolder() / "Saved" / ".." / "VYOSceneCreator.uproject").string(), "", ""},
        {"\"", "\"\"", "", ""},
        {"/e/\"x\"", "/p/a\\b.uproject", "/e/\"x", "/p/a\\b.uproject"},
    };
    for (const auto& C : Cases) {
        Actor->SetCreatorPaths(C.Editor, C.Project);
        EXPECT_EQ(Actor->CreatorEditorExe, C.StoredEditor) << C.Editor;
        EXPECT_EQ(Actor->CreatorProject, C.StoredProject) << C.Project;
        // Read back from disk after every call, so the paths must have been saved already. The
        // last row also shows that a quote and a backslash survive being written as JSON.
        FJsonObject Saved;
        std::string Error;
        ASSERT_TRUE(Engine::Json::ParseObject(ReadFile(Actor->SettingsPath), Saved, Error)) << Error;
        EXPECT_EQ(Saved.GetString("CreatorExe"), C.StoredEditor);
        EXPECT_EQ(Saved.GetString("CreatorProject"), C.StoredProject);
        // The settings panel's text follows the new paths.
        EXPECT_EQ(Actor->GetCachedSceneCreatorStatusText(), Actor->GetSceneCreatorStatusText()) << C.Project;
    }
}

TEST_F(SceneCreatorProjectTest, StatusTextNamesTheProjectsEngineAndTheInstalls)
{
    Machine.ShipProject("1.0", "5.8");
    // The cached text starts empty and calling the computing function directly does not fill it;
    // only a refresh does.
    EXPECT_EQ(Actor->GetCachedSceneCreatorStatusText(), "");
    EXPECT_EQ(Actor->GetSceneCreatorStatusText(), "El Vezoz Ovoveza usa Unreal Engine 5.8  ·  instalados: ninguno");
    // Computing it prepares the copy.
    EXPECT_TRUE(fs::exists(CopyProject()));

    // 5.10 is created before 5.8 and must be listed after it: the minor versions compare as
    // numbers, where 10 is above 8, while as text "5.10" would come first.
    Machine.MakeHomeEngine(5, 10);
    Machine.MakeHomeEngine(5, 8);
    Actor->RefreshSceneCreatorStatusText();
    EXPECT_EQ(Actor->GetCachedSceneCreatorStatusText(), "El Vezoz Ovoveza usa Unreal Engine 5.8  ·  instalados: 5.8, 5.10");

    // The project file is missing, so its engine is unknown and shown as "?", while the installs
    // are still listed.
    Actor->CreatorProject = (Data / "Gone.uproject").string();
    EXPECT_EQ(Actor->GetSceneCreatorStatusText(), "El Vezoz Ovoveza usa Unreal Engine ?  ·  instalados: 5.8, 5.10");
    // The cache changes only when refreshed.
    EXPECT_EQ(Actor->GetCachedSceneCreatorStatusText(), "El Vezoz Ovoveza usa Unreal Engine 5.8  ·  instalados: 5.8, 5.10");
}

} // namespace
