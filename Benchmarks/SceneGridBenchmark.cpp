// The scene grid and the Scenes tab at 500 scenes with thumbnails beside the same at 20, all
// measured in this run: the UI pass (a new frame to its draw data, 1920 x 1080) with the grid
// and with the Scenes tab open; the lists rebuilt after MarkScenesDirty beside a copy of the
// preset list; and the heap the widget's lists hold per tile beyond the thumbnail targets.
#include "BenchmarkScenes.h"
#include "BenchmarkSupport.h"
#include "Browser/VJBrowserWidget.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Scene/Objects.h"
#include "Engine/Ui/Ui.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>

// ---- Heap counting: what is live, by the allocator's own sizes ----------------------------------

// The replacements below pair new with malloc and delete with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<int64_t> GLiveBytes{0};
} // namespace

void* operator new(size_t Size)
{
    void* P = std::malloc(Size ? Size : 1);
    if (!P) {
        throw std::bad_alloc();
    }
    GLiveBytes += int64_t(malloc_usable_size(P));
    return P;
}

void operator delete(void* P) noexcept
{
    if (P) {
        GLiveBytes -= int64_t(malloc_usable_size(P));
        std::free(P);
    }
}

void operator delete(void* P, size_t) noexcept
{
    operator delete(P);
}

namespace {

const ImVec2 Screen{1920, 1080};

// An actor with Count scene presets and their thumbnail targets, and a widget on it showing
// page Tab.
struct FLibrary {
    FLibrary(int32_t Count, int32_t Tab)
    {
        auto Made = std::make_unique<ARezIvirActor>();
        Actor = Made.get();
        World.AddActor(std::move(Made));
        ApplyStartupMap(*Actor);
        Actor->ResetPresets();
        QivBench::AddScenePresets(*Actor, Count, "Escena de la biblioteca ");
        Actor->CreateThumbnailTargets();
        Actor->ActivePreset = 0;
        const std::string Saved = Engine::CommandLine::Get();
        Engine::CommandLine::Set(Saved + " QivTab=" + std::to_string(Tab));
        Widget = std::make_shared<SQivVJBrowser>();
        Widget->Construct({Actor->GetWeakSelf()});
        Engine::CommandLine::Set(Saved);
    }

    UWorld World;
    ARezIvirActor* Actor = nullptr;
    std::shared_ptr<SQivVJBrowser> Widget;
};

void UiPass(benchmark::State& State, int32_t Count, int32_t Tab)
{
    FLibrary L(Count, Tab);
    Engine::Ui::FContext Ui;
    int64_t Vertices = 0;
    for (auto _ : State) {
        L.Widget->Tick(1.f / 60.f);
        Ui.BeginFrame(Screen, 1.f / 60.f);
        Engine::Ui::PaintWidget(*L.Widget, Engine::Ui::FRect{0, 0, Screen.x, Screen.y});
        Vertices = Ui.EndFrame()->TotalVtxCount;
        benchmark::DoNotOptimize(Vertices);
    }
    State.counters["vertices"] = double(Vertices);
}

void RebuildAfterMark(benchmark::State& State)
{
    FLibrary L(int32_t(State.range(0)), 0);
    for (auto _ : State) {
        L.Widget->MarkScenesDirty();
        L.Widget->Tick(1.f / 60.f);
        benchmark::DoNotOptimize(L.Widget->SceneGrid.data());
    }
}

// The baseline: a copy of the 500 presets, the least a rebuild from the actor could touch.
void CopyPresetList(benchmark::State& State)
{
    FLibrary L(int32_t(State.range(0)), 0);
    for (auto _ : State) {
        std::vector<CubeScenePreset> Copy = L.Actor->Presets;
        benchmark::DoNotOptimize(Copy.data());
    }
}

// Heap the widget's scene lists hold, rebuilt from an empty start.
int64_t ListBytes(FLibrary& L)
{
    SQivVJBrowser& W = *L.Widget;
    // Swapped out, not cleared: a cleared vector keeps its buffer.
    const auto Release = [](auto& List) { std::remove_reference_t<decltype(List)>().swap(List); };
    Release(W.ThumbnailBrushes);
    Release(W.SceneGrid);
    Release(W.SceneFolderList);
    Release(W.ScenePresetList);
    const int64_t Before = GLiveBytes.load();
    W.MarkScenesDirty();
    W.Tick(1.f / 60.f);
    return GLiveBytes.load() - Before;
}

// Heap a painted frame leaves in the UI context beyond what it held before (its draw lists and
// windows grow with what is drawn, not with what is clipped).
int64_t FrameBytes(FLibrary& L)
{
    Engine::Ui::FContext Ui;
    const auto Frame = [&] {
        Ui.BeginFrame(Screen, 1.f / 60.f);
        Engine::Ui::PaintWidget(*L.Widget, Engine::Ui::FRect{0, 0, Screen.x, Screen.y});
        Ui.EndFrame();
    };
    Frame();
    const int64_t Before = GLiveBytes.load();
    for (int I = 0; I < 3; ++I) {
        Frame();
    }
    return GLiveBytes.load() - Before;
}

void PrintMemoryPerTile()
{
    FLibrary Small(20, 6), Large(500, 6);
    const double Lists = double(ListBytes(Large) - ListBytes(Small)) / 480.0;
    std::printf("UI list memory per tile beyond the thumbnail target = %.1f bytes (goal under 256)\n", Lists);
    const double Frames = double(FrameBytes(Large) - FrameBytes(Small)) / 480.0;
    std::printf("UI frame memory per tile (Scenes tab open) = %.1f bytes\n", Frames);
}

void GridPass500(benchmark::State& State) { UiPass(State, 500, 0); }
void GridPass20(benchmark::State& State) { UiPass(State, 20, 0); }
void ScenesTabPass500(benchmark::State& State) { UiPass(State, 500, 6); }
void ScenesTabPass20(benchmark::State& State) { UiPass(State, 20, 6); }

BENCHMARK(GridPass500)->Unit(benchmark::kMicrosecond);
BENCHMARK(GridPass20)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScenesTabPass500)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScenesTabPass20)->Unit(benchmark::kMicrosecond);
BENCHMARK(RebuildAfterMark)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyPresetList)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatio("GridPass500", "GridPass20", "UI pass, grid of 500 tiles : of 20 (goal at most 1.3)");
    Reporter.PrintRatio("ScenesTabPass500", "ScenesTabPass20", "UI pass, Scenes tab of 500 rows : of 20 (goal at most 1.3)");
    Reporter.PrintRatio("RebuildAfterMark/500", "CopyPresetList/500", "rebuild after MarkScenesDirty, 500 presets : copy of the preset list");
    if (const auto Found = Reporter.Times.find("RebuildAfterMark/500"); Found != Reporter.Times.end()) {
        std::printf("rebuild after MarkScenesDirty, 500 presets = %.3f ms (goal under 2 ms)\n", Found->second / 1000.0);
    }
    PrintMemoryPerTile();
    benchmark::Shutdown();
    return 0;
}
