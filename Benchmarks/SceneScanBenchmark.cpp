// A scan of the scene library (search, older-extension check, sort, content keys, reader, unique
// names) over 500 scene files, beside the sum of bare LoadSceneFile calls on the same files in
// the same run: what the scan adds to reading the scenes.
#include "BenchmarkSupport.h"
#include "Scene/QivSceneFile.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Json/Json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 500;
constexpr int ElementsPerFile = 60;

// Scene I: its own name (every fifth one shared, so names need counters), 60 elements, some
// files in pack folders.
std::string MakeSceneText(int I)
{
    FJsonObject Root;
    Root.Set("format", "vyoscene");
    Root.Set("version", 1);
    Root.Set("name", I % 5 == 0 ? std::string("Compartida") : Engine::Format("Escena %d", I));
    FJsonObject Params;
    Params.Set("RotSpeed", (I % 10) / 10.0);
    Root.Set("params", std::move(Params));
    FJsonArray Elements;
    for (int E = 0; E < ElementsPerFile; ++E)
        Elements.push_back(QivBench::MakeSceneElement(I * ElementsPerFile + E));
    Root.Set("elements", std::move(Elements));
    return Engine::Json::Write(Root);
}

struct FLibraryFixture {
    fs::path Root = fs::temp_directory_path() / ("qiv_scan_bench_" + std::to_string(getpid()));
    fs::path Scenes = Root / "Scenes";
    std::vector<std::string> Files;
    std::unique_ptr<ARezIvirActor> Actor;

    FLibraryFixture()
    {
        for (int I = 0; I < FileCount; ++I) {
            const fs::path File = I % 4 == 0 ? Scenes / Engine::Format("Pack %d", I % 7) / Engine::Format("s%03d.vyoscene", I)
                                             : Scenes / Engine::Format("s%03d.vyoscene", I);
            Engine::Files::WriteText(File, MakeSceneText(I));
            Files.push_back(File.string());
        }
        Engine::Paths::SetContentDirOverride(Root / "Content");   // no seed scenes
        Actor = std::make_unique<ARezIvirActor>();
        Actor->ScenesFolder = Scenes.string();
    }
    ~FLibraryFixture()
    {
        Actor.reset();
        std::error_code Error;
        fs::remove_all(Root, Error);
    }
};

FLibraryFixture& Fixture()
{
    static FLibraryFixture Instance;
    return Instance;
}

void ScanLibrary(benchmark::State& State)
{
    ARezIvirActor& Actor = *Fixture().Actor;
    for (auto _ : State) {
        Actor.ResetPresets();
        Actor.SceneDefinitions.clear();
        Actor.ScanScenes();
        if (Actor.SceneDefinitions.size() != size_t(FileCount)) {
            State.SkipWithError("not every scene loaded");
            break;
        }
        benchmark::DoNotOptimize(Actor.Presets.data());
    }
}

void BareLoadSceneFile(benchmark::State& State)
{
    const std::vector<std::string>& Files = Fixture().Files;
    for (auto _ : State) {
        for (const std::string& File : Files) {
            FSceneDefinition Definition;
            CubeScenePreset Preset;
            if (!LoadSceneFile(File, Definition, Preset)) {
                State.SkipWithError("scene did not load");
                return;
            }
            benchmark::DoNotOptimize(Definition);
        }
    }
}

BENCHMARK(ScanLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoadSceneFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    Engine::SetLogToStderr(false);   // one line per scene and scan would swamp the report
    std::printf("library: %d scene files of %d elements\n", FileCount, ElementsPerFile);
    Fixture();
    return QivBench::RunWithRatios(
        Argc, Argv, {{"ScanLibrary", "BareLoadSceneFile", "scan : bare LoadSceneFile calls (goal at most 1.5)"}});
}
