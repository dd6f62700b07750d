// One frame of the scene update on a 4000-element scene with the drive on, beside a bare write of
// the same instance transforms and brightness into the same components in the same run.
#include "BenchmarkSupport.h"
#include "Rendering/QivContent.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Scene/Actor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Times UpdateScene on a generated scene of 4000 elements against writing the same instances
// straight into the components. MakeScene produces the definition, and the fixture puts it on an
// actor, makes it the active preset and runs one update. Both benchmarks share that one actor, so
// the bare write can copy its transforms and data from what the updates left in the components.
// The fixture is built on first use, ahead of the timed loop of the benchmark that asks for it.
FSceneDefinition MakeScene()
{
    FSceneDefinition Scene;
    Scene.Name = "Benchmark";
    Scene.DriveMin = -1200;
    Scene.DriveMax = 1200;
    Scene.Tints = {FLinearColor(1, 0.2f, 0.1f, 1), FLinearColor(0.1f, 0.4f, 1, 1)};
    FSceneControl Mode;
    Mode.Id = "modo";
    Mode.Type = uint8_t(EControlType::Choice);
    Mode.Options = {"Off", "Chase", "Random", "Solid"};
    // Index 1 is "Chase". The smoothed value starts at the same number, so it has no distance left
    // to cover.
    Mode.Value = Mode.Default = Mode.SmoothedValue = 1;
    Scene.Controls = {Mode};
    for (int32_t Id = 0; Id < 8; ++Id) {
        FSceneGroup& Group = Scene.Groups[Id];
        // Pivots run from -400 to 300 in steps of 100; only the four odd groups spin.
        Group.Pivot = FVector(Id * 100.0 - 400, 0, 0);
        Group.Spin = FVector(0, Id % 2 ? 20 : 0, 0);
    }
    // Five shapes and four roles have no common factor, so I % 5 and I % 4 run through all 20
    // pairs, 200 elements each: element 7 is a Cylinder with the Beam role.
    static const EElementShape Shapes[] = {EElementShape::Cube, EElementShape::Plane, EElementShape::Cylinder,
                                           EElementShape::Sphere, EElementShape::Beam};
    static const EElementRole Roles[] = {EElementRole::Neon, EElementRole::Screen, EElementRole::Solid, EElementRole::Beam};
    for (int32_t I = 0; I < 4000; ++I) {
        FSceneElement E;
        E.Shape = int32_t(Shapes[I % 5]);
        E.Role = int32_t(Roles[I % 4]);
        // X runs from -1200 to 1188, inside the drive range set above. Element 201 lands at
        // (-1188, -56, 40.5).
        E.Position = FVector((I % 200) * 12.0 - 1200, (I % 37) * -3.5, (I % 11) * 13.5);
        E.Rotation = FRotator(0, (I * 7) % 360, 0.25);
        E.Scale = FVector(1, 0.05, 1.35);
        E.Group = I % 8;
        E.TintIndex = I % 10 == 0 ? I % 2 : -1;
        // Gives 250 elements an operation on control 0, the only one. All of them are in group 0,
        // as 16 is a multiple of 8.
        if (I % 16 == 0) {
            FMotionOp Chase;
            Chase.ControlIndex = 0;
            Chase.Kind = uint8_t(EMotionKind::Chase);
            Chase.OptionBits = 0x3210;
            Chase.Dir = FVector(8, 0.3, -1);
            E.Mods.push_back(Chase);
        }
        Scene.Elements.push_back(std::move(E));
    }
    return Scene;
}

struct FFixture {
    FFixture()
    {
        RegisterQivContent();
        auto Made = std::make_unique<ARezIvirActor>();
        // Taken before the move, which leaves Made empty.
        Actor = Made.get();
        World.AddActor(std::move(Made));
        ApplyStartupMap(*Actor);
        Actor->SceneDefinitions.push_back(MakeScene());
        CubeScenePreset Preset;
        Preset.Name = "Benchmark";
        Preset.Layout = 5;
        Preset.CustomScene = 0;
        Actor->Presets.push_back(Preset);
        Actor->ActivePreset = int32_t(Actor->Presets.size()) - 1;
        Actor->Layout = 5;
        Actor->bDrive = true;
        Actor->bFlicker = true;
        Actor->bFade = true;
        // Fills the components before any measurement, so the bare write finds instances to copy
        // even when it is the only benchmark run.
        Actor->UpdateScene(1.f / 60.f);
    }
    UWorld World;
    ARezIvirActor* Actor = nullptr;
};

FFixture& Fixture()
{
    static FFixture F;
    return F;
}

void SceneUpdateFrame(benchmark::State& State)
{
    ARezIvirActor& Actor = *Fixture().Actor;
    for (auto _ : State) {
        Actor.UpdateScene(1.f / 60.f);
    }
    int64_t Instances = 0;
    // Counted after the loop, outside the measured time; an empty slot adds 0.
    for (auto* C : Actor.CustomISMs)
        Instances += C ? C->GetInstanceCount() : 0;
    State.counters["instances"] = double(Instances);
}

// The same instances written straight into the components: the part no scene update can avoid.
void BareInstanceWrite(benchmark::State& State)
{
    ARezIvirActor& Actor = *Fixture().Actor;
    // The component stays the actor's, while the two vectors are copies of its contents: they must
    // outlive ClearInstances, which empties the component they came from.
    struct FList {
        UInstancedStaticMeshComponent* Component;
        std::vector<FTransform> Transforms;
        std::vector<float> Data;
    };
    std::vector<FList> Lists;
    for (auto* C : Actor.CustomISMs)
        if (C)
            Lists.push_back({C, C->GetInstanceTransforms(), C->GetCustomData()});
    for (const auto& [Key, C] : Actor.TintISMs)
        if (C)
            Lists.push_back({C, C->GetInstanceTransforms(), C->GetCustomData()});
    for (auto _ : State) {
        for (FList& L : Lists) {
            // Clearing comes first, or each pass would add the instances to those of the last; the
            // custom data follows once the instances it belongs to exist.
            L.Component->ClearInstances();
            L.Component->AddInstances(L.Transforms);
            L.Component->SetAllCustomData(L.Data);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(SceneUpdateFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BareInstanceWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    return QivBench::RunWithRatios(
        Argc, Argv, {{"SceneUpdateFrame", "BareInstanceWrite", "UpdateScene : bare instance write (goal at most 4)"}});
}
