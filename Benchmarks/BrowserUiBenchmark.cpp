// The browser's UI pass (a new frame to its draw data, 1920 x 1080, the Escena page open) with
// 500 presets and 100 bindings, beside an empty ImGui frame and beside the output capture of a
// 4000-element scene, all measured in this run.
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

void UiPass(benchmark::State& State)
{
    QivBench::RunBrowserUiPasses(State, *Fixture().Widget, Screen);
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
BENCHMARK(CaptureFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int Argc, char** Argv)
{
    return QivBench::RunWithRatios(Argc, Argv,
                                   {{"UiPass", "EmptyImGuiFrame", "UI pass : empty ImGui frame"},
                                    {"UiPass", "CaptureFrame/min_time:2.000", "UI pass : 4000-element capture frame (goal at most 0.2)"}});
}
