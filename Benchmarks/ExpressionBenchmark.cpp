// Evaluates three typical formulas (about 5, 15 and 40 nodes) and, as the baseline, hand-written
// C++ functions that compute the same values. The context goes through DoNotOptimize so the
// baseline cannot be folded; the printed ratio is formula time over baseline time in this run.
#include "Control/QivExpression.h"

#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Pairs a formula's text with a C++ function for the same value. Only BM_Formula's check at run
// time ties the two, so an edit to one needs the same edit to the other.
struct FFormula {
    const char* Name;
    const char* Text;
    double (*Native)(const ExpressionContext&);
};

double Clamp01(double X) { return X <= 0.0 ? 0.0 : (X >= 1.0 ? 1.0 : X); }

double Small(const ExpressionContext& C)
{
    return std::sin(C.Values[ExprSeconds] * 2) * C.Values[ExprBass];
}

double Medium(const ExpressionContext& C)
{
    const auto& V = C.Values;
    return Clamp01(V[ExprBass] * 2 + std::sin(V[ExprSeconds] * 3) * 0.3) * V[ExprMid];
}

double Large(const ExpressionContext& C)
{
    const auto& V = C.Values;
    const double T = V[ExprSeconds];
    // Writes out the formula's smoothstep(0.1, 0.6, bass): a bass of 0.35 gives S = 0.5 and Fade =
    // 0.25 * 2 = 0.5, while a bass beyond either edge is clamped to 0 or 1 first.
    const double S = Clamp01((V[ExprBass] - 0.1) / (0.6 - 0.1));
    const double Fade = S * S * (3 - 2 * S);
    const double Pulse = 0.2 + (1 - 0.2) * Fade + std::cos(T * 0.5 + V[ExprMid]) * 0.3;
    const double Tenth = T * 0.1;
    // The last term is the formula's fract: T = 12.34 gives Tenth = 1.234 and a fraction of 0.234.
    return Pulse * (V[ExprBeat] > 0.5 ? 1.5 : 1) +
           std::fabs(std::sin(T * 2 + V[ExprHigh] * 3.141592653589793)) * 0.25 -
           (Tenth - std::floor(Tenth)) * 0.05;
}

const FFormula kFormulas[] = {
    {"Small", "sin(t * 2) * bass", &Small},
    {"Medium", "clamp(bass * 2 + sin(t * 3) * 0.3, 0, 1) * mid", &Medium},
    {"Large",
     "(lerp(0.2, 1, smoothstep(0.1, 0.6, bass)) + cos(t * 0.5 + mid) * 0.3) * (1.5 if beat > 0.5 else 1)"
     " + abs(sin(t * 2 + high * pi)) * 0.25 - fract(t * 0.1) * 0.05",
     &Large},
};

ExpressionContext BenchContext() { return MakeExpressionContext(12.34, 0.42, 0.37, 0.61, 1.0); }

ExpressionProgram Compiled(const FFormula& F)
{
    ExpressionProgram P;
    std::string Error;
    if (!CompileExpression(P, F.Text, Error)) {
        std::fprintf(stderr, "%s: %s\n", F.Text, Error.c_str());
    }
    return P;
}

void BM_Native(benchmark::State& State, const FFormula* F)
{
    ExpressionContext C = BenchContext();
    for (auto _ : State) {
        benchmark::DoNotOptimize(C);
        double R = F->Native(C);
        benchmark::DoNotOptimize(R);
    }
}

void BM_Formula(benchmark::State& State, const FFormula* F)
{
    const ExpressionProgram P = Compiled(*F);
    ExpressionContext C = BenchContext();
    double Check = 0.0;
    // Runs once before the timed loop. A failed evaluation or a difference above 1e-9 ends the
    // benchmark with an error, and the reporter keeps no time for such a run, so no ratio is
    // printed for it.
    if (!EvaluateExpression(P, C, Check) || std::fabs(Check - F->Native(C)) > 1e-9) {
        State.SkipWithError("the formula and its hand-written form disagree");
        return;
    }
    State.counters["nodes"] = double(P.Nodes.size());
    for (auto _ : State) {
        benchmark::DoNotOptimize(C);
        double R = 0.0;
        benchmark::DoNotOptimize(EvaluateExpression(P, C, R));
        benchmark::DoNotOptimize(R);
    }
}

} // namespace

int main(int Argc, char** Argv)
{
    for (const FFormula& F : kFormulas) {
        // Registration has to come before RunSpecifiedBenchmarks. The pointer stays valid because
        // kFormulas has static storage. The names are built again below to look up the times, so
        // both places must agree.
        benchmark::RegisterBenchmark((std::string("BM_Native/") + F.Name).c_str(), BM_Native, &F);
        benchmark::RegisterBenchmark((std::string("BM_Formula/") + F.Name).c_str(), BM_Formula, &F);
    }
    benchmark::Initialize(&Argc, Argv);
    QivBench::FRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    for (const FFormula& F : kFormulas) {
        const std::string Native = std::string("BM_Native/") + F.Name;
        const std::string Formula = std::string("BM_Formula/") + F.Name;
        const std::optional<double> Ratio = Reporter.Ratio(Formula, Native);
        if (!Ratio) {
            continue;
        }
        // The ratio is the median of the per-repetition ratios, so with repetitions it can differ
        // from the quotient of the two median times beside it. The times are in nanoseconds
        // because registration sets no other unit.
        std::printf("Formula %-6s (%zu nodes): %.1f ns, hand-written %.1f ns, ratio %.2f\n", F.Name,
                    Compiled(F).Nodes.size(), Reporter.Times[Formula], Reporter.Times[Native], *Ratio);
    }
    benchmark::Shutdown();
    return 0;
}
