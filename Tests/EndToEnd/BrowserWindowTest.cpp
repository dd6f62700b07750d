// The browser in the program's window under Xvfb: the header band's colour, the scene in the
// preview, a tab and the Drive button clicked, and a key typed into the search box that does not
// reach the key bindings while the same key elsewhere does.
#include "BrowserWindow.h"

#include "Engine/Json/Json.h"

namespace {

using namespace std::chrono_literals;
using QivTest::FBox;
using QivTest::FRgb;
using QivTest::RunTool;
namespace fs = std::filesystem;

class BrowserWindowTest : public QivTest::BrowserWindowFixture {};

TEST_F(BrowserWindowTest, ShowsTheSceneAndAnswersTheMouse)
{
    Start();
    FImage Shot;
    ASSERT_TRUE(Shoot(Shot, "start")) << "no screenshot";
    ASSERT_EQ(Shot.Width, 1280);
    ASSERT_EQ(Shot.Height, 720);

    // The header band shows the panel colour (linear 0.03, 0.03, 0.036 on screen).
    const FRgb Panel = MostCommon(Shot, Item("header"));
    EXPECT_NEAR(Panel.R, 48, 3);
    EXPECT_NEAR(Panel.G, 48, 3);
    EXPECT_NEAR(Panel.B, 53, 3);
    const FRgb Background = MostCommon(Shot, Item("grid"));
    EXPECT_NEAR(Background.R, 28, 3) << "the work area shows the background colour";

    // The preview shows the scene over the checker: a good share of it is neither checker colour.
    const FBox Preview = Item("preview");
    ASSERT_GT(Preview.W, 100);
    int Scene = 0;
    for (int Y = Preview.Y; Y < Preview.Y + Preview.H; ++Y) {
        for (int X = Preview.X; X < Preview.X + Preview.W; ++X) {
            const FRgb C = At(Shot, X, Y);
            const bool bChecker = (std::abs(C.R - 46) < 8 && std::abs(C.B - 50) < 8) || (std::abs(C.R - 26) < 8 && std::abs(C.B - 29) < 8);
            Scene += bChecker ? 0 : 1;
        }
    }
    EXPECT_GT(Scene, Preview.W * Preview.H / 20) << "the preview shows only the checker; " << Shots;

    // "Clip" is the second button of the bar and shows page 7: its button turns orange.
    EXPECT_FALSE(IsOrange(MostCommon(Shot, Item("tab:7"))));
    EXPECT_TRUE(IsOrange(MostCommon(Shot, Item("tab:0"))));
    const int DriveLabel = LabelWidth(Shot, Item("drive"));
    Click("tab:7");
    Click("drive");
    FImage After;
    EXPECT_TRUE(QivTest::WaitUntil([&] { return Shoot(After, "clicked") && IsOrange(MostCommon(After, Item("drive"))); }, 30s))
        << Shots;
    EXPECT_TRUE(IsOrange(MostCommon(After, Item("tab:7"))));
    EXPECT_FALSE(IsOrange(MostCommon(After, Item("tab:0"))));
    // "DRIVE  ON" is a good deal wider than "DRIVE".
    EXPECT_GT(LabelWidth(After, Item("drive")), DriveLabel * 14 / 10) << Shots;
}

// The key typed into the search box goes to the box; the same key with the focus elsewhere
// fires its binding (here the Drive switch).
TEST_F(BrowserWindowTest, KeyTypedIntoTheSearchBoxDoesNotReachTheBindings)
{
    Start("{\"key:R\": \"action:toggle:Drive\"}");
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", Window}), 0);
    const FBox Search = Item("search");
    // Where the hint "Buscar escena..." reads, beyond the first letter typed.
    const FBox HintTail{Search.X + 30, Search.Y, 60, Search.H};
    FImage Before;
    ASSERT_TRUE(Shoot(Before, "before"));
    ASSERT_GT(LightPixels(Before, HintTail), 0) << "no hint in the box; " << Shots;

    Click("search");
    ASSERT_EQ(RunTool({"xdotool", "key", "r"}), 0);
    FImage Typed;
    // The hint gives way to the letter once the key has reached the box.
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shoot(Typed, "typed") && LightPixels(Typed, HintTail) == 0; }, 30s)) << Shots;
    EXPECT_FALSE(IsOrange(MostCommon(Typed, Item("drive")))) << "the key in the box fired its binding; " << Shots;

    // A click on the grid area takes the focus back (the box's text cursor goes); the key is then
    // the performer's shortcut.
    const int WithCursor = LightPixels(Typed, Search);
    ClickAt(Item("grid").CenterX(), Item("grid").CenterY());
    FImage Left;
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shoot(Left, "left") && LightPixels(Left, Search) < WithCursor; }, 30s)) << Shots;
    ASSERT_EQ(RunTool({"xdotool", "key", "r"}), 0);
    FImage Fired;
    EXPECT_TRUE(QivTest::WaitUntil([&] { return Shoot(Fired, "fired") && IsOrange(MostCommon(Fired, Item("drive"))); }, 30s))
        << Shots;
}

// ---- Formulas typed in the editor ------------------------------------------------------------

// How many pixels of the box are mostly red (the editor's error line).
int RedPixels(const FImage& Image, const FBox& Box)
{
    int Count = 0;
    for (int Y = Box.Y; Y < Box.Y + Box.H; ++Y) {
        for (int X = Box.X; X < Box.X + Box.W; ++X) {
            const uint8_t* P = &Image.Pixels[(size_t(Y) * size_t(Image.Width) + size_t(X)) * 4];
            Count += P[0] > 160 && P[1] < 140 && P[2] < 140 ? 1 : 0;
        }
    }
    return Count;
}

// Right-click a slider row, "Agregar función...", type a formula and press Return: a broken one
// keeps the editor open with its error in red; a good one is stored, saved and shown under the row.
TEST_F(BrowserWindowTest, FormulaTypedInTheEditorIsStoredAndShown)
{
    Start();
    const fs::path Settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved" / "VYOLauncher_Settings.json";
    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", Window}), 0);
    Click("tab:1");
    ASSERT_TRUE(QivTest::WaitUntil([&] { return ReadItems() && ItemsByName.count("slider:PosX"); }, 30s)) << ItemFile;
    const FBox Row = Item("slider:PosX");
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", Window, std::to_string(Row.CenterX()), std::to_string(Row.CenterY()),
                       "click", "3"}),
              0);
    // An item takes a click once it is on screen (a popup measures itself unseen first).
    const auto Shown = [&](const std::string& Name, const std::string& Shot) {
        FImage Image;
        return ReadItems() && ItemsByName.count(Name) && Item(Name).W > 0 && Shoot(Image, Shot) && LightPixels(Image, Item(Name)) > 0;
    };
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shown("fxmenu:1", "menu"); }, 30s)) << "no function menu; " << Shots;
    Click("fxmenu:1");
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shown("fxeditor:apply", "editor"); }, 30s)) << "no editor; " << Shots;

    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "30", "math.sin("}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    FImage Broken;
    ASSERT_TRUE(QivTest::WaitUntil([&] {
        return ReadItems() && ItemsByName.count("fxeditor:error") && Item("fxeditor:error").W > 0 && Shoot(Broken, "broken") &&
               RedPixels(Broken, Item("fxeditor:error")) > 20;
    }, 30s)) << "no error line; " << Shots;
    EXPECT_TRUE(ItemsByName.count("fxeditor")) << "the editor stays open";

    // Cancelled, and opened again from the menu: the box starts from the stored formula, none yet.
    Click("fxeditor:cancel");
    ASSERT_TRUE(QivTest::WaitUntil([&] { return ReadItems() && !ItemsByName.count("fxeditor"); }, 30s)) << ItemFile;
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", Window, std::to_string(Row.CenterX()), std::to_string(Row.CenterY()),
                       "click", "3"}),
              0);
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shown("fxmenu:1", "menu2"); }, 30s)) << "no function menu; " << Shots;
    Click("fxmenu:1");
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shown("fxeditor:apply", "editor2"); }, 30s)) << "no editor; " << Shots;
    ASSERT_EQ(RunTool({"xdotool", "type", "--delay", "30", "0.25 * 2"}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(QivTest::WaitUntil([&] { return ReadItems() && !ItemsByName.count("fxeditor") && ItemsByName.count("fx:p:PosX"); }, 30s))
        << "the editor did not close with its fx line shown; " << ItemFile;
    FImage Stored;
    EXPECT_TRUE(QivTest::WaitUntil([&] {
        if (!Shoot(Stored, "stored")) {
            return false;
        }
        const FBox Line = Item("fx:p:PosX");
        int Orange = 0;
        for (int Y = Line.Y; Y < Line.Y + Line.H; ++Y) {
            for (int X = Line.X; X < Line.X + Line.W; ++X) {
                Orange += IsOrange(At(Stored, X, Y)) ? 1 : 0;
            }
        }
        return Orange > 20;
    }, 30s)) << "the fx line is not orange; " << Shots;

    Program->Signal(SIGTERM);
    ASSERT_TRUE(Program->WaitForExit(60s)) << Program->Output();
    EXPECT_EQ(Program->ExitCode, 0) << Program->Output();
    Program.reset();
    std::string Text, Error;
    FJsonObject Root;
    ASSERT_TRUE(Engine::Files::ReadText(Settings, Text) && Engine::Json::ParseObject(Text, Root, Error)) << Error;
    const FJsonObject* Functions = Root.TryGetObject("SceneFunctions");
    ASSERT_NE(Functions, nullptr) << Text;
    ASSERT_EQ(Functions->Fields().size(), 1u) << Text;
    const FJsonObject* Scene = Functions->Fields()[0].Value.TryGetObject();
    ASSERT_NE(Scene, nullptr) << Text;
    EXPECT_EQ(Scene->GetString("p:PosX"), "0.25 * 2") << Text;
}

} // namespace
