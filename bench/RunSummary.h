#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tarnbeck::bench {

// Repetitions of each benchmark: `fallback`, or TARNBECK_BENCH_REPETITIONS when set (a quick
// look, or a run under a profiler).
inline int Repetitions(int fallback) {
    const int wanted = qEnvironmentVariableIntValue("TARNBECK_BENCH_REPETITIONS");
    return wanted > 0 ? wanted : fallback;
}

// Median, smallest and largest of a series of measurements.
struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// The console table as usual, and every repetition's figures kept by benchmark: its time
// (milliseconds; the benchmarks here set it themselves) and its counters. At the end a
// summary gives each figure as median with min and max over the repetitions.
class RunSummary : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (series_.find(name) == series_.end()) {
                order_.push_back(name);
            }
            auto& figures = series_[name];
            const double scale = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
            figures["time_ms"].push_back(run.GetAdjustedRealTime() * scale);
            for (const auto& [counter, value] : run.counters) {
                figures[counter].push_back(value.value);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSummary: median [min - max] over the repetitions\n");
        for (const std::string& name : order_) {
            std::printf("%s\n", name.c_str());
            for (const auto& [figure, values] : series_[name]) {
                const Spread s = SpreadOf(values);
                std::printf("    %-18s %10.3f  [%.3f - %.3f]  (%zu runs)\n", figure.c_str(),
                            s.median, s.min, s.max, values.size());
            }
        }
    }

    Spread Of(const std::string& name, const std::string& figure) const {
        const auto run = series_.find(name);
        if (run == series_.end()) {
            return {};
        }
        const auto values = run->second.find(figure);
        return values == run->second.end() ? Spread{} : SpreadOf(values->second);
    }

  private:
    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, std::vector<double>>> series_;
};

}  // namespace tarnbeck::bench
