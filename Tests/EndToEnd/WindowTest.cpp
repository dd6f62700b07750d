// The program run with a display shows its output picture in its window (under Xvfb).
#include "ProgramRunner.h"
#include "XDisplay.h"

#include "Fakes/PngFile.h"
#include "Fakes/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Share of the picture's pixels that are not black.
double LitShare(const FImage& Image)
{
    size_t Lit = 0;
    const size_t Count = size_t(Image.Width) * size_t(Image.Height);
    for (size_t I = 0; I < Count; ++I) {
        const uint8_t* P = &Image.Pixels[I * 4];
        Lit += std::max({P[0], P[1], P[2]}) > 24 ? 1 : 0;
    }
    return Count ? double(Lit) / double(Count) : 0.0;
}

TEST(EndToEnd, WindowShowsTheOutputPicture)
{
    if (!QivTest::HasTool("Xvfb") || !QivTest::HasTool("xdotool") || !QivTest::HasTool("import")) {
        GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick's import (scripts/packages.txt, scripts/ci-packages.txt)";
    }
    QivTest::FXvfb Server;
    ASSERT_TRUE(Server.Start());
    const FScopedEnv Display("DISPLAY", Server.Name);
    const FScopedEnv Wayland("WAYLAND_DISPLAY", std::nullopt);

    const fs::path Thumbs = QivTest::MakeTempDir("thumbs");
    QivTest::FProgram Program({"QivDumpThumbs=\"" + Thumbs.string() + "\""}, true);
    ASSERT_TRUE(Program.Started());
    // The first scene is on screen once the thumbnail pass is over.
    ASSERT_TRUE(Program.WaitForOutput("Miniaturas guardadas en " + Thumbs.string(), 240s)) << Program.Output();
    ASSERT_NE(Program.Output().find("(window)"), std::string::npos) << Program.Output();
    std::string Window;
    ASSERT_EQ(QivTest::RunTool({"xdotool", "search", "--sync", "--name", "QIVSceneLoader"}, &Window), 0) << Window;
    Window = Engine::Trim(Window.substr(0, Window.find('\n')));

    const fs::path Shot = QivTest::MakeTempDir("screenshot") / "window.png";
    FImage Image;
    double Lit = 0.0;
    // A few tries: the window may still be mapping when the pass ends.
    for (int Try = 0; Try < 10 && Lit < 0.02; ++Try) {
        std::string Output, Error;
        ASSERT_EQ(QivTest::RunTool({"import", "-window", Window, "PNG32:" + Shot.string()}, &Output), 0) << Output;
        ASSERT_TRUE(QivTest::ReadPngFile(Shot, Image, Error)) << Error;
        Lit = LitShare(Image);
        if (Lit < 0.02) {
            std::this_thread::sleep_for(500ms);
        }
    }
    EXPECT_EQ(Image.Width, 1280);
    EXPECT_EQ(Image.Height, 720);
    EXPECT_GE(Lit, 0.02) << "the window is black; screenshot in " << Shot;

    Program.Signal(SIGTERM);
    ASSERT_TRUE(Program.WaitForExit(30s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
}

} // namespace
