#include "bench/RatioReporter.h"

#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <string>
#include <utility>

RatioReporter::RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), pairs_(std::move(pairs)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        for (const bool cpu : {false, true}) {
            Times& t = (cpu ? cpuTimes_ : times_)[run.run_name.function_name];
            const double time = cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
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
    }
    ConsoleReporter::ReportRuns(runs);
}

// The times of a benchmark, or of several named with "+" between them added up: the sum of their
// medians, and the least and most the sum can be from their minima and maxima.
bool RatioReporter::timesOf(const std::map<std::string, Times>& times, const std::string& names, Times& sum) {
    sum = Times{};
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find('+', start), names.size());
        const auto found = times.find(names.substr(start, end - start));
        if (found == times.end()) return false;
        sum.single += found->second.single;
        sum.median += found->second.median;
        sum.min += found->second.min;
        sum.max += found->second.max;
        start = end + 1;
    }
    return true;
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    for (const auto& [own, raw] : pairs_) {
        Times x;
        Times y;
        if (!timesOf(times_, own, x) || !timesOf(times_, raw, y)) continue;
        out << own << " / " << raw << " = ";
        writeRatio(out, x, y);
        // The benchmark thread's CPU time, user and system (Google Benchmark's CPU column), which the
        // load of the machine disturbs less than the wall clock and which counts what the kernel does
        // in the program's calls.
        if (timesOf(cpuTimes_, own, x) && timesOf(cpuTimes_, raw, y)) {
            out << "; CPU ";
            writeRatio(out, x, y);
        }
        out << std::endl;
    }
}

void RatioReporter::writeRatio(std::ostream& out, const Times& x, const Times& y) {
    // A part of a whole (a check within its export) is a small ratio, which takes a third digit.
    const bool part = x.median > 0 && y.median > 0 && x.median / y.median < 0.2;
    out << std::fixed << std::setprecision(part ? 3 : 2);
    if (x.median > 0 && y.median > 0 && x.min > 0 && y.max > 0) {
        out << x.median / y.median << " (medians; range " << x.min / y.max << " to " << x.max / y.min << ")";
    } else if (y.single > 0) {
        out << x.single / y.single << " (one run each; use --benchmark_repetitions for a range)";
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
