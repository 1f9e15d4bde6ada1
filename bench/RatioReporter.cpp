#include "bench/RatioReporter.h"

#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <utility>

RatioReporter::RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), pairs_(std::move(pairs)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        Times& t = times_[run.run_name.function_name];
        const double time = run.GetAdjustedRealTime();
        if (run.run_type == Run::RT_Iteration) {
            t.single = time;
        } else if (run.aggregate_name == "median") {
            t.median = time;
        } else if (run.aggregate_name == "min") {
            t.min = time;
        } else if (run.aggregate_name == "max") {
            t.max = time;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    for (const auto& [own, raw] : pairs_) {
        const auto a = times_.find(own);
        const auto b = times_.find(raw);
        if (a == times_.end() || b == times_.end()) continue;
        const Times& x = a->second;
        const Times& y = b->second;
        // A part of a whole (a check within its export) is a small ratio, which takes a third digit.
        const bool part = x.median > 0 && y.median > 0 && x.median / y.median < 0.2;
        out << own << " / " << raw << " = " << std::fixed << std::setprecision(part ? 3 : 2);
        if (x.median > 0 && y.median > 0 && x.min > 0 && y.max > 0) {
            out << x.median / y.median << " (medians; range " << x.min / y.max << " to " << x.max / y.min
                << ")";
        } else if (y.single > 0) {
            out << x.single / y.single << " (one run each; use --benchmark_repetitions for a range)";
        }
        out << std::endl;
    }
}

void withRange(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) {
         return *std::min_element(v.begin(), v.end());
     })->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });
}

int runBenchmarks(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
