// One open of a workshop file in a process of its own, as File > Load Database opens it, or the least
// SQLite alone does for the same work, so that every side starts with none of the file in its cache:
//
//   open-cpu SIDE FILE
//
// SIDE is one of
//   program       QuorrelDB::OpenDatabase: the check, the schema step, the pricing of every project;
//   sqlite        one connection with SQLite's defaults: PRAGMA integrity_check, as the open checks,
//                 then one UPDATE that computes every project's cost and price inside SQLite;
//   sqlite-cache  the same with the page cache the program's open uses (openCacheKibibytes);
//   sqlite-mmap   the same with SQLite's defaults and the file memory-mapped whole, which the program
//                 leaves off (data/ConnectionTuning.h).
// It prints one line:
//
//   program cpu_ms 251.3 user_ms 240.1 sys_ms 11.2 wall_ms 260.4 minflt 3100 peak_MB 31.2 rss_after_MB 24.0
//
// cpu_ms is the process's user and system time during the open (getrusage), wall_ms the time on the
// clock; peak_MB the highest resident memory during it; rss_after_MB what is resident once it is done.
// compare_opens.py runs the sides in turn at several sizes.
#include "bench/ProcessMemory.h"
#include "bench/ProgramAllocator.h"

#include "data/ConnectionTuning.h"
#include "data/QuorrelDB.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kUpdateAllProjects =
    "UPDATE projects SET calculated_cost = c.cost, final_price = c.cost * (markup_percentage / 100 + 1) FROM "
    "(SELECT p.id AS id, (SELECT COALESCE(SUM(pm.quantity_used * m.cost_per_unit), 0) FROM project_materials "
    "pm "
    "JOIN materials m ON pm.material_id = m.id WHERE pm.project_id = p.id) + (SELECT "
    "COALESCE(SUM(pt.hours_used * t.hourly_depreciation), 0) FROM project_tools pt JOIN tools t ON "
    "pt.tool_id = "
    "t.id WHERE pt.project_id = p.id) + p.labor_hours * p.hourly_labor_rate AS cost FROM projects p) AS c "
    "WHERE "
    "projects.id = c.id";

bool exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return false;
}

// The check and the pricing of every project with SQLite alone, in one transaction as the open's.
bool openWithSqlite(const std::string& path, const std::string& side) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (done && side == "sqlite-cache") {
        const auto kib =
            QuorrelDB::detail::openCacheKibibytes(QFileInfo(QString::fromStdString(path)).size());
        done = exec(db, "PRAGMA cache_size = -" + std::to_string(kib));
    }
    if (done && side == "sqlite-mmap")
        done =
            exec(db, "PRAGMA mmap_size = " + std::to_string(QFileInfo(QString::fromStdString(path)).size()));
    if (done) {
        sqlite3_stmt* check = nullptr;
        done = sqlite3_prepare_v2(db, "PRAGMA main.integrity_check(3)", -1, &check, nullptr) == SQLITE_OK &&
               sqlite3_step(check) == SQLITE_ROW &&
               std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
        sqlite3_finalize(check);
        if (!done) std::fprintf(stderr, "the workshop is not sound\n");
    }
    done = done && exec(db, "BEGIN IMMEDIATE") && exec(db, kUpdateAllProjects) && exec(db, "COMMIT");
    sqlite3_close(db);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: open-cpu program|sqlite|sqlite-cache|sqlite-mmap FILE\n", stderr);
        return 2;
    }
    const std::string side = argv[1];
    const std::string path = argv[2];
    if (side != "program" && side != "sqlite" && side != "sqlite-cache" && side != "sqlite-mmap") return 2;

    resetPeakResidentMemory();
    const Usage before = usageNow();
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    if (side == "program") {
        QuorrelDB::OpenDatabase(QString::fromStdString(path));
        done = QuorrelDB::DatabaseLoaded();
    } else {
        done = openWithSqlite(path, side);
    }
    const auto end = std::chrono::steady_clock::now();
    const Usage after = usageNow();
    if (!done) return 1;
    const double user = after.userMs - before.userMs;
    const double sys = after.sysMs - before.sysMs;
    std::printf(
        "%s cpu_ms %.1f user_ms %.1f sys_ms %.1f wall_ms %.1f minflt %ld peak_MB %.1f rss_after_MB %.1f\n",
        side.c_str(), user + sys, user, sys, std::chrono::duration<double, std::milli>(end - start).count(),
        after.minorFaults - before.minorFaults, peakResidentMegabytes(), residentMegabytes());
    return 0;
}
