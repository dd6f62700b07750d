// A console reporter that keeps each benchmark's time in every repetition, so a program can print
// its figures as ratios to a baseline measured in the same run. A ratio is the median of the
// per-repetition ratios (repetition i of one benchmark over repetition i of the other), so one
// disturbed repetition does not decide it; with --benchmark_enable_random_interleaving the pairs
// also ran close together.
//
// The reporter needs every repetition, so it takes over --benchmark_report_aggregates_only and
// --benchmark_display_aggregates_only: the library hands it all runs and it shows the aggregates
// alone (a --benchmark_out file then holds every repetition too). Construct it after
// benchmark::Initialize, which reads those flags.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace benchmark {
// The library's own flags: exported, but not declared in its header. Weak, so a library without
// them still links (and the reporter then leaves the flags alone).
[[gnu::weak]] extern bool FLAGS_benchmark_report_aggregates_only;
[[gnu::weak]] extern bool FLAGS_benchmark_display_aggregates_only;
} // namespace benchmark

class FRatioReporter : public benchmark::ConsoleReporter {
public:
    FRatioReporter()
    {
        for (bool* Flag : {&benchmark::FLAGS_benchmark_report_aggregates_only,
                           &benchmark::FLAGS_benchmark_display_aggregates_only}) {
            if (Flag && *Flag) {
                bAggregatesOnly = true;
                *Flag = false;
            }
        }
    }

    void ReportRuns(const std::vector<Run>& Runs) override
    {
        std::vector<Run> Shown;
        for (const Run& R : Runs) {
            if (R.run_type == Run::RT_Iteration && !R.error_occurred) {
                const std::string Name = R.benchmark_name();
                Keep(Name, R.GetAdjustedRealTime());
                // The function's name stands for its first instance (RenderBenchmark's use it).
                const auto Owner = FunctionOwners.try_emplace(R.run_name.function_name, Name).first;
                if (Owner->first != Name && Owner->second == Name) {
                    Keep(Owner->first, R.GetAdjustedRealTime());
                }
            }
            // Repeated runs are followed by their aggregates, which are all that is shown then.
            const bool bHidden = bAggregatesOnly && R.run_type == Run::RT_Iteration && R.repetitions > 1 &&
                                 !R.error_occurred;
            if (!bHidden) {
                Shown.push_back(R);
            }
        }
        if (!Shown.empty()) {
            ConsoleReporter::ReportRuns(Shown);
        }
    }

    // The median over repetitions of A's time over B's, pairing repetitions in order; none when
    // either did not run. A name is a benchmark's full name or its function's name.
    std::optional<double> Ratio(const std::string& A, const std::string& B) const
    {
        const auto TA = Repetitions.find(A), TB = Repetitions.find(B);
        if (TA == Repetitions.end() || TB == Repetitions.end()) {
            return std::nullopt;
        }
        std::vector<double> Ratios;
        for (size_t I = 0; I < std::min(TA->second.size(), TB->second.size()); ++I) {
            if (TB->second[I] > 0) {
                Ratios.push_back(TA->second[I] / TB->second[I]);
            }
        }
        if (Ratios.empty()) {
            return std::nullopt;
        }
        return Median(Ratios);
    }

    // Prints "A : B = ratio" when both ran.
    void PrintRatio(const char* A, const char* B) const { Print(Ratio(A, B), std::string(A) + " : " + B, A, B); }

    // Prints "<Label> = ratio" of benchmark Ours to benchmark Base when both ran.
    void PrintRatio(const std::string& Ours, const std::string& Base, const char* Label) const
    {
        Print(Ratio(Ours, Base), Label, Ours, Base);
    }

    // The median time of each benchmark over its repetitions, by full name and by function name.
    std::map<std::string, double> Times;

private:
    static double Median(std::vector<double> Values)
    {
        std::sort(Values.begin(), Values.end());
        const size_t N = Values.size();
        return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
    }

    void Keep(const std::string& Name, double Time)
    {
        std::vector<double>& All = Repetitions[Name];
        All.push_back(Time);
        Times[Name] = Median(All);
    }

    void Print(std::optional<double> Value, const std::string& Label, const std::string& A, const std::string& B) const
    {
        if (!Value) {
            return;
        }
        const size_t Pairs = std::min(Repetitions.at(A).size(), Repetitions.at(B).size());
        if (Pairs > 1) {
            std::printf("%s = %.2f (median of %zu repetitions)\n", Label.c_str(), *Value, Pairs);
        } else {
            std::printf("%s = %.2f\n", Label.c_str(), *Value);
        }
    }

    bool bAggregatesOnly = false;
    std::map<std::string, std::vector<double>> Repetitions;   // by full name and by function name
    std::map<std::string, std::string> FunctionOwners;        // function name -> its first instance
};
