// Shared pieces of the benchmark programs: a scene-like element for generated documents, and the
// reporter that prints each figure beside the baseline measured in the same run.
#pragma once

#include "BenchmarkRatio.h"

#include "Engine/Json/Json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

namespace QivBench {

// Element I of a generated scene document, as the scene writer lays elements out.
inline FJsonObject MakeSceneElement(int I)
{
    static const char* Shapes[] = {"cube", "plane", "cylinder", "sphere", "beam"};
    static const char* Roles[] = {"neon", "screen", "solid", "beam"};
    FJsonObject E;
    E.Set("shape", Shapes[I % 5]);
    E.Set("role", Roles[I % 4]);
    E.Set("position", FJsonArray{I * 12.345 + 0.001, (I % 37) * -3.5, (I % 11) * 1.3500000000000001});
    E.Set("rotation", FJsonArray{0, (I * 7) % 360, 0.25});
    E.Set("scale", FJsonArray{1, 0.05, 1.35});
    E.Set("group", I % 8);
    if (I % 3 == 0)
        E.Set("explodeDir", FJsonArray{0.57735026918962573, -0.57735026918962573, 0.57735026918962573});
    return E;
}

// The console report, keeping each benchmark's times for the ratios (BenchmarkRatio.h).
using FRatioReporter = ::FRatioReporter;

// One figure of a benchmark program: benchmark Ours over benchmark Base, printed as "<Label> = ratio".
struct FRatio {
    const char* Ours;
    const char* Base;
    const char* Label;
};

// The main() of a benchmark program whose figures are plain ratios: runs the benchmarks asked for
// on the command line, then prints each ratio whose two benchmarks ran.
inline int RunWithRatios(int Argc, char** Argv, std::initializer_list<FRatio> Ratios)
{
    benchmark::Initialize(&Argc, Argv);
    FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    for (const FRatio& R : Ratios)
        Reporter.PrintRatio(R.Ours, R.Base, R.Label);
    benchmark::Shutdown();
    return 0;
}

} // namespace QivBench
