// Decodes one frame's worth of OSC traffic: a bundle of 68 floats (every float parameter) and a
// handful of single messages of each kind. The baseline copies the same bytes and byte-swaps
// every float in them; the printed ratio is decode time over baseline time in this run.
#include "Control/QivOsc.h"

#include "Engine/Core/Strings.h"
#include "Engine/Net/Udp.h"
#include "Fakes/OscPacketBuilder.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

using QivTest::FOscBytes;
using QivTest::FOscMessageBuilder;

struct FTraffic {
    std::vector<FOscBytes> Packets;
    std::vector<std::vector<size_t>> FloatOffsets;   // where each packet's 4-byte values sit
    size_t Bytes = 0;
    size_t Messages = 0;
};

// The offset of the value in a one-argument message.
size_t ValueOffset(const FOscBytes& Message)
{
    size_t Offset = 0;
    std::string Unused;
    ReadOscString(Message.data(), Offset, Message.size(), Unused);
    ReadOscString(Message.data(), Offset, Message.size(), Unused);
    return Offset;
}

FTraffic MakeTraffic()
{
    FTraffic T;
    std::vector<FOscBytes> Frame;
    std::vector<size_t> FrameOffsets;
    size_t At = 16;
    for (int I = 0; I < 68; ++I) {
        FOscBytes M = FOscMessageBuilder(Engine::Format("/zozuvade/param%02d", I)).Float(float(I) / 68.0f).Bytes();
        FrameOffsets.push_back(At + 4 + ValueOffset(M));
        At += 4 + M.size();
        Frame.push_back(std::move(M));
    }
    T.Packets.push_back(QivTest::OscBundle(Frame));
    T.FloatOffsets.push_back(FrameOffsets);
    const FOscBytes Singles[] = {
        FOscMessageBuilder("/zozuvade/rotspeed").Float(0.3f).Bytes(),
        FOscMessageBuilder("/zozuvade/explode").Float(0.7f).Bytes(),
        FOscMessageBuilder("/zozuvade/layout").Int(3).Bytes(),
        FOscMessageBuilder("/zozuvade/hue").Double(0.25).Bytes(),
        FOscMessageBuilder("/zozuvade/rain").True().Bytes(),
        FOscMessageBuilder("/composition/layers/1/position").Float(0.5f).Bytes(),
    };
    for (const FOscBytes& M : Singles) {
        T.Packets.push_back(M);
        T.FloatOffsets.push_back({ValueOffset(M)});
    }
    for (const FOscBytes& P : T.Packets) {
        T.Bytes += P.size();
    }
    T.Messages = 68 + std::size(Singles);
    return T;
}

const FTraffic& Traffic()
{
    static const FTraffic T = MakeTraffic();
    return T;
}

void SetCounters(benchmark::State& State)
{
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(Traffic().Messages));
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Traffic().Bytes));
}

void BM_Baseline_CopyAndSwapFloats(benchmark::State& State)
{
    const FTraffic& T = Traffic();
    std::vector<uint8_t> Copy(MaxUdpDatagramBytes);
    std::vector<float> Values(128);
    for (auto _ : State) {
        size_t N = 0;
        for (size_t P = 0; P < T.Packets.size(); ++P) {
            std::memcpy(Copy.data(), T.Packets[P].data(), T.Packets[P].size());
            for (size_t Offset : T.FloatOffsets[P]) {
                uint32_t Bits;
                std::memcpy(&Bits, Copy.data() + Offset, 4);
                Values[N++] = std::bit_cast<float>(__builtin_bswap32(Bits));
            }
        }
        benchmark::DoNotOptimize(Values.data());
        benchmark::ClobberMemory();
    }
    SetCounters(State);
}

void BM_DecodeOscPacket(benchmark::State& State)
{
    const FTraffic& T = Traffic();
    std::vector<FOscMessage> Out;
    Out.reserve(128);
    for (auto _ : State) {
        Out.clear();
        for (const FOscBytes& P : T.Packets) {
            DecodeOscPacket(P.data(), P.size(), Out, 0);
        }
        benchmark::DoNotOptimize(Out.data());
        benchmark::ClobberMemory();
    }
    if (Out.size() != T.Messages) {
        State.SkipWithError("decoded the wrong number of messages");
    }
    SetCounters(State);
}

BENCHMARK(BM_Baseline_CopyAndSwapFloats);
BENCHMARK(BM_DecodeOscPacket);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Base = Reporter.Times.find("BM_Baseline_CopyAndSwapFloats");
    const auto Decode = Reporter.Times.find("BM_DecodeOscPacket");
    if (Base != Reporter.Times.end() && Decode != Reporter.Times.end() && Base->second > 0) {
        std::printf("OSC decode of one frame (%zu messages, %zu bytes): %.0f ns, baseline %.0f ns, ratio %.1f\n",
                    Traffic().Messages, Traffic().Bytes, Decode->second, Base->second, Decode->second / Base->second);
    }
    benchmark::Shutdown();
    return 0;
}
