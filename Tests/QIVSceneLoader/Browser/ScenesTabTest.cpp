// The Scenes tab: the enabled rules of its buttons, the scenes folder text, and its list of extra
// folders and presets with their commands.
#include "BrowserFixture.h"
#include "Sandbox.h"

// GCC at -O2 raises a false "maybe uninitialized" on the fake's moves of optional answers here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "Fakes/ScriptedDialogs.h"
#pragma GCC diagnostic pop

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Checks the Scenes tab by driving a real widget over the fixture's actor and comparing what it
// shows with the actor's state. SetUp gives each test empty folders, so the preset list starts
// with just the built-in scene and the row counts are predictable. Tests then change the actor,
// directly or through button clicks with scripted dialog answers, and read the widget again.
// Button rules and folder text follow at once, while the row lists need a Tick to rebuild and the
// item rectangles need a fresh Paint.
class ScenesTabTest : public QivTest::BrowserTest {
protected:
    void SetUp() override
    {
        Engine::Paths::SetContentDirOverride(QivTest::MakeTempDir("content"));   // no seed scenes
        Actor->SettingsPath = (QivTest::MakeTempDir("saved") / "VYOLauncher_Settings.json").string();
        Actor->ResetPresets();
        Actor->bPresetsReady = true;
    }

    void TearDown() override
    {
        // The override is global, not part of the actor, so it would carry over into later tests
        // if it stayed set.
        Engine::Paths::SetContentDirOverride({});
        BrowserTest::TearDown();
    }

    // Name goes into the JSON unescaped, so it must hold no quotes or backslashes. A failed ASSERT
    // leaves this helper only; the calling test runs on.
    static void WriteScene(const fs::path& File, const std::string& Name)
    {
        ASSERT_TRUE(Engine::Files::WriteText(File, "{\"format\": \"vyoscene\", \"name\": \"" + Name +
                                                       "\", \"elements\": [{\"shape\": \"cube\"}]}"));
    }

    FScopedScriptedDialogs Dialogs;
};

TEST_F(ScenesTabTest, FolderTextAndButtonsFollowTheSettingsEveryFrame)
{
    const auto Widget = MakeWidget();
    // Both references point into the widget's own arrays, so the same two buttons are asked again
    // after each change of state. The label check below catches a reordering that would make index
    // 3 another button.
    const FButtonModel& Restore = Widget->ScenesTabButtons[3];
    const FButtonModel& UseDefault = Widget->SceneFolderButtons[1];
    EXPECT_EQ(Restore.Label, "Restaurar incorporadas");
    EXPECT_TRUE(Widget->ScenesTabButtons[0].bAccent) << "Importar escena... is the accented one";
    EXPECT_FALSE(Widget->IsButtonEnabled(Restore));
    EXPECT_FALSE(Widget->IsButtonEnabled(UseDefault));
    const std::string Default = Engine::Paths::MakeAbsolute(fs::path(Actor->GetDataRoot()) / "Scenes").string();
    // rfind with position 0 is a starts-with test. The newline closes the prefix, so a longer path
    // such as "Scenes2" would not match.
    EXPECT_EQ(Widget->GetScenesFolderText().rfind("Carpeta de escenas (por defecto): " + Default + "\n", 0), 0u)
        << Widget->GetScenesFolderText();

    const fs::path Chosen = QivTest::MakeTempDir("chosen");
    // The answer must be queued before the click that asks for a folder.
    Dialogs->FolderAnswers = {Chosen};
    Widget->ClickButton(Widget->SceneFolderButtons[0]);
    EXPECT_TRUE(Widget->IsButtonEnabled(UseDefault));
    EXPECT_EQ(Widget->GetScenesFolderText().rfind("Carpeta de escenas: " + Chosen.string() + "\n", 0), 0u)
        << Widget->GetScenesFolderText();
    Widget->ClickButton(UseDefault);
    EXPECT_FALSE(Widget->IsButtonEnabled(UseDefault));

    // Written straight into the actor, with no Tick before the next check, so the rule has to read
    // the set at the time of the call.
    Actor->HiddenScenes.insert("Formas Basicas");
    EXPECT_TRUE(Widget->IsButtonEnabled(Restore));
    Widget->ClickButton(Restore);
    EXPECT_TRUE(Actor->HiddenScenes.empty());
    EXPECT_FALSE(Widget->IsButtonEnabled(Restore));

    // The widget outlives its actor here: the text becomes empty and the button disabled.
    Actor.reset();
    EXPECT_EQ(Widget->GetScenesFolderText(), "");
    EXPECT_FALSE(Widget->IsButtonEnabled(Restore));
}

TEST_F(ScenesTabTest, ListsExtraFoldersThenEveryPresetWithItsCommands)
{
    const fs::path Scenes = QivTest::MakeTempDir("scenes");
    const fs::path Extra = QivTest::MakeTempDir("extra");
    const std::string Missing = (QivTest::SandboxRoot() / "not-there").string();
    Actor->ScenesFolder = Scenes.string();
    Actor->ExtraSceneFolders = {Extra.string(), Missing};
    WriteScene(Scenes / "Propia.vyoscene", "Propia");
    WriteScene(Extra / "Prestada.vyoscene", "Prestada");
    // Files and folders must be in place before this scan, and the scan done before the widget is
    // made.
    Actor->RefreshSceneList();
    const auto Widget = MakeWidget();
    Actor->BrowserWidget = Widget;

    ASSERT_EQ(Widget->SceneFolderList.size(), 2u);
    EXPECT_EQ(Widget->GetExtraFolderRowText(Widget->SceneFolderList[0]), "Carpeta extra: " + Extra.string());
    EXPECT_EQ(Widget->GetExtraFolderRowText(Widget->SceneFolderList[1]), "Carpeta extra: " + Missing + "  (no se encuentra)");

    // One row per preset: the built-in scene plus two files gives 3.
    ASSERT_EQ(Widget->ScenePresetList.size(), Actor->Presets.size());
    struct FExpected {
        std::string Name, Detail, Last;
    };
    std::vector<FExpected> Rows;
    for (const FScenePresetRow& Row : Widget->ScenePresetList) {
        Rows.push_back({Widget->GetScenePresetRowName(Row), Widget->GetScenePresetRowDetail(Row),
                        Widget->GetScenePresetRowLabel(Row, ESceneRowAction::DeleteOrHide)});
    }
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Name, "Formas Basicas");
    EXPECT_EQ(Rows[0].Detail, "Incorporada");
    EXPECT_EQ(Rows[0].Last, "Ocultar");
    // The order of the two file scenes is left open. Each file is named after its scene, so
    // "Propia" must show "Propia.vyoscene".
    for (size_t I = 1; I < 3; ++I) {
        EXPECT_EQ(Rows[I].Detail, Rows[I].Name + ".vyoscene");
        EXPECT_EQ(Rows[I].Last, "Eliminar");
    }

    // The grid's search leaves this list alone.
    Widget->OnSearchChanged("Propia");
    EXPECT_EQ(Widget->SceneGrid.size(), 1u);
    EXPECT_EQ(Widget->ScenePresetList.size(), 3u);

    // A missing folder cannot be shown: the status line says so. It can still be removed,
    // and its row goes with the next rebuild.
    Widget->OpenExtraFolder(Widget->SceneFolderList[1]);
    EXPECT_EQ(Actor->StatusText.rfind("No se encuentra ", 0), 0u) << Actor->StatusText;
    // Index 1 goes first, so the remaining folder is still at index 0 after the rebuild.
    Widget->RemoveExtraFolder(Widget->SceneFolderList[1]);
    Widget->Tick(0.016f);
    ASSERT_EQ(Widget->SceneFolderList.size(), 1u);
    Widget->RemoveExtraFolder(Widget->SceneFolderList[0]);
    Widget->Tick(0.016f);
    EXPECT_TRUE(Widget->SceneFolderList.empty());
    EXPECT_EQ(Widget->ScenePresetList.size(), 2u) << "the borrowed scene's row goes with its folder";
}

TEST_F(ScenesTabTest, RowCommandsActOnTheirPreset)
{
    const fs::path Scenes = QivTest::MakeTempDir("scenes");
    Actor->ScenesFolder = Scenes.string();
    WriteScene(Scenes / "Uno.vyoscene", "Uno");
    Actor->RefreshSceneList();
    Actor->bPresetsReady = true;
    const auto Widget = MakeWidget("QivTab=6");
    Actor->BrowserWidget = Widget;
    // ClickItem finds its target among the painted items, so a Paint has to come first. In
    // "scene_row:1:0" the numbers are the row and the command: row 1 is "Uno", after the built-in
    // scene, and command 0 activates it.
    Paint(*Widget);
    ClickItem(*Widget, "scene_row:1:0");
    EXPECT_EQ(Actor->ActivePreset, 1);

    // Hiding asks for confirmation, so a yes is queued first.
    Dialogs->YesNoAnswers = {true};
    ClickItem(*Widget, "scene_row:0:3");
    EXPECT_TRUE(Actor->HiddenScenes.contains("Formas Basicas"));
    Widget->Tick(0.016f);
    ASSERT_EQ(Widget->ScenePresetList.size(), 1u);
    // Item rectangles date from the last Paint; without this one, the old row 1 would still be
    // found.
    Paint(*Widget);
    EXPECT_EQ(Ui.GetItemRects().count("scene_row:1:0"), 0u);

    // A row whose preset has gone selects nothing.
    const FScenePresetRow Stale{5, false};
    // One row is left, so index 5 is past the end. The active index must stay at 0, the place of
    // that last row.
    Widget->ClickScenePresetRow(Stale, ESceneRowAction::Activate);
    EXPECT_EQ(Actor->ActivePreset, 0);
}

// Only the rows in view are drawn: a library of 500 draws a page of them.
TEST_F(ScenesTabTest, OnlyRowsInViewArePainted)
{
    // Adds 499 presets to the built-in one, making 500 with 499 as the last index, the row checked
    // at the end.
    for (int32_t I = 1; I < 500; ++I) {
        AddScenePreset("Escena " + std::to_string(I));
    }
    const auto Widget = MakeWidget("QivTab=6");
    Paint(*Widget);
    size_t Rows = 0;
    for (const auto& [Name, Rect] : Ui.GetItemRects()) {
        // Counts command 0 alone, so a row with several buttons counts once.
        Rows += Name.starts_with("scene_row:") && Name.ends_with(":0") ? 1 : 0;
    }
    // The lower bound matters too: a tab that painted no rows would pass the other two checks.
    EXPECT_GT(Rows, 1u);
    EXPECT_LT(Rows, 40u);
    EXPECT_EQ(Ui.GetItemRects().count("scene_row:499:0"), 0u);
}

} // namespace
