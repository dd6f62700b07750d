// The program's scene editor self-tests: a new scene handed to a stand-in Unreal Editor, and the
// report of what the editor link finds.
#include "ProgramRunner.h"

#include "Fakes/FakeUnrealEngine.h"
#include "Fakes/ScopedEnv.h"

#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::ReadFile;

// A machine with a 5.8 engine in the home folder (what the shipped project asks for), no
// display for dialogs, and a data root and a scenes folder whose names need care: a quote, an
// accent and, in the scenes folder, a backslash.
class SceneCreatorEndToEnd : public testing::Test {
protected:
    SceneCreatorEndToEnd()
    {
        fs::create_directories(Documents);
        QivTest::MakeFakeEngine(Home / "Epic Games" / "UE_5.8", 5, 8);
        const fs::path Settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "QIVSceneLoader" / "Saved" / "VYOLauncher_Settings.json";
        FJsonObject Root;
        Root.Set("ScenesFolder", Scenes.string());
        QivTest::WriteFile(Settings, Engine::Json::Write(Root));
    }

    fs::path DataRoot() const { return Documents / "V-YÖ Rudodidu"; }
    fs::path Project() const { return DataRoot() / "Vezoz Ovoveza" / "VYOSceneCreator.uproject"; }
    std::string Editor() const { return QivTest::FakeEditorPath(Home / "Epic Games" / "UE_5.8").string(); }

    const fs::path Home = QivTest::MakeTempDir("home");
    const fs::path Documents = QivTest::MakeTempDir("docs") / "Mis \"documentos\" ñ";
    const fs::path Scenes = QivTest::MakeTempDir("scenes") / "Escenas \"mías\"\\ñ";
    FScopedEnv HomeEnv{"HOME", Home.string()};
    FScopedEnv DocumentsEnv{"XDG_DOCUMENTS_DIR", Documents.string()};
    FScopedEnv Display{"DISPLAY", std::nullopt};
    FScopedEnv Wayland{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_F(SceneCreatorEndToEnd, NewSceneIsHandedToTheEditor)
{
    QivTest::FProgram Program({"-VyoSelfTestOpen"});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForExit(120s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();

    // The request names the new scene exactly.
    const fs::path Scene = Scenes / "Escena nueva.vyoscene";
    ASSERT_TRUE(fs::exists(Scene)) << Program.Output();
    FJsonObject Request;
    std::string Error;
    ASSERT_TRUE(Engine::Json::ParseObject(ReadFile(Project().parent_path() / "Saved" / "VyoRequest.json"), Request, Error))
        << Error;
    ASSERT_EQ(Request.Fields().size(), 2u);
    EXPECT_EQ(Request.Fields()[0].Key, "action");
    EXPECT_EQ(Request.Fields()[0].Value.AsString(), "edit");
    EXPECT_EQ(Request.Fields()[1].Key, "file");
    EXPECT_EQ(Request.Fields()[1].Value.AsString(), Scene.string());

    // One line for the attempt.
    const std::string Log = ReadFile(DataRoot() / "Vezoz Ovoveza" / "VyoAbrir.log");
    const std::regex Line(R"(\[\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}\.\d{2}\] escena=(.*) \| proyecto=(.*) \| unreal=(.*) \| )"
                          R"(instalados=5\.8 \| instalador= \| abierto=([01]) \| error=\n)");
    std::smatch Fields;
    ASSERT_TRUE(std::regex_match(Log, Fields, Line)) << Log;
    EXPECT_EQ(Fields[1].str(), Scene.string());
    EXPECT_EQ(Fields[2].str(), Project().string());
    EXPECT_EQ(Fields[3].str(), Editor());

    // Any Unreal Editor that happens to run on this machine gets the hand-over first, and the
    // self-test ends before it is over; otherwise ours is started with [editor, project].
    if (Fields[4].str() == "1") {
        EXPECT_NE(Program.Output().find("VyoSelfTest abrir: 1  Unreal ya está abierto"), std::string::npos) << Program.Output();
        return;
    }
    EXPECT_NE(Program.Output().find("VyoSelfTest abrir: 1  Abriendo Unreal con el Vezoz Ovoveza"), std::string::npos)
        << Program.Output();
    const fs::path Engine58 = Home / "Epic Games" / "UE_5.8";
    ASSERT_TRUE(QivTest::WaitUntil([&] { return !QivTest::FakeEditorLaunches(Engine58).empty(); }, 60s));
    const std::vector<std::vector<std::string>> Expected = {{Editor(), Project().string()}};
    EXPECT_EQ(QivTest::FakeEditorLaunches(Engine58), Expected);
}

TEST_F(SceneCreatorEndToEnd, CreatorSelfTestReportsWhatTheLinkFinds)
{
    QivTest::FProgram Program({"-VyoSelfTestCreator"});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForExit(120s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
    const std::string Output = Program.Output();
    for (const std::string& Expected : {
             "VyoSelfTest proyecto: " + Project().string() + " \n",
             std::string("VyoSelfTest El Vezoz Ovoveza usa Unreal Engine 5.8  ·  instalados: 5.8\n"),
             "VyoSelfTest editor: " + Editor() + " \n",
             std::string("VyoSelfTest escena 0 'Formas Basicas' protegida=1 archivo=\n"),
             "VyoSelfTest escena nueva: " + (Scenes / "Escena nueva.vyoscene").string() + "\n",
         })
        EXPECT_NE(Output.find(Expected), std::string::npos) << Expected << "\n---\n" << Output;
    EXPECT_TRUE(std::regex_search(Output, std::regex(R"(VyoSelfTest copia de 'Formas Basicas' -> \d+ 'Formas Basicas \(copia\)' protegida=0\n)")))
        << Output;
    EXPECT_TRUE(fs::exists(Scenes / "Formas Basicas (copia).vyoscene"));
    // The report opens nothing.
    EXPECT_FALSE(fs::exists(Project().parent_path() / "Saved" / "VyoRequest.json"));
}

} // namespace
