#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tarnbeck::bench {

// Console output as usual, and the time per iteration (milliseconds, wall clock and CPU) of
// every benchmark kept by function name, so that a benchmark program can print ratios at
// the end. With repetitions the fastest ("min", see MinOf) is kept: on a shared machine
// the other programs only ever add time.
// The smallest of the repetitions, registered with ComputeStatistics("min", MinOf).
inline double MinOf(const std::vector<double>& values) {
    double least = values.empty() ? 0.0 : values.front();
    for (double v : values) {
        least = v < least ? v : least;
    }
    return least;
}

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    struct Times {
        double real = 0.0;
        double cpu = 0.0;
    };

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) {
                continue;
            }
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !mean) {
                continue;
            }
            const double scale = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times& t = times_[run.run_name.function_name];
            if (mean || !seenMean_[run.run_name.function_name]) {
                t = {run.GetAdjustedRealTime() * scale, run.GetAdjustedCPUTime() * scale};
            }
            if (mean) {
                seenMean_[run.run_name.function_name] = true;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Milliseconds per iteration by benchmark function name; zeros when it did not run.
    Times Millis(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? Times{} : it->second;
    }

  private:
    std::map<std::string, Times> times_;
    std::map<std::string, bool> seenMean_;
};

}  // namespace tarnbeck::bench
