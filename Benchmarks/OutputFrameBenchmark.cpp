// The program's frame with the built-in scene at 1920 x 1080: the actor's tick (scene update,
// capture, and the send of the shared picture as the Spout sender does it) and the
// render-command drain of the frame loop. Beside it, in the same run, the floor of any frame
// that hands its picture on (a clear of the same target and a read-back of its pixels), and the
// same frame without the send.
#include "Scene/QivSceneFile.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Paths.h"
#include "Engine/Ipc/SharedMemory.h"
#include "Engine/Render/Render.h"

#include "BenchmarkRatio.h"
#include "BenchmarkRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// bField: the shipped field scene in place of the built-in one.
void Frames(benchmark::State& State, bool bSend, bool bField = false)
{
    auto Actor = std::make_unique<ARezIvirActor>();
    ApplyStartupMap(*Actor);
    Actor->SpoutInName.clear();
    int32_t Preset = 0;
    if (bField) {
        FSceneDefinition Def;
        CubeScenePreset Stored;
        const std::string Seed = QIV_CONTENT_DIR "/NonAssets/SeedScenes/Campo de Girasoles.vyoscene";
        if (!LoadSceneFile(Seed, Def, Stored)) {
            State.SkipWithError("the shipped field did not load");
            return;
        }
        Actor->SceneDefinitions.push_back(std::move(Def));
        Stored.CustomScene = int32_t(Actor->SceneDefinitions.size()) - 1;
        Actor->Presets.push_back(Stored);
        Preset = int32_t(Actor->Presets.size()) - 1;
    }
    Actor->SelectPreset(Preset);
    Actor->SetSpoutOutputEnabled(bSend);
    const auto Frame = [&] {
        Actor->Tick(1.f / 60.f);
        Engine::Render::RunRenderCommands();
    };
    for (int I = 0; I < 3; ++I) {
        Frame();
    }
    for (auto _ : State) {
        Frame();
    }
    // Nothing of this run stays in shared memory.
    Actor->EndPlay(EEndPlayReason::Quit);
}

void ClearAndReadBack(benchmark::State& State)
{
    const auto Target = UTextureRenderTarget2D::Create(1920, 1080, ETextureRenderTargetFormat::RTF_RGBA16f);
    Engine::Render::UpdateResourceImmediate(Target, true);
    std::vector<FLinearColor> Pixels;
    for (auto _ : State) {
        Engine::Render::ClearRenderTarget(Target);
        Engine::Render::ReadLinearPixels(Target, Pixels);
        benchmark::DoNotOptimize(Pixels.data());
    }
}

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    Engine::Ipc::SetNamespace("bench" + std::to_string(getpid()));
    Engine::Paths::SetContentDirOverride(QIV_CONTENT_DIR);
    FBenchRenderer Gpu;
    std::string Error;
    if (!Gpu.Create(QIV_CONTENT_DIR "/Shaders") || !Engine::Render::LoadDefaultMaterialLibrary(Error)) {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("BuiltInSceneFrame", [](benchmark::State& S) { Frames(S, true); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BuiltInSceneFrameWithoutSend", [](benchmark::State& S) { Frames(S, false); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0)
        ->UseRealTime();
        benchmark::RegisterBenchmark("ShippedFieldFrame", [](benchmark::State& S) { Frames(S, true, true); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ClearAndReadBack", ClearAndReadBack)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
    std::printf("%s, 1920 x 1080\n", Gpu.Context->GetRendererName().c_str());
    FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatio("BuiltInSceneFrame", "ClearAndReadBack");
    Reporter.PrintRatio("BuiltInSceneFrame", "BuiltInSceneFrameWithoutSend");
    Reporter.PrintRatio("ShippedFieldFrame", "ClearAndReadBack");
    benchmark::Shutdown();
    return 0;
}
