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
        for (int I = 0; I < 4000; ++I) {
            Elements.push_back(QivBench::MakeSceneElement(I));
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
