// Load speed of a large scene file through the scene reader, beside a bare JSON parse of the same
// text in the same run (the part of the load no reader can avoid).
#include "BenchmarkSupport.h"
#include "Scene/QivSceneFile.h"

#include "Engine/Core/Files.h"
#include "Engine/Json/Json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A scene of 4000 elements with controls, motion operations and tints, as the writer lays it out.
std::string MakeSceneText()
{
    // Each nested object or array is filled first and then moved into its parent, so anything
    // added to it after its Set call would not reach the text.
    FJsonObject Root;
    Root.Set("format", "vyoscene");
    Root.Set("version", 1);
    Root.Set("name", "Benchmark Túnel");
    FJsonObject Camera;
    Camera.Set("distance", 0.55);
    Camera.Set("pitch", -12);
    Root.Set("camera", std::move(Camera));
    FJsonArray Controls;
    // Three controls that differ only in their id; "modo" is the one the elements' operations
    // refer to below.
    for (const char* Id : {"modo", "velocidad", "color"}) {
        FJsonObject Control;
        Control.Set("id", Id);
        Control.Set("type", "choice");
        Control.Set("options", FJsonArray{"Off", "Chase L-R", "Random", "Breathe"});
        Control.Set("default", "Chase L-R");
        Controls.push_back(std::move(Control));
    }
    Root.Set("controls", std::move(Controls));
    FJsonArray Groups;
    for (int Id = 0; Id < 8; ++Id) {
        FJsonObject Group;
        Group.Set("id", Id);
        Group.Set("spin", FJsonArray{0, Id * 5, 0});
        Group.Set("travel", FJsonArray{100, 0, 0});
        Group.Set("wrap", 2000);
        Groups.push_back(std::move(Group));
    }
    Root.Set("groups", std::move(Groups));
    FJsonArray Elements;
    for (int I = 0; I < 4000; ++I) {
        FJsonObject E = QivBench::MakeSceneElement(I);
        // Dividing by 10.0 keeps the fraction: element 37 gets 7 / 10.0 = 0.7, where an integer
        // division would give 0.
        E.Set("tint", FJsonArray{(I % 10) / 10.0, 0.5, 1});
        if (I % 2 == 0) {
            FJsonObject Mod;
            Mod.Set("c", "modo");
            Mod.Set("k", "chase");
            Mod.Set("i", I % 16);
            E.Set("mods", FJsonArray{FJsonValue(std::move(Mod))});
        }
        Elements.push_back(std::move(E));
    }
    Root.Set("elements", std::move(Elements));
    return Engine::Json::Write(Root);
}

// Keeps the scene both as a string and as a file, so the two benchmarks work on the same text.
// Both members are initialised before the constructor body runs, which then writes one to the
// other.
struct FSceneFixture {
    std::string Text = MakeSceneText();
    // The process id keeps two runs at the same time from writing or removing each other's file.
    std::filesystem::path File =
        std::filesystem::temp_directory_path() / ("qiv_bench_" + std::to_string(getpid()) + ".vyoscene");
    FSceneFixture() { Engine::Files::WriteText(File, Text); }
    ~FSceneFixture() { std::filesystem::remove(File); }
};

FSceneFixture& Fixture()
{
    static FSceneFixture Instance;
    return Instance;
}

void LoadSceneFileBench(benchmark::State& State)
{
    const std::string Path = Fixture().File.string();
    for (auto _ : State) {
        // New objects for each pass, so no load starts from the elements of the one before;
        // building and destroying them is part of the measured time.
        FSceneDefinition Def;
        CubeScenePreset Preset;
        const bool bOk = LoadSceneFile(Path, Def, Preset);
        // The count must match the element loop in MakeSceneText; a partial load ends the
        // benchmark with an error instead of reporting a time.
        if (!bOk || Def.Elements.size() != 4000) {
            State.SkipWithError("scene did not load");
            break;
        }
        benchmark::DoNotOptimize(Def);
    }
}

// Parses the string already in memory, so the file read is counted only on the LoadSceneFile side
// of the ratio.
void BareJsonParse(benchmark::State& State)
{
    const std::string& Text = Fixture().Text;
    for (auto _ : State) {
        FJsonValue Root;
        std::string Error;
        benchmark::DoNotOptimize(Engine::Json::Parse(Text, Root, Error));
        benchmark::DoNotOptimize(Root);
    }
}

BENCHMARK(LoadSceneFileBench)->Unit(benchmark::kMillisecond);
BENCHMARK(BareJsonParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    // The first use of Fixture(): the scene is built and written here, before a timer runs.
    std::printf("scene file: %zu bytes, 4000 elements\n", Fixture().Text.size());
    return QivBench::RunWithRatios(
        Argc, Argv, {{"LoadSceneFileBench", "BareJsonParse", "LoadSceneFile : bare JSON parse (goal at most 2)"}});
}
