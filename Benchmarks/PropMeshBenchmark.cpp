// Load speed of a converted 3D object of one million triangles (manifest, mesh file, front
// detection) beside reading the same mesh file into memory in the same run.
#include "BenchmarkSupport.h"
#include "Rendering/VyoProp.h"

#include "Engine/Core/Files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Builds a synthetic mesh of one million triangles in memory, writes it with a small manifest into
// a temporary folder, then times LoadPropData on that folder against a plain read of the mesh
// file. Both benchmarks share one fixture that owns the folder: the first call to Fixture()
// creates it and the end of the process removes it. main makes that first call when it prints the
// size, so the setup stays out of the timed loops.
constexpr uint32_t Columns = 1000;   // quads across
constexpr uint32_t Rows = 500;       // quads up: 2 x 1000 x 500 triangles

// Copies the raw bytes in the machine's own order, so the argument's type decides the width of the
// field: constants are cast to a fixed-size type by the caller, and T must be trivially copyable.
template <class T>
void Append(std::vector<uint8_t>& Out, const T& Value)
{
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&Value);
    Out.insert(Out.end(), Bytes, Bytes + sizeof(T));
}

// A relief wall facing +Y, as one part of a version 2 mesh file.
std::vector<uint8_t> MakeMeshFile()
{
    const uint32_t V = (Columns + 1) * (Rows + 1);
    const uint32_t I = Columns * Rows * 6;
    std::vector<uint8_t> Out = {'Q', 'I', 'V', 'M'};
    // Two 12-byte headers, then 48 bytes a vertex (position 12, normal 12, a four-float vector 16,
    // texture coordinates 8) and 4 an index: 24 + 501501 x 48 + 3000000 x 4 = 36072072 bytes, so
    // no append has to grow the buffer.
    Out.reserve(12 + 12 + size_t(V) * 48 + size_t(I) * 4);
    Append(Out, uint32_t(2));
    Append(Out, uint32_t(1));
    Append(Out, int32_t(0));
    Append(Out, V);
    Append(Out, I);
    for (uint32_t Y = 0; Y <= Rows; ++Y)
        for (uint32_t X = 0; X <= Columns; ++X)
            for (float F : {float(X), float((X * 7 + Y * 3) % 11) * 0.1f, float(Y)})
                Append(Out, F);
    for (uint32_t K = 0; K < V; ++K)
        for (float F : {0.f, 1.f, 0.f})
            Append(Out, F);
    for (uint32_t K = 0; K < V; ++K)
        for (float F : {1.f, 0.f, 0.f, 1.f})
            Append(Out, F);
    for (uint32_t Y = 0; Y <= Rows; ++Y)
        for (uint32_t X = 0; X <= Columns; ++X)
            for (float F : {float(X) / Columns, float(Y) / Rows})
                Append(Out, F);
    for (uint32_t Y = 0; Y < Rows; ++Y) {
        for (uint32_t X = 0; X < Columns; ++X) {
            // A row holds Columns + 1 vertices. The first quad has A = 0, B = 1, C = 1002, D =
            // 1001 and gives triangles 0-1001-1002 and 0-1002-1, both wound so that their
            // right-hand normal points to +Y.
            const uint32_t A = Y * (Columns + 1) + X, B = A + 1, C = A + Columns + 2, D = A + Columns + 1;
            for (uint32_t Index : {A, D, C, A, C, B})
                Append(Out, Index);
        }
    }
    return Out;
}

struct FCacheFixture {
    std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("qiv_bench_prop_" + std::to_string(getpid()));
    size_t MeshBytes = 0;
    FCacheFixture()
    {
        const std::vector<uint8_t> Mesh = MakeMeshFile();
        MeshBytes = Mesh.size();
        Engine::Files::WriteBytes(Folder / PropMeshName, Mesh);
        Engine::Files::WriteText(Folder / PropManifestName, "{\"ok\": true, \"materials\": [{\"color\": [1, 1, 1]}]}");
    }
    ~FCacheFixture() { std::filesystem::remove_all(Folder); }
};

FCacheFixture& Fixture()
{
    static FCacheFixture Instance;
    return Instance;
}

void LoadPropDataBench(benchmark::State& State)
{
    const std::string Folder = Fixture().Folder.string();
    for (auto _ : State) {
        const auto Data = LoadPropData(Folder);
        // A load that stops early would make the ratio look good, so a pass counts only without an
        // error and with exactly 1000000 triangles.
        if (!Data->Error.empty() || Data->TriangleCount != int32_t(Columns * Rows * 2)) {
            State.SkipWithError("the object did not load");
            break;
        }
        benchmark::DoNotOptimize(Data);
    }
}

void ReadMeshFileBench(benchmark::State& State)
{
    const std::filesystem::path File = Fixture().Folder / PropMeshName;
    for (auto _ : State) {
        // Declared inside the loop, so each pass pays for a new buffer instead of reusing the last
        // one's memory.
        std::vector<uint8_t> Bytes;
        benchmark::DoNotOptimize(Engine::Files::ReadBytes(File, Bytes));
        benchmark::DoNotOptimize(Bytes);
    }
}

BENCHMARK(LoadPropDataBench)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMeshFileBench)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv)
{
    std::printf("mesh file: %zu bytes, %u triangles\n", Fixture().MeshBytes, Columns * Rows * 2);
    return QivBench::RunWithRatios(
        Argc, Argv,
        {{"LoadPropDataBench", "ReadMeshFileBench", "LoadPropData : reading the mesh file (goal at most 3)"}});
}
