// The browser in the program's window under Xvfb, played with the mouse and keys through
// xdotool and looked at through screenshots: the header band's colour, the scene in the preview,
// a tab and the Drive button clicked, and a key typed into the search box that does not reach
// the key bindings while the same key elsewhere does. The program says where its items are in
// the file named by QIV_UI_ITEM_RECTS.
#include "ProgramRunner.h"
#include "XDisplay.h"

#include "Fakes/LoopbackUdp.h"
#include "Fakes/PngFile.h"
#include "Fakes/ScopedEnv.h"

#include "Engine/Core/Files.h"
#include "Engine/Json/Json.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::RunTool;

struct FBox {
    int X = 0, Y = 0, W = 0, H = 0;
    int CenterX() const { return X + W / 2; }
    int CenterY() const { return Y + H / 2; }
};

struct FRgb {
    int R = 0, G = 0, B = 0;
};

// A running program with its window on a private X server.
class BrowserWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QivTest::HasTool("Xvfb") || !QivTest::HasTool("xdotool") || !QivTest::HasTool("import")) {
            GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick's import (scripts/packages.txt, scripts/ci-packages.txt)";
        }
        ASSERT_TRUE(Server.Start());
        Display.emplace("DISPLAY", Server.Name);
        Wayland.emplace("WAYLAND_DISPLAY", std::nullopt);
        ItemFile = QivTest::MakeTempDir("items") / "items.txt";
        Items.emplace("QIV_UI_ITEM_RECTS", ItemFile.string());
        Shots = QivTest::MakeTempDir("screenshots");
    }

    // Starts the program and waits until its first scene shows and its items are known.
    void Start(const std::string& Bindings = "{}")
    {
        const fs::path Settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved" / "VYOLauncher_Settings.json";
        ASSERT_TRUE(Engine::Files::WriteText(Settings, "{\n\t\"OscListen\": \"127.0.0.1\",\n\t\"Bindings\": " + Bindings + "\n}\n"));
        const fs::path Thumbs = QivTest::MakeTempDir("thumbs");
        Program.emplace(std::vector<std::string>{"QivOscPort=" + std::to_string(QivTest::FreeLoopbackPort()),
                                                 "VyoDataRoot=\"" + QivTest::MakeTempDir("data").string() + "\"",
                                                 "QivDumpThumbs=\"" + Thumbs.string() + "\""},
                        true);
        ASSERT_TRUE(Program->Started());
        ASSERT_TRUE(Program->WaitForOutput("Miniaturas guardadas en " + Thumbs.string(), 90s)) << Program->Output();
        ASSERT_NE(Program->Output().find("(window)"), std::string::npos) << Program->Output();
        ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "QIVSceneLoader"}, &Window), 0) << Window;
        Window = Engine::Trim(Window.substr(0, Window.find('\n')));
        ASSERT_TRUE(QivTest::WaitUntil([&] { return ReadItems() && ItemsByName.count("drive"); }, 30s)) << ItemFile;
    }

    void TearDown() override
    {
        if (Program) {
            Program->Signal(SIGTERM);
            EXPECT_TRUE(Program->WaitForExit(60s)) << Program->Output();
            EXPECT_EQ(Program->ExitCode, 0) << Program->Output();
        }
    }

    bool ReadItems()
    {
        std::string Text;
        if (!Engine::Files::ReadText(ItemFile, Text)) {
            return false;
        }
        std::istringstream Lines(Text);
        std::string Name;
        FBox Box;
        ItemsByName.clear();
        while (Lines >> Name >> Box.X >> Box.Y >> Box.W >> Box.H) {
            ItemsByName[Name] = Box;
        }
        return !ItemsByName.empty();
    }

    FBox Item(const std::string& Name)
    {
        ReadItems();
        const auto Found = ItemsByName.find(Name);
        EXPECT_NE(Found, ItemsByName.end()) << Name;
        return Found != ItemsByName.end() ? Found->second : FBox{};
    }

    // Coordinates in the window, as the item file gives them.
    void ClickAt(int X, int Y)
    {
        ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", Window, std::to_string(X), std::to_string(Y), "click", "1"}), 0);
    }
    void Click(const std::string& Name) { ClickAt(Item(Name).CenterX(), Item(Name).CenterY()); }

    // The whole screen now; true when it could be taken.
    bool Shoot(FImage& Image, const std::string& Name)
    {
        const fs::path File = Shots / (Name + ".png");
        std::string Error;
        return RunTool({"import", "-window", Window, "PNG32:" + File.string()}) == 0 && QivTest::ReadPngFile(File, Image, Error);
    }

    static FRgb At(const FImage& Image, int X, int Y)
    {
        const uint8_t* P = &Image.Pixels[(size_t(Y) * size_t(Image.Width) + size_t(X)) * 4];
        return {P[0], P[1], P[2]};
    }

    // The colour most pixels of the box have.
    static FRgb MostCommon(const FImage& Image, const FBox& Box)
    {
        std::map<int, int> Counts;
        for (int Y = Box.Y; Y < Box.Y + Box.H; ++Y) {
            for (int X = Box.X; X < Box.X + Box.W; ++X) {
                const FRgb C = At(Image, X, Y);
                ++Counts[(C.R << 16) | (C.G << 8) | C.B];
            }
        }
        const auto Best = std::max_element(Counts.begin(), Counts.end(), [](auto& A, auto& B) { return A.second < B.second; });
        return Best == Counts.end() ? FRgb{} : FRgb{Best->first >> 16, (Best->first >> 8) & 255, Best->first & 255};
    }

    static bool IsOrange(const FRgb& C) { return C.R > 230 && C.G > 140 && C.G < 210 && C.B < 60; }

    // Width of the run of near-white pixels (the label) across the box.
    static int LabelWidth(const FImage& Image, const FBox& Box)
    {
        int Left = Box.X + Box.W, Right = Box.X - 1;
        for (int Y = Box.Y; Y < Box.Y + Box.H; ++Y) {
            for (int X = Box.X; X < Box.X + Box.W; ++X) {
                const FRgb C = At(Image, X, Y);
                if (C.R > 220 && C.G > 220 && C.B > 220) {
                    Left = std::min(Left, X);
                    Right = std::max(Right, X);
                }
            }
        }
        return std::max(Right - Left + 1, 0);
    }

    // How many pixels of the box are light text (labels, typed text, the text cursor).
    static int LightPixels(const FImage& Image, const FBox& Box)
    {
        int Count = 0;
        for (int Y = Box.Y; Y < Box.Y + Box.H; ++Y) {
            for (int X = Box.X; X < Box.X + Box.W; ++X) {
                const FRgb C = At(Image, X, Y);
                Count += C.R > 150 && C.G > 150 && C.B > 150 ? 1 : 0;
            }
        }
        return Count;
    }

    QivTest::FXvfb Server;
    std::optional<FScopedEnv> Display, Wayland, Items;
    fs::path ItemFile, Shots;
    std::optional<QivTest::FProgram> Program;
    std::string Window;
    std::map<std::string, FBox> ItemsByName;
};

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
