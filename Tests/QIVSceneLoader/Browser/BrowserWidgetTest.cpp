// The browser widget as a whole: its construction switches, Escape, the context menu's placement,
// its per-frame update, the settings panel's boxes, real frames (a slider drag, a combo that
// refills itself as it opens, a tab click), and its life in the actor (created, marked, rebuilt
// after a language switch).
#include "BrowserFixture.h"
#include "Sandbox.h"

#include "Fakes/ScopedEnv.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Input/Input.h"
#include "Engine/Scene/Actor.h"

#include <filesystem>

namespace {

using QivTest::BrowserTest;

FKeyEvent Key(const char* Name)
{
    FKeyEvent Event;
    Event.Key = FKey(Name);
    return Event;
}

TEST_F(BrowserTest, TabSwitchChoosesThePageClampedIntoTheNine)
{
    const struct {
        const char* Switches;
        int32_t Page;
    } Cases[] = {
        {"", 0},
        {"QivTab=1", 1},       // Transform, although its button is the fourth of the bar
        {"QivTab=7", 7},
        {"QivTab=12", 8},
        {"QivTab=-3", 0},
        {"QivTab=abc", 0},
    };
    for (const auto& C : Cases) {
        const auto Widget = MakeWidget(C.Switches);
        EXPECT_EQ(Widget->GetShownPage(), C.Page) << C.Switches;
        EXPECT_EQ(Widget->CurrentTab, C.Page) << C.Switches;
    }
}

TEST_F(BrowserTest, ClickingATabShowsItsPageWhateverItsPlaceInTheBar)
{
    const auto Widget = MakeWidget();
    ASSERT_EQ(Widget->TabButtons.size(), 9u);
    EXPECT_EQ(Widget->TabButtons[1].Label, "Clip");
    EXPECT_EQ(Widget->TabButtons[1].TabIndex, 7);
    Paint(*Widget);
    ClickItem(*Widget, "tab:7");
    EXPECT_EQ(Widget->GetShownPage(), 7);
    EXPECT_EQ(Widget->GetTabColor(7), QivPalette::Accent);
    EXPECT_EQ(Widget->GetTabColor(0), QivPalette::Idle);
}

TEST_F(BrowserTest, EscapeClosesTheMenuThenTheSettingsThenIsLeftAlone)
{
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    Widget->OpenSettings();
    Widget->OpenContextMenu(0, FVector2D(10, 10));
    EXPECT_FALSE(Widget->OnKeyDown(Key("A")));
    EXPECT_TRUE(Widget->OnKeyDown(Key("Escape")));
    EXPECT_EQ(Widget->ContextMenuIndex, -1);
    EXPECT_TRUE(Widget->bSettingsOpen);
    EXPECT_TRUE(Widget->OnKeyDown(Key("Escape")));
    EXPECT_FALSE(Widget->bSettingsOpen);
    EXPECT_FALSE(Widget->OnKeyDown(Key("Escape")));
}

TEST_F(BrowserTest, OpeningSettingsClosesTheMenuAndQivOpenSettingsOpensThem)
{
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    EXPECT_FALSE(Widget->bSettingsOpen);
    Widget->OpenContextMenu(0, FVector2D(10, 10));
    Widget->OpenSettings();
    EXPECT_TRUE(Widget->bSettingsOpen);
    EXPECT_EQ(Widget->ContextMenuIndex, -1);
    EXPECT_TRUE(MakeWidget("-QivOpenSettings")->bSettingsOpen);
}

// The menu's corner is clamped with margins of 290 and 360 inside the widget as last painted.
TEST_F(BrowserTest, ContextMenuIsClampedIntoTheWidget)
{
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    const struct {
        ImVec2 WidgetSize;
        FVector2D Click;
        FVector2D Placed;
    } Cases[] = {
        {{1280, 720}, {1270, 710}, {990, 360}},
        {{1280, 720}, {100, 50}, {100, 50}},
        {{1280, 720}, {-40, -5}, {0, 0}},
        {{200, 720}, {150, 50}, {0, 50}},
        {{1280, 300}, {600, 250}, {600, 0}},
    };
    for (const auto& C : Cases) {
        Paint(*Widget, C.WidgetSize);
        Widget->OpenContextMenu(0, C.Click);
        EXPECT_EQ(Widget->ContextMenuPosition.X, C.Placed.X) << C.Click.X << "," << C.Click.Y;
        EXPECT_EQ(Widget->ContextMenuPosition.Y, C.Placed.Y) << C.Click.X << "," << C.Click.Y;
        EXPECT_EQ(Widget->ContextMenuIndex, 0);
    }
}

// While the menu is open a click anywhere outside it closes it and reaches nothing under it.
TEST_F(BrowserTest, ClickOutsideTheOpenMenuOnlyClosesIt)
{
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    Paint(*Widget);
    Widget->OpenContextMenu(0, FVector2D(100, 100));
    Paint(*Widget);
    ClickItem(*Widget, "tab:7");
    EXPECT_EQ(Widget->ContextMenuIndex, -1);
    EXPECT_EQ(Widget->GetShownPage(), 0) << "the click went through to the tab";
}

// Any rebuild closes the menu, even when its index is still in the list: after a refresh that
// index may name another scene, and a click would act on that one.
TEST_F(BrowserTest, MarkedScenesCloseAnOpenMenuAtTheNextTick)
{
    Actor->ResetPresets();
    AddScenePreset("Uno");
    AddScenePreset("Dos");
    const auto Widget = MakeWidget();
    Widget->OpenContextMenu(2, FVector2D(0, 0));
    Actor->Presets.pop_back();
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->ContextMenuIndex, 2) << "nothing was marked";
    Widget->MarkScenesDirty();
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->ContextMenuIndex, -1);
    EXPECT_FALSE(Widget->bScenesDirty);

    Widget->OpenContextMenu(1, FVector2D(0, 0));
    Widget->MarkScenesDirty();
    Widget->Tick(0.016f);
    EXPECT_EQ(Widget->ContextMenuIndex, -1) << "its index may now name another scene";
}

// The boxes show what the actor holds, never its dictionary form: in English a filter "Escena"
// would otherwise show, and be committed, as "Scene".
TEST_F(BrowserTest, SettingsBoxesShowTheValuesAsTheyAre)
{
    SetEnglish(true);
    Actor->AddressFilter = "Escena";
    Actor->OscListenAddress = "Ajustes";
    Actor->SpoutOutName = "Escenas";
    Actor->ResolumeHost = "Cancelar";
    Actor->CreatorEditorExe = "Forma";
    Actor->CreatorProject = "Rain";
    Actor->OscPort = 7002;
    Actor->ResolumePort = 8081;
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(1080, 1920);
    const auto Widget = MakeWidget();
    Widget->OpenSettings();
    const std::pair<const std::string&, const char*> Boxes[] = {
        {Widget->OscFilterBox, "Escena"},   {Widget->OscListenBox, "Ajustes"},    {Widget->SpoutNameBox, "Escenas"},
        {Widget->ResolumeHostBox, "Cancelar"}, {Widget->CreatorExeBox, "Forma"}, {Widget->CreatorProjectBox, "Rain"},
        {Widget->OscPortBox, "7002"},       {Widget->ResolumePortBox, "8081"},    {Widget->OutputWidthBox, "1080"},
        {Widget->OutputHeightBox, "1920"},
    };
    for (const auto& [Box, Expected] : Boxes) {
        EXPECT_EQ(Box, Expected);
    }
    Actor->CreatorProject.clear();
    Widget->OpenSettings();
    EXPECT_EQ(Widget->CreatorProjectBox, Actor->GetDefaultCreatorProjectPath()) << "an empty project shows the default one";
}

TEST_F(BrowserTest, DeviceListsStartWithTheirFixedEntries)
{
    const auto Widget = MakeWidget();
    Widget->OpenSettings();
    ASSERT_FALSE(Widget->MidiDeviceOptions.empty());
    EXPECT_EQ(Widget->MidiDeviceOptions[0], "(ninguno)");
    ASSERT_FALSE(Widget->AudioInputOptions.empty());
    EXPECT_EQ(Widget->AudioInputOptions[0], "Entrada por defecto de Windows");
    EXPECT_EQ(Widget->OutputSizeOptions.size(), 8u);
    EXPECT_EQ(Widget->FpsOptions, (FQivOptionList{"30", "60", "120", "Sin límite"}));
    EXPECT_EQ(Widget->LayoutOptions, (FQivOptionList{"Jaula", "Túnel", "Grilla", "Anillo", "Órbita"}));
}

// A drag moves the member under the slider and nothing else: the settings file stays as it was.
TEST_F(BrowserTest, SliderDragMovesTheParameterAndWritesNoSettings)
{
    const std::filesystem::path Settings = QivTest::MakeTempDir("drag") / "VYOLauncher_Settings.json";
    ASSERT_TRUE(Engine::Files::WriteText(Settings, "as it was"));
    Actor->SettingsPath = Settings.string();
    const auto Widget = MakeWidget("QivTab=1");
    Paint(*Widget);
    const Engine::Ui::FRect Slider = Rect("slider:PosX");
    const ImVec2 Middle = Slider.Center();
    Paint(*Widget, {1280, 720}, Middle);
    Paint(*Widget, {1280, 720}, Middle, true);
    Paint(*Widget, {1280, 720}, ImVec2(Slider.X + Slider.Width * 0.75f, Middle.y), true);
    EXPECT_NEAR(Actor->PosX, 0.75f, 0.03f);
    Paint(*Widget, {1280, 720}, ImVec2(Slider.X + Slider.Width + 200, Middle.y), true);
    EXPECT_FLOAT_EQ(Actor->PosX, 1.f) << "dragged past its end";
    Paint(*Widget, {1280, 720}, ImVec2(Slider.X + Slider.Width + 200, Middle.y));
    std::string Text;
    ASSERT_TRUE(Engine::Files::ReadText(Settings, Text));
    EXPECT_EQ(Text, "as it was");
    EXPECT_FLOAT_EQ(Actor->PosY, 0.5f);
}

// The pack combo gathers the pack names as it opens, in that same opening.
TEST_F(BrowserTest, PackComboIsFilledAsItOpens)
{
    Actor->ResetPresets();
    Actor->Presets[0].Pack = "Veltra Pack 1";
    Actor->Presets[size_t(AddScenePreset("B"))].Pack = "veltra pack 1";
    Actor->Presets[size_t(AddScenePreset("C"))].Pack = "";
    const auto Widget = MakeWidget();
    EXPECT_TRUE(Widget->PackOptions.empty()) << "filled only when it first opens";
    Paint(*Widget);
    ClickItem(*Widget, "pack");
    EXPECT_EQ(Widget->PackOptions, (FQivOptionList{"Todos los packs", "Veltra Pack 1", ""}));
    EXPECT_EQ(Ui.GetItemRects().count("##pack#2"), 1u) << "the empty pack is listed in the opening that found it";

    Paint(*Widget);   // the list settles where it shows
    ClickItem(*Widget, "##pack#1");
    EXPECT_EQ(Widget->PackFilter, "Veltra Pack 1");
    Widget->PickComboEntry(Widget->PackCombo, 2);
    EXPECT_EQ(Widget->PackFilter, "") << "the empty entry clears the filter like the first";
    Widget->PickComboEntry(Widget->PackCombo, 1);
    Widget->PickComboEntry(Widget->PackCombo, 0);
    EXPECT_EQ(Widget->PackFilter, "");
    EXPECT_EQ(Widget->GetPackFilterText(), "Todos los packs");
}

TEST_F(BrowserTest, TheFourLayersAreOnlyPaintedWhileTheyAreOpen)
{
    Actor->ResetPresets();
    const auto Widget = MakeWidget();
    Paint(*Widget);
    EXPECT_EQ(Ui.GetItemRects().count("settings_panel"), 0u);
    Widget->OpenSettings();
    Paint(*Widget);
    const Engine::Ui::FRect Panel = Rect("settings_panel");
    EXPECT_FLOAT_EQ(Panel.Width, 820);
    EXPECT_FLOAT_EQ(Panel.X, (1280 - 820) / 2);
    // The dim layer covers the main window: a click on a tab does not reach it.
    ClickItem(*Widget, "tab:7");
    EXPECT_EQ(Widget->GetShownPage(), 0);
    ClickItem(*Widget, "close_settings");
    EXPECT_FALSE(Widget->bSettingsOpen);
}

// ---- The widget in the actor ---------------------------------------------------------------------

class BrowserInActorTest : public testing::Test {
protected:
    BrowserInActorTest() : Config("XDG_CONFIG_HOME", QivTest::MakeTempDir("config").string())
    {
        Engine::Ui::Startup(nullptr, nullptr);   // offscreen: widgets exist and tick, nothing is drawn
        auto Made = std::make_unique<ARezIvirActor>();
        ApplyStartupMap(*Made);
        Made->OscListenAddress = "127.0.0.1";
        Made->OscPort = 0;
        Actor = static_cast<ARezIvirActor*>(World.AddActor(std::move(Made)));
        Actor->BeginPlay();
    }

    ~BrowserInActorTest() override
    {
        World.DestroyActor(Actor, EEndPlayReason::Quit);
        Engine::Ui::Shutdown();
        SetEnglish(false);
    }

    FScopedEnv Config;
    UWorld World{EWorldType::Game};
    ARezIvirActor* Actor = nullptr;
};

TEST_F(BrowserInActorTest, StartCreatesTheWidgetAndEndRemovesIt)
{
    ASSERT_TRUE(Actor->BrowserWidget);
    const std::weak_ptr<SQivVJBrowser> Widget = Actor->BrowserWidget;
    Actor->CreateBrowserUi();
    EXPECT_EQ(Actor->BrowserWidget, Widget.lock()) << "a second widget";
    Actor->DestroyBrowserUi();
    EXPECT_FALSE(Actor->BrowserWidget);
    EXPECT_TRUE(Widget.expired()) << "the viewport still holds it";
}

TEST_F(BrowserInActorTest, RefreshingTheSceneListMarksTheWidget)
{
    ASSERT_TRUE(Actor->BrowserWidget);
    Actor->Tick(0.02f);
    EXPECT_FALSE(Actor->BrowserWidget->bScenesDirty);
    Actor->RefreshSceneList();
    EXPECT_TRUE(Actor->BrowserWidget->bScenesDirty);
    Engine::Ui::RunFrame(0.02f);
    EXPECT_FALSE(Actor->BrowserWidget->bScenesDirty);
}

// The next frame after a language switch builds a new widget in the new language, which starts
// anew (page, filters, open panels); later frames build nothing more.
TEST_F(BrowserInActorTest, LanguageSwitchRebuildsTheWidgetInEnglishFromTheFirstPage)
{
    ASSERT_TRUE(Actor->BrowserWidget);
    const std::weak_ptr<SQivVJBrowser> Old = Actor->BrowserWidget;
    Actor->BrowserWidget->ClickTab(3);
    Actor->BrowserWidget->OnSearchChanged("Tunel");
    Actor->BrowserWidget->OpenSettings();
    std::vector<ETickStep> Journal;
    Actor->TickJournal = &Journal;

    Actor->SwitchLanguage(true);
    EXPECT_EQ(Actor->BrowserWidget, Old.lock()) << "rebuilt inside the switch, not at the next frame";
    Actor->Tick(0.02f);
    Actor->TickJournal = nullptr;
    EXPECT_NE(std::find(Journal.begin(), Journal.end(), ETickStep::RebuildBrowser), Journal.end());
    EXPECT_FALSE(Actor->bUiRebuildPending);
    ASSERT_TRUE(Actor->BrowserWidget);
    EXPECT_TRUE(Old.expired());
    const SQivVJBrowser& New = *Actor->BrowserWidget;
    EXPECT_EQ(New.GetShownPage(), 0);
    EXPECT_TRUE(New.SearchText.empty());
    EXPECT_FALSE(New.bSettingsOpen);
    std::vector<std::string> Tabs;
    for (const FTabButtonModel& Tab : New.TabButtons) {
        Tabs.push_back(Tab.Label);
    }
    EXPECT_EQ(Tabs, (std::vector<std::string>{"Scene", "Clip", "3D Object", "Transform", "Motion", "Rain", "Audio",
                                              "Mapping", "Scenes"}));
    EXPECT_EQ(New.HeaderButtons[0].Label, "Import scenes");

    Journal.clear();
    Actor->TickJournal = &Journal;
    const std::weak_ptr<SQivVJBrowser> Built = Actor->BrowserWidget;
    Actor->Tick(0.02f);
    Actor->TickJournal = nullptr;
    EXPECT_EQ(Actor->BrowserWidget, Built.lock());
    EXPECT_EQ(std::find(Journal.begin(), Journal.end(), ETickStep::RebuildBrowser), Journal.end());
}

} // namespace
