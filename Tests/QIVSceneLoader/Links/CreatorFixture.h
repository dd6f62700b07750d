// Fixtures of the scene editor link: a machine of its own (FCreatorMachine) and the actor in a
// game world on it (CreatorTest).
#pragma once

#include "Scene/RezIvirActor.h"

#include "Fakes/FakeUnrealEngine.h"
#include "Fakes/RawFiles.h"
#include "Fakes/ScopedEnv.h"
#include "Fakes/WaitUntil.h"
#include "Sandbox.h"

// GCC at -O2 raises a false "maybe uninitialized" on the fake's moves of optional answers here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "Fakes/ScriptedDialogs.h"
#pragma GCC diagnostic pop

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Paths.h"
#include "Engine/Scene/Actor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QivTest {

// HOME and the config folder (where the engine's per-user install list lives) in a fresh folder,
// and an installation folder holding the program's Content, beside which the installer hint and
// the shipped project go.
class FCreatorMachine {
public:
    FCreatorMachine()
        : Home(MakeTempDir("home")), HomeEnv("HOME", Home.string()), ConfigEnv("XDG_CONFIG_HOME", (Home / ".config").string()),
          Install(MakeTempDir("install"))
    {
        std::filesystem::create_directories(Install / "Content");
        Engine::Paths::SetContentDirOverride(Install / "Content");
    }
    ~FCreatorMachine() { Engine::Paths::SetContentDirOverride({}); }

    // An engine in the per-user default folder, $HOME/Epic Games/UE_x.y.
    std::filesystem::path MakeHomeEngine(int Major, int Minor) const
    {
        return MakeFakeEngine(HomeEngineRoot(Major, Minor), Major, Minor);
    }
    std::filesystem::path HomeEngineRoot(int Major, int Minor) const
    {
        return Home / "Epic Games" / ("UE_" + std::to_string(Major) + "." + std::to_string(Minor));
    }

    // Lines of the engine's per-user install list, [Installations] added in front.
    void WriteInstallList(const std::string& Lines) const
    {
        WriteFile(Home / ".config" / "Epic" / "UnrealEngine" / "Install.ini", "[Installations]\n" + Lines);
    }

    void WriteInstallerHint(const std::string& Text) const { WriteFile(Install / "UnrealEngine.txt", Text); }

    // The shipped project: the project file (in its ".base" form unless told otherwise), VERSION,
    // a config file and the base scene.
    std::filesystem::path ShipProject(const std::string& Version, const std::string& Association = "5.8",
                                      bool bBaseForm = true) const
    {
        const std::filesystem::path Shipped = Install / "SceneCreator";
        WriteFile(Shipped / (bBaseForm ? "VYOSceneCreator.uproject.base" : "VYOSceneCreator.uproject"),
                  ProjectText(Association));
        WriteFile(Shipped / "VERSION", Version + "\n");
        WriteFile(Shipped / "Config" / "DefaultEngine.ini", "[/Script/Engine.RendererSettings]\n");
        WriteFile(Shipped / "Escena base" / "Escena base.vyoscene",
                  "{\"format\": \"vyoscene\", \"name\": \"Escena base\", \"elements\": [{\"shape\": \"cube\"}]}");
        return Shipped;
    }

    static std::string ProjectText(const std::string& Association)
    {
        return "{\n\t\"FileVersion\": 3,\n\t\"EngineAssociation\": \"" + Association + "\",\n\t\"Category\": \"\"\n}\n";
    }

    std::filesystem::path Home;
    FScopedEnv HomeEnv;
    FScopedEnv ConfigEnv;
    std::filesystem::path Install;
};

// The actor in a game world on such a machine, with a data root of its own, scripted dialogs
// and an editor that runs or not as the test says.
class CreatorTest : public testing::Test {
protected:
    CreatorTest()
    {
        Actor = static_cast<ARezIvirActor*>(World.AddActor(std::make_unique<ARezIvirActor>()));
        UseDataRoot(MakeTempDir("data"));
        Actor->SettingsPath = (MakeTempDir("saved") / "VYOLauncher_Settings.json").string();
        Actor->IsSceneCreatorRunning = [this] { return bEditorRunning; };
    }
    ~CreatorTest() override { Engine::CommandLine::Set(SavedLine); }

    void UseDataRoot(const std::filesystem::path& Folder)
    {
        Data = Folder;
        Engine::CommandLine::Set("VyoDataRoot=\"" + Data.string() + "\"");
        Actor->ScenesFolder = (Data / "Scenes").string();
    }

    std::filesystem::path CopyFolder() const { return Data / "Vezoz Ovoveza"; }
    std::filesystem::path CopyProject() const { return CopyFolder() / "VYOSceneCreator.uproject"; }
    std::filesystem::path RequestFile() const { return CopyFolder() / "Saved" / "VyoRequest.json"; }

    // PrepareSceneCreatorProject, its message kept in Message.
    std::string Prepare()
    {
        Message.clear();
        return Actor->PrepareSceneCreatorProject(Message);
    }

    // The lines of the attempt log.
    std::vector<std::string> AttemptLog() const
    {
        std::vector<std::string> Lines;
        const std::string Text = ReadFile(CopyFolder() / "VyoAbrir.log");
        for (size_t Start = 0, End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
            Lines.push_back(Text.substr(Start, End - Start));
        return Lines;
    }

    // Waits until the stand-in editor under Root has been started Count times; its launches.
    static std::vector<std::vector<std::string>> WaitForLaunches(const std::filesystem::path& Root, size_t Count = 1)
    {
        WaitUntil([&] { return FakeEditorLaunches(Root).size() >= Count; }, std::chrono::seconds(60));
        return FakeEditorLaunches(Root);
    }

    const std::string SavedLine = Engine::CommandLine::Get();
    FCreatorMachine Machine;
    FScopedScriptedDialogs Dialogs;
    UWorld World{EWorldType::Game};
    ARezIvirActor* Actor = nullptr;
    std::filesystem::path Data;
    std::string Message;
    bool bEditorRunning = false;
};

} // namespace QivTest
