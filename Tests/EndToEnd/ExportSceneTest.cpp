// The program's scene export switch, and the settings it writes when a run ends.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using QivTest::ReadFile;

using QivTest::SettingsFile;

// The export writes the scene and the run ends by itself: the built-in scene and a shipped one.
TEST(EndToEnd, ExportSceneWritesTheFileAndExits)
{
    const fs::path Seed = QivTest::SourceDir() / "Content/NonAssets/SeedScenes/Orvane Columnas.vyoscene";
    const struct {
        std::string Scene;
        std::string Expected;   // a fragment of the written file
    } Cases[] = {
        {"Formas Basicas", "\"Formas Basicas\""},
        {"Orvane Columnas", ReadFile(Seed)},
    };
    for (const auto& C : Cases) {
        const fs::path Out = QivTest::MakeTempDir("export") / "scene.vyoscene";
        QivTest::FProgram Program({"VyoExportScene=" + C.Scene + "|" + Out.string()});
        ASSERT_TRUE(Program.Started());
        ASSERT_TRUE(Program.WaitForExit(60s)) << Program.Output();
        EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
        EXPECT_NE(Program.Output().find("VyoExportScene " + C.Scene + " -> " + Out.string() + ": OK"), std::string::npos)
            << Program.Output();
        ASSERT_FALSE(C.Expected.empty());
        EXPECT_NE(ReadFile(Out).find(C.Expected), std::string::npos) << C.Scene;
    }
}

// Unquoted, the value ends at the blank: nothing is exported and the run goes on until stopped;
// the stop writes the settings.
TEST(EndToEnd, ExportWithoutBarKeepsRunningAndTheEndSavesSettings)
{
    std::error_code Error;
    fs::remove(SettingsFile(), Error);
    const fs::path Out = QivTest::MakeTempDir("export") / "scene.vyoscene";
    QivTest::FProgram Program({"VyoExportScene=Formas", "Basicas|" + Out.string()});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForOutput("Command line:", 30s)) << Program.Output();
    EXPECT_FALSE(Program.WaitForExit(1500ms)) << Program.Output();
    Program.Signal(SIGTERM);
    ASSERT_TRUE(Program.WaitForExit(30s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
    EXPECT_FALSE(fs::exists(Out));
    EXPECT_EQ(Program.Output().find("VyoExportScene Formas"), std::string::npos) << Program.Output();
    EXPECT_NE(ReadFile(SettingsFile()).find("\"OscPort\""), std::string::npos);
}

} // namespace
