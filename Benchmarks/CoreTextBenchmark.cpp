// Speed of the core text paths that run over whole scene libraries, each beside the plain C or
// zlib call doing the nearest job as the baseline of the same run:
// - the content key of a scene text (UTF-8 to UTF-16, CRC-32 over four bytes per code unit)
//   beside zlib's CRC-32 of the raw bytes;
// - locale-independent "%.17g" and lenient number parsing beside snprintf and strtod.
#include "Engine/Core/Hash.h"
#include "Engine/Core/Text.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// About 200 KB of scene-like text with some accented names.
const std::string& SceneText()
{
    static const std::string Text = [] {
        std::string T = "{\n\t\"format\": \"vyoscene\",\n\t\"name\": \"T\xC3\xBAnel \xC3\x93rbita\",\n\t\"elements\": [\n";
        for (int I = 0; T.size() < 200000; ++I) {
            T += "\t\t{ \"shape\": \"cube\", \"role\": \"neon\", \"position\": [" + std::to_string(I * 12.345) +
                 ", 0, 1.35], \"group\": \"Se\xC3\xB1" "al\" },\n";
        }
        return T + "\t]\n}\n";
    }();
    return Text;
}

std::vector<double> Numbers()
{
    std::vector<double> Out;
    for (int I = 0; I < 1000; ++I) {
        Out.push_back(I * 0.1234567 - 37.5 + 1.0 / (I + 3));
    }
    return Out;
}

void ContentKey(benchmark::State& State)
{
    const std::string& Text = SceneText();
    for (auto _ : State) {
        benchmark::DoNotOptimize(Engine::Hash::Crc32Utf16(Engine::Utf8ToUtf16(Text), 4));
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
}

void ZlibCrcOfBytes(benchmark::State& State)
{
    const std::string& Text = SceneText();
    for (auto _ : State) {
        benchmark::DoNotOptimize(Engine::Hash::Crc32(Text));
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
}

void FormatRoundTrip(benchmark::State& State)
{
    const std::vector<double> Values = Numbers();
    for (auto _ : State) {
        for (const double V : Values) {
            benchmark::DoNotOptimize(Engine::FormatRoundTrip(V));
        }
    }
}

void SnprintfRoundTrip(benchmark::State& State)
{
    const std::vector<double> Values = Numbers();
    for (auto _ : State) {
        for (const double V : Values) {
            char Buffer[40];
            const int N = std::snprintf(Buffer, sizeof(Buffer), "%.17g", V);
            benchmark::DoNotOptimize(std::string(Buffer, size_t(N)));
        }
    }
}

std::vector<std::string> NumberTexts()
{
    std::vector<std::string> Out;
    for (const double V : Numbers()) {
        Out.push_back(Engine::FormatRoundTrip(V) + "abc");
    }
    return Out;
}

void AtoF(benchmark::State& State)
{
    const std::vector<std::string> Texts = NumberTexts();
    for (auto _ : State) {
        for (const std::string& T : Texts) {
            benchmark::DoNotOptimize(Engine::AtoF(T));
        }
    }
}

void Strtod(benchmark::State& State)
{
    const std::vector<std::string> Texts = NumberTexts();
    for (auto _ : State) {
        for (const std::string& T : Texts) {
            benchmark::DoNotOptimize(std::strtod(T.c_str(), nullptr));
        }
    }
}

BENCHMARK(ContentKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZlibCrcOfBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(FormatRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(SnprintfRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(AtoF)->Unit(benchmark::kMicrosecond);
BENCHMARK(Strtod)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv)
{
    std::printf("scene text: %zu bytes; numbers: 1000 per iteration\n", SceneText().size());
    return QivBench::RunWithRatios(Argc, Argv,
                                   {{"ContentKey", "ZlibCrcOfBytes", "ContentKey : ZlibCrcOfBytes"},
                                    {"FormatRoundTrip", "SnprintfRoundTrip", "FormatRoundTrip : SnprintfRoundTrip"},
                                    {"AtoF", "Strtod", "AtoF : Strtod"}});
}
