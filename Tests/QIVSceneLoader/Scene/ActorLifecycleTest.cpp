// Start-up with its command-line switches, the frame loop's steps and teardown of the actor in
// a world.
#include "ActorFixture.h"
#include "Sandbox.h"

#include "../Fakes/ForkedProcess.h"
#include "../Fakes/LoopbackUdp.h"
#include "../Fakes/ScopedEnv.h"
#include "../Fakes/UnfinishedWrite.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"
#include "Engine/Launch/Launch.h"
#include "Engine/Scene/Actor.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

class LifecycleTest : public testing::Test {
protected:
    LifecycleTest() : Config("XDG_CONFIG_HOME", std::nullopt) {}

    void SetUp() override { Make(EWorldType::Game); }
    void TearDown() override { Engine::CommandLine::Set(SavedLine); }

    // A fresh actor in a fresh world with an empty saved folder of its own.
    void Make(EWorldType Type)
    {
        World.reset();
        setenv("XDG_CONFIG_HOME", QivTest::MakeTempDir("config").c_str(), 1);
        World = std::make_unique<UWorld>(Type);
        auto Made = std::make_unique<ARezIvirActor>();
        ApplyStartupMap(*Made);
        Made->OscListenAddress = "127.0.0.1";   // the start opens the OSC listener: keep it off the network
        Actor = static_cast<ARezIvirActor*>(World->AddActor(std::move(Made)));
    }

    // BeginPlay with these switches added to the sandbox's own command line.
    void Start(const std::string& Switches)
    {
        Engine::CommandLine::Set(SavedLine + " " + Switches);
        Actor->BeginPlay();
    }

    fs::path SettingsFile() const { return Engine::Paths::ProjectSavedDir() / "VYOLauncher_Settings.json"; }

    // Three loopback ports free now: the file's OSC port, the run's and one the performer picks.
    struct FPorts {
        uint16_t File = QivTest::FreeLoopbackPort();
        uint16_t Run = Distinct({File});
        uint16_t Other = Distinct({File, Run});

        static uint16_t Distinct(std::initializer_list<uint16_t> Taken)
        {
            uint16_t Port = 0;
            while (Port == 0 || std::find(Taken.begin(), Taken.end(), Port) != Taken.end())
                Port = QivTest::FreeLoopbackPort();
            return Port;
        }
    };

    // The settings the run switches below change: OSC port, texture input, mixer sync.
    struct FSwitchSettings {
        int32_t OscPort;
        std::string SpoutIn;
        bool bSync;
        bool operator==(const FSwitchSettings&) const = default;
    };

    void WriteSettings(uint16_t OscPort)
    {
        ASSERT_TRUE(Engine::Files::WriteText(
            SettingsFile(), Engine::Format(R"({"OscPort": %d, "SpoutIn": "Saved", "ResolumeSync": true})", OscPort)));
    }

    static std::string RunSwitches(const FPorts& Ports)
    {
        return Engine::Format("-QivOscPort=%d -QivSpoutIn=Cam -QivNoResolume", Ports.Run);
    }

    FJsonObject ReadSettings() const
    {
        FJsonObject Root;
        std::string Error;
        EXPECT_TRUE(Engine::Json::ParseObject(Read(SettingsFile()), Root, Error)) << Error;
        return Root;
    }

    FSwitchSettings SavedSwitchSettings() const
    {
        const FJsonObject Root = ReadSettings();
        return {int32_t(Root.GetNumber("OscPort")), Root.GetString("SpoutIn"), Root.GetBool("ResolumeSync")};
    }

    static std::string Read(const fs::path& File)
    {
        std::string Text;
        Engine::Files::ReadText(File, Text);
        return Text;
    }

    FScopedEnv Config;   // puts the sandbox's value back
    const std::string SavedLine = Engine::CommandLine::Get();
    std::unique_ptr<UWorld> World;
    ARezIvirActor* Actor = nullptr;
};

TEST_F(LifecycleTest, SwitchTableOfTheBrowserStart)
{
    const struct {
        const char* Line;
        std::function<bool(const ARezIvirActor&)> Holds;
    } Cases[] = {
        {"-QivDumpThumbs=/tmp/th,x", [](auto& A) { return A.ThumbDumpFolder == "/tmp/th"; }},
        {"-QivGrabDir=\"/g r/ab\"", [](auto& A) { return A.GrabFolder == "/g r/ab"; }},
        {"-QivDumpRenders=/r) -QivDumpFilter=Orb,x", [](auto& A) { return A.RenderDumpFolder == "/r" && A.RenderDumpFilter == "Orb"; }},
        {"-QivCapSource=2 -QivAlphaMat=1", [](auto& A) { return A.CaptureSourceMode == 2 && A.AlphaMaterialMode == 1; }},
        {"-QivCapSource=x", [](auto& A) { return A.CaptureSourceMode == 0; }},
        {"-QivExposure=1.5", [](auto& A) { return A.Capture->PostProcessSettings.Get("AutoExposureBias") == 1.5; }},
        {"-QivNoBloom", [](auto& A) { return !A.Capture->GetShowFlag("Bloom") && A.Capture->GetShowFlag("Vignette"); }},
        {"-QivNoPost", [](auto& A) {
             for (const char* F : {"Bloom", "EyeAdaptation", "Vignette", "AmbientOcclusion", "ScreenSpaceReflections", "LensFlares"})
                 if (A.Capture->GetShowFlag(F))
                     return false;
             return true;
         }},
        {"-QivSpoutIn=\"  Cam 2 \"", [](auto& A) { return A.SpoutInName == "Cam 2"; }},
        {"-QivSpoutIn=", [](auto& A) { return A.SpoutInName == "LiveCamera"; }},
        {"-QivScreenImage=/img/a.png,b", [](auto& A) { return A.ScreenImageOverride == "/img/a.png"; }},
        {"-QivNoResolume", [](auto& A) { return !A.bSyncResolume; }},
        {"-QivAutoImportResolume", [](auto& A) { return A.bAutoImportPending; }},
        {"-QivNoSpoutOut", [](auto& A) { return !A.bSpoutOutputEnabled; }},
        {"-QivBogus=3 -NoSuchSwitch", [](auto& A) {
             return A.bSpoutOutputEnabled && A.bSyncResolume && !A.bAutoImportPending && A.GrabFolder.empty()
                 && A.CaptureSourceMode == 0 && A.AlphaMaterialMode == 3 && A.Capture->GetShowFlag("Bloom");
         }},
    };
    for (const auto& C : Cases) {
        Make(EWorldType::Game);
        Start(C.Line);
        EXPECT_TRUE(C.Holds(*Actor)) << C.Line;
        // The browser start arms the thumbnail pass that precedes the first selection.
        EXPECT_FALSE(Actor->bPresetsReady) << C.Line;
        EXPECT_EQ(Actor->PendingPreset, 0) << C.Line;
        EXPECT_EQ(Actor->ThumbnailIndex, -1) << C.Line;
    }
}

// Values given on the command line hold for this run only: no save writes them, not even the
// one at the end, so the next start finds what the file held.
TEST_F(LifecycleTest, SwitchValuesHoldForTheRunAndAreNeverSaved)
{
    const FPorts Ports;
    WriteSettings(Ports.File);
    Start(RunSwitches(Ports));
    EXPECT_EQ(Actor->OscPort, Ports.Run);
    EXPECT_EQ(Actor->SpoutInName, "Cam");
    EXPECT_FALSE(Actor->bSyncResolume);

    Actor->SetMaxFps(30);   // a later save of another setting
    EXPECT_EQ(SavedSwitchSettings(), (FSwitchSettings{Ports.File, "Saved", true}));
    EXPECT_EQ(ReadSettings().GetNumber("MaxFps"), 30);
    World->DestroyActor(Actor, EEndPlayReason::Quit);
    EXPECT_EQ(SavedSwitchSettings(), (FSwitchSettings{Ports.File, "Saved", true}));
    Engine::Launch::SetMaxFps(0.f);
}

// What the performer sets after the switches is theirs and is saved, even the run's own value.
TEST_F(LifecycleTest, SettingsChangedAfterTheSwitchesAreSaved)
{
    const FPorts Ports;
    WriteSettings(Ports.File);
    Start(RunSwitches(Ports));
    Actor->SetSpoutInputName("Cam");   // chosen in the input list: the same name, now the performer's
    EXPECT_EQ(SavedSwitchSettings(), (FSwitchSettings{Ports.File, "Cam", true}));

    Actor->RestartOscListener(Ports.Other);
    Actor->bSyncResolume = true;   // as the settings panel's switch does, then saves
    Actor->SaveSettings();
    EXPECT_EQ(SavedSwitchSettings(), (FSwitchSettings{Ports.Other, "Cam", true}));

    Actor->bSyncResolume = false;
    Actor->SaveSettings();
    World->DestroyActor(Actor, EEndPlayReason::Quit);
    EXPECT_EQ(SavedSwitchSettings(), (FSwitchSettings{Ports.Other, "Cam", false}));
}

TEST_F(LifecycleTest, WithoutTheBrowserPresetZeroIsSelectedAndNoSwitchIsRead)
{
    const fs::path Out = QivTest::MakeTempDir("export") / "out.vyoscene";
    Actor->bShowBrowserUI = false;
    Start("-QivNoResolume -QivGrabDir=/g VyoExportScene=\"Formas Basicas|" + Out.string() + "\"");
    EXPECT_EQ(Actor->ActivePreset, 0);
    EXPECT_TRUE(Actor->bPresetsReady);
    EXPECT_TRUE(Actor->bSyncResolume);
    EXPECT_TRUE(Actor->GrabFolder.empty());
    EXPECT_FALSE(Actor->bSpoutOutputEnabled);
    EXPECT_FALSE(fs::exists(Out));
}

TEST_F(LifecycleTest, FrameRateCapFromMaxFps)
{
    for (const auto& [Fps, Cap] : {std::pair{0, 0.f}, {-5, 0.f}, {500, 240.f}, {60, 60.f}}) {
        Make(EWorldType::Game);
        Actor->MaxFps = Fps;
        Start("");
        EXPECT_EQ(Engine::Launch::GetMaxFps(), Cap) << Fps;
    }
    Engine::Launch::SetMaxFps(0);
}

// An editor preview world only prepares materials and the capture: the settings are neither
// read nor written, so the user's file stays as it is.
TEST_F(LifecycleTest, NonGameWorldLeavesTheSettingsFileAlone)
{
    Make(EWorldType::EditorPreview);
    const std::string Text = R"({"MaxFps": 30})";
    ASSERT_TRUE(Engine::Files::WriteText(SettingsFile(), Text));
    Start("");
    EXPECT_EQ(Actor->SettingsPath, SettingsFile().string());
    EXPECT_EQ(Actor->MaxFps, 60);
    EXPECT_EQ(Actor->NeonMaterial, Actor->NeonBMaterial);
    EXPECT_EQ(Actor->Capture->ShowOnlyActors, std::vector<AActor*>{Actor});
    World->DestroyActor(Actor, EEndPlayReason::Quit);
    EXPECT_EQ(Read(SettingsFile()), Text);
}

// A settings file start-up cannot read survives the run whole, even though the end saves.
TEST_F(LifecycleTest, UnreadableSettingsFileSurvivesTheRun)
{
    const std::string Broken = "{\"OscPort\": 9000, oops";
    ASSERT_TRUE(Engine::Files::WriteText(SettingsFile(), Broken));
    Start("");
    World->DestroyActor(Actor, EEndPlayReason::Quit);
    bool bKept = false;
    for (const auto& Entry : fs::directory_iterator(SettingsFile().parent_path()))
        bKept = bKept || Read(Entry.path()) == Broken;
    EXPECT_TRUE(bKept);
}

// A run killed while saving left its temporary file beside the settings: the next start
// removes it, and leaves the file itself and a save that may still be under way alone.
TEST_F(LifecycleTest, StartRemovesWhatAKilledSaveLeftBehind)
{
    ASSERT_TRUE(Engine::Files::WriteText(SettingsFile(), R"({"MaxFps": 30})"));
    const fs::path Old = QivTest::LeaveUnfinishedWrite(SettingsFile());
    const fs::path Recent = QivTest::LeaveUnfinishedWrite(SettingsFile());
    ASSERT_FALSE(Old.empty());
    ASSERT_FALSE(Recent.empty());
    fs::last_write_time(Old, fs::file_time_type::clock::now() - std::chrono::hours(1));
    Start("");
    EXPECT_FALSE(fs::exists(Old));
    EXPECT_TRUE(fs::exists(Recent));
    EXPECT_EQ(Actor->MaxFps, 30);
    Engine::Launch::SetMaxFps(0.f);
}

TEST_F(LifecycleTest, OlderSettingsFileIsMovedOnce)
{
    const fs::path Older = SettingsFile().parent_path() / "QIVSceneLoader_Settings.json";
    ASSERT_TRUE(Engine::Files::WriteText(Older, R"({"SpoutIn": "Viejo"})"));
    Start("");
    EXPECT_FALSE(fs::exists(Older));
    EXPECT_EQ(Actor->SpoutInName, "Viejo");
}

TEST_F(LifecycleTest, CaptureSetUpAndConstruction)
{
    Actor->Capture->ShowOnlyActors.push_back(nullptr);
    Actor->Capture->TextureTarget.reset();
    Actor->AppliedCaptureSourceMode = 2;
    Actor->AppliedAlphaMaterialMode = 1;
    Actor->BuiltInPresetCount = 0;
    Actor->OnConstruction(FTransform());
    const USceneCaptureComponent2D& Capture = *Actor->Capture;
    EXPECT_EQ(Capture.PrimitiveRenderMode, ESceneCapturePrimitiveRenderMode::UseShowOnlyList);
    EXPECT_EQ(Capture.ShowOnlyActors, std::vector<AActor*>{Actor});
    EXPECT_TRUE(Capture.ShowOnlyComponents.empty());
    EXPECT_FALSE(Capture.GetShowFlag("LensFlares"));
    EXPECT_EQ(Capture.PostProcessSettings.Get("LensFlareIntensity"), 0.0);
    EXPECT_EQ(Capture.TextureTarget, Actor->CaptureTarget);
    EXPECT_EQ(Actor->AppliedCaptureSourceMode, -1);
    EXPECT_EQ(Actor->AppliedAlphaMaterialMode, -1);
    EXPECT_EQ(Actor->BuiltInPresetCount, int32_t(Actor->Presets.size()));
}

// The frame's steps run in the loop's order; those whose conditions fail are skipped.
TEST_F(LifecycleTest, FrameStepsRunInOrder)
{
    using S = ETickStep;
    std::vector<ETickStep> Journal;
    Actor->TickJournal = &Journal;
    const struct {
        const char* Name;
        float Delta;
        bool bTarget;
        std::vector<ETickStep> Expected;
    } Cases[] = {
        {"steady frame", 0.02f, true,
         {S::EngineTick, S::SmoothFps, S::OscQueue, S::ResolumePoll, S::UpdateAudio, S::SpoutReceive, S::ThumbnailCapture, S::ApplyAudioRoutes, S::ApplySceneFunctions,
          S::SceneUpdate, S::RevertSceneFunctions, S::RevertAudioRoutes, S::OutputCapture}},
        {"zero frame time", 0.f, true,
         {S::EngineTick, S::OscQueue, S::ResolumePoll, S::UpdateAudio, S::SpoutReceive, S::ThumbnailCapture, S::ApplyAudioRoutes, S::ApplySceneFunctions, S::SceneUpdate,
          S::RevertSceneFunctions, S::RevertAudioRoutes, S::OutputCapture}},
        {"no output target", 0.02f, false,
         {S::EngineTick, S::SmoothFps, S::OscQueue, S::ResolumePoll, S::UpdateAudio, S::SpoutReceive, S::ThumbnailCapture, S::ApplyAudioRoutes, S::ApplySceneFunctions,
          S::SceneUpdate, S::RevertSceneFunctions, S::RevertAudioRoutes}},
    };
    const auto Target = Actor->CaptureTarget;
    for (const auto& C : Cases) {
        Journal.clear();
        Actor->CaptureTarget = C.bTarget ? Target : nullptr;
        Actor->Tick(C.Delta);
        EXPECT_EQ(Journal, C.Expected) << C.Name;
    }
}

// bDebugAlpha reads the output's alpha on the first frame with an output target, then every 3 s.
TEST_F(LifecycleTest, AlphaCheckRunsOnTheFirstFrameThenEveryThreeSeconds)
{
    std::vector<ETickStep> Journal;
    Actor->TickJournal = &Journal;
    const auto CheckedFrames = [&](bool bDebug, bool bTarget) {
        Actor->bDebugAlpha = bDebug;
        Actor->AlphaDebugTimer = 0.f;
        const auto Target = Actor->CaptureTarget;
        if (!bTarget)
            Actor->CaptureTarget.reset();
        std::vector<int> Frames;
        for (int Frame = 0; Frame < 8; ++Frame) {
            Journal.clear();
            Actor->Tick(1.f);
            if (std::find(Journal.begin(), Journal.end(), ETickStep::AlphaCheck) != Journal.end())
                Frames.push_back(Frame);
        }
        Actor->CaptureTarget = Target;
        return Frames;
    };
    EXPECT_EQ(CheckedFrames(true, true), (std::vector<int>{0, 3, 6}));
    EXPECT_TRUE(CheckedFrames(false, true).empty());
    EXPECT_TRUE(CheckedFrames(true, false).empty());
}

TEST_F(LifecycleTest, FrameSmoothsTheRateAndKeepsStoredValues)
{
    std::string Error;
    const int32_t Scene = 0;
    Actor->ActivePreset = Scene;
    ASSERT_TRUE(Actor->SetSceneFunction("p:NeonHue", "0.7", Error, false));
    Actor->NeonHue = 0.6f;
    Actor->SmoothedFps = 60.f;
    Actor->Tick(0.02f);
    EXPECT_FLOAT_EQ(Actor->SmoothedFps, 59.5f);
    Actor->Tick(0.f);
    EXPECT_FLOAT_EQ(Actor->SmoothedFps, 59.5f);
    EXPECT_EQ(Actor->NeonHue, 0.6f);
    double Value = 0;
    EXPECT_TRUE(Actor->GetSceneFunctionValue("p:NeonHue", Value));

    // A capture pointed elsewhere is set up again before it renders.
    Actor->Capture->TextureTarget = UTextureRenderTarget2D::Create(8, 8);
    Actor->Tick(0.02f);
    EXPECT_EQ(Actor->Capture->TextureTarget, Actor->CaptureTarget);
}

// Switches that end the run: run in a child so the exit request stays there. The child's code
// says what happened: 1 exit requested, 2 the OK line was logged, 4 the ERROR line.
class ExitingSwitchTest : public LifecycleTest {
protected:
    int RunChild(const std::string& Switches, const std::function<void(ARezIvirActor&)>& Prepare = {})
    {
        QivTest::FForkedProcess Child([&](const QivTest::FChannel&) {
            Engine::FLogCapture Log;
            if (Prepare)
                Prepare(*Actor);
            Start(Switches);
            return (Engine::Launch::IsExitRequested() ? 1 : 0) | (Log.Contains(": OK") ? 2 : 0)
                | (Log.Contains(": ERROR") ? 4 : 0) | (Log.Contains(LastLine) ? 8 : 0);
        });
        return Child.Wait();
    }

    std::string LastLine = "\x01";
};

TEST_F(ExitingSwitchTest, ExportSceneWritesTheSceneAndEndsTheRun)
{
    const fs::path Dir = QivTest::MakeTempDir("export");
    const fs::path Out = Dir / "Formas.vyoscene";
    LastLine = "VyoExportScene formas basicas -> " + Out.string() + ": OK";
    EXPECT_EQ(RunChild("VyoExportScene=\"formas basicas|" + Out.string() + "\""), 1 | 2 | 8);
    const std::string Json = Read(Out);
    EXPECT_NE(Json.find("\"Formas Basicas\""), std::string::npos) << Json;
    EXPECT_NE(Json.rfind("{", 0), std::string::npos);   // no byte-order mark before the text

    EXPECT_EQ(RunChild("VyoExportScene=\"Nadie|" + (Dir / "none.vyoscene").string() + "\""), 1 | 4);
    EXPECT_FALSE(fs::exists(Dir / "none.vyoscene"));
    EXPECT_EQ(RunChild("VyoExportScene=\"Formas Basicas|" + (Out / "x.vyoscene").string() + "\""), 1 | 4);

    // Unquoted, the value ends at the blank: no bar, no export and the run goes on.
    EXPECT_EQ(RunChild("VyoExportScene=Formas Basicas|" + (Dir / "b.vyoscene").string()), 0);
    EXPECT_FALSE(fs::exists(Dir / "b.vyoscene"));
}

TEST_F(ExitingSwitchTest, SelfTestFoldersSplitsAtTheFirstBar)
{
    const struct {
        std::string Value;
        std::string Main;
        std::string Extra;
    } Cases[] = {
        {"A|B|C", "A", "B|C"},
        {"\"/x y|/z\"", "/x y", "/z"},
        {"NoBar", "", ""},
    };
    for (const auto& C : Cases) {
        LastLine = "VyoSelfTest carpeta principal: " + (C.Main.empty() ? std::string() : C.Main);
        QivTest::FForkedProcess Child([&](const QivTest::FChannel&) {
            Engine::FLogCapture Log;
            Start("VyoSelfTestFolders=" + C.Value);
            const bool bSplit = Actor->ScenesFolder == C.Main
                && Actor->ExtraSceneFolders == std::vector<std::string>{C.Extra};
            return (Engine::Launch::IsExitRequested() ? 1 : 0) | (bSplit ? 2 : 0)
                | (Log.Contains("VyoSelfTest default sembrada") ? 4 : 0);
        });
        EXPECT_EQ(Child.Wait(), 1 | 2 | 4) << C.Value;
    }
}

} // namespace
