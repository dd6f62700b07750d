// One frame of per-scene formulas: 24 formulas on parameters, switches and scene controls
// applied and taken back, beside the least any implementation does, evaluating the same
// compiled programs.
#include "BenchmarkSupport.h"

#include "Scene/RezIvirActor.h"

#include "Engine/Scene/Actor.h"

#include <memory>

namespace {

// Sets up an actor in its own world with 24 formulas, compiled once in the constructor, and
// measures them in two ways. The baseline only evaluates the compiled programs; the other
// benchmark has the actor apply all formulas and take them back, as a frame does. Each benchmark
// function builds its own FFrame before its loop, so neither compilation nor setup is timed.
struct FFrame {
    FFrame()
    {
        auto Made = std::make_unique<ARezIvirActor>();
        FSceneDefinition Definition;
        Definition.Name = "Bench";
        for (int I = 0; I < 4; ++I) {
            FSceneControl Control;
            Control.Id = "ctl" + std::to_string(I);
            Control.Min = 0.f;
            Control.Max = 10.f;
            Control.MapTo = "Explode";
            Definition.Controls.push_back(Control);
        }
        Made->SceneDefinitions.push_back(Definition);
        CubeScenePreset Preset;
        Preset.Name = "Bench";
        Preset.Layout = 5;
        Preset.CustomScene = 0;
        Made->Presets.push_back(Preset);
        // The preset just added is the last in the list, so its index is the size less one.
        Made->ActivePreset = int32_t(Made->Presets.size()) - 1;
        // The world takes over the actor; the raw pointer kept here is good only as long as World
        // lives, which is why both sit in the same struct.
        Actor = static_cast<ARezIvirActor*>(World.AddActor(std::move(Made)));

        const auto Floats = ARezIvirActor::GetFloatParamTable();
        std::string Error;
        // Takes every third entry of the parameter table, up to index 15 x 3 = 45, so the table
        // needs at least 46 entries.
        for (int I = 0; I < 16; ++I)
            Actor->SetSceneFunction(std::string("p:") + Floats[size_t(I) * 3].Id, "math.sin(time * 2 + bass) * 0.2", Error, false);
        for (const char* Switch : {"t:Rain", "t:Flicker", "t:Orbit", "t:Smoke"})
            Actor->SetSceneFunction(Switch, "beat > 0.5", Error, false);
        // The names ctl0 to ctl3 must match the control ids given to the definition above.
        for (int I = 0; I < 4; ++I)
            Actor->SetSceneFunction("c:ctl" + std::to_string(I), "mid * 3 - 1", Error, false);
        Actor->AudioLevels = {0.4f, 0.6f, 0.2f, 0.7f};
        Actor->ApplySceneFunctions();   // compiles once
        Actor->RevertSceneFunctions();
    }

    UWorld World;
    ARezIvirActor* Actor = nullptr;
};

void BM_Baseline_EvaluateOnly(benchmark::State& State)
{
    FFrame F;
    // The last four numbers are the actor's AudioLevels, so both benchmarks evaluate the formulas
    // on the same levels.
    const ExpressionContext Context = MakeExpressionContext(1.5, 0.4, 0.6, 0.2, 0.7);
    for (auto _ : State) {
        for (const FSceneFunction& Function : F.Actor->CompiledFunctions) {
            double Out = 0;
            benchmark::DoNotOptimize(EvaluateExpression(Function.Program, Context, Out));
            benchmark::DoNotOptimize(Out);
        }
    }
}

void BM_ApplyAndRevert(benchmark::State& State)
{
    FFrame F;
    // 16 parameters + 4 switches + 4 controls. After this error the loop below runs no passes.
    if (F.Actor->CompiledFunctions.size() != 24)
        State.SkipWithError("formulas missing");
    for (auto _ : State) {
        F.Actor->ApplySceneFunctions();
        // Taking the values back in each pass makes the next one start from the same state.
        F.Actor->RevertSceneFunctions();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Baseline_EvaluateOnly);
BENCHMARK(BM_ApplyAndRevert);

} // namespace

int main(int Argc, char** Argv)
{
    return QivBench::RunWithRatios(
        Argc, Argv, {{"BM_ApplyAndRevert", "BM_Baseline_EvaluateOnly", "24 formulas: apply+revert / evaluate alone"}});
}
