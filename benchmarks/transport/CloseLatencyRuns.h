// How a close-latency benchmark runs: 50 single closes, reported as mean, median, spread, min
// and max in milliseconds of manual time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void CloseLatencyRuns(benchmark::internal::Benchmark* runs) {
    runs->Iterations(1)
        ->Repetitions(50)
        ->ComputeStatistics(
            "max",
            [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
