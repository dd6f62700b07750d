// A console reporter that keeps each benchmark's time, so a program can print its figures as
// ratios to a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class FRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.run_type == Run::RT_Iteration && !R.error_occurred) {
                Times[R.run_name.function_name] = R.GetAdjustedRealTime();
            }
        }
    }

    // Prints "A : B = ratio" when both ran.
    void PrintRatio(const char* A, const char* B) const
    {
        const auto TA = Times.find(A), TB = Times.find(B);
        if (TA != Times.end() && TB != Times.end() && TB->second > 0) {
            std::printf("%s : %s = %.2f\n", A, B, TA->second / TB->second);
        }
    }

    std::map<std::string, double> Times;   // by function name
};
