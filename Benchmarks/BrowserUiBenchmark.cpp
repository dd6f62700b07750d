// The browser's UI pass (a new frame to its draw data, 1920 x 1080, the Escena page open) with
// 500 presets and 100 bindings, beside an empty ImGui frame and beside the output capture of a
// 4000-element scene; and the same pass with the settings panel open, and with the Mapping tab
// shown, beside it; all measured in this run.
#include "BenchmarkRenderer.h"
#include "BenchmarkScenes.h"
#include "BenchmarkSupport.h"
#include "BrowserUiPass.h"
#include "Browser/VJBrowserWidget.h"
#include "Rendering/QivContent.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Render/Render.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Ui/Ui.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

const ImVec2 Screen{1920, 1080};

// A scene of Count elements: rows of the eleven shapes in every role, on eight spinning groups.
FSceneDefinition MakeElementScene(int32_t Count)
{
    FSceneDefinition Scene;
    Scene.Name = "Elements";
    for (int32_t Id = 0; Id < 8; ++Id) {
        Scene.Groups[Id].Spin = FVector(0, 10.0 * Id, 0);
    }
    for (int32_t I = 0; I < Count; ++I) {
        FSceneElement E;
        E.Shape = I % 4;
        E.Role = I % 6 == 5 ? 2 : I % 5;
        E.Position = FVector(400 + (I / 80) * 40.0, (I % 80) * 30.0 - 1200, ((I * 7) % 25) * 20.0 - 250);
        E.Scale = FVector(0.2, 0.2, 0.2);
        E.Group = I % 8;
        Scene.Elements.push_back(std::move(E));
    }
    return Scene;
}

struct FFixture {
    FFixture()
    {
        RegisterQivContent();
        auto Made = std::make_unique<ARezIvirActor>();
        Actor = Made.get();
        World.AddActor(std::move(Made));
        ApplyStartupMap(*Actor);
        QivBench::AddScenePresets(*Actor, 500);
        // 100 bindings, many of them on the rows of the open page.
        const auto Floats = ARezIvirActor::GetFloatParamTable();
        const auto Bools = ARezIvirActor::GetBoolParamTable();
        for (int32_t I = 0; I < 100; ++I) {
            const std::string Target = I % 2 ? std::string("param:") + Floats[size_t(I) % Floats.size()].Id
                                             : std::string("action:toggle:") + Bools[size_t(I) % Bools.size()].Id;
            Actor->Bindings["midi:cc:1:" + std::to_string(I)] = Target;
        }
        Actor->ActivePreset = 0;
        Widget = std::make_shared<SQivVJBrowser>();
        Widget->Construct({Actor->GetWeakSelf()});
    }

    UWorld World;
    ARezIvirActor* Actor = nullptr;
    std::shared_ptr<SQivVJBrowser> Widget;
};

FFixture& Fixture()
{
    static FFixture F;
    return F;
}

// One frame of the widget after another, as the program paints it.
void PaintFrames(benchmark::State& State)
{
    QivBench::RunBrowserUiPasses(State, *Fixture().Widget, Screen);
}

void UiPass(benchmark::State& State)
{
    PaintFrames(State);
}

// ---- The settings panel open over the main window, and the Mapping tab shown, with the same
// 100 bindings (a tenth of them OSC ones, which the panel lists every frame).
void SettingsPanelPass(benchmark::State& State)
{
    FFixture& F = Fixture();
    for (int32_t I = 0; I < 100; I += 10) {
        const auto Midi = F.Actor->Bindings.find("midi:cc:1:" + std::to_string(I));
        if (Midi != F.Actor->Bindings.end()) {
            F.Actor->Bindings["osc:/layer" + std::to_string(I) + "/fader"] = Midi->second;
            F.Actor->Bindings.erase(Midi);
        }
    }
    F.Widget->OpenSettings();
    PaintFrames(State);
    F.Widget->bSettingsOpen = false;
}

void MappingTabPass(benchmark::State& State)
{
    FFixture& F = Fixture();
    F.Widget->ClickTab(5);
    PaintFrames(State);
    F.Widget->ClickTab(0);
}

void EmptyImGuiFrame(benchmark::State& State)
{
    Engine::Ui::FContext Ui;
    for (auto _ : State) {
        Ui.BeginFrame(Screen, 1.f / 60.f);
        benchmark::DoNotOptimize(Ui.EndFrame());
    }
}

// The output capture of a 4000-element scene as a frame renders it (waiting for the GPU).
void CaptureFrame(benchmark::State& State)
{
    static FBenchRenderer Gpu;
    std::string Error;
    if (!Gpu.Renderer && (!Engine::Render::LoadMaterialLibrary(QIV_SHADER_DIR "/Materials.json", Error) || !Gpu.Create(QIV_SHADER_DIR))) {
        State.SkipWithError(("no renderer: " + Error).c_str());
        return;
    }
    FFixture& F = Fixture();
    F.Actor->SceneDefinitions.push_back(MakeElementScene(4000));
    CubeScenePreset Preset;
    Preset.Name = "Elements";
    Preset.Layout = 5;
    Preset.CustomScene = int32_t(F.Actor->SceneDefinitions.size()) - 1;
    F.Actor->Presets.push_back(Preset);
    F.Actor->ActivePreset = int32_t(F.Actor->Presets.size()) - 1;
    F.Actor->UpdateScene(1.f / 60.f);
    F.Actor->CaptureOutputFrame();
    Engine::Render::FlushRenderingCommands();
    for (auto _ : State) {
        F.Actor->CaptureOutputFrame();
        Engine::Render::FlushRenderingCommands();
    }
}

BENCHMARK(UiPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyImGuiFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(SettingsPanelPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(MappingTabPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(CaptureFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

// The program's folders (settings, documents, data) in a temporary home for the run, removed at
// the end: opening the settings panel prepares the editor project's copy in the documents.
class FScopedHome {
public:
    FScopedHome()
    {
        char Template[] = "/tmp/qivbench-XXXXXX";
        if (const char* Made = mkdtemp(Template)) {
            Root = Made;
            for (const char* Name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) {
                setenv(Name, (Root / Name).c_str(), 1);
            }
            // The sound server's client, asked for the device lists, keeps its folder here
            // instead of leaving one in /tmp.
            const std::filesystem::path Runtime = Root / "run";
            std::error_code Error;
            std::filesystem::create_directory(Runtime, Error);
            std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all, Error);
            setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
        }
    }
    ~FScopedHome()
    {
        std::error_code Error;
        if (!Root.empty()) {
            std::filesystem::remove_all(Root, Error);
        }
    }

private:
    std::filesystem::path Root;
};

int main(int Argc, char** Argv)
{
    const FScopedHome Home;
    return QivBench::RunWithRatios(Argc, Argv,
                                   {{"UiPass", "EmptyImGuiFrame", "UI pass : empty ImGui frame"},
                                    {"UiPass", "CaptureFrame/min_time:2.000", "UI pass : 4000-element capture frame (goal at most 0.2)"},
                                    {"SettingsPanelPass", "UiPass", "settings panel open : main window alone (goal at most 1.3)"},
                                    {"MappingTabPass", "UiPass", "Mapping tab : Escena page"}});
}
