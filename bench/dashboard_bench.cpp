// Refreshing the main window's dashboard on a large workshop, next to what SQLite alone needs to step
// the same queries, so the ratio shows in one run; and the process's peak memory while it refreshes.
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "windows/main/winMain.h"

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <cstdlib>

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

// peak_MB: the highest resident memory of the whole process while the window is created (first time
// only) and refreshed, counted from what was resident when the benchmark started.
void BM_RefreshDashboard(benchmark::State& state) {
    if (!resetPeakResidentMemory()) state.SetLabel("peak since process start");
    winMain* window = winMain::instance();
    for (auto _ : state) window->RefreshDashboard();
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_RefreshDashboard)->Apply(withRange)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_SqliteStepRefreshQueries)->Apply(withRange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QuorrelDB::OpenDatabase(benchmarkWorkshopPath());  // generated before timing
    if (!QuorrelDB::DatabaseLoaded()) return 1;
    const int status = runBenchmarks(argc, argv, {{"BM_RefreshDashboard", "BM_SqliteStepRefreshQueries"}});
    winMain::destroyInstance();
    return status;
}
