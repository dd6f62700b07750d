// The Spout sender and receiver of the system in two processes at 60 frames a second: does the
// receiver see every frame, in order? Then the cost of one sent and one received frame beside
// a plain copy of the same picture. Render targets live in CPU memory here (the test fake of the
// renderer's storage), so the figures are those of the sharing path itself.
#include "Links/VyoSpout.h"

#include "Fakes/FakeRenderTargets.h"

#include "Engine/Image/Image.h"
#include "Engine/Render/Render.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using QivTest::FFakeRenderTargets;

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;
constexpr const char* Name = "V-YO Bench";

float Byte(int V)
{
    return FLinearColor::SRGBToLinear(float(uint8_t(V)) / 255.f);
}

void FillPicture(std::vector<FLinearColor>& Pixels)
{
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X)
            Pixels[size_t(Y) * Width + X] = FLinearColor(Byte(X), Byte(Y), Byte(X + Y), 1.f);
}

// The frame number rides in the first pixel, in bytes the 8-bit texture keeps exactly.
void StampFrame(std::vector<FLinearColor>& Pixels, int Frame)
{
    Pixels[0] = FLinearColor(Byte(Frame & 255), Byte(Frame >> 8), 0.f, 1.f);
}

int ReadFrame(const std::vector<FLinearColor>& Pixels)
{
    return Engine::Image::LinearToSrgb8(Pixels[0].R) | (Engine::Image::LinearToSrgb8(Pixels[0].G) << 8);
}

struct FExchangeResult {
    int Seen = 0;         // distinct frames seen
    int InOrder = 0;      // each one after the previous
    int Missed = 0;       // numbers skipped over
    int OutOfOrder = 0;   // older than one already seen
    int Polls = 0;
    double ReceiveMs = 0;   // total time of the copies that were queued
};

// The other process: polls its receiver every 2 ms (a faster frame loop than the sender's) until
// it has seen the last frame or 20 s pass.
void ReceiverProcess(FExchangeResult& Out, int LastFrame)
{
    FFakeRenderTargets Gpu;
    const auto Target = UTextureRenderTarget2D::Create(16, 16, ETextureRenderTargetFormat::RTF_RGBA8);
    FSpoutReceiver Receiver;
    int Last = 0;
    const auto Deadline = Clock::now() + std::chrono::seconds(20);
    while (Last < LastFrame && Clock::now() < Deadline) {
        const auto Start = Clock::now();
        const bool bCopied = ReceiveSpoutFrame(Receiver, Name, Target);
        Engine::Render::FlushRenderingCommands();
        ++Out.Polls;
        if (bCopied) {
            Out.ReceiveMs += std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
            const int Frame = ReadFrame(Gpu.Storage(Target));
            if (Frame > Last) {
                ++Out.Seen;
                Out.InOrder += Frame == Last + 1 || Last == 0;
                Out.Missed += Last == 0 ? Frame - 1 : Frame - Last - 1;
                Last = Frame;
            } else if (Frame < Last && Frame != 0) {
                ++Out.OutOfOrder;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunExchange(int Frames)
{
    auto* Result = static_cast<FExchangeResult*>(
        mmap(nullptr, sizeof(FExchangeResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (Result == MAP_FAILED) {
        std::printf("exchange: no shared result page\n");
        return;
    }
    new (Result) FExchangeResult{};
    const pid_t Child = fork();
    if (Child == 0) {
        ReceiverProcess(*Result, Frames);
        _exit(0);
    }
    FFakeRenderTargets Gpu;
    const auto Target = UTextureRenderTarget2D::Create(Width, Height);
    std::vector<FLinearColor>& Pixels = Gpu.Storage(Target);
    FillPicture(Pixels);
    FSpoutSender Sender;
    const auto Period = std::chrono::microseconds(16667);
    double SendMs = 0;
    // Half a second of frame 0 first, so the receiver has opened the texture before frame 1.
    const int Warmup = 30;
    auto Next = Clock::now();
    for (int I = 0; I < Warmup + Frames; ++I) {
        StampFrame(Pixels, I < Warmup ? 0 : I - Warmup + 1);
        const auto Start = Clock::now();
        SendSpoutFrame(Sender, Target, Name);
        Engine::Render::FlushRenderingCommands();
        if (I >= Warmup)
            SendMs += std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
        Next += Period;
        std::this_thread::sleep_until(Next);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    StopSpoutSender(Sender);
    Engine::Render::FlushRenderingCommands();

    // Baseline in the same run: copying the same float picture once, as a renderer read-back would.
    std::vector<FLinearColor> Copy(Pixels.size());
    const auto CopyStart = Clock::now();
    for (int I = 0; I < 20; ++I) {
        std::memcpy(Copy.data(), Pixels.data(), Pixels.size() * sizeof(FLinearColor));
        benchmark::DoNotOptimize(Copy.data());
    }
    const double CopyMs = std::chrono::duration<double, std::milli>(Clock::now() - CopyStart).count() / 20;

    const FExchangeResult& R = *Result;
    std::printf("exchange %dx%d at 60 fps: sent %d, seen %d, in order %d, missed %d, out of order %d (%d polls)\n",
                Width, Height, Frames, R.Seen, R.InOrder, R.Missed, R.OutOfOrder, R.Polls);
    std::printf("exchange per frame: send %.2f ms, receive %.2f ms, float picture memcpy %.2f ms (send / memcpy %.2f)\n",
                SendMs / Frames, R.Seen ? R.ReceiveMs / R.Seen : 0.0, CopyMs, CopyMs > 0 ? SendMs / Frames / CopyMs : 0.0);
    munmap(Result, sizeof(FExchangeResult));
}

// One frame through the sender, in one process, beside a memcpy of the float picture.
void BM_SendFrame(benchmark::State& State)
{
    FFakeRenderTargets Gpu;
    const auto Target = UTextureRenderTarget2D::Create(Width, Height);
    FillPicture(Gpu.Storage(Target));
    FSpoutSender Sender;
    for (auto _ : State) {
        SendSpoutFrame(Sender, Target, Name);
        Engine::Render::FlushRenderingCommands();
    }
    StopSpoutSender(Sender);
    Engine::Render::FlushRenderingCommands();
}

void BM_ReceiveFrame(benchmark::State& State)
{
    FFakeRenderTargets Gpu;
    const auto Source = UTextureRenderTarget2D::Create(Width, Height);
    FillPicture(Gpu.Storage(Source));
    FSpoutSender Sender;
    SendSpoutFrame(Sender, Source, Name);
    Engine::Render::FlushRenderingCommands();
    const auto Target = UTextureRenderTarget2D::Create(Width, Height, ETextureRenderTargetFormat::RTF_RGBA8);
    FSpoutReceiver Receiver;
    for (auto _ : State) {
        ReceiveSpoutFrame(Receiver, Name, Target);
        Engine::Render::FlushRenderingCommands();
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

BENCHMARK(BM_FloatPictureMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    Engine::Ipc::SetNamespace("bench" + std::to_string(getpid()));
    RunExchange(300);
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatio("BM_SendFrame", "BM_FloatPictureMemcpy", "send frame / float picture memcpy");
    Reporter.PrintRatio("BM_ReceiveFrame", "BM_FloatPictureMemcpy", "receive frame / float picture memcpy");
    benchmark::Shutdown();
    return 0;
}
