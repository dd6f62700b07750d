// Parse speed of Engine/Json on a large scene-like document, beside nlohmann's own parse of the
// same text (the library the parser is built on) as the baseline of the same run.
#include "Engine/Json/Json.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A scene document of 4000 elements in the pretty layout, as the scene writer produces it.
const std::string& SceneText()
{
    static const std::string Text = [] {
        FJsonObject Root;
        Root.Set("format", "vyoscene");
        Root.Set("version", 1);
        Root.Set("name", "Benchmark Túnel");
        FJsonObject Camera;
        Camera.Set("distance", 0.55);
        Camera.Set("pitch", -12);
        Camera.Set("fov", 50);
        Root.Set("camera", Camera);
        FJsonArray Elements;
        const char* Shapes[] = {"cube", "plane", "cylinder", "sphere", "beam"};
        const char* Roles[] = {"neon", "screen", "solid", "beam"};
        for (int I = 0; I < 4000; ++I) {
            FJsonObject E;
            E.Set("shape", Shapes[I % 5]);
            E.Set("role", Roles[I % 4]);
            E.Set("position", FJsonArray{I * 12.345 + 0.001, (I % 37) * -3.5, (I % 11) * 1.3500000000000001});
            E.Set("rotation", FJsonArray{0, (I * 7) % 360, 0.25});
            E.Set("scale", FJsonArray{1, 0.05, 1.35});
            E.Set("group", I % 8);
            if (I % 3 == 0) {
                E.Set("explodeDir", FJsonArray{0.57735026918962573, -0.57735026918962573, 0.57735026918962573});
            }
            Elements.push_back(std::move(E));
        }
        Root.Set("elements", std::move(Elements));
        return Engine::Json::Write(Root);
    }();
    return Text;
}

void EngineJsonParse(benchmark::State& State)
{
    const std::string& Text = SceneText();
    for (auto _ : State) {
        FJsonValue Root;
        std::string Error;
        const bool bOk = Engine::Json::Parse(Text, Root, Error);
        benchmark::DoNotOptimize(bOk);
        benchmark::DoNotOptimize(Root);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}

void NlohmannOrderedParse(benchmark::State& State)
{
    const std::string& Text = SceneText();
    for (auto _ : State) {
        nlohmann::ordered_json Root = nlohmann::ordered_json::parse(Text, nullptr, false);
        benchmark::DoNotOptimize(Root);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Text.size()));
}

BENCHMARK(EngineJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannOrderedParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    std::printf("document: %zu bytes, 4000 elements\n", SceneText().size());
    return QivBench::RunWithRatios(
        Argc, Argv, {{"EngineJsonParse", "NlohmannOrderedParse", "Engine/Json parse : nlohmann ordered_json parse"}});
}
