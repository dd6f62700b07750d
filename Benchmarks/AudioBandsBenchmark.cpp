// Analyses 1024-frame stereo buffers (the capture stream's size) of music-like content. The
// baseline mixes the same buffers to mono and nothing else: the least work any analysis of them
// does. The printed ratio is analysis time over baseline time in this run.
#include "BenchmarkSupport.h"
#include "Control/RezIvirActorAudio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int32_t Frames = 1024;
constexpr int32_t Channels = 2;
constexpr int32_t SampleRate = 48000;
constexpr int32_t BufferCount = 16;

// A kick, a chord and noise, different in each buffer and channel.
const std::vector<std::vector<float>>& Buffers()
{
    static const std::vector<std::vector<float>> All = [] {
        std::vector<std::vector<float>> Out(BufferCount);
        std::mt19937 Rng(7);
        std::uniform_real_distribution<float> Noise(-0.05f, 0.05f);
        const double TwoPi = 6.283185307179586;
        for (int32_t B = 0; B < BufferCount; ++B) {
            for (int32_t F = 0; F < Frames; ++F) {
                const double T = double(B * Frames + F) / SampleRate;
                const double Music = 0.5 * std::sin(TwoPi * 60 * T) * std::exp(-8 * std::fmod(T, 0.5))
                                   + 0.1 * std::sin(TwoPi * 440 * T) + 0.05 * std::sin(TwoPi * 3520 * T);
                Out[B].push_back(float(Music) + Noise(Rng));
                Out[B].push_back(float(Music * 0.8) + Noise(Rng));
            }
        }
        return Out;
    }();
    return All;
}

void SetCounters(benchmark::State& State)
{
    State.SetItemsProcessed(int64_t(State.iterations()) * Frames);
}

void BM_Baseline_MonoMix(benchmark::State& State)
{
    std::vector<float> Mono(Frames);
    size_t Next = 0;
    for (auto _ : State) {
        const float* Samples = Buffers()[Next].data();
        Next = (Next + 1) % BufferCount;
        for (int32_t F = 0; F < Frames; ++F) {
            Mono[size_t(F)] = (Samples[2 * F] + Samples[2 * F + 1]) * 0.5f;
        }
        benchmark::DoNotOptimize(Mono.data());
        benchmark::ClobberMemory();
    }
    SetCounters(State);
}

void BM_AnalyzeAudioBands(benchmark::State& State)
{
    FAudioBandAnalyzer Analyzer;
    size_t Next = 0;
    for (auto _ : State) {
        Analyzer.AnalyzeAudioBands(Buffers()[Next].data(), Frames, Channels, SampleRate);
        Next = (Next + 1) % BufferCount;
        benchmark::ClobberMemory();
    }
    if (Analyzer.LoadEnergies()[0] <= 0.0f) {
        State.SkipWithError("no bass measured");
    }
    SetCounters(State);
}

BENCHMARK(BM_Baseline_MonoMix);
BENCHMARK(BM_AnalyzeAudioBands);

} // namespace

int main(int Argc, char** Argv)
{
    return QivBench::RunWithRatios(
        Argc, Argv,
        {{"BM_AnalyzeAudioBands", "BM_Baseline_MonoMix",
          "Band analysis of a 1024-frame stereo buffer over its mono mix (goal at most 3)"}});
}
