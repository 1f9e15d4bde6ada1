#pragma once

#include <benchmark/benchmark.h>

#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The console report, then each measured benchmark's time as a multiple of its raw-SQLite
// counterpart. With --benchmark_repetitions the ratio is that of the medians, and the range beside it
// is what the fastest and slowest repetitions allow (min over max to max over min), so a noisy run
// shows as a wide range instead of a confident figure. The same ratio follows by the CPU times
// (the benchmark thread's user and system time).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of benchmark names: the program's own work, then the raw SQLite steps it is compared with.
    // Either side may name several benchmarks joined by "+", whose times are added up.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Times {
        double single = 0;  // a run without repetitions
        double median = 0;
        double min = 0;
        double max = 0;
    };
    static bool timesOf(const std::map<std::string, Times>& times, const std::string& names, Times& sum);
    static void writeRatio(std::ostream& out, const Times& x, const Times& y);

    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, Times> times_;     // wall clock
    std::map<std::string, Times> cpuTimes_;  // the benchmark thread's CPU clock
};

// Registers the minimum and maximum over repetitions next to Google Benchmark's own mean, median,
// standard deviation and coefficient of variation.
void withRange(benchmark::internal::Benchmark* b);

// Runs the benchmarks the command line selects under a RatioReporter of `pairs` and shuts the library
// down; returns the status for main().
int runBenchmarks(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs);
