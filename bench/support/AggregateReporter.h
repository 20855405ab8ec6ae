#pragma once

// What the in-process benchmarks share: repetitions summarised by their least disturbed run,
// and a reporter that keeps those summaries for the ratio line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport {

// The machine is shared, so each side runs in many short repetitions and the ratio is
// taken from the least disturbed one of each (the minimum); medians are shown as well.
inline double Minimum(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Keeps the CPU time aggregates of each benchmark while the console shows everything.
class TAggregateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate)
                FTimes[run.aggregate_name][run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The CPU time of `function` under `aggregate` ("min", "median").
    double Time(const std::string& aggregate, const std::string& function) { return FTimes[aggregate][function]; }

private:
    std::map<std::string, std::map<std::string, double>> FTimes;
};

}  // namespace BenchSupport
