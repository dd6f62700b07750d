// The Spout sender and receiver of the system in two processes, each with its own renderer, at
// 60 frames a second: does the receiver see every frame, in order, and how long after the send
// starts does it hold the frame (in frame periods)? Then the cost of one send and one receive
// beside a copy of the same picture, all in the same run.
#include "Links/VyoSpout.h"

#include "Engine/Image/Image.h"
#include "Engine/Ipc/SharedTexture.h"
#include "Engine/Render/Render.h"

#include "BenchmarkRatio.h"
#include "BenchmarkRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;
constexpr const char* Name = "V-YO Bench";
constexpr int Frames = 300;
constexpr double PeriodMs = 1000.0 / 60.0;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The frame number rides in the colour, in bytes the 8-bit texture keeps exactly.
FLinearColor Stamp(int Frame)
{
    const auto Byte = [](int V) { return FLinearColor::SRGBToLinear(float(uint8_t(V)) / 255.f); };
    return FLinearColor(Byte(Frame & 255), Byte(Frame >> 8), Byte(77), 1.f);
}

int ReadStamp(const FLinearColor& C)
{
    return Engine::Image::LinearToSrgb8(C.R) | (Engine::Image::LinearToSrgb8(C.G) << 8);
}

// Filled in by both processes (a shared anonymous page, steady clock times in ms).
struct FExchange {
    double SendStart[Frames + 1] = {};
    double Held[Frames + 1] = {};
    int Seen = 0;         // distinct frames seen
    int InOrder = 0;      // each one right after the previous
    int OutOfOrder = 0;   // older than one already seen
    int Polls = 0;
    bool bReceiverReady = false;
};

bool MakeRenderer(FBenchRenderer& Gpu)
{
    return Gpu.Create(QIV_SHADER_DIR);
}

// The other process: polls its receiver every 2 ms (a faster frame loop than the sender's) until
// it has seen the last frame or 30 s pass. A frame is held once its picture is in the target.
void ReceiverProcess(FExchange& Out)
{
    FBenchRenderer Gpu;
    if (!MakeRenderer(Gpu)) {
        return;
    }
    const auto Target = UTextureRenderTarget2D::Create(16, 16, ETextureRenderTargetFormat::RTF_RGBA16f);
    FSpoutReceiver Receiver;
    Out.bReceiverReady = true;
    int Last = 0;
    const auto Deadline = Clock::now() + std::chrono::seconds(30);
    while (Last < Frames && Clock::now() < Deadline) {
        ++Out.Polls;
        if (ReceiveSpoutFrame(Receiver, Name, Target)) {
            Engine::Render::RunRenderCommands();
            FLinearColor Pixel;
            if (Engine::Render::ReadLinearPixel(Target, 0.5f, 0.5f, Pixel)) {
                const int Frame = ReadStamp(Pixel);
                if (Frame > Last && Frame <= Frames) {
                    Out.Held[Frame] = NowMs();
                    ++Out.Seen;
                    Out.InOrder += Frame == Last + 1;
                    Last = Frame;
                } else if (Frame < Last && Frame != 0) {
                    ++Out.OutOfOrder;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    StopSpoutReceiver(Receiver);
    Engine::Render::FlushRenderingCommands();
}

double Percentile(std::vector<double> Values, double P)
{
    if (Values.empty()) {
        return 0;
    }
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(P * double(Values.size() - 1) + 0.5))];
}

// Before this process makes a renderer: a GL context does not survive a fork.
void RunExchange()
{
    auto* Result = static_cast<FExchange*>(
        mmap(nullptr, sizeof(FExchange), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (Result == MAP_FAILED) {
        std::printf("exchange: no shared result page\n");
        return;
    }
    new (Result) FExchange{};
    const pid_t Child = fork();
    if (Child == 0) {
        ReceiverProcess(*Result);
        _exit(0);
    }
    {
        FBenchRenderer Gpu;
        if (!MakeRenderer(Gpu)) {
            return;
        }
        const auto Target = UTextureRenderTarget2D::Create(Width, Height, ETextureRenderTargetFormat::RTF_RGBA16f);
        FSpoutSender Sender;
        const auto Period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(PeriodMs));
        // Frame 0 until the receiver has its renderer and a second more, so that it has opened
        // the texture before frame 1.
        // One frame of the frame loop: the send, then the rest of the period for what waits on
        // the GPU, then sleep.
        auto Next = Clock::now();
        const auto Send = [&](int Frame) {
            const FLinearColor C = Stamp(Frame);
            Engine::Render::ClearRenderTarget(Target, &C);
            if (Frame > 0) {
                Result->SendStart[Frame] = NowMs();
            }
            SendSpoutFrame(Sender, Target, Name);
            Engine::Render::RunRenderCommands();
            Next += Period;
            Engine::Render::FinishGpuWork(Next);
            std::this_thread::sleep_until(Next);
        };
        for (int I = 0; !Result->bReceiverReady && I < 3000; ++I) {
            Send(0);
        }
        for (int I = 0; I < 60; ++I) {
            Send(0);
        }
        for (int Frame = 1; Frame <= Frames; ++Frame) {
            Send(Frame);
        }
        for (int I = 0; I < 30; ++I) {
            Send(Frames);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
        StopSpoutSender(Sender);
        Engine::Render::FlushRenderingCommands();
    }

    std::vector<double> Latency;
    for (int Frame = 1; Frame <= Frames; ++Frame) {
        if (Result->Held[Frame] > 0) {
            Latency.push_back((Result->Held[Frame] - Result->SendStart[Frame]) / PeriodMs);
        }
    }
    const FExchange& R = *Result;
    std::printf("exchange %dx%d at 60 fps: sent %d, seen %d, in order %d, out of order %d (%d polls)\n", Width, Height,
                Frames, R.Seen, R.InOrder, R.OutOfOrder, R.Polls);
    std::printf("exchange latency, send start to the receiver holding the frame, in frame periods: median %.2f, "
                "95th percentile %.2f\n",
                Percentile(Latency, 0.5), Percentile(Latency, 0.95));
    munmap(Result, sizeof(FExchange));
}

// One send as the frame loop makes it: the GPU's read of the last frame is done by the time
// the next frame sends (a frame of other work lies between), so the wait for it is left out.
void BM_SendFrame(benchmark::State& State)
{
    const auto Target = UTextureRenderTarget2D::Create(Width, Height, ETextureRenderTargetFormat::RTF_RGBA16f);
    const FLinearColor C = Stamp(3);
    Engine::Render::ClearRenderTarget(Target, &C);
    FSpoutSender Sender;
    for (auto _ : State) {
        SendSpoutFrame(Sender, Target, Name);
        Engine::Render::RunRenderCommands();
        State.PauseTiming();
        for (const auto& Read : Sender.State->Bridge.Reads) {
            Read.Pixels->IsDone(10000);
        }
        State.ResumeTiming();
    }
    StopSpoutSender(Sender);
    Engine::Render::FlushRenderingCommands();
}

// Sends back to back: each waits for the GPU to finish the frame before.
void BM_SendFrameWithItsGpuWork(benchmark::State& State)
{
    const auto Target = UTextureRenderTarget2D::Create(Width, Height, ETextureRenderTargetFormat::RTF_RGBA16f);
    const FLinearColor C = Stamp(3);
    Engine::Render::ClearRenderTarget(Target, &C);
    FSpoutSender Sender;
    for (auto _ : State) {
        SendSpoutFrame(Sender, Target, Name);
        Engine::Render::RunRenderCommands();
    }
    StopSpoutSender(Sender);
    Engine::Render::FlushRenderingCommands();
}

// One received frame of the sender's picture into the input, until the GPU holds it.
void BM_ReceiveFrame(benchmark::State& State)
{
    const auto Source = UTextureRenderTarget2D::Create(Width, Height, ETextureRenderTargetFormat::RTF_RGBA16f);
    const FLinearColor C = Stamp(5);
    Engine::Render::ClearRenderTarget(Source, &C);
    FSpoutSender Sender;
    for (int I = 0; I < 2; ++I) {
        SendSpoutFrame(Sender, Source, Name);
        Engine::Render::FlushRenderingCommands();
    }
    const auto Target = UTextureRenderTarget2D::Create(Width, Height, ETextureRenderTargetFormat::RTF_RGBA16f);
    FSpoutReceiver Receiver;
    FLinearColor Pixel;
    for (auto _ : State) {
        Receiver.State->CopiedFence = 0;   // the same frame again, copied as a new one
        ReceiveSpoutFrame(Receiver, Name, Target);
        Engine::Render::RunRenderCommands();
        Engine::Render::ReadLinearPixel(Target, 0.5f, 0.5f, Pixel);
    }
    StopSpoutReceiver(Receiver);
    StopSpoutSender(Sender);
    Engine::Render::FlushRenderingCommands();
}

void BM_FloatPictureMemcpy(benchmark::State& State)
{
    std::vector<FLinearColor> From(size_t(Width) * Height, FLinearColor(0.5f, 0.5f, 0.5f, 1.f));
    std::vector<FLinearColor> To(From.size());
    for (auto _ : State) {
        std::memcpy(To.data(), From.data(), From.size() * sizeof(FLinearColor));
        benchmark::DoNotOptimize(To.data());
        benchmark::ClobberMemory();
    }
}

// The picture's bytes copied from one shared texture into another.
void BM_SharedPictureCopy(benchmark::State& State)
{
    Engine::Ipc::FSharedTexture From;
    Engine::Ipc::FSharedTexture To;
    if (!From.Create(Width, Height, Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM) ||
        !To.Create(Width, Height, Engine::Ipc::DXGI_FORMAT_B8G8R8A8_UNORM)) {
        State.SkipWithError("no shared memory");
        return;
    }
    std::memset(From.Pixels(), 0x5A, From.RowBytes() * Height);
    for (auto _ : State) {
        Engine::Ipc::CopyTexture(From, To);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FloatPictureMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedPictureCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendFrameWithItsGpuWork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiveFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int Argc, char** Argv)
{
    // Shared objects of this run only, all gone when it ends.
    Engine::Ipc::SetNamespace("bench" + std::to_string(getpid()));
    benchmark::Initialize(&Argc, Argv);
    RunExchange();
    FBenchRenderer Gpu;
    if (!MakeRenderer(Gpu)) {
        return 1;
    }
    FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatio("BM_SendFrame", "BM_FloatPictureMemcpy");
    Reporter.PrintRatio("BM_SendFrameWithItsGpuWork", "BM_FloatPictureMemcpy");
    Reporter.PrintRatio("BM_ReceiveFrame", "BM_FloatPictureMemcpy");
    Reporter.PrintRatio("BM_SharedPictureCopy", "BM_FloatPictureMemcpy");
    benchmark::Shutdown();
    return 0;
}
