// One frame of OSC input on the game thread: a bundle of 68 floats, one per float parameter,
// queued as the receiver thread leaves it and applied by ProcessOscQueue with the default filter
// and bindings. The baseline writes the same 68 values straight into the actor's fields. A third
// run only queues and drains the messages, so the dispatch itself is the difference.
#include "BenchmarkSupport.h"

#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct FFrame {
    std::unique_ptr<ARezIvirActor> Actor = std::make_unique<ARezIvirActor>();
    FOscBatch Bundle;   // the bundle's messages as the receiver thread decodes them
    std::vector<float ARezIvirActor::*> Fields;
    std::vector<float> Values;

    FFrame()
    {
        Actor->ResetDefaultBindings();
        int I = 0;
        for (const FParamInfo& Row : ARezIvirActor::GetFloatParamTable()) {
            Values.push_back(float(I++ % 100) / 100.f);
            Bundle.Add("/zozuvade/" + Engine::ToLowerAscii(Row.Id), Values.back());
            Fields.push_back(Row.FloatField);
        }
    }

    // What the receiver thread hands over for one datagram: a copy of the decoded batch.
    void Queue() { Actor->OscQueue.Enqueue(FOscBatch(Bundle)); }
};

void BM_Baseline_DirectFieldWrites(benchmark::State& State)
{
    FFrame F;
    for (auto _ : State) {
        for (size_t I = 0; I < F.Fields.size(); ++I) {
            (*F.Actor).*F.Fields[I] = F.Values[I];
        }
        benchmark::DoNotOptimize(F.Actor.get());
        benchmark::ClobberMemory();
    }
}

void BM_QueueAndDrainOnly(benchmark::State& State)
{
    FFrame F;
    FOscMessageView Out;
    for (auto _ : State) {
        F.Queue();
        while (F.Actor->OscQueue.Next(Out)) {
            benchmark::DoNotOptimize(Out.Value);
        }
    }
}

void BM_ProcessOscQueue(benchmark::State& State)
{
    FFrame F;
    const int32_t Before = F.Actor->OscMessageCount;
    for (auto _ : State) {
        F.Queue();
        F.Actor->ProcessOscQueue();
    }
    if (F.Actor->OscMessageCount - Before != int64_t(State.iterations()) * int64_t(F.Bundle.Count())) {
        State.SkipWithError("not every message was applied");
    }
}

BENCHMARK(BM_Baseline_DirectFieldWrites);
BENCHMARK(BM_QueueAndDrainOnly);
BENCHMARK(BM_ProcessOscQueue);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Time = [&](const char* Name) {
        const auto Found = Reporter.Times.find(Name);
        return Found == Reporter.Times.end() ? 0.0 : Found->second;
    };
    std::printf("OSC frame of 68 floats: queue+dispatch %.0f ns (queue+drain alone %.0f ns), baseline 68 field writes %.0f ns\n",
                Time("BM_ProcessOscQueue"), Time("BM_QueueAndDrainOnly"), Time("BM_Baseline_DirectFieldWrites"));
    Reporter.PrintRatio("BM_ProcessOscQueue", "BM_Baseline_DirectFieldWrites", "dispatch / direct writes");
    benchmark::Shutdown();
    return 0;
}
