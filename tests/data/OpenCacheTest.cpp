// The page cache an open uses for its work, and what it leaves the connection holding afterwards.
#include "data/ConnectionTuning.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>

namespace {

constexpr std::int64_t kDefaultKibibytes = 2000;

}  // namespace

TEST(OpenCache, HoldsTheFileWithinItsBounds) {
    using QuorrelDB::detail::kOpenCacheLimit;
    using QuorrelDB::detail::openCacheKibibytes;
    const struct {
        std::int64_t fileBytes;
        std::int64_t atLeast;
        std::int64_t atMost;
    } cases[] = {
        {0, kDefaultKibibytes, kDefaultKibibytes},            // a new file
        {1024 * 1024, kDefaultKibibytes, kDefaultKibibytes},  // within the default
        {12300288, 12300288 / 1024, 12300288 / 1024 + 1},     // the whole file
        {std::int64_t{4} << 30, kOpenCacheLimit / 1024,
         kOpenCacheLimit / 1024 + 1},  // no more than the limit
    };
    for (const auto& c : cases) {
        EXPECT_GE(openCacheKibibytes(c.fileBytes), c.atLeast) << c.fileBytes;
        EXPECT_LE(openCacheKibibytes(c.fileBytes), c.atMost) << c.fileBytes;
    }
}

// A workshop held open for hours keeps the cache it had before the open: the pages the open read beyond
// it are given back once it is done.
TEST(OpenCache, TheOpenLeavesTheCacheAtItsSize) {
    TestDatabase db;
    {
        SQLite::Database& conn = QuorrelDB::Connection();
        conn.exec("BEGIN");
        conn.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO materials (name, unit_type, cost_per_unit) SELECT printf('%0200d', i), 'm', i % 7 + "
            "0.5 "
            "FROM n");
        conn.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO projects (name, labor_hours, hourly_labor_rate) SELECT 'p' || i, 1, 1 FROM n");
        // Five lines a project, spread over all the materials, so that pricing reads most of their pages.
        conn.exec(
            "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 4) "
            "INSERT INTO project_materials (project_id, material_id, quantity_used) "
            "SELECT p.id, (p.id * 6007 + k.j * 5501) % 30000 + 1, 2 FROM projects p, k");
        conn.exec("COMMIT");
    }
    ASSERT_GT(QFileInfo(db.path()).size(), 3 * kDefaultKibibytes * 1024) << "the file fits the default cache";

    QuorrelDB::OpenDatabase(db.path());
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_DOUBLE_EQ(
        queryDouble("SELECT calculated_cost FROM projects WHERE id = 7"),
        queryDouble("SELECT 1 + SUM(pm.quantity_used * m.cost_per_unit) FROM project_materials pm "
                    "JOIN materials m ON m.id = pm.material_id WHERE pm.project_id = 7"));
    EXPECT_EQ(queryDouble("PRAGMA main.cache_size"), -kDefaultKibibytes);
    int used = 0;
    int highest = 0;
    ASSERT_EQ(sqlite3_db_status(QuorrelDB::Connection().getHandle(), SQLITE_DBSTATUS_CACHE_USED, &used,
                                &highest, 0),
              SQLITE_OK);
    // The default cache's pages with the cache's own bookkeeping for each.
    EXPECT_LE(used, 3 * kDefaultKibibytes * 1024 / 2);
}
