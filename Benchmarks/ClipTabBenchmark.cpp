// The browser's UI pass (a new frame to its draw data, 1920 x 1080) on the Clip tab of a scene
// with 64 controls each carrying a formula, beside the same tab without formulas, both measured
// in this run. The formulas are evaluated once, as the frame does, before the UI passes: the fx
// lines only read the values of that evaluation.
#include "BenchmarkSupport.h"
#include "BrowserUiPass.h"
#include "Browser/VJBrowserWidget.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Scene/Actor.h"
#include "Engine/Ui/Ui.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const ImVec2 Screen{1920, 1080};
constexpr int32_t ControlCount = 64;

struct FFixture {
    explicit FFixture(bool bFormulas)
    {
        auto Made = std::make_unique<ARezIvirActor>();
        Actor = Made.get();
        World.AddActor(std::move(Made));
        FSceneDefinition Definition;
        Definition.Name = "Controles";
        for (int32_t I = 0; I < ControlCount; ++I) {
            FSceneControl C;
            C.Id = "control" + std::to_string(I);
            C.Type = uint8_t(I % 4 == 3 ? EControlType::Bool : EControlType::Range);
            C.Min = 0;
            C.Max = I % 2 ? 127.f : 1.f;
            C.Value = C.Default = 0.5f;
            C.MapTo = I % 5 == 0 ? "NeonHue" : "";
            Definition.Controls.push_back(std::move(C));
        }
        Actor->SceneDefinitions.push_back(std::move(Definition));
        CubeScenePreset Preset;
        Preset.Name = "Controles";
        Preset.Layout = 5;
        Preset.CustomScene = int32_t(Actor->SceneDefinitions.size()) - 1;
        Actor->Presets.push_back(Preset);
        Actor->ActivePreset = int32_t(Actor->Presets.size()) - 1;
        if (bFormulas) {
            std::string Error;
            for (int32_t I = 0; I < ControlCount; ++I) {
                Actor->SetSceneFunction("c:control" + std::to_string(I), "math.sin(absTime.seconds * 0.5) * 0.25 + bass", Error, false);
            }
        }
        // The frame's evaluation, then its undo: what the fx lines show.
        Actor->ApplySceneFunctions();
        Actor->RevertSceneFunctions();
        Widget = std::make_shared<SQivVJBrowser>();
        Widget->Construct({Actor->GetWeakSelf()});
        Widget->ClickTab(7);
        Widget->Tick(1.f / 60.f);
        if (Widget->ClipRows.size() != size_t(ControlCount)) {
            std::fprintf(stderr, "the Clip tab shows %zu rows, not %d\n", Widget->ClipRows.size(), ControlCount);
        }
    }

    UWorld World;
    ARezIvirActor* Actor = nullptr;
    std::shared_ptr<SQivVJBrowser> Widget;
};

void RunUiPasses(benchmark::State& State, bool bFormulas)
{
    static FFixture With(true), Without(false);
    QivBench::RunBrowserUiPasses(State, *(bFormulas ? With : Without).Widget, Screen);
}

void ClipTabWithFormulas(benchmark::State& State) { RunUiPasses(State, true); }
void ClipTabWithoutFormulas(benchmark::State& State) { RunUiPasses(State, false); }

BENCHMARK(ClipTabWithFormulas)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClipTabWithoutFormulas)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv)
{
    return QivBench::RunWithRatios(Argc, Argv,
                                   {{"ClipTabWithFormulas", "ClipTabWithoutFormulas",
                                     "Clip tab UI pass, 64 controls with formulas : without (goal at most 1.2)"}});
}
