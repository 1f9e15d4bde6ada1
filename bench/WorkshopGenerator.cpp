/*
 * Fills a new database with rows from a fixed pseudo-random sequence, so that the same size gives
 * the same rows. generateWorkshop() works through QuorrelDB's shared connection: it unloads what
 * is open, creates the file, inserts materials, tools and then projects whose lines refer to both,
 * has the costs recalculated and unloads again. The three insert functions draw from one Sequence,
 * so adding, removing or moving a draw changes the values after it.
 */
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "data/QuorrelDBTesting.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

namespace {

// Small deterministic generator so every run measures the same database.
class Sequence {
public:
    std::uint64_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat quickly, so the upper 31 are used, giving 0 to
        // 2147483647.
        return state_ >> 33;
    }
    // Moves in steps of a ten-thousandth of the span and stops short of high: between(0.0, 500.0)
    // goes from 0 to 499.95 in steps of 0.05.
    double between(double low, double high) { return low + (high - low) * static_cast<double>(next() % 10000) / 10000.0; }
    // Gives 0 to n - 1; n must be above 0, since a remainder by 0 is undefined.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_ = 20261216;
};

const char* const kUnits[] = {"each", "m", "kg", "sheet", "litre", "spool"};

void insertMaterials(SQLite::Database& db, Sequence& seq, int count) {
    SQLite::Statement insert(db,
                             "INSERT INTO materials (name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= count; ++i) {
        insert.reset();
        insert.bind(1, QStringLiteral("Material %1").arg(seq.next() % 1000000, 6, 10, QLatin1Char('0')).toStdString());
        if (i % 10 == 0) {
            // reset() keeps the old bindings, so the null has to be bound: without it row 10 would
            // repeat SKU-000009.
            insert.bind(2);  // some materials have no SKU
        } else {
            insert.bind(2, QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0')).toStdString());
        }
        // The 6 is the length of kUnits and has to change with it.
        insert.bind(3, kUnits[seq.below(6)]);
        insert.bind(4, seq.between(0.05, 80.0));
        insert.bind(5, seq.between(0.0, 500.0));
        insert.bind(6, seq.between(0.0, 60.0));
        insert.exec();
    }
}

void insertTools(SQLite::Database& db, Sequence& seq, int count) {
    SQLite::Statement insert(db, "INSERT INTO tools (name, purchase_cost, lifespan_hours) VALUES (?, ?, ?)");
    for (int i = 1; i <= count; ++i) {
        insert.reset();
        insert.bind(1, QStringLiteral("Tool %1").arg(i, 5, 10, QLatin1Char('0')).toStdString());
        insert.bind(2, seq.between(10.0, 3000.0));
        insert.bind(3, static_cast<int64_t>(1 + seq.below(5000)));
        insert.exec();
    }
}

void insertProjects(SQLite::Database& db, Sequence& seq, const WorkshopSize& size) {
    SQLite::Statement project(db,
                              "INSERT INTO projects (name, description, labor_hours, hourly_labor_rate, "
                              "markup_percentage) VALUES (?, ?, ?, ?, ?)");
    // OR IGNORE skips a line that breaks a uniqueness constraint, so a project can end up with
    // fewer lines than asked for.
    SQLite::Statement material(db,
                               "INSERT OR IGNORE INTO project_materials (project_id, material_id, quantity_used) "
                               "VALUES (?, ?, ?)");
    SQLite::Statement tool(db,
                           "INSERT OR IGNORE INTO project_tools (project_id, tool_id, hours_used) VALUES (?, ?, ?)");
    for (int p = 1; p <= size.projects; ++p) {
        project.reset();
        project.bind(1, QStringLiteral("Project %1").arg(seq.next() % 100000, 5, 10, QLatin1Char('0')).toStdString());
        project.bind(2, "Generated project");
        project.bind(3, seq.between(0.5, 40.0));
        project.bind(4, seq.between(10.0, 60.0));
        project.bind(5, seq.between(0.0, 150.0));
        project.exec();
        // Read before the lines are inserted, since their inserts can change the last row id.
        const int64_t id = db.getLastInsertRowid();
        for (int m = 0; m < size.materialLinesPerProject; ++m) {
            material.reset();
            material.bind(1, id);
            // Counts on the materials having the ids 1 to size.materials, as rows inserted in
            // order into an empty table get.
            material.bind(2, static_cast<int64_t>(1 + seq.below(size.materials)));
            material.bind(3, seq.between(0.1, 12.0));
            material.exec();
        }
        for (int t = 0; t < size.toolLinesPerProject; ++t) {
            tool.reset();
            tool.bind(1, id);
            tool.bind(2, static_cast<int64_t>(1 + seq.below(size.tools)));
            tool.bind(3, seq.between(0.1, 8.0));
            tool.exec();
        }
    }
}

}  // namespace

bool generateWorkshop(const QString& path, const WorkshopSize& size) {
    QuorrelDB::testing::Unload();
    QuorrelDB::CreateNewDatabase(path, true);
    if (!QuorrelDB::DatabaseLoaded()) return false;
    try {
        SQLite::Database& db = QuorrelDB::Connection();
        Sequence seq;
        // One transaction for all rows: otherwise SQLite would commit after each insert, which is
        // far slower.
        db.exec("BEGIN");
        insertMaterials(db, seq, size.materials);
        insertTools(db, seq, size.tools);
        insertProjects(db, seq, size);
        db.exec("COMMIT");
        QuorrelDB::RecalculateAllProjectCosts();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generating %s failed: %s\n", qUtf8Printable(path), e.what());
        QuorrelDB::testing::Unload();
        return false;
    }
    QuorrelDB::testing::Unload();
    return true;
}

QString benchmarkWorkshopPath() {
    static const QString path = [] {
        const QString p = QDir::temp().filePath(QStringLiteral("tesmor-quorrel-bench-workshop.sqlite"));
        // Runs once per process; a file from an earlier run is taken as it is.
        if (!QFileInfo::exists(p) && !generateWorkshop(p)) std::abort();
        return p;
    }();
    return path;
}
