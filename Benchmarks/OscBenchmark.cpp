// OSC input of one frame. Decoding: a bundle of 68 floats (every float parameter) and a handful of
// single messages of each kind, beside a baseline that copies the same bytes and byte-swaps every
// float in them. Decoding plus dispatch: the 68-float bundle handed to the receiver's decoder and
// applied by ProcessOscQueue, beside two general OSC libraries doing the same with the same
// bytes: oscpack's packet listener putting each value into a std::map by address, and (for
// reference) liblo's server dispatch to a handler doing the same.
#include "Control/QivOsc.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"
#include "Engine/Net/Udp.h"
#include "Fakes/OscPacketBuilder.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#if QIV_HAVE_OSCPACK
#include <ip/IpEndpointName.h>
#include <osc/OscPacketListener.h>
#endif
#if QIV_HAVE_LIBLO
#include <lo/lo.h>
#endif

#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

using QivTest::FOscBytes;
using QivTest::FOscMessageBuilder;

struct FTraffic {
    FOscBytes Bundle;                                // the 68 floats, addressed as the program expects
    std::vector<FOscBytes> Packets;                  // the bundle, then the single messages
    std::vector<std::vector<size_t>> FloatOffsets;   // where each packet's 4-byte values sit
    size_t Bytes = 0;
    size_t Messages = 0;
};

// The offset of the value in a one-argument message.
size_t ValueOffset(const FOscBytes& Message)
{
    // Each read moves Offset past one string and its padding to a multiple of four: first the
    // address, then the type tags. "/zozuvade/hue" takes 16 bytes with its terminator and padding
    // and ",d" takes 4, so its value starts at 20.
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
    int I = 0;
    for (const FParamInfo& Row : ARezIvirActor::GetFloatParamTable()) {
        FOscBytes M = FOscMessageBuilder("/zozuvade/" + Engine::ToLowerAscii(Row.Id)).Float(float(I++) / 68.0f).Bytes();
        FrameOffsets.push_back(At + 4 + ValueOffset(M));
        At += 4 + M.size();
        Frame.push_back(std::move(M));
    }
    T.Bundle = QivTest::OscBundle(Frame);
    T.Packets.push_back(T.Bundle);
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
    T.Messages = Frame.size() + std::size(Singles);
    return T;
}

// Both benchmarks call this before their loop, so building the packets is not timed.
const FTraffic& Traffic()
{
    static const FTraffic T = MakeTraffic();
    return T;
}

constexpr size_t BundleMessages = 68;

void SetCounters(benchmark::State& State)
{
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(Traffic().Messages));
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Traffic().Bytes));
}

void BM_Baseline_CopyAndSwapFloats(benchmark::State& State)
{
    const FTraffic& T = Traffic();
    // Large enough for the biggest datagram, because the copy below does not check sizes. Values
    // needs 74 places per iteration, one for each recorded offset, and N starts again from 0 each
    // time.
    std::vector<uint8_t> Copy(MaxUdpDatagramBytes);
    std::vector<float> Values(128);
    for (auto _ : State) {
        size_t N = 0;
        for (size_t P = 0; P < T.Packets.size(); ++P) {
            std::memcpy(Copy.data(), T.Packets[P].data(), T.Packets[P].size());
            for (size_t Offset : T.FloatOffsets[P]) {
                uint32_t Bits;
                // Going through memcpy reads the four bytes without alignment or aliasing trouble.
                // OSC numbers are big-endian, hence the swap on a little-endian machine.
                std::memcpy(&Bits, Copy.data() + Offset, 4);
                Values[N++] = std::bit_cast<float>(__builtin_bswap32(Bits));
            }
        }
        benchmark::DoNotOptimize(Values.data());
        benchmark::ClobberMemory();
    }
    SetCounters(State);
}

// Decoding as the receiver thread does it: into one batch for the datagram.
void BM_DecodeOscPacket(benchmark::State& State)
{
    const FTraffic& T = Traffic();
    FOscBatch Out;
    for (auto _ : State) {
        Out.Clear();
        for (const FOscBytes& P : T.Packets) {
            DecodeOscPacket(P.data(), P.size(), Out, 0);
        }
        benchmark::DoNotOptimize(&Out);
        benchmark::ClobberMemory();
    }
    if (Out.Count() != T.Messages) {
        State.SkipWithError("decoded the wrong number of messages");
    }
    SetCounters(State);
}

// What the program does with the bundle: the receiver thread's decode and hand-over, then the
// game thread's dispatch into the parameters.
void BM_DecodeAndDispatchBundle(benchmark::State& State)
{
    auto Actor = std::make_unique<ARezIvirActor>();
    Actor->ResetDefaultBindings();
    const FOscBytes& Bundle = Traffic().Bundle;
    for (auto _ : State) {
        EnqueueOscDatagram(Bundle, Actor->OscQueue);
        Actor->ProcessOscQueue();
    }
    if (size_t(Actor->OscMessageCount) != size_t(State.iterations()) * BundleMessages) {
        State.SkipWithError("not every message was applied");
    }
}

// The general libraries' equivalent: each message's first float stored under its address.
using FValuesByAddress = std::map<std::string, float>;

void CheckMapped(benchmark::State& State, const FValuesByAddress& Values)
{
    if (Values.size() != BundleMessages) {
        State.SkipWithError("not every message reached the map");
    }
}

#if QIV_HAVE_OSCPACK
class FMapListener : public osc::OscPacketListener {
public:
    FValuesByAddress Values;

protected:
    void ProcessMessage(const osc::ReceivedMessage& Message, const IpEndpointName&) override
    {
        const auto Arg = Message.ArgumentsBegin();
        if (Arg != Message.ArgumentsEnd() && Arg->IsFloat()) {
            Values[Message.AddressPattern()] = Arg->AsFloat();
        }
    }
};

void BM_Oscpack_ListenerIntoMap(benchmark::State& State)
{
    const FOscBytes& Bundle = Traffic().Bundle;
    FMapListener Listener;
    const IpEndpointName From;
    for (auto _ : State) {
        Listener.ProcessPacket(reinterpret_cast<const char*>(Bundle.data()), int(Bundle.size()), From);
    }
    CheckMapped(State, Listener.Values);
}
BENCHMARK(BM_Oscpack_ListenerIntoMap);
#endif

#if QIV_HAVE_LIBLO
int StoreFirstFloat(const char* Path, const char*, lo_arg** Argv, int, lo_message, void* Values)
{
    (*static_cast<FValuesByAddress*>(Values))[Path] = Argv[0]->f;
    return 0;
}

void BM_Liblo_ServerDispatchIntoMap(benchmark::State& State)
{
    // The server's socket (any free port) is only there because liblo wants one; nothing is sent.
    lo_server Server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    if (!Server) {
        State.SkipWithError("liblo could not open a server");
        return;
    }
    FValuesByAddress Values;
    lo_server_add_method(Server, nullptr, "f", StoreFirstFloat, &Values);
    FOscBytes Bundle = Traffic().Bundle;   // liblo takes the bytes as writable
    for (auto _ : State) {
        lo_server_dispatch_data(Server, Bundle.data(), Bundle.size());
    }
    lo_server_free(Server);
    CheckMapped(State, Values);
}
BENCHMARK(BM_Liblo_ServerDispatchIntoMap);
#endif

BENCHMARK(BM_Baseline_CopyAndSwapFloats);
BENCHMARK(BM_DecodeOscPacket);
BENCHMARK(BM_DecodeAndDispatchBundle);

} // namespace

int main(int Argc, char** Argv)
{
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("OSC frame: %zu messages, %zu bytes; the bundle %zu floats, %zu bytes\n", Traffic().Messages,
                Traffic().Bytes, BundleMessages, Traffic().Bundle.size());
    Reporter.PrintRatio("BM_DecodeOscPacket", "BM_Baseline_CopyAndSwapFloats", "decode / copy and byte-swap");
    Reporter.PrintRatio("BM_DecodeAndDispatchBundle", "BM_Oscpack_ListenerIntoMap",
                        "decode and dispatch of the bundle / oscpack listener into a map (goal at most 1)");
    Reporter.PrintRatio("BM_DecodeAndDispatchBundle", "BM_Liblo_ServerDispatchIntoMap",
                        "decode and dispatch of the bundle / liblo server dispatch into a map (for reference)");
    benchmark::Shutdown();
    return 0;
}
