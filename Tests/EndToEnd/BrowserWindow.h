// The program's window on a private X server, played with the mouse and keys through xdotool and
// looked at through screenshots; the program says where its items are in the file named by
// QIV_UI_ITEM_RECTS.
#pragma once

#include "ProgramRunner.h"
#include "XDisplay.h"

#include "Fakes/LoopbackUdp.h"
#include "Fakes/PngFile.h"
#include "Fakes/ScopedEnv.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace QivTest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct FBox {
    int X = 0, Y = 0, W = 0, H = 0;
    int CenterX() const { return X + W / 2; }
    int CenterY() const { return Y + H / 2; }
};

struct FRgb {
    int R = 0, G = 0, B = 0;
};

// A running program with its window on a private X server.
class BrowserWindowFixture : public testing::Test {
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
        DataRoot = QivTest::MakeTempDir("data");
    }

    // Starts the program and waits until its first scene shows and its items are known.
    void Start(const std::string& Bindings = "{}")
    {
        const fs::path Settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved" / "VYOLauncher_Settings.json";
        ASSERT_TRUE(Engine::Files::WriteText(Settings, "{\n\t\"OscListen\": \"127.0.0.1\",\n\t\"Bindings\": " + Bindings + "\n}\n"));
        Thumbs = QivTest::MakeTempDir("thumbs");
        Program.emplace(std::vector<std::string>{"QivOscPort=" + std::to_string(QivTest::FreeLoopbackPort()),
                                                 "VyoDataRoot=\"" + DataRoot.string() + "\"",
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

    // Coordinates in the window, as the item file gives them; button 1 left, 3 right.
    void ClickAt(int X, int Y, int Button = 1)
    {
        ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", Window, std::to_string(X), std::to_string(Y), "click",
                           std::to_string(Button)}),
                  0);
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
    fs::path Thumbs, DataRoot;   // the thumbnail dump and the data root (made before Start)
    std::optional<QivTest::FProgram> Program;
    std::string Window;
    std::map<std::string, FBox> ItemsByName;
};

} // namespace QivTest
