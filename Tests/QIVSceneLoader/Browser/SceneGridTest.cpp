// The scene grid and its context menu: which tiles the filters leave, what a tile says and how
// its frame is coloured, thumbnails drawn from their targets, clicks on painted tiles, the menu's
// entries per kind of scene, and its commands on a real scene library with scripted dialogs.
#include "BrowserFixture.h"
#include "Sandbox.h"

// GCC at -O2 raises a false "maybe uninitialized" on the fake's moves of optional answers here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "Fakes/ScriptedDialogs.h"
#pragma GCC diagnostic pop
#include "Engine/Shell/FakePrograms.h"
#include "Fakes/PngFile.h"
#include "Rendering/GpuFixture.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Scene/Objects.h"
#include "Engine/Shell/Desktop.h"
#include "Engine/Shell/Trash.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using QivTest::BrowserTest;

std::vector<int32_t> TileIndices(const SQivVJBrowser& Widget)
{
    std::vector<int32_t> Indices;
    for (const FSceneTileModel& Tile : Widget.SceneGrid) {
        Indices.push_back(Tile.PresetIndex);
    }
    return Indices;
}

class SceneGridTest : public BrowserTest {
protected:
    SceneGridTest()
    {
        Actor->ResetPresets();
        Actor->bPresetsReady = true;
    }

    // One frame with the right button going down at Mouse.
    void RightPress(SQivVJBrowser& Widget, ImVec2 Mouse, ImVec2 Size = {1280, 720})
    {
        Paint(Widget, Size, Mouse);
        Ui.GetIO().MouseDown[1] = true;
        Paint(Widget, Size, Mouse);
        Ui.GetIO().MouseDown[1] = false;
        Paint(Widget, Size, Mouse);
    }

    // The labels of the menu's shown entries, in order.
    std::vector<std::string> MenuLabels(const SQivVJBrowser& Widget) const
    {
        std::vector<std::string> Labels;
        for (const FContextMenuItem& Item : Widget.ContextMenuItems) {
            if (Widget.IsContextMenuItemVisible(Item)) {
                Labels.push_back(Widget.GetContextMenuItemLabel(Item));
            }
        }
        return Labels;
    }
};

TEST_F(SceneGridTest, SearchAndPackFilterNarrowTheGridTogether)
{
    Actor->Presets[0].Pack = "Veltra Pack 1";
    const std::pair<const char*, const char*> Added[] = {
        {"Túnel Rojo", "veltra pack 1"}, {"tunel azul", "Veltra Pack 10"}, {"Campo", "Otro"}, {"ROJO TUNEL", "Otro"}};
    for (const auto& [Name, Pack] : Added) {
        Actor->Presets[size_t(AddScenePreset(Name))].Pack = Pack;
    }
    const auto Widget = MakeWidget();
    const struct {
        const char* Search;
        const char* Pack;
        std::vector<int32_t> Tiles;
    } Cases[] = {
        {"", "", {0, 1, 2, 3, 4}},
        {"TUNEL", "", {2, 4}},                 // letter case aside; "Túnel" has another letter
        {"rojo", "", {1, 4}},
        {"", "VELTRA PACK 1", {0, 1}},         // the whole pack name, not a prefix of "Veltra Pack 10"
        {"tunel", "Otro", {4}},
        {"rojo", "Veltra Pack 10", {}},
        {"nada", "", {}},
    };
    for (const auto& C : Cases) {
        Widget->OnSearchChanged(C.Search);
        Widget->OnPackFilterChanged(C.Pack[0] ? 1 : 0, C.Pack);
        EXPECT_EQ(TileIndices(*Widget), C.Tiles) << '"' << C.Search << "\" in \"" << C.Pack << '"';
    }
    // The numbers keep their preset positions, gaps and all.
    Widget->OnPackFilterChanged(0, "Todos los packs");
    Widget->OnSearchChanged("rojo");
    EXPECT_EQ(Widget->GetTileLabel(Widget->SceneGrid[1]), "5   ROJO TUNEL");
}

TEST_F(SceneGridTest, TileSaysItsNumberNameAndKindAndColoursItsFrame)
{
    for (int32_t Layout : {1, 2, 3, 4}) {
        CubeScenePreset Preset;
        Preset.Name = "Forma " + std::to_string(Layout);
        Preset.Layout = Layout;
        Actor->Presets.push_back(Preset);
    }
    AddScenePreset("Archivo");
    CubeScenePreset Odd;
    Odd.Name = "Fuera";
    Odd.Layout = 9;
    Actor->Presets.push_back(Odd);
    const auto Widget = MakeWidget();
    ASSERT_EQ(Widget->SceneGrid.size(), 7u);
    const char* Tags[] = {"CAGE", "TUNNEL", "GRID", "RING", "ORBIT", "ARCHIVO", "ARCHIVO"};
    for (size_t I = 0; I < 7; ++I) {
        EXPECT_EQ(Widget->GetTileKindTag(Widget->SceneGrid[I]), Tags[I]) << I;
    }
    EXPECT_EQ(Widget->GetTileLabel(Widget->SceneGrid[0]), "1   Formas Basicas");
    EXPECT_EQ(Widget->GetTileLabel(Widget->SceneGrid[5]), "6   Archivo");
    SetEnglish(true);
    EXPECT_EQ(Widget->GetTileKindTag(Widget->SceneGrid[0]), "CAGE") << "no dictionary entry";
    SetEnglish(false);

    const FLinearColor Teal{0.12f, 0.72f, 0.66f, 1}, Dark{0.07f, 0.07f, 0.08f, 1};
    Actor->ActivePreset = 2;
    EXPECT_EQ(Widget->GetTileFrameColor(Widget->SceneGrid[2]), QivPalette::Accent);
    EXPECT_EQ(Widget->GetTileFrameColor(Widget->SceneGrid[3]), Dark);
    Widget->OpenContextMenu(2, FVector2D(0, 0));
    EXPECT_EQ(Widget->GetTileFrameColor(Widget->SceneGrid[2]), Teal) << "the open menu wins over active";
    Actor->ActivePreset = 3;   // as a selection by OSC does: no rebuild
    EXPECT_EQ(Widget->GetTileFrameColor(Widget->SceneGrid[3]), QivPalette::Accent);

    const FSceneTileModel Tile = Widget->SceneGrid[0];
    Actor.reset();
    EXPECT_EQ(Widget->GetTileLabel(Tile), "1   ?");
    Widget->RebuildSceneGrid();
    Widget->RebuildThumbnailBrushes();
    EXPECT_TRUE(Widget->SceneGrid.empty());
    EXPECT_TRUE(Widget->ThumbnailBrushes.empty());
}

// The brushes hold the render targets themselves (no copies), one per preset even where a
// target is missing; a tile without a target of its own shows the live output.
TEST_F(SceneGridTest, ThumbnailBrushesDrawTheTargetsThemselves)
{
    AddScenePreset("B");
    AddScenePreset("C");
    AddScenePreset("D");
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(64, 36);
    Actor->CreateThumbnailTargets();
    Actor->Thumbnails[1] = nullptr;
    Actor->Thumbnails.pop_back();
    const auto Widget = MakeWidget();
    ASSERT_EQ(Widget->ThumbnailBrushes.size(), 4u);
    EXPECT_EQ(Widget->ThumbnailBrushes[0].Texture, Actor->Thumbnails[0]);
    EXPECT_EQ(Widget->ThumbnailBrushes[2].Texture, Actor->Thumbnails[2]);
    EXPECT_FALSE(Widget->ThumbnailBrushes[1].Texture);
    EXPECT_FALSE(Widget->ThumbnailBrushes[3].Texture);
    EXPECT_EQ(Widget->ThumbnailBrushes[0].ImageSize.x, 320);
    EXPECT_EQ(Widget->GetTileBrush(Widget->SceneGrid[0]).Texture, Actor->Thumbnails[0]);
    EXPECT_EQ(Widget->GetTileBrush(Widget->SceneGrid[1]).Texture, Actor->CaptureTarget);
    EXPECT_EQ(Widget->GetTileBrush(Widget->SceneGrid[3]).Texture, Actor->CaptureTarget);

    // A search keystroke rebuilds the grid only, so the brushes stay the same objects.
    const auto Before = Widget->ThumbnailBrushes[0].Texture;
    Widget->OnSearchChanged("C");
    EXPECT_EQ(Widget->ThumbnailBrushes[0].Texture, Before);
}

TEST_F(SceneGridTest, LeftClickActivatesAndRightClickOpensTheMenuAtTheCursor)
{
    AddScenePreset("B");
    AddScenePreset("C");
    const auto Widget = MakeWidget();
    Paint(*Widget);
    ClickItem(*Widget, "tile:1");
    EXPECT_EQ(Actor->ActivePreset, 1);
    EXPECT_EQ(Widget->ContextMenuIndex, -1);

    const ImVec2 At = Rect("tile:2").Center();
    RightPress(*Widget, At);
    EXPECT_EQ(Widget->ContextMenuIndex, 2);
    EXPECT_EQ(Widget->ContextMenuPosition.X, At.x);
    EXPECT_EQ(Widget->ContextMenuPosition.Y, At.y);
    EXPECT_EQ(Actor->ActivePreset, 1) << "a right click selects nothing";
    const Engine::Ui::FRect Menu = Rect("context_menu");
    EXPECT_EQ(Menu.X, At.x);
    EXPECT_EQ(Menu.Width, 280);

    // While it is open the click catcher takes the clicks: another tile's right press opens
    // no second menu, and a left click on a tile only closes it.
    RightPress(*Widget, Rect("tile:0").Center());
    EXPECT_EQ(Widget->ContextMenuIndex, 2);
    ClickItem(*Widget, "tile:0");
    EXPECT_EQ(Widget->ContextMenuIndex, -1);
    EXPECT_EQ(Actor->ActivePreset, 1);
}

// Near the bottom-right corner the menu is pushed inside the window, whole.
TEST_F(SceneGridTest, PaintedMenuStaysInsideTheWindow)
{
    const auto Widget = MakeWidget();
    Paint(*Widget);
    Widget->OpenContextMenu(0, FVector2D(1275, 715));
    Paint(*Widget);
    const Engine::Ui::FRect Menu = Rect("context_menu");
    EXPECT_EQ(Menu.X, 990);
    EXPECT_EQ(Menu.Y, 360);
    EXPECT_LE(Menu.X + Menu.Width, 1280);
    EXPECT_LE(Menu.Y + Menu.Height, 720);
    EXPECT_TRUE(Rect("menu:8").Y + Rect("menu:8").Height <= Menu.Y + Menu.Height) << "the last entry is cut off";
}

// Only the tiles in view are drawn: a library of 500 draws a few rows.
TEST_F(SceneGridTest, OnlyTilesInViewArePainted)
{
    for (int32_t I = 1; I < 500; ++I) {
        AddScenePreset("Escena " + std::to_string(I));
    }
    const auto Widget = MakeWidget();
    Paint(*Widget);
    size_t Tiles = 0;
    for (const auto& [Name, Rect] : Ui.GetItemRects()) {
        Tiles += Name.rfind("tile:", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(Tiles, 3u);
    EXPECT_LT(Tiles, 40u);
    EXPECT_EQ(Ui.GetItemRects().count("tile:499"), 0u);
}

TEST_F(SceneGridTest, MenuEntriesFollowTheKindOfScene)
{
    AddScenePreset("Mi escena");
    const auto Widget = MakeWidget();
    const std::vector<std::string> BuiltIn = {"Activar",
                                              "Resetear escena (valores de fábrica)",
                                              "Quitar Objeto 3D de esta escena",
                                              "Editar una copia en Unreal",
                                              "Duplicar escena (copia editable)",
                                              "Crear nueva escena en Unreal",
                                              "Exportar escena...",
                                              "Eliminar escena (incorporada: se oculta)"};
    const std::vector<std::string> SceneFile = {"Activar",
                                                "Resetear escena (valores de fábrica)",
                                                "Quitar Objeto 3D de esta escena",
                                                "Editar escena en Unreal",
                                                "Duplicar escena (copia editable)",
                                                "Crear nueva escena en Unreal",
                                                "Exportar escena...",
                                                "Mostrar archivo en la carpeta",
                                                "Eliminar escena (a la papelera)"};
    Widget->OpenContextMenu(0, FVector2D(0, 0));
    EXPECT_EQ(Widget->GetContextMenuHeader(), "1  Formas Basicas");
    EXPECT_EQ(MenuLabels(*Widget), BuiltIn);
    Widget->OpenContextMenu(1, FVector2D(0, 0));
    EXPECT_EQ(Widget->GetContextMenuHeader(), "2  Mi escena");
    EXPECT_EQ(MenuLabels(*Widget), SceneFile);

    // English: the entries with a dictionary form change, the others stay Spanish.
    SetEnglish(true);
    const auto English = MakeWidget();
    English->OpenContextMenu(1, FVector2D(0, 0));
    const std::vector<std::string> Labels = MenuLabels(*English);
    ASSERT_EQ(Labels.size(), 9u);
    EXPECT_EQ(Labels[0], "Activate");
    EXPECT_EQ(Labels[4], "Duplicar escena (copia editable)");
    EXPECT_EQ(Labels[6], "Export scene...");
    EXPECT_EQ(Labels[8], "Delete scene (to recycle bin)");
    SetEnglish(false);

    // Without the actor the switching entries take their other form and the file entry hides.
    Actor.reset();
    const std::vector<std::string> Gone = MenuLabels(*Widget);
    ASSERT_EQ(Gone.size(), 8u);
    EXPECT_EQ(Gone[2], "Permitir Objeto 3D en esta escena");
    EXPECT_EQ(Gone[3], "Editar escena en Unreal");
    EXPECT_EQ(Gone[7], "Eliminar escena (incorporada: se oculta)");
    EXPECT_EQ(Widget->GetContextMenuHeader(), "");
}

// ---- The menu's commands on a library in temporary folders ----------------------------------------

class SceneMenuTest : public SceneGridTest {
protected:
    void SetUp() override
    {
        Engine::Paths::SetContentDirOverride(QivTest::MakeTempDir("content"));   // no seed scenes
        Scenes = QivTest::MakeTempDir("scenes");
        Actor->ScenesFolder = Scenes.string();
        Actor->SettingsPath = (QivTest::MakeTempDir("saved") / "VYOLauncher_Settings.json").string();
        for (const char* Name : {"Alfa", "Beta"}) {
            EXPECT_TRUE(Engine::Files::WriteText(Scenes / (std::string(Name) + ".vyoscene"),
                                                 std::string("{\"format\": \"vyoscene\", \"name\": \"") + Name +
                                                     "\", \"elements\": [{\"shape\": \"cube\"}]}"));
        }
        Actor->RefreshSceneList();
        Actor->bPresetsReady = true;
        Widget = MakeWidget();
        Actor->BrowserWidget = Widget;   // so a refresh marks its lists
    }

    void TearDown() override
    {
        Engine::Paths::SetContentDirOverride({});
        SceneGridTest::TearDown();
    }

    int32_t Find(const std::string& Name) const
    {
        for (size_t I = 0; I < Actor->Presets.size(); ++I) {
            if (Actor->Presets[I].Name == Name) {
                return int32_t(I);
            }
        }
        return -1;
    }

    // Opens the menu on preset Index and clicks entry Entry (its place in the full list).
    void ClickEntry(int32_t Index, size_t Entry)
    {
        Widget->OpenContextMenu(Index, FVector2D(0, 0));
        Widget->ClickContextMenuItem(Widget->ContextMenuItems[Entry]);
    }

    static bool IsTrashed(const std::string& Name)
    {
        return fs::exists(Engine::Shell::TrashDir() / "files" / Name);
    }

    fs::path Scenes;
    FScopedScriptedDialogs Dialogs;
    std::shared_ptr<SQivVJBrowser> Widget;
};

TEST_F(SceneMenuTest, EntryClosesTheMenuThenActsOnItsScene)
{
    const int32_t Beta = Find("Beta");
    ASSERT_GE(Beta, 0);
    ClickEntry(Beta, 0);
    EXPECT_EQ(Widget->ContextMenuIndex, -1);
    EXPECT_EQ(Actor->ActivePreset, Beta);

    ClickEntry(Beta, 2);
    Widget->OpenContextMenu(Beta, FVector2D(0, 0));
    EXPECT_EQ(Widget->GetContextMenuItemLabel(Widget->ContextMenuItems[2]), "Permitir Objeto 3D en esta escena");
    Widget->ClickContextMenuItem(Widget->ContextMenuItems[2]);
    Widget->OpenContextMenu(Beta, FVector2D(0, 0));
    EXPECT_EQ(Widget->GetContextMenuItemLabel(Widget->ContextMenuItems[2]), "Quitar Objeto 3D de esta escena");
}

// A reload between opening the menu and clicking it closes the menu, so the click cannot reach
// whatever scene now sits at that index.
TEST_F(SceneMenuTest, ARebuildClosesTheMenuBeforeAClickCanReachAnotherScene)
{
    const int32_t Alfa = Find("Alfa");
    Widget->OpenContextMenu(Alfa, FVector2D(0, 0));
    fs::remove(Scenes / "Alfa.vyoscene");
    Actor->RefreshSceneList();   // Beta moves up to Alfa's place
    Actor->bPresetsReady = true;
    Widget->Tick(0.016f);
    ASSERT_EQ(Widget->ContextMenuIndex, -1);
    Dialogs->YesNoAnswers = {true};
    Widget->ClickContextMenuItem(Widget->ContextMenuItems[8]);
    EXPECT_TRUE(Dialogs->Messages.empty()) << "the delete asked about another scene";
    EXPECT_TRUE(fs::exists(Scenes / "Beta.vyoscene"));
    Paint(*Widget);
    EXPECT_EQ(Ui.GetItemRects().count("context_menu"), 0u);
}

TEST_F(SceneMenuTest, DeleteAsksThenTrashesTheFileAndTheTileGoes)
{
    const int32_t Beta = Find("Beta");
    Dialogs->YesNoAnswers = {false};
    ClickEntry(Beta, 8);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_NE(Dialogs->Messages[0].Text.find("Beta"), std::string::npos) << Dialogs->Messages[0].Text;
    EXPECT_TRUE(fs::exists(Scenes / "Beta.vyoscene")) << "No deletes nothing";

    Dialogs->YesNoAnswers = {true};
    ClickEntry(Beta, 8);
    EXPECT_FALSE(fs::exists(Scenes / "Beta.vyoscene"));
    EXPECT_TRUE(IsTrashed("Beta.vyoscene"));
    Widget->Tick(0.016f);
    for (const FSceneTileModel& Tile : Widget->SceneGrid) {
        EXPECT_EQ(Widget->GetTileLabel(Tile).find("Beta"), std::string::npos) << Widget->GetTileLabel(Tile);
    }
    EXPECT_EQ(Widget->SceneGrid.size(), Actor->Presets.size());
}

TEST_F(SceneMenuTest, DeletingTheBuiltInSceneHidesItUntilRestored)
{
    ASSERT_EQ(Actor->Presets[0].Name, "Formas Basicas");
    const FButtonModel& Restore = Widget->ScenesTabButtons[3];
    EXPECT_FALSE(Widget->IsButtonEnabled(Restore));
    Dialogs->YesNoAnswers = {true};
    ClickEntry(0, 8);
    EXPECT_TRUE(Actor->HiddenScenes.contains("Formas Basicas"));
    Widget->Tick(0.016f);
    EXPECT_EQ(Find("Formas Basicas"), -1);
    EXPECT_EQ(Widget->SceneGrid.size(), 2u);
    EXPECT_TRUE(Widget->IsButtonEnabled(Restore));
    Widget->ClickButton(Restore);
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->SceneGrid.size(), 3u);
    EXPECT_FALSE(Widget->IsButtonEnabled(Restore));
}

// The export entry asks where to write, starting in the data root's "Exports" folder.
TEST_F(SceneMenuTest, ExportAsksWhereAndWritesTheScene)
{
    const int32_t Alfa = Find("Alfa");
    Dialogs->SaveAnswers = {std::nullopt};
    ClickEntry(Alfa, 6);
    ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
    const FSaveFileDialog& Asked = Dialogs->SaveRequests[0];
    EXPECT_EQ(Asked.Title, "Exportar escena");
    ASSERT_EQ(Asked.Filters.size(), 1u);
    EXPECT_EQ(Asked.Filters[0].Label, "Escena (*.vyoscene)");
    EXPECT_EQ(Asked.DefaultName, "Alfa.vyoscene");
    EXPECT_EQ(Asked.StartFolder, fs::path(Actor->GetDataRoot()) / "Exports");
    EXPECT_TRUE(fs::is_directory(Asked.StartFolder));
    EXPECT_FALSE(Actor->ExportSceneToFile(Alfa, {})) << "a cancelled dialog";

    const fs::path Target = QivTest::MakeTempDir("exports") / "Fuera.vyoscene";
    Dialogs->SaveAnswers = {Target};
    EXPECT_TRUE(Actor->ExportSceneToFile(Alfa, {}));
    std::string Written, Original;
    ASSERT_TRUE(Engine::Files::ReadText(Target, Written));
    ASSERT_TRUE(Engine::Files::ReadText(Scenes / "Alfa.vyoscene", Original));
    EXPECT_EQ(Written, Original);
    EXPECT_EQ(Actor->StatusText, "Exportada: " + Target.string());
}

// The thumbnail goes beside the export, as the scene's sidecar.
TEST_F(SceneMenuTest, ExportWritesTheThumbnailBesideTheScene)
{
    REQUIRE_QIV_GPU();
    const int32_t Beta = Find("Beta");
    Actor->CreateThumbnailTargets();
    ASSERT_TRUE(QivTest::FillRenderTarget(Actor->Thumbnails[size_t(Beta)], FLinearColor(1, 0, 0, 1)));
    const fs::path Target = QivTest::MakeTempDir("exports") / "Beta.vyoscene";
    Dialogs->SaveAnswers = {Target};
    ClickEntry(Beta, 6);
    ASSERT_TRUE(fs::exists(Target));
    FImage Picture;
    std::string Error;
    ASSERT_TRUE(QivTest::ReadPngFile(fs::path(Target).replace_extension("png"), Picture, Error)) << Error;
    EXPECT_EQ(Picture.Width, 320);
    EXPECT_EQ(Picture.Height, 180);
    EXPECT_EQ(Picture.Pixels[0], 255);
    EXPECT_EQ(Picture.Pixels[2], 0);

    // While the thumbnail pass has yet to draw it, no blank picture goes along.
    Actor->StartThumbnailRegeneration();
    const fs::path During = QivTest::MakeTempDir("exports") / "Durante.vyoscene";
    Dialogs->SaveAnswers = {During};
    ClickEntry(Beta, 6);
    EXPECT_TRUE(fs::exists(During));
    EXPECT_FALSE(fs::exists(fs::path(During).replace_extension("png")));
}

TEST_F(SceneMenuTest, ShowFileSelectsTheSceneFileInTheFileManager)
{
    FFakePrograms Programs;
    Programs.AddRecorder("dbus-send");
    Programs.Answer("dbus-send", 1, "", 0);
    ClickEntry(Find("Alfa"), 7);
    // Asked off the game thread.
    const std::vector<std::string> Asked = Programs.Call("dbus-send", 1, std::chrono::seconds(30));
    ASSERT_EQ(Asked.size(), 8u);
    EXPECT_EQ(Asked[6], "array:string:" + Engine::Shell::FileUri(Engine::Paths::MakeAbsolute(Scenes / "Alfa.vyoscene")));
}

// A folder the file manager cannot be shown says so on the status line.
TEST_F(SceneMenuTest, ShowingAFileWhoseFolderIsGoneSaysSo)
{
    const int32_t Alfa = Find("Alfa");
    fs::remove_all(Scenes);
    Actor->StatusText.clear();
    ClickEntry(Alfa, 7);
    EXPECT_EQ(Actor->StatusText.rfind("No se encuentra ", 0), 0u) << Actor->StatusText;
}

} // namespace
