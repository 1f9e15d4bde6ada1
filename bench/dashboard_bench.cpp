// Refreshing the main window's dashboard on a large workshop, next to what SQLite alone needs to step
// the same queries, so the ratio shows in one run.
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "windows/main/winMain.h"

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <cstdlib>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>

#include <unistd.h>

namespace {

// The queries a refresh runs: both lists, then the four counts.
const char* const kRefreshQueries[] = {
    "SELECT id, name, labor_hours, hourly_labor_rate, markup_percentage, calculated_cost, final_price FROM "
    "projects "
    "ORDER BY name",
    "SELECT id, name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials ORDER BY "
    "name",
    "SELECT COUNT(*) FROM materials",
    "SELECT COUNT(*) FROM tools",
    "SELECT COUNT(*) FROM projects",
    "SELECT COUNT(*) FROM materials WHERE current_stock <= low_stock_alert",
};

void BM_RefreshDashboard(benchmark::State& state) {
    winMain* window = winMain::instance();
    for (auto _ : state) window->RefreshDashboard();
}
BENCHMARK(BM_RefreshDashboard)->Unit(benchmark::kMillisecond);

// Prepares, steps and finalises the same statements on the same connection, reading every column as text.
void BM_SqliteStepRefreshQueries(benchmark::State& state) {
    sqlite3* db = QuorrelDB::Connection().getHandle();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const char* sql : kRefreshQueries) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                return;  // the loop does not end by itself after an error
            }
            const int columns = sqlite3_column_count(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                    bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
                }
            }
            sqlite3_finalize(stmt);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SqliteStepRefreshQueries)->Unit(benchmark::kMillisecond);

// The console report, followed by the refresh's time as a multiple of the raw queries' time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto refresh = times_.find("BM_RefreshDashboard");
        const auto raw = times_.find("BM_SqliteStepRefreshQueries");
        if (refresh != times_.end() && raw != times_.end() && raw->second > 0) {
            GetOutputStream() << "refresh / raw queries = " << std::fixed << std::setprecision(2)
                              << refresh->second / raw->second << std::endl;
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QuorrelDB::OpenDatabase(benchmarkWorkshopPath());  // generated before timing
    if (!QuorrelDB::DatabaseLoaded()) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    winMain::destroyInstance();
    return 0;
}
