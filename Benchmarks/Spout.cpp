// Publishing a frame through a shared texture (access lock, copy from the bridge, unlock,
// fence) against a plain memcpy of the same bytes, for 1920x1080 and 3840x2160 RGBA8.
#include "Engine/Ipc/NamedMutex.h"
#include "Engine/Ipc/SharedTexture.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace Engine::Ipc;

// Compares publishing a picture through shared memory with a memcpy of equal size, at two
// resolutions. main first sets a namespace of its own for the shared objects, runs both
// benchmarks, then divides their times for each size.
void BM_Memcpy(benchmark::State& State)
{
    const size_t Bytes = size_t(State.range(0)) * size_t(State.range(1)) * 4;
    // Filling both buffers touches their memory before the timer starts, so the loop does not pay
    // for first use.
    std::vector<uint8_t> From(Bytes, 0x5A);
    std::vector<uint8_t> To(Bytes, 0);
    for (auto _ : State) {
        std::memcpy(To.data(), From.data(), Bytes);
        benchmark::DoNotOptimize(To.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

void BM_PublishSharedTexture(benchmark::State& State)
{
    const auto W = uint32_t(State.range(0));
    const auto H = uint32_t(State.range(1));
    FSharedTexture Bridge;
    FSharedTexture Shared;
    FNamedMutex Access;
    // All three objects are needed; if one cannot be made, the benchmark ends with an error before
    // its loop.
    if (!Bridge.Create(W, H, DXGI_FORMAT_B8G8R8A8_TYPELESS) || !Shared.Create(W, H, DXGI_FORMAT_B8G8R8A8_UNORM) ||
        !Access.Open("bench_SpoutAccessMutex", EOpenMode::CreateOrOpen)) {
        State.SkipWithError("shared memory not available");
        return;
    }
    std::memset(Bridge.Pixels(), 0x5A, size_t(Bridge.RowPitch()) * H);
    std::memset(Shared.Pixels(), 0, size_t(Shared.RowPitch()) * H);
    uint64_t Fence = 0;
    for (auto _ : State) {
        const EMutexLock Lock = Access.Lock(4);
        // Abandoned means an earlier owner ended without unlocking; the lock is held in that case
        // too, so it also has to be released.
        if (Lock == EMutexLock::Locked || Lock == EMutexLock::Abandoned) {
            CopyTexture(Bridge, Shared);
            Access.Unlock();
        }
        // Raised before use, so the first frame signals 1 and each later one a higher number.
        Shared.Signal(++Fence);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Shared.RowPitch()) * H);
}

BENCHMARK(BM_Memcpy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishSharedTexture)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv)
{
    // Has to come before the benchmarks create their textures and mutex; the process id keeps
    // parallel runs apart.
    SetNamespace("bench" + std::to_string(getpid()));
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // These must match the Args above, since the sizes are part of the benchmark names, as in
    // BM_Memcpy/1920/1080.
    for (const char* Size : {"1920/1080", "3840/2160"}) {
        const std::optional<double> Ratio =
            Reporter.Ratio(std::string("BM_PublishSharedTexture/") + Size, std::string("BM_Memcpy/") + Size);
        if (Ratio) {
            std::printf("publish / memcpy %s: %.2f (goal at most 2)\n", Size, *Ratio);
        }
    }
    benchmark::Shutdown();
    return 0;
}
