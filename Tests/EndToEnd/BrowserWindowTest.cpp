// The browser in the program's window under Xvfb, played with the mouse and keys through
// xdotool and looked at through screenshots: the header band's colour, the scene in the preview,
// a tab and the Drive button clicked, and a key typed into the search box that does not reach
// the key bindings while the same key elsewhere does. The program says where its items are in
// the file named by QIV_UI_ITEM_RECTS.
#include "BrowserWindow.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace QivTest;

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

} // namespace
