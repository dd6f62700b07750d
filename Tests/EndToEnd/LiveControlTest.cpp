// Live control of the running program: OSC datagrams over loopback on the QivOscPort= port, a
// grab of the received input into the QivGrabDir= folder, an address learned in learn mode and
// kept across a restart, and a key pressed in the program's window (under Xvfb).
#include "ProgramRunner.h"
#include "XDisplay.h"

#include "Fakes/LoopbackUdp.h"
#include "Fakes/OscPacketBuilder.h"
#include "Fakes/PngFile.h"
#include "Fakes/ScopedEnv.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using QivTest::FOscMessageBuilder;
using QivTest::FXvfb;
using QivTest::HasTool;
using QivTest::RunTool;

using QivTest::SettingsFile;

// A settings file that keeps the listener on loopback (the program's default is every interface).
void WriteSettings(uint16_t OscPort, const std::string& Bindings = "{}")
{
    ASSERT_NE(OscPort, 0);
    const std::string Text = Engine::Format(
        "{\n\t\"OscPort\": %d,\n\t\"OscListen\": \"127.0.0.1\",\n\t\"Bindings\": %s\n}\n", OscPort, Bindings.c_str());
    ASSERT_TRUE(Engine::Files::WriteText(SettingsFile(), Text));
}

std::string Listening(uint16_t Port)
{
    return Engine::Format("OSC escuchando en 127.0.0.1:%d", Port);
}

// Repeats an input until the program shows its effect: the first one may arrive while the
// program is still starting. Bounded.
bool RepeatUntil(const std::function<void()>& Input, const std::function<bool()>& Done, std::chrono::seconds Limit = 30s)
{
    const auto End = QivTest::DeadlineIn(Limit);
    while (std::chrono::steady_clock::now() < End) {
        Input();
        if (QivTest::WaitUntil(Done, 500ms)) {
            return true;
        }
    }
    return false;
}

// A scene file of its own name (a copy of a shipped scene under another name).
void WriteNewScene(const fs::path& Folder, const std::string& Name)
{
    std::string Text;
    ASSERT_TRUE(Engine::Files::ReadText(QivTest::SourceDir() / "Content/NonAssets/SeedScenes/Orvane Columnas.vyoscene", Text));
    const std::string Old = "\"name\": \"Orvane Columnas\"";
    const size_t At = Text.find(Old);
    ASSERT_NE(At, std::string::npos);
    Text.replace(At, Old.size(), "\"name\": \"" + Name + "\"");
    ASSERT_TRUE(Engine::Files::WriteText(Folder / (Name + ".vyoscene"), Text));
}

void StopProgram(QivTest::FProgram& Program)
{
    Program.Signal(SIGTERM);
    ASSERT_TRUE(Program.WaitForExit(30s)) << Program.Output();
    EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
}

// The settings file as a JSON object (empty when it cannot be read).
FJsonObject StoredSettings()
{
    std::string Text, Error;
    FJsonObject Root;
    if (!Engine::Files::ReadText(SettingsFile(), Text) || !Engine::Json::ParseObject(Text, Root, Error)) {
        return {};
    }
    return Root;
}

// The 3D-object state the settings file stores for a scene, or none.
std::optional<FJsonObject> StoredObjectState(const std::string& Scene)
{
    const FJsonObject Root = StoredSettings();
    const FJsonObject* States = Root.TryGetObject("SceneObjectState");
    const FJsonObject* State = States ? States->TryGetObject(Scene) : nullptr;
    return State ? std::optional<FJsonObject>(*State) : std::nullopt;
}

// The bindings of the settings file (empty when it cannot be read).
Engine::TCaseMap<std::string> StoredBindings()
{
    Engine::TCaseMap<std::string> Out;
    const FJsonObject Root = StoredSettings();
    if (const FJsonObject* Bindings = Root.TryGetObject("Bindings")) {
        for (const FJsonField& Field : Bindings->Fields()) {
            Out[Field.Key] = Field.Value.AsString();
        }
    }
    return Out;
}

// The grab address is served before the address filter; the value 12.6 is frame 13. The input
// picture received nothing, so the file is the input target's size, and opaque.
TEST(EndToEnd, GrabDatagramWritesTheInputPictureAsNumberedPng)
{
    const uint16_t SettingsPort = QivTest::FreeLoopbackPort();
    const uint16_t SwitchPort = QivTest::FreeLoopbackPort();
    WriteSettings(SettingsPort);
    const fs::path Folder = QivTest::MakeTempDir("grabs") / "made by the grab";
    QivTest::FProgram Program({Engine::Format("QivOscPort=%d", SwitchPort), "QivGrabDir=\"" + Folder.string() + "\""});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForOutput(Listening(SwitchPort), 60s)) << Program.Output();

    QivTest::FLoopbackSender Sender;
    const fs::path File = Folder / "grab_00013.png";
    ASSERT_TRUE(RepeatUntil([&] { Sender.Send(FOscMessageBuilder("/qiv/grab").Float(12.6f).Bytes(), SwitchPort); },
                            [&] { return fs::exists(File); }))
        << Program.Output();
    EXPECT_TRUE(Program.WaitForOutput("GRAB " + File.string(), 10s)) << Program.Output();

    FImage Image;
    std::string Error;
    ASSERT_TRUE(QivTest::ReadPngFile(File, Image, Error)) << Error;
    EXPECT_EQ(Image.Width, 1920);
    EXPECT_EQ(Image.Height, 1080);
    size_t Translucent = 0;
    for (size_t I = 3; I < Image.Pixels.size(); I += 4) {
        Translucent += Image.Pixels[I] != 255;
    }
    EXPECT_EQ(Translucent, 0u);
    // A slow program may still be writing a grab of a repeated datagram: the folder is looked
    // at once it has ended, and then holds the one file and no temporary.
    StopProgram(Program);
    std::vector<fs::path> Names;
    for (const auto& Entry : fs::directory_iterator(Folder)) {
        Names.push_back(Entry.path().filename());
    }
    EXPECT_EQ(Names, std::vector<fs::path>{"grab_00013.png"});
}

// A datagram naming a parameter moves it. What shows outside: the run stores the 3D-object
// parameters of the active scene in the settings file when it ends. The first scene is active
// once the start-up thumbnail pass is over (the thumbnail dump says when); the grab that follows
// in the same bundle says when the messages before it were applied.
TEST(EndToEnd, DatagramNamingAParameterMovesIt)
{
    const uint16_t Port = QivTest::FreeLoopbackPort();
    WriteSettings(Port);
    const fs::path Thumbs = QivTest::MakeTempDir("thumbs");
    const fs::path Grabs = QivTest::MakeTempDir("grabs");
    QivTest::FProgram Program({Engine::Format("QivOscPort=%d", Port), "QivDumpThumbs=\"" + Thumbs.string() + "\"",
                               "QivGrabDir=\"" + Grabs.string() + "\""});
    ASSERT_TRUE(Program.Started());
    ASSERT_TRUE(Program.WaitForOutput("Miniaturas guardadas en " + Thumbs.string(), 240s)) << Program.Output();

    QivTest::FLoopbackSender Sender;
    const QivTest::FOscBytes Bundle = QivTest::OscBundle({
        FOscMessageBuilder("/zozuvade/objposx").Float(0.8f).Bytes(),
        FOscMessageBuilder("/zozuvade/ObjSize").Float(0.6f).Bytes(),
        FOscMessageBuilder("/other/objposy").Float(0.9f).Bytes(),   // not for us: the address filter
        FOscMessageBuilder("/qiv/grab").Float(1.f).Bytes(),
    });
    ASSERT_TRUE(RepeatUntil([&] { Sender.Send(Bundle, Port); }, [&] { return fs::exists(Grabs / "grab_00001.png"); }))
        << Program.Output();
    StopProgram(Program);

    const auto State = StoredObjectState("Formas Basicas");
    ASSERT_TRUE(State) << Engine::Json::Write(StoredSettings(), EJsonLayout::Pretty);
    EXPECT_NEAR(State->GetNumber("ObjPosX"), 0.8, 1e-6);
    EXPECT_NEAR(State->GetNumber("ObjSize"), 0.6, 1e-6);
    EXPECT_NEAR(State->GetNumber("ObjPosY"), 0.5, 1e-6) << "the filtered message changed nothing";
}

// Learn mode binds the next OSC address to the learn target and saves the settings; the next
// run reads that binding and the address runs its target. Learning starts from the browser's
// MAP button, so this run learns on the actor itself, fed by a real datagram; the restart is the
// real program. The target reloads the scene folders, which shows from outside: a scene added
// while the program runs is imported.
TEST(EndToEnd, AddressLearnedInLearnModeWorksAfterARestart)
{
    const uint16_t LearnPort = QivTest::FreeLoopbackPort();
    const std::string Address = "/zozuvade/recargar";
    {
        ARezIvirActor Actor;
        Actor.SettingsPath = SettingsFile().string();
        Actor.OscListenAddress = "127.0.0.1";
        ASSERT_TRUE(Actor.RestartOscListener(LearnPort));
        Actor.StartLearn("action:reload_scenes");
        QivTest::FLoopbackSender Sender;
        ASSERT_TRUE(Sender.Send(FOscMessageBuilder(Address).Float(1.f).Bytes(), LearnPort));
        ASSERT_TRUE(QivTest::WaitUntil([&] { return Actor.OscQueue.ApproxSize() == 1; }));
        Actor.ProcessOscQueue();
        EXPECT_TRUE(Actor.LearnTarget.empty());
        Actor.StopOscReceiver();
    }
    EXPECT_EQ(StoredBindings(), (Engine::TCaseMap<std::string>{{"osc:" + Address, "action:reload_scenes"}}));

    const uint16_t Port = QivTest::FreeLoopbackPort();
    const fs::path DataRoot = QivTest::MakeTempDir("data");
    QivTest::FProgram Program({Engine::Format("QivOscPort=%d", Port), "VyoDataRoot=\"" + DataRoot.string() + "\""});
    ASSERT_TRUE(Program.Started());
    // The scan comes before the listener opens.
    ASSERT_TRUE(Program.WaitForOutput(Listening(Port), 60s)) << Program.Output();
    WriteNewScene(DataRoot / "Scenes", "Escena Aprendida");
    const std::string Imported = "Escena importada: Escena Aprendida";
    EXPECT_EQ(Program.Output().find(Imported), std::string::npos);

    QivTest::FLoopbackSender Sender;
    EXPECT_TRUE(RepeatUntil(
        [&] {
            // Down then up: the action runs on each rising edge.
            Sender.Send(FOscMessageBuilder(Address).Float(0.f).Bytes(), Port);
            Sender.Send(FOscMessageBuilder(Address).Float(1.f).Bytes(), Port);
        },
        [&] { return Program.Output().find(Imported) != std::string::npos; }))
        << Program.Output();
    StopProgram(Program);
    EXPECT_EQ(StoredBindings().at("osc:" + Address), "action:reload_scenes") << "the binding outlives the run";
}

// ---- A key in the program's window ----------------------------------------------------------

// Keys bound in the settings file, pressed in the window, go through the program's input
// pre-processor as a performer's keys do: R reloads the scene folders, whose import of a scene
// added meanwhile says that the key arrived; then P toggles a parameter (0.5 becomes 1) once,
// followed by R again, whose second import says that P arrived before it. (P is never repeated:
// a second press would toggle it back.)
TEST(EndToEnd, KeyPressedInTheWindowMovesItsParameter)
{
    if (!HasTool("Xvfb") || !HasTool("xdotool")) {
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/packages.txt, scripts/ci-packages.txt)";
    }
    FXvfb Server;
    ASSERT_TRUE(Server.Start());
    const FScopedEnv Display("DISPLAY", Server.Name);
    const FScopedEnv Wayland("WAYLAND_DISPLAY", std::nullopt);

    const uint16_t Port = QivTest::FreeLoopbackPort();
    WriteSettings(Port, "{\"key:P\": \"param:ObjPosX\", \"key:R\": \"action:reload_scenes\"}");
    const fs::path DataRoot = QivTest::MakeTempDir("data");
    const fs::path Thumbs = QivTest::MakeTempDir("thumbs");
    QivTest::FProgram Program({Engine::Format("QivOscPort=%d", Port), "VyoDataRoot=\"" + DataRoot.string() + "\"",
                               "QivDumpThumbs=\"" + Thumbs.string() + "\""},
                              true);
    ASSERT_TRUE(Program.Started());
    // The first scene is active (and the object state belongs to it) once the pass is over.
    ASSERT_TRUE(Program.WaitForOutput("Miniaturas guardadas en " + Thumbs.string(), 240s)) << Program.Output();
    ASSERT_NE(Program.Output().find("(window)"), std::string::npos) << Program.Output();

    std::string Window;
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "QIVSceneLoader"}, &Window), 0) << Window;
    Window = Engine::Trim(Window.substr(0, Window.find('\n')));
    WriteNewScene(DataRoot / "Scenes", "Escena Tecla");
    const std::string Imported = "Escena importada: Escena Tecla";
    ASSERT_TRUE(RepeatUntil([&] { RunTool({"xdotool", "windowfocus", "--sync", Window, "key", "r"}); },
                            [&] { return Program.Output().find(Imported) != std::string::npos; }))
        << Program.Output();
    WriteNewScene(DataRoot / "Scenes", "Escena Tecla Dos");
    RunTool({"xdotool", "windowfocus", "--sync", Window, "key", "p", "r"});
    EXPECT_TRUE(Program.WaitForOutput("Escena importada: Escena Tecla Dos", 60s)) << Program.Output();
    StopProgram(Program);

    const auto State = StoredObjectState("Formas Basicas");
    ASSERT_TRUE(State) << Engine::Json::Write(StoredSettings(), EJsonLayout::Pretty);
    EXPECT_EQ(State->GetNumber("ObjPosX"), 1.0);
}

} // namespace
