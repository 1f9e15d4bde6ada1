// Opening a large workshop and filling its materials list, each next to what SQLite alone needs for
// the same work, so the ratio shows in one run.
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"
#include "platform/widgets/ListRows.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstring>

namespace {

// Keeps every row in the list box's own row storage, as the materials list does, without the widget.
class KeepingSink : public RecordList {
public:
    void removeAllRows() override { rows.clear(); }
    void addRow(QStringList) override {}  // the fillers hand rows over as UTF-8
    void addUtf8Row(std::span<const std::string_view> cells) override { rows.append(cells); }
    int rowCount() const override { return rows.rowCount(); }
    int selectedRowIndex() const override { return -1; }
    QString cellText(int row, int column) const override { return rows.cell(row, column); }
    ListRows rows;
};

long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return db;
}

// The checks, the whole schema step and recalculation of every project, as File > Load Database runs
// them.
void BM_OpenWorkshop(benchmark::State& state) {
    const QString path = benchmarkWorkshopPath();
    for (auto _ : state) {
        QuorrelDB::OpenDatabase(path);
        if (!QuorrelDB::DatabaseLoaded()) state.SkipWithError("open failed");
    }
    QuorrelDB::testing::Unload();
}
BENCHMARK(BM_OpenWorkshop)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The engine's quick check of the whole file: the least a program that refuses damaged files does
// besides pricing every project, to show what the full check below adds. Each time on a
// connection of its own, as every open starts with none of the file in its cache.
void BM_SqliteQuickCheck(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = openRaw(benchmarkWorkshopPath());
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA main.quick_check(3)", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) != SQLITE_ROW ||
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") != 0)
            state.SkipWithError("the workshop is not sound");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_SqliteQuickCheck)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The engine's full check, which the open runs: the quick check's walk over every page, and every index
// compared with its table. Each time on a connection of its own, as above.
void BM_SqliteIntegrityCheck(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = openRaw(benchmarkWorkshopPath());
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA main.integrity_check(3)", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) != SQLITE_ROW ||
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") != 0)
            state.SkipWithError("the workshop is not sound");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_SqliteIntegrityCheck)->Apply(withRange)->Unit(benchmark::kMillisecond);

// One UPDATE that computes every project's cost and price inside SQLite.
void BM_SqliteUpdateAllProjects(benchmark::State& state) {
    sqlite3* db = openRaw(benchmarkWorkshopPath());
    const char* sql =
        "UPDATE projects SET calculated_cost = c.cost, final_price = c.cost * (markup_percentage / 100 + 1) FROM "
        "(SELECT p.id AS id, (SELECT COALESCE(SUM(pm.quantity_used * m.cost_per_unit), 0) FROM project_materials pm "
        "JOIN materials m ON pm.material_id = m.id WHERE pm.project_id = p.id) + (SELECT "
        "COALESCE(SUM(pt.hours_used * t.hourly_depreciation), 0) FROM project_tools pt JOIN tools t ON pt.tool_id = "
        "t.id WHERE pt.project_id = p.id) + p.labor_hours * p.hourly_labor_rate AS cost FROM projects p) AS c WHERE "
        "projects.id = c.id";
    for (auto _ : state) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteUpdateAllProjects)->Apply(withRange)->Unit(benchmark::kMillisecond);

// faults/fill: the pages the process had to be given afresh per refill (minor page faults). A refill
// that reuses the rows' storage needs next to none; one that frees the rows and allocates them again
// gets them back from the kernel page by page whenever the allocator has returned them in between.
void BM_LoadMaterials(benchmark::State& state) {
    QuorrelDB::OpenDatabase(benchmarkWorkshopPath());
    KeepingSink sink;
    QuorrelDB::LoadMaterials(sink);  // the first fill allocates; what is timed is the refill
    const long faultsBefore = minorPageFaults();
    for (auto _ : state) {
        QuorrelDB::LoadMaterials(sink);
        benchmark::ClobberMemory();
    }
    state.counters["faults/fill"] =
        static_cast<double>(minorPageFaults() - faultsBefore) / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(sink.rowCount());
    QuorrelDB::testing::Unload();
}
BENCHMARK(BM_LoadMaterials)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Stepping the same query with SQLite alone, reading each cell's text.
void BM_SqliteStepMaterials(benchmark::State& state) {
    sqlite3* db = openRaw(benchmarkWorkshopPath());
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials "
                       "ORDER BY name",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 7; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
            }
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteStepMaterials)->Apply(withRange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    QCoreApplication app(argc, argv);
    benchmarkWorkshopPath();  // generate before timing
    return runBenchmarks(argc, argv,
                         {{"BM_OpenWorkshop", "BM_SqliteIntegrityCheck+BM_SqliteUpdateAllProjects"},
                          {"BM_LoadMaterials", "BM_SqliteStepMaterials"}});
}
