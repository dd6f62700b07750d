// Landscape build speed: the shipped field and a generated one of 200,000 plants built into
// instanced components, each beside reading the same layout and instance files into memory in
// the same run (the part of a build no implementation can avoid).
#include "BenchmarkSupport.h"
#include "Rendering/QivField.h"
#include "Scene/QivSceneFile.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Scene/Actor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes a field of Count plants in two layers (sunflowers in two variants, grass) into Dir.
void WriteLargeField(const fs::path& Dir, int32_t Count)
{
    // The fixed seed gives the same plants in every run. Both layers draw from this one generator,
    // so changing the first layer's count also changes the second layer's plants.
    std::mt19937 Random(7);
    std::uniform_real_distribution<float> Unit(0.f, 1.f);
    auto Layer = [&](const char* File, int32_t N, int32_t Variants) {
        // A 16-byte header (8-byte tag, count, stride) comes before records of nine 4-byte floats,
        // 36 bytes each; record 2 therefore starts at byte 16 + 2 * 36 = 88. The stride counts
        // floats, not bytes.
        std::vector<uint8_t> Bytes(16 + size_t(N) * 36);
        std::memcpy(Bytes.data(), "VYOS\0\0\0\0", 8);
        const int32_t Stride = 9;
        std::memcpy(Bytes.data() + 8, &N, 4);
        std::memcpy(Bytes.data() + 12, &Stride, 4);
        for (int32_t I = 0; I < N; ++I) {
            // Positions fall within 15000 either side of the origin. The eighth float is the
            // variant index, cycling 0, 1, 0, 1 for two variants. A braced list is evaluated left
            // to right, so the random draws keep a defined order.
            const float Record[9] = {Unit(Random) * 30000 - 15000, Unit(Random) * 30000 - 15000, 0, 0, Unit(Random) * 360, 0,
                                     0.8f + 0.4f * Unit(Random), float(I % Variants), Unit(Random)};
            std::memcpy(Bytes.data() + 16 + size_t(I) * 36, Record, 36);
        }
        Engine::Files::WriteBytes(Dir / File, Bytes);
    };
    Layer("sunflowers.bin", Count * 3 / 5, 2);
    // Grass takes the remainder, so the two layers add up to Count even when the division rounds
    // down: 200000 gives 120000 and 80000.
    Layer("grass.bin", Count - Count * 3 / 5, 1);
    // The file names must match those written above, and each variants list must be as long as the
    // variant count passed to Layer, since the records index into it.
    Engine::Files::WriteText(Dir / DefaultFieldLayoutName, R"({"layers": [
        {"name": "Sunflowers", "file": "sunflowers.bin", "variants": ["Sunflower_A", "Sunflower_B"]},
        {"name": "Grass", "file": "grass.bin", "cull_distance_cm": 9000, "variants": ["Grass_A"]}],
        "objects": [{"name": "Tree_Oak"}]})");
}

struct FFieldFixture {
    // The process id keeps the directories of two runs at the same time apart.
    fs::path LargeDir = fs::temp_directory_path() / ("qiv_bench_field_" + std::to_string(getpid()));
    UWorld World;
    ARezIvirActor* Actor = nullptr;
    // An index into the actor's SceneDefinitions; -1 means the scene did not load, which Build and
    // ReadFiles report as a skipped benchmark.
    int32_t Shipped = -1;
    int32_t Large = -1;

    FFieldFixture()
    {
        Engine::SetLogToStderr(false);
        auto Made = std::make_unique<ARezIvirActor>();
        // The pointer is taken before the move, which leaves Made empty; World owns the actor from
        // then on.
        Actor = Made.get();
        World.AddActor(std::move(Made));
        FSceneDefinition Def;
        CubeScenePreset Preset;
        const fs::path Seed = Engine::Paths::ContentDir() / "NonAssets" / "SeedScenes" / "Campo de Girasoles.vyoscene";
        if (LoadSceneFile(Seed.string(), Def, Preset)) {
            Actor->SceneDefinitions.push_back(std::move(Def));
            Shipped = 0;
        }
        WriteLargeField(LargeDir, 200000);
        FSceneDefinition LargeDef;
        LargeDef.Name = "Grande";
        LargeDef.bHasField = true;
        LargeDef.FieldDir = LargeDir.string();
        LargeDef.FieldLayout = DefaultFieldLayoutName;
        Actor->SceneDefinitions.push_back(std::move(LargeDef));
        // Taken from the list's size because the position depends on whether the shipped scene was
        // added before it.
        Large = int32_t(Actor->SceneDefinitions.size()) - 1;
        Actor->FieldDetail = 2;
    }
    // The fixture is a function's static object, so this runs at normal program exit, after the
    // last benchmark has read the files.
    ~FFieldFixture() { fs::remove_all(LargeDir); }
};

FFieldFixture& Fixture()
{
    static FFieldFixture Instance;
    return Instance;
}

void Build(benchmark::State& State, int32_t Index)
{
    FFieldFixture& F = Fixture();
    if (Index < 0) {
        State.SkipWithError("field not found");
        return;
    }
    for (auto _ : State) {
        // A build that reports success but leaves no components counts as a failure too, so an
        // empty result cannot pass for a fast one. The loop must be left explicitly after
        // SkipWithError.
        if (!F.Actor->BuildFieldLayers(Index) || F.Actor->FieldISMs.empty()) {
            State.SkipWithError("field did not build");
            break;
        }
        benchmark::DoNotOptimize(F.Actor->FieldISMs.data());
    }
}

// Reads the layout and every instance file of the definition's field whole.
void ReadFiles(benchmark::State& State, int32_t Index)
{
    FFieldFixture& F = Fixture();
    if (Index < 0) {
        State.SkipWithError("field not found");
        return;
    }
    const fs::path Dir = F.Actor->SceneDefinitions[size_t(Index)].FieldDir;
    // The file list is gathered before the timed loop, so the baseline measures reading and not
    // the directory search.
    std::vector<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(Dir))
        if (Entry.path().extension() == ".bin")
            Files.push_back(Entry.path());
    for (auto _ : State) {
        std::string Layout;
        Engine::Files::ReadText(Dir / DefaultFieldLayoutName, Layout);
        benchmark::DoNotOptimize(Layout.data());
        std::vector<uint8_t> Bytes;
        for (const fs::path& File : Files) {
            Engine::Files::ReadBytes(File, Bytes);
            benchmark::DoNotOptimize(Bytes.data());
        }
    }
}

void BuildShippedField(benchmark::State& State) { Build(State, Fixture().Shipped); }
void ReadShippedFiles(benchmark::State& State) { ReadFiles(State, Fixture().Shipped); }
void BuildLargeField(benchmark::State& State) { Build(State, Fixture().Large); }
void ReadLargeFiles(benchmark::State& State) { ReadFiles(State, Fixture().Large); }

BENCHMARK(BuildShippedField)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadShippedFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildLargeField)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLargeFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    // Builds the fixture before any benchmark starts, so loading the shipped scene and writing the
    // 200,000 plants stay out of the timings.
    Fixture();
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // These names must equal the registered function names; when either benchmark was filtered out
    // or failed, the line is not printed.
    Reporter.PrintRatio("BuildShippedField", "ReadShippedFiles", "shipped field build : reading its files (goal at most 3)");
    Reporter.PrintRatio("BuildLargeField", "ReadLargeFiles", "200,000-plant build : reading its files (goal at most 3)");
    benchmark::Shutdown();
    return 0;
}
