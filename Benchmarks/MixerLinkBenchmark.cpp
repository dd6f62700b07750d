// The clip synchronisation with the video mixer, on a layer answer of 64 clips with 40 effect
// parameters each, the last clip connected (the whole layer is walked):
// - FindConnectedClip (pool thread) beside a bare Json parse of the same text.
// - The game thread's share of one poll step with its answer arriving, through real HTTP to a
//   loopback server: sending the poll, the completion handing the answer to the pool, and the
//   report selecting the clip's scene and applying its parameters, as CPU time of the game thread
//   (waits and the pool's parse are not the game thread's). Beside it, one frame of OSC dispatch
//   of 68 parameter messages, a game-thread cost every frame already pays.
#include "BenchmarkSupport.h"

#include "Links/QivResolume.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Core/Threads.h"
#include "Engine/Json/Json.h"
#include "Engine/Scene/Actor.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <time.h>

namespace {

constexpr int ClipCount = 64;
constexpr int ParamCount = 40;

FJsonObject Param(int64_t Id, FJsonValue Value)
{
    FJsonObject P;
    P.Set("id", Id);
    P.Set("value", std::move(Value));
    return P;
}

// A layer as the mixer answers it: clip names "Escena N", each with a scene effect.
const std::string& LayerText()
{
    static const std::string Text = [] {
        int64_t Id = int64_t(1) << 53;
        FJsonArray Clips;
        for (int C = 1; C <= ClipCount; ++C) {
            FJsonObject Params;
            Params.Set("SceneID", Param(++Id, C));
            for (int P = 1; P < ParamCount; ++P) {
                const std::string Name = P % 3 == 0 ? Engine::Format("Control %d", P) : ARezIvirActor::GetFloatParamTable()[size_t(P)].Id;
                Params.Set(Name, Param(++Id, P % 5 == 0 ? FJsonValue(true) : FJsonValue(0.01 * P)));
            }
            FJsonObject Opacity;
            Opacity.Set("Opacity", Param(++Id, 1.0));
            FJsonObject Effect;
            Effect.Set("name", "VYOScene");
            Effect.Set("params", std::move(Params));
            Effect.Set("mixer", std::move(Opacity));
            FJsonObject Video;
            Video.Set("sourceparams", FJsonObject());
            Video.Set("effects", FJsonArray{FJsonValue(std::move(Effect))});
            FJsonObject Name, Connected;
            Name.Set("value", Engine::Format("Escena %d", C));
            Connected.Set("value", C == ClipCount ? "Connected" : "Disconnected");
            FJsonObject Clip;
            Clip.Set("id", ++Id);
            Clip.Set("name", std::move(Name));
            Clip.Set("connected", std::move(Connected));
            Clip.Set("video", std::move(Video));
            Clips.emplace_back(std::move(Clip));
        }
        FJsonObject Layer, LayerName;
        LayerName.Set("value", "V-YÖ Scenes");
        Layer.Set("id", int64_t(1) << 53);
        Layer.Set("name", std::move(LayerName));
        Layer.Set("clips", std::move(Clips));
        return Engine::Json::Write(Layer, EJsonLayout::Condensed);
    }();
    return Text;
}

void BM_Baseline_JsonParse(benchmark::State& State)
{
    for (auto _ : State) {
        FJsonObject Layer;
        std::string Error;
        benchmark::DoNotOptimize(Engine::Json::ParseObject(LayerText(), Layer, Error));
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(LayerText().size()));
}

void BM_FindConnectedClip(benchmark::State& State)
{
    for (auto _ : State) {
        FClipReport Report = ARezIvirActor::FindConnectedClip(LayerText());
        benchmark::DoNotOptimize(Report);
    }
    if (ARezIvirActor::FindConnectedClip(LayerText()).ClipNumber != ClipCount)
        State.SkipWithError("the connected clip was not found");
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(LayerText().size()));
}

// CPU time of the calling thread: what the game thread spends, whatever else the machine runs.
double ThreadSeconds()
{
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Pumps the game-thread tasks until Done holds; returns the time spent in pumps that ran tasks.
double PumpUntil(const std::function<bool()>& Done)
{
    double Seconds = 0;
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done() && std::chrono::steady_clock::now() < Limit) {
        const double T0 = ThreadSeconds();
        const size_t Ran = Engine::GameThreadTasks().PumpGameThread();
        const double T1 = ThreadSeconds();
        if (Ran > 0)
            Seconds += T1 - T0;
        else
            std::this_thread::yield();
    }
    return Seconds;
}

void BM_PollStepGameThread(benchmark::State& State)
{
    httplib::Server Server;
    Server.Get(".*", [](const httplib::Request&, httplib::Response& Res) { Res.set_content(LayerText(), "application/json"); });
    const int Port = Server.bind_to_any_port("127.0.0.1");
    std::thread Listener([&] { Server.listen_after_bind(); });
    while (!Server.is_running())
        std::this_thread::yield();

    UWorld World(EWorldType::Game);
    auto* Actor = static_cast<ARezIvirActor*>(World.AddActor(std::make_unique<ARezIvirActor>()));
    Actor->Presets.clear();
    for (int C = 1; C <= ClipCount; ++C) {
        CubeScenePreset Preset;
        Preset.Name = Engine::Format("Escena %d", C);
        Actor->Presets.push_back(Preset);
    }
    Actor->ResolumePort = Port;
    Actor->ResolumeLayerId = std::to_string(int64_t(1) << 53);

    // The HTTP worker, the task pool and the connection are made by the first polls.
    for (int Warm = 0; Warm < 5; ++Warm) {
        const uint64_t Reports = Actor->AppliedClipReport;
        Actor->PollSceneLayer(1.f);
        PumpUntil([&] { return Actor->AppliedClipReport > Reports; });
    }
    // The three game-thread steps, each its own CPU time: sending the poll, the completion that
    // hands the answer to the pool, the report that selects and applies.
    double Send = 0, Answer = 0, Report = 0;
    std::vector<double> Steps;
    for (auto _ : State) {
        const uint64_t Reports = Actor->AppliedClipReport;
        const double T0 = ThreadSeconds();
        Actor->PollSceneLayer(1.f);
        const double S = ThreadSeconds() - T0;
        const double A = PumpUntil([&] { return !Actor->bResolumePollInFlight; });
        const double R = PumpUntil([&] { return Actor->AppliedClipReport > Reports; });
        Send += S;
        Answer += A;
        Report += R;
        Steps.push_back((S + A + R) * 1e6);
        State.SetIterationTime(S + A + R);
    }
    const double N = double(State.iterations());
    State.counters["send_us"] = Send * 1e6 / N;
    State.counters["answer_us"] = Answer * 1e6 / N;
    State.counters["report_us"] = Report * 1e6 / N;
    std::sort(Steps.begin(), Steps.end());
    State.counters["median_us"] = Steps[Steps.size() / 2];
    if (Actor->ActivePreset != ClipCount - 1)
        State.SkipWithError("the connected clip did not select its scene");
    Server.stop();
    Listener.join();
}

void BM_Baseline_OscFrameOf68(benchmark::State& State)
{
    ARezIvirActor Actor;
    std::vector<FOscMessage> Messages;
    int I = 0;
    for (const FParamInfo& Row : ARezIvirActor::GetFloatParamTable())
        Messages.push_back({"/zozuvade/" + Engine::ToLowerAscii(Row.Id), float(I++ % 100) / 100.f});
    for (auto _ : State) {
        for (const FOscMessage& M : Messages)
            Actor.OscQueue.Enqueue(FOscMessage(M));
        Actor.ProcessOscQueue();
    }
}

BENCHMARK(BM_Baseline_JsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindConnectedClip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollStepGameThread)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_OscFrameOf68)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("layer answer: %zu bytes, %d clips of %d parameters\n", LayerText().size(), ClipCount, ParamCount);
    Reporter.PrintRatio("BM_FindConnectedClip", "BM_Baseline_JsonParse", "FindConnectedClip / bare Json parse (goal <= 1.5)");
    const auto Found = Reporter.Times.find("BM_PollStepGameThread/iterations:400/manual_time");
    if (Found != Reporter.Times.end())
        std::printf("poll step on the game thread: %.1f us (goal < 50 us)\n", Found->second);
    Reporter.PrintRatio("BM_PollStepGameThread/iterations:400/manual_time", "BM_Baseline_OscFrameOf68",
                        "poll step / OSC frame of 68 messages");
    benchmark::Shutdown();
    return 0;
}
