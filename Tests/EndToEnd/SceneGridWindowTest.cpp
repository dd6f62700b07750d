// The scene grid in the program's window under Xvfb: a tile shows its thumbnail as the dump of
// that thumbnail has it (right way up, colours encoded as the dump's), a left click moves the
// orange frame, a right click near the window's bottom opens the menu inside the window, Escape
// closes it, and deleting a scene through the menu (a scripted zenity says Yes) moves its file
// into the sandbox's trash and removes its tile.
#include "BrowserWindow.h"

#include "Engine/Shell/Trash.h"

#include <cmath>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::FBox;
using QivTest::FRgb;
using QivTest::RunTool;

// The dumped thumbnails by preset index ("001 Name.png" is preset 0).
std::map<int, fs::path> DumpedThumbnails(const fs::path& Folder)
{
    std::map<int, fs::path> Files;
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.size() > 4 && Name.ends_with(".png")) {
            Files[std::atoi(Name.c_str()) - 1] = Entry.path();
        }
    }
    return Files;
}

// The dump sampled bilinearly at (U, V) in its pixels.
FRgb Sample(const FImage& Image, double U, double V)
{
    U = std::clamp(U, 0.0, double(Image.Width - 1));
    V = std::clamp(V, 0.0, double(Image.Height - 1));
    const int X0 = int(U), Y0 = int(V);
    const int X1 = std::min(X0 + 1, Image.Width - 1), Y1 = std::min(Y0 + 1, Image.Height - 1);
    const double Fx = U - X0, Fy = V - Y0;
    double C[3] = {0, 0, 0};
    const std::pair<int, int> Corners[] = {{X0, Y0}, {X1, Y0}, {X0, Y1}, {X1, Y1}};
    const double Weights[] = {(1 - Fx) * (1 - Fy), Fx * (1 - Fy), (1 - Fx) * Fy, Fx * Fy};
    for (int K = 0; K < 4; ++K) {
        const uint8_t* P = &Image.Pixels[(size_t(Corners[K].second) * size_t(Image.Width) + size_t(Corners[K].first)) * 4];
        for (int Channel = 0; Channel < 3; ++Channel) {
            C[Channel] += Weights[K] * P[Channel];
        }
    }
    return {int(std::lround(C[0])), int(std::lround(C[1])), int(std::lround(C[2]))};
}

class SceneGridWindowTest : public QivTest::BrowserWindowFixture {
protected:
    // The tile's frame: the 3-pixel band just above its picture.
    static FBox FrameBand(const FBox& Tile) { return {Tile.X, Tile.Y - 3, Tile.W, 3}; }

    static bool IsTeal(const FRgb& C) { return C.R < 120 && C.G > 200 && C.B > 190; }

    // Mean difference per channel between the screenshot's tile and the dump scaled to it, over
    // the pixels the scene covers in the tile's upper left (clear of the kind tag and the name
    // strip); bFlipped compares with the dump upside down. Count gets how many pixels took part.
    static double TileDifference(const FImage& Shot, const FBox& Tile, const FImage& Dump, bool bFlipped, int& Count)
    {
        const double Scale = double(Dump.Width) / Tile.W;
        double Sum = 0;
        Count = 0;
        for (int Y = 0; Y < Tile.H * 7 / 10; ++Y) {
            for (int X = 0; X < Tile.W * 2 / 3; ++X) {
                const double U = (X + 0.5) * Scale - 0.5;
                const double V = bFlipped ? Dump.Height - 1 - ((Y + 0.5) * Scale - 0.5) : (Y + 0.5) * Scale - 0.5;
                const FRgb Want = Sample(Dump, U, V);
                // The dump is opaque: where the thumbnail is clear it holds black, the tile the checker.
                if (Want.R + Want.G + Want.B < 60) {
                    continue;
                }
                const FRgb Got = At(Shot, Tile.X + X, Tile.Y + Y);
                Sum += std::abs(Got.R - Want.R) + std::abs(Got.G - Want.G) + std::abs(Got.B - Want.B);
                ++Count;
            }
        }
        return Count ? Sum / (3.0 * Count) : 0;
    }

    bool MenuIsOpen()
    {
        ReadItems();
        return ItemsByName.count("context_menu") != 0;
    }
};

TEST_F(SceneGridWindowTest, TilesShowTheirThumbnailsAndAnswerTheMouse)
{
    Start();
    const std::map<int, fs::path> Dumps = DumpedThumbnails(Thumbs);
    ASSERT_GE(Dumps.size(), 3u) << Thumbs;
    FImage Shot;
    ASSERT_TRUE(Shoot(Shot, "grid"));

    // The tile whose scene covers most of its thumbnail is compared.
    int Best = -1, BestCount = 0;
    FImage BestDump;
    for (const auto& [Index, File] : Dumps) {
        FImage Dump;
        std::string Error;
        ASSERT_TRUE(QivTest::ReadPngFile(File, Dump, Error)) << Error;
        int Count = 0;
        TileDifference(Shot, Item("tile:" + std::to_string(Index)), Dump, false, Count);
        if (Count > BestCount) {
            Best = Index;
            BestCount = Count;
            BestDump = std::move(Dump);
        }
    }
    ASSERT_GE(Best, 0);
    const FBox Tile = Item("tile:" + std::to_string(Best));
    EXPECT_EQ(Tile.W, 224);
    EXPECT_EQ(Tile.H, 126);
    ASSERT_GT(BestCount, Tile.W * Tile.H / 4) << "no thumbnail is covered enough to compare; " << Thumbs;
    int Count = 0;
    const double Upright = TileDifference(Shot, Tile, BestDump, false, Count);
    const double Flipped = TileDifference(Shot, Tile, BestDump, true, Count);
    EXPECT_LT(Upright, 12.0) << "tile " << Best << " does not show its thumbnail; " << Shots << " " << Thumbs;
    EXPECT_GT(Flipped, Upright * 2) << "the comparison cannot tell which way up the tile is";

    // The active scene has the orange frame; a left click on another tile moves it there.
    EXPECT_TRUE(IsOrange(MostCommon(Shot, FrameBand(Item("tile:0")))));
    EXPECT_FALSE(IsOrange(MostCommon(Shot, FrameBand(Item("tile:2")))));
    Click("tile:2");
    FImage Clicked;
    EXPECT_TRUE(QivTest::WaitUntil(
        [&] { return Shoot(Clicked, "clicked") && IsOrange(MostCommon(Clicked, FrameBand(Item("tile:2")))); }, 30s))
        << Shots;
    EXPECT_FALSE(IsOrange(MostCommon(Clicked, FrameBand(Item("tile:0")))));

    // A right click near the bottom of the lowest tile: the menu is pushed up into the window,
    // and the tile's frame turns teal while it is open.
    int Lowest = 0;
    for (const auto& [Index, File] : Dumps) {
        if (Item("tile:" + std::to_string(Index)).Y > Item("tile:" + std::to_string(Lowest)).Y) {
            Lowest = Index;
        }
    }
    const FBox Low = Item("tile:" + std::to_string(Lowest));
    ASSERT_GT(Low.Y + Low.H, 360) << "no tile low enough to need clamping";
    ClickAt(Low.X + Low.W - 4, Low.Y + Low.H - 4, 3);
    ASSERT_TRUE(QivTest::WaitUntil([&] { return MenuIsOpen(); }, 30s)) << "no menu";
    const FBox Menu = Item("context_menu");
    EXPECT_EQ(Menu.X, Low.X + Low.W - 4);
    EXPECT_EQ(Menu.Y, 720 - 360);
    EXPECT_LE(Menu.X + Menu.W, 1280);
    EXPECT_LE(Menu.Y + Menu.H, 720);
    FImage Open;
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Shoot(Open, "menu") && IsTeal(MostCommon(Open, FrameBand(Low))); }, 30s))
        << Shots;
    const FRgb MenuColour = MostCommon(Open, Menu);
    EXPECT_NEAR(MenuColour.R, 63, 4) << "the menu's background (linear 0.05) is not on screen; " << Shots;
    EXPECT_NEAR(MenuColour.B, 67, 4);

    ASSERT_EQ(RunTool({"xdotool", "windowfocus", "--sync", Window}), 0);
    ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(QivTest::WaitUntil([&] { return !MenuIsOpen(); }, 30s)) << "Escape left the menu open";
    FImage Closed;
    EXPECT_TRUE(QivTest::WaitUntil([&] { return Shoot(Closed, "closed") && !IsTeal(MostCommon(Closed, FrameBand(Low))); }, 30s))
        << Shots;
}

TEST_F(SceneGridWindowTest, DeletingASceneThroughTheMenuTrashesItsFile)
{
    // zenity that answers Yes to every question.
    const fs::path Tools = QivTest::MakeTempDir("tools");
    ASSERT_TRUE(Engine::Files::WriteText(Tools / "zenity", "#!/bin/sh\nexit 0\n"));
    fs::permissions(Tools / "zenity", fs::perms::owner_all);
    const char* Path = std::getenv("PATH");
    FScopedEnv WithZenity("PATH", Tools.string() + ":" + (Path ? Path : "/usr/bin:/bin"));
    // A scene of the performer's own, found nowhere else.
    const fs::path Scene = DataRoot / "Scenes" / "Zeta Propia.vyoscene";
    ASSERT_TRUE(Engine::Files::WriteText(
        Scene, "{\"format\": \"vyoscene\", \"name\": \"Zeta Propia\", \"elements\": [{\"shape\": \"cube\"}]}"));
    Start();

    int Index = -1;
    for (const auto& [I, File] : DumpedThumbnails(Thumbs)) {
        if (File.filename().string().find("Zeta Propia") != std::string::npos) {
            Index = I;
        }
    }
    ASSERT_GE(Index, 0) << "the scene has no thumbnail; " << Thumbs;
    const auto CountTiles = [&] {
        ReadItems();
        return std::count_if(ItemsByName.begin(), ItemsByName.end(), [](const auto& Entry) { return Entry.first.starts_with("tile:"); });
    };
    const auto TilesBefore = CountTiles();

    const FBox Tile = Item("tile:" + std::to_string(Index));
    ClickAt(Tile.CenterX(), Tile.CenterY(), 3);
    ASSERT_TRUE(QivTest::WaitUntil([&] { return MenuIsOpen() && ItemsByName.count("menu:8"); }, 30s)) << "no menu";
    Click("menu:8");

    // The file went to the sandbox's trash, with a record of where it came from, and its tile went.
    const fs::path Trashed = Engine::Shell::TrashDir() / "files" / Scene.filename();
    ASSERT_TRUE(QivTest::WaitUntil([&] { return fs::exists(Trashed); }, 30s)) << Program->Output();
    EXPECT_FALSE(fs::exists(Scene));
    EXPECT_TRUE(fs::exists(Engine::Shell::TrashDir() / "info" / (Scene.filename().string() + ".trashinfo")));
    EXPECT_TRUE(QivTest::WaitUntil([&] { return CountTiles() == TilesBefore - 1; }, 30s)) << "the tile stayed";
    EXPECT_TRUE(QivTest::WaitUntil(
        [&] { return Program->Output().find("Escena \"Zeta Propia\" enviada a la papelera") != std::string::npos; }, 30s))
        << Program->Output();
}

} // namespace
